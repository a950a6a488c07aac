// The page around the game: on a phone, swipes and pinches neither scroll nor zoom it; a second
// tab of the game says it is open elsewhere and leaves the store alone until the first one goes; the
// page can be installed, and plays offline from its worker's cache.
const test = require('node:test');
const assert = require('node:assert/strict');
const b = require('./browser.cjs');

let browser;
test.before(async () => { browser = await b.launch(); });
test.after(async () => { await browser.close(); });

// Fingers moved through the browser's own touch input, as a phone's screen would.
async function gesture(client, fingers) {
  const steps = 8;
  const at = (step) => fingers.map(([from, to], id) => ({
    x: from[0] + ((to[0] - from[0]) * step) / steps, y: from[1] + ((to[1] - from[1]) * step) / steps, id }));
  await client.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at(0) });
  for (let step = 1; step <= steps; step += 1) {
    await client.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: at(step) });
  }
  await client.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

test('phone: swipes and pinches leave the page unscrolled at scale 1, and taps still land on the buttons', { timeout: 180000 },
  async () => {
    const profile = b.PROFILES.phone;
    const context = await browser.newContext(profile.context);
    const page = await b.openPage(context);
    await page.goto(b.url);
    await b.waitForScreen(page, profile.screens.lobby, 'the lobby');
    await b.enterDelux(page, profile);
    await b.tap(page, profile, profile.at.options);
    await b.waitForScreen(page, profile.screens.options, 'the options popup', 20);
    await b.tap(page, profile, profile.at.optionsClose);
    const client = await context.newCDPSession(page);
    const gestures = {
      'swipe up': [[[195, 700], [195, 150]]],
      'swipe down': [[[195, 150], [195, 780]]],
      'swipe sideways': [[[350, 400], [20, 420]]],
      'pinch out': [[[180, 400], [60, 250]], [[210, 440], [330, 600]]],
      // The banner is the page's, not the canvas's: nothing of the game swallows touches there.
      'swipe up from the banner': [[[195, 825], [195, 100]]],
      'pinch out on the banner': [[[150, 820], [20, 600]], [[240, 830], [380, 700]]],
    };
    for (const [name, fingers] of Object.entries(gestures)) {
      await gesture(client, fingers);
      await page.waitForTimeout(300);
      const view = await page.evaluate(() => ({
        scrollX, scrollY, scale: visualViewport.scale, top: visualViewport.offsetTop }));
      assert.deepEqual(view, { scrollX: 0, scrollY: 0, scale: 1, top: 0 }, name);
    }
    // The page did not move under the fingers: a tap still lands on its button.
    await b.untilDelux(page, profile);
    await b.tap(page, profile, profile.at.options);
    await b.waitForScreen(page, profile.screens.options, 'the options popup after the gestures', 20);
    assert.deepEqual(page.errors, []);
    await context.close();
  });

test('a second tab says the game is open elsewhere, opens no store, and plays once the first is closed',
  { timeout: 180000 }, async () => {
    const profile = b.PROFILES.desktop;
    const context = await browser.newContext(profile.context);
    const first = await b.openPage(context);
    await first.goto(b.url);
    await b.waitForScreen(first, profile.screens.lobby, 'the lobby in the first tab');

    const second = await b.openPage(context);
    await second.goto(b.url);
    const notice = second.locator('.elsewhere');
    await notice.waitFor({ state: 'visible', timeout: 30000 });
    assert.match(await notice.textContent(), /open in another tab/);
    // Still waiting well after the game would have shown: no store, no lobby.
    await second.waitForTimeout(4000);
    assert.equal(await second.evaluate(() => window.vantorellePage.storeReady()), false, 'the store stays shut');
    assert.equal(await b.recall(second), null);
    assert.equal(b.shows(await b.look(second), profile.screens.lobby), false, 'no lobby in the second tab');

    await first.close();
    await b.waitForScreen(second, profile.screens.lobby, 'the lobby in the second tab once the first closed');
    assert.equal(await notice.count(), 0, 'the notice is gone');
    assert.deepEqual([...first.errors, ...second.errors], []);
    await context.close();
  });

test('installable and offline: the manifest names the game, and a reload with no network plays from the worker\'s cache',
  { timeout: 240000 }, async () => {
    const profile = b.PROFILES.desktop;
    const context = await browser.newContext(profile.context);
    const page = await b.openPage(context);
    await page.goto(b.url);
    await b.waitForScreen(page, profile.screens.lobby, 'the lobby online');
    const manifest = await page.evaluate(async () => {
      const link = document.querySelector('link[rel="manifest"]');
      return (await fetch(link.href)).json();
    });
    assert.equal(manifest.name, 'Vantorelle');
    assert.equal(manifest.orientation, 'portrait');
    assert.ok(manifest.icons.some((icon) => Number(icon.sizes.split('x')[0]) >= 192), 'an icon big enough to install');
    const online = await page.evaluate(async () => ({
      controlled: !!navigator.serviceWorker.controller,
      build: window.vantorelleBoot.build(),
      caches: await caches.keys(),
    }));
    assert.ok(online.controlled, 'the worker took the page on its first visit');
    assert.deepEqual(online.caches, [`vantorelle-${online.build}`], 'one cache, named after the build');

    await context.setOffline(true);
    await page.reload();
    await b.waitForScreen(page, profile.screens.lobby, 'the lobby offline');
    assert.deepEqual(page.errors, [], 'no console error before the network is asked');
    const offline = await page.evaluate(async () => ({
      build: window.vantorelleBoot.build(),
      // Something the worker never kept: only the network could answer it.
      network: await fetch(`nothing-kept-${Date.now()}`).then(() => 'answered', () => 'unreachable'),
    }));
    assert.deepEqual(offline, { build: online.build, network: 'unreachable' });
    // The browser reports the refused request itself; it is the only error wanted.
    assert.equal(page.errors.length, 1, page.errors.join('\n'));
    page.errors.length = 0;
    await b.enterDelux(page, profile);
    const before = (await b.recall(page)) || { started: 0 };
    await b.tap(page, profile, profile.at.spin);
    const read = await b.waitForSettled(page, before.started + 1);
    assert.ok(read.balances, read.text);
    assert.deepEqual(page.errors, []);
    await context.close();
  });
