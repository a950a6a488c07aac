// How long a committed change of the saved game takes to become persistent in the browser: the
// time from a write's first request (right after the commit that takes a spin's bet, or the frame
// that changed the store) to the end of its IndexedDB write, as the page measures it; and how long
// a tap on Spin waits for its reels. Prints figures; asserts nothing.
//
//   VANTORELLE_URL=... NODE_PATH=<playwright-core> node web/bench/persist.cjs [SPINS]
const b = require('../tests/browser.cjs');

const spins = Number(process.argv[2] || 20);

function summary(values) {
  const sorted = [...values].sort((x, y) => x - y);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `n ${sorted.length}, median ${at(0.5).toFixed(1)} ms, p90 ${at(0.9).toFixed(1)} ms, ` +
    `max ${sorted[sorted.length - 1].toFixed(1)} ms`;
}

(async () => {
  const profile = b.PROFILES.desktop;
  const browser = await b.launch();
  const context = await browser.newContext(profile.context);
  const page = await b.openPage(context);
  await page.goto(b.url);
  await b.waitForScreen(page, profile.screens.lobby, 'the lobby');
  await b.enterDelux(page, profile);
  const toReels = [];
  for (let spin = 0; spin < spins; spin += 1) {
    await b.untilDelux(page, profile);
    const before = (await b.recall(page)) || { started: 0 };
    const still = await b.look(page);
    const pressed = Date.now();
    await b.tap(page, profile, profile.at.spin);
    // Screenshots take a while: this bounds the wait from above, it does not time it exactly.
    for (let tries = 0; tries < 100; tries += 1) {
      if ((await b.look(page)).differs(still, profile.regions.reels) > 0.05) break;
    }
    toReels.push(Date.now() - pressed);
    await b.waitForSettled(page, before.started + 1);
    await page.waitForTimeout(1500);
  }
  const writes = await page.evaluate(() => window.vantorellePage.storeWriteTimes());
  console.log(`commit to persistent (IndexedDB write complete): ${summary(writes)}`);
  console.log(`tap on Spin to turning reels seen on a screenshot (upper bound): ${summary(toReels)}`);
  await browser.close();
  process.exit(page.errors.length === 0 ? 0 : 1);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
