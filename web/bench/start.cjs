// What a start and a spin cost in the browser: navigation start to the first drawn frame (median of
// LOADS first starts, each in a fresh profile, and of LOADS cached starts), the bytes the server sent
// for a first and a cached start per screen, the game's own time per frame (update and draw
// submission) during spins, frames per second, and the program's peak memory. Prints figures;
// asserts nothing.
//
//   VANTORELLE_URL=... VANTORELLE_TALLY=<the server's tally file> NODE_PATH=<playwright-core> \
//       node web/bench/start.cjs [LOADS] [SPINS]
const fs = require('node:fs');
const b = require('../tests/browser.cjs');

const loads = Number(process.argv[2] || 10);
const spins = Number(process.argv[3] || 10);
const tally = process.env.VANTORELLE_TALLY;
if (!tally) throw new Error('VANTORELLE_TALLY is not set: run scripts/bench-web.sh');

// Screens the bytes are counted for: each fetches its own texture bucket.
const SCREENS = {
  '412x732 at ratio 1': b.PROFILES.desktop.context,
  '1280x720 at ratio 1': { viewport: { width: 1280, height: 720 }, deviceScaleFactor: 1 },
  '390x844 at ratio 3': b.PROFILES.phone.context,
};

function quantile(values, q) {
  const sorted = [...values].sort((x, y) => x - y);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

function summary(values, unit, digits = 1) {
  return `median ${quantile(values, 0.5).toFixed(digits)} ${unit}, p90 ${quantile(values, 0.9).toFixed(digits)} ${unit}, ` +
    `max ${Math.max(...values).toFixed(digits)} ${unit} (n ${values.length})`;
}

function tallied() {
  return fs.existsSync(tally) ? fs.statSync(tally).size : 0;
}

// What the server sent since a mark of its tally, by file (query strings dropped).
function sentSince(mark) {
  const text = fs.existsSync(tally) ? fs.readFileSync(tally, 'utf8').slice(mark) : '';
  const byFile = {};
  let total = 0;
  for (const line of text.split('\n')) {
    const match = line.match(/^(\d+) (\S+)$/);
    if (!match) continue;
    const file = match[2].split('?')[0];
    byFile[file] = (byFile[file] || 0) + Number(match[1]);
    total += Number(match[1]);
  }
  return { total, byFile };
}

async function firstFrame(page) {
  for (;;) {
    const at = await page.evaluate(() => (window.vantorelleBoot ? window.vantorelleBoot.firstFrameAt() : 0));
    if (at > 0) return at;
    await page.waitForTimeout(20);
  }
}

const mb = (bytes) => `${(bytes / 1e6).toFixed(2)} MB`;

(async () => {
  const browser = await b.launch();
  const first = [];
  const cached = [];
  for (let load = 0; load < loads; load += 1) {
    const context = await browser.newContext(b.PROFILES.desktop.context);
    const page = await b.openPage(context);
    await page.goto(b.url);
    first.push(await firstFrame(page));
    await b.waitForScreen(page, b.PROFILES.desktop.screens.lobby, 'the lobby');
    await page.reload();
    cached.push(await firstFrame(page));
    await context.close();
  }
  console.log(`navigation start to first drawn frame, first start: ${summary(first, 'ms', 0)}`);
  console.log(`navigation start to first drawn frame, cached start: ${summary(cached, 'ms', 0)}`);

  for (const [name, options] of Object.entries(SCREENS)) {
    const context = await browser.newContext(options);
    const page = await b.openPage(context);
    let mark = tallied();
    await page.goto(b.url);
    await firstFrame(page);
    // The worker keeps its own small files a moment after the page asked for them.
    await page.waitForTimeout(2000);
    const firstStart = sentSince(mark);
    mark = tallied();
    await page.reload();
    await firstFrame(page);
    await page.waitForTimeout(2000);
    const cachedStart = sentSince(mark);
    const memory = await page.evaluate(() => window.vantorelleBoot.memoryBytes());
    const files = Object.entries(firstStart.byFile).filter(([, bytes]) => bytes > 100000)
      .map(([file, bytes]) => `${file.slice(1)} ${mb(bytes)}`).join(', ');
    console.log(`bytes sent, ${name}: first start ${mb(firstStart.total)} (${files}); ` +
      `cached start ${mb(cachedStart.total)}; WebAssembly memory ${(memory / 1048576).toFixed(0)} MiB`);
    await context.close();
  }

  const profile = b.PROFILES.desktop;
  const context = await browser.newContext(profile.context);
  const page = await b.openPage(context);
  await page.goto(b.url);
  await b.waitForScreen(page, profile.screens.lobby, 'the lobby');
  await b.enterDelux(page, profile);
  const during = [];
  let frames = 0;
  let seconds = 0;
  for (let spin = 0; spin < spins; spin += 1) {
    await b.untilDelux(page, profile);
    const before = (await b.recall(page)) || { started: 0 };
    await page.evaluate(() => window.vantorelleBoot.takeFrameTimes());
    const began = Date.now();
    await b.tap(page, profile, profile.at.spin);
    await b.waitForSettled(page, before.started + 1);
    const times = await page.evaluate(() => window.vantorelleBoot.takeFrameTimes());
    seconds += (Date.now() - began) / 1000;
    frames += times.length;
    during.push(...times);
    await page.waitForTimeout(1500);
  }
  console.log(`the game's update and draw submission per frame during ${spins} spins: ${summary(during, 'ms', 2)}`);
  console.log(`frames per second during spins (headless Chromium, software WebGL): ${(frames / seconds).toFixed(1)}`);
  const memory = await page.evaluate(() => window.vantorelleBoot.memoryBytes());
  console.log(`WebAssembly memory at the end (it never shrinks, so its peak): ${(memory / 1048576).toFixed(0)} MiB`);
  const errors = page.errors.length;
  await browser.close();
  process.exit(errors === 0 ? 0 : 1);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
