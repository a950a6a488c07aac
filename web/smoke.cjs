// Opens the served game in Debian's headless Chromium (playwright-core from npm) as a phone held
// upright, plays the lobby into Delux and one spin, and leaves a screenshot of every step.
// Exits 1 when the page logged an error.
//
//   NODE_PATH=<folder holding playwright-core> node web/smoke.cjs [URL] [FOLDER]
const { chromium } = require('playwright-core');
const fs = require('node:fs');

const url = process.argv[2] || 'http://127.0.0.1:8080/';
const folder = process.argv[3] || 'build-web/screenshots';
// Points of a 412 x 732 page: the Delux card, the gift's Collect button, its prize popup, Spin,
// Watch video on the double-earnings offer.
const steps = [
  ['lobby', null, 10],
  ['delux', [205, 200], 3],
  ['gift-collected', [205, 468], 3],
  ['prize-closed', [205, 400], 2],
  ['spinning', [295, 632], 0.7],
  ['spun', null, 5],
  ['video', [205, 437], 2],
  ['reloaded', 'reload', 10],
];

(async () => {
fs.mkdirSync(folder, { recursive: true });
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
         '--autoplay-policy=no-user-gesture-required',
         '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'],
});
const context = await browser.newContext({ viewport: { width: 412, height: 732 }, deviceScaleFactor: 2 });
const page = await context.newPage();
let errors = 0;
page.on('console', (message) => {
  if (message.type() === 'error') errors += 1;
  console.log(`console.${message.type()}: ${message.text()}`);
});
page.on('pageerror', (error) => {
  errors += 1;
  console.log(`page error: ${error.message}`);
});
await page.goto(url);
for (const [name, action, seconds] of steps) {
  if (action === 'reload') await page.reload();
  else if (action) await page.mouse.click(action[0], action[1]);
  await page.waitForTimeout(seconds * 1000);
  await page.screenshot({ path: `${folder}/${name}.png` });
  console.log(`step ${name}: ${folder}/${name}.png`);
}
const canvas = await page.evaluate(() => {
  const c = document.getElementById('canvas');
  return `${c.width}x${c.height} pixels for ${c.clientWidth}x${c.clientHeight} CSS pixels at ratio ${devicePixelRatio}`;
});
console.log(`canvas: ${canvas}`);
await browser.close();
console.log(errors === 0 ? 'no console errors' : `${errors} console errors`);
process.exit(errors === 0 ? 0 : 1);
})();
