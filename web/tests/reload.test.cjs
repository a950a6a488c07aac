// The page reloaded at random moments of play: every time the meters balance, and no spin is
// paid twice or lost. A spin whose reels were seen turning was kept before they turned, so it is
// counted after the reload. Replay a failure with VANTORELLE_SEED=<the seed it printed>.
const test = require('node:test');
const assert = require('node:assert/strict');
const b = require('./browser.cjs');

const seed = Number(process.env.VANTORELLE_SEED || Math.floor(Math.random() * 2 ** 31));
const RELOADS = Number(process.env.VANTORELLE_RELOADS || 20);
// The 45th spin opens a bonus game over Delux, which this test does not play.
const SPINS_BEFORE_BONUS = 44;

// mulberry32: a few lines, the same draws for a seed everywhere.
function random(state) {
  return () => {
    state = (state + 0x6d2b79f5) | 0;
    let t = Math.imul(state ^ (state >>> 15), 1 | state);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function expectWhole(read, when) {
  assert.ok(read.balances, `${when}: the meters balance\n${read.text}`);
  assert.equal(read.balance, read.expected, when);
  assert.ok(read.settled <= read.started, `${when}: no spin settled twice`);
  assert.equal(new Set(read.ids).size, read.ids.length, `${when}: no spin listed twice`);
  const sorted = [...read.ids].sort((x, y) => x - y);
  assert.deepEqual(read.ids, sorted, `${when}: the recall in order`);
}

test(`reloads at random moments of play keep every spin once (seed ${seed})`, { timeout: 900000 }, async (t) => {
  console.log(`reload test seed ${seed} (VANTORELLE_SEED=${seed} replays it)`);
  assert.ok(RELOADS * 2 <= SPINS_BEFORE_BONUS, `VANTORELLE_RELOADS=${RELOADS}: at most ${SPINS_BEFORE_BONUS / 2} rounds`);
  const draw = random(seed);
  const profile = b.PROFILES.desktop;
  const browser = await b.launch();
  // A failure must not leave Chromium running: its process would keep this test file from ending.
  t.after(() => browser.close());
  const context = await browser.newContext(profile.context);
  const page = await b.openPage(context);
  await page.goto(b.url);
  let kept = { started: 0, settled: 0 };
  for (let round = 1; round <= RELOADS; round += 1) {
    const when = `round ${round} (seed ${seed})`;
    await b.waitForScreen(page, profile.screens.lobby, `the lobby, ${when}`);
    // The start settled what the last page left in flight: nothing in flight, nothing lost.
    const opened = await b.recall(page);
    if (opened) {
      expectWhole(opened, `${when}, after the reload`);
      assert.equal(opened.inFlight, 0, `${when}: the spin left in flight was settled at the start`);
      assert.equal(opened.settled, opened.started, when);
      assert.ok(opened.started >= kept.started, `${when}: no spin lost (${opened.started} < ${kept.started})`);
      assert.ok(opened.settled >= kept.settled, `${when}: no settled spin lost`);
      kept = { started: opened.started, settled: opened.settled };
    }
    await b.enterDelux(page, profile);
    // A spin or two, then a reload somewhere in the next one, from its press to its end (at most
    // two a round keeps the rounds short of the bonus game).
    const spins = 1 + Math.floor(draw() * 2);
    for (let spin = 0; spin < spins; spin += 1) {
      await b.untilDelux(page, profile);
      const before = (await b.recall(page)) || { started: 0 };
      await b.tap(page, profile, profile.at.spin);
      if (spin < spins - 1) {
        await b.waitForSettled(page, before.started + 1);
        await page.waitForTimeout(1500);
      }
    }
    await page.waitForTimeout(Math.floor(draw() * 2500));
    const first = await b.look(page);
    const read = await b.recall(page);
    const second = await b.look(page);
    const turning = second.differs(first, profile.regions.reels) > 0.05;
    if (read) {
      expectWhole(read, `${when}, before the reload`);
      // Turning reels mean a kept record; otherwise the one in flight may not have reached IndexedDB.
      kept.started = Math.max(kept.started, turning || read.inFlight === 0 ? read.started : read.started - 1);
    }
    console.log(`${when}: reload with ${read ? read.started : 0} started, ${read ? read.settled : 0} settled,` +
      ` ${read && read.inFlight ? `spin ${read.inFlight} in flight` : 'none in flight'}` +
      `${turning ? ', reels turning' : ''}`);
    await page.reload();
  }
  await b.waitForScreen(page, profile.screens.lobby, 'the lobby after the last reload');
  const last = await b.waitForRecall(page);
  expectWhole(last, 'after the last reload');
  assert.equal(last.settled, last.started);
  assert.ok(last.started >= kept.started, 'no spin lost at the last reload');
  assert.deepEqual(page.errors, [], 'no console error');
});
