// Screenshots to look at, for a screen given on the command line: the lobby, Delux mid-spin, and the
// bonus game that comes after the 45th spin (a shot every two seconds, to pick from). A new player's
// run, from the splash; it exits 1 when the page logged an error.
//
//   VANTORELLE_URL=... NODE_PATH=<playwright-core> node web/shots.cjs phone|desktop|wide FOLDER
const fs = require('node:fs');
const path = require('node:path');
const b = require('./tests/browser.cjs');

const SCREENS = {
  phone: { profile: b.PROFILES.phone, context: b.PROFILES.phone.context },
  desktop: { profile: b.PROFILES.desktop, context: b.PROFILES.desktop.context },
  // A landscape monitor: the portrait game in the middle, its points those of the 412 x 732 window
  // moved and scaled to a 720-pixel-high column.
  wide: { context: { viewport: { width: 1280, height: 720 }, deviceScaleFactor: 1 } },
};
const BONUS_AFTER = 45;

function wideProfile() {
  const base = b.PROFILES.desktop;
  const scale = 720 / 732;
  const left = (1280 - 412 * scale) / 2;
  const move = ([x, y]) => [Math.round(left + x * scale), Math.round(y * scale)];
  const moved = (table) => Object.fromEntries(Object.entries(table).map(([k, v]) => [k, move(v)]));
  const screens = Object.fromEntries(Object.entries(base.screens)
    .map(([k, points]) => [k, points.map(([x, y, colour]) => [...move([x, y]), colour])]));
  return { context: SCREENS.wide.context, at: moved(base.at), regions: base.regions, screens };
}

(async () => {
  const [name, folder] = process.argv.slice(2);
  if (!SCREENS[name] || !folder) throw new Error('usage: node web/shots.cjs phone|desktop|wide FOLDER');
  fs.mkdirSync(folder, { recursive: true });
  const profile = SCREENS[name].profile || wideProfile();
  const browser = await b.launch();
  const page = await b.openPage(await browser.newContext(SCREENS[name].context));
  const shot = async (what) => {
    const file = path.join(folder, `${name}-${what}.png`);
    await page.screenshot({ path: file });
    console.log(`${what}: ${file}`);
  };
  await page.goto(b.url);
  await b.waitForScreen(page, profile.screens.lobby, 'the lobby');
  await page.waitForTimeout(1500);
  await shot('lobby');
  await b.enterDelux(page, profile);
  for (let spin = 1; spin <= BONUS_AFTER; spin += 1) {
    await b.untilDelux(page, profile, 120);
    const before = (await b.recall(page)) || { started: 0 };
    await b.tap(page, profile, profile.at.spin);
    if (spin === 1) {
      await page.waitForTimeout(400);
      await shot('mid-spin');
    }
    await b.waitForSettled(page, before.started + 1);
    await page.waitForTimeout(spin === BONUS_AFTER ? 0 : 1200);
  }
  for (let n = 0; n < 12; n += 1) {
    await page.waitForTimeout(2000);
    await shot(`after-${BONUS_AFTER}-spins-${String(n).padStart(2, '0')}`);
  }
  const errors = page.errors;
  await browser.close();
  if (errors.length) console.error(errors.join('\n'));
  process.exit(errors.length ? 1 : 0);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
