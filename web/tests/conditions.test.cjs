// What a player's browser may refuse the game: each gets a clear message on the page and costs
// nothing of the saved game. The offline worker is blocked here so that the page's own downloads
// meet the routes that spoil them.
const test = require('node:test');
const assert = require('node:assert/strict');
const b = require('./browser.cjs');

const profile = b.PROFILES.desktop;
const contextOptions = { ...profile.context, serviceWorkers: 'block' };

let browser;
test.before(async () => { browser = await b.launch(); });
test.after(async () => { await browser.close(); });

async function messageOf(page, kind) {
  const note = page.locator(`.message[data-kind="${kind}"]`);
  await note.waitFor({ state: 'visible', timeout: 60000 });
  return note.textContent();
}

// The program never ran: it opened no store and drew nothing.
async function neverRan(page) {
  await page.waitForTimeout(1500);
  return page.evaluate(() => !(window.Module && Module.calledRun) && !window.vantorellePage.storeReady());
}

// Plays one spin in Delux and returns the recall once it has settled.
async function playOne(page) {
  await b.waitForScreen(page, profile.screens.lobby, 'the lobby');
  await b.enterDelux(page, profile);
  const before = (await b.recall(page)) || { started: 0 };
  await b.tap(page, profile, profile.at.spin);
  return b.waitForSettled(page, before.started + 1);
}

// The saved game as the next normal start finds it.
async function savedGame(context) {
  const page = await b.openPage(context);
  await page.goto(b.url);
  await b.waitForScreen(page, profile.screens.lobby, 'the lobby of the next start');
  const read = await b.waitForRecall(page);
  assert.deepEqual(page.errors, []);
  await page.close();
  return read;
}

// The game's notice over the lobby (its purple box where the Delux card shows), and its OK button;
// read off a screenshot of it.
const NOTICE = [[205, 250, [50, 16, 60]], [100, 420, [50, 16, 60]]];
const NOTICE_OK = [205, 463];

async function storeFailure(page) {
  const until = Date.now() + 60000;
  while (Date.now() < until) {
    if (await page.evaluate(() => window.vantorellePage.storeReady())) {
      return page.evaluate(() => window.vantorellePage.storeFailure());
    }
    await page.waitForTimeout(200);
  }
  throw new Error('the store never answered');
}

async function spoil(route, change) {
  const response = await route.fetch();
  await route.fulfill({ response, body: change(await response.body()) });
}

const STOPS = [
  { name: 'memory refused', kind: 'memory', says: /refused it more memory/,
    // What Chromium throws when it cannot reserve a new instance's memory.
    prepare: (page) => page.addInitScript(() => {
      WebAssembly.instantiate = () => Promise.reject(
        new RangeError('WebAssembly.instantiate(): Out of memory: Cannot allocate Wasm memory for new instance'));
    }) },
  { name: 'a data package of another build', kind: 'stale', says: /files do not match/,
    prepare: (page) => page.route('**/common.data?*', (route) => spoil(route, (body) => {
      body[body.length - 1] ^= 0xff;
      return body;
    })) },
  { name: 'a cut-off program', kind: 'stale', says: /files do not match/,
    prepare: (page) => page.route('**/vantorelle.wasm?*', (route) => spoil(route, (body) => body.subarray(0, 1000))) },
];

for (const stop of STOPS) {
  test(`${stop.name}: the page says so, the program never runs, and the saved game is kept`, { timeout: 240000 },
    async () => {
      const context = await browser.newContext(contextOptions);
      const first = await b.openPage(context);
      await first.goto(b.url);
      const played = await playOne(first);
      await first.close();

      const page = await b.openPage(context);
      await stop.prepare(page);
      await page.goto(b.url);
      assert.match(await messageOf(page, stop.kind), stop.says);
      assert.ok(await neverRan(page), 'the program stayed off');
      await page.close();

      const kept = await savedGame(context);
      assert.equal(kept.started, played.started, 'every spin kept');
      assert.equal(kept.balance, played.balance, 'the balance kept');
      await context.close();
    });
}

test('no WebGL: the page says how to turn it on and downloads nothing of the game', { timeout: 120000 }, async (t) => {
  const blind = await b.launch(['--disable-webgl', '--disable-3d-apis']);
  t.after(() => blind.close());
  const page = await b.openPage(await blind.newContext(contextOptions));
  const asked = [];
  page.on('request', (request) => asked.push(new URL(request.url()).pathname));
  await page.goto(b.url);
  assert.match(await messageOf(page, 'webgl'), /WebGL is turned off or not supported/);
  assert.ok(await neverRan(page), 'the program stayed off');
  assert.deepEqual(asked.filter((path) => /\.(wasm|data)$/.test(path)), [], 'nothing of the game fetched');
});

test('storage refused: the game plays, says progress will not be saved, and leaves the saved game alone',
  { timeout: 240000 }, async () => {
    const context = await browser.newContext(contextOptions);
    const first = await b.openPage(context);
    await first.goto(b.url);
    const played = await playOne(first);
    await first.close();

    // As a private window or a browser told to keep nothing answers.
    const page = await b.openPage(context);
    await page.addInitScript(() => {
      IDBFactory.prototype.open = () => {
        throw new DOMException('The user denied permission to access the database.', 'SecurityError');
      };
    });
    await page.goto(b.url);
    assert.match(await storeFailure(page),
      /^this browser refused the game its storage \(The user denied permission to access the database\)$/);
    // The game's own notice, in the desktop's words (its text is checked on the desktop): OK closes it.
    await b.waitForScreen(page, NOTICE, 'the notice that progress will not be saved');
    // It takes taps once it has finished opening.
    for (let tries = 0; tries < 10 && b.shows(await b.look(page), NOTICE); tries += 1) {
      await page.waitForTimeout(700);
      await b.tap(page, profile, NOTICE_OK);
    }
    const inMemory = await playOne(page);
    assert.equal(inMemory.started, 1, 'a new game in memory');
    assert.ok(inMemory.balances, inMemory.text);
    assert.deepEqual(page.errors, []);
    await page.close();

    const kept = await savedGame(context);
    assert.equal(kept.started, played.started, 'the saved game was not written over');
    assert.equal(kept.balance, played.balance);
    await context.close();
  });
