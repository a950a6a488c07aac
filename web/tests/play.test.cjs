// The game in a browser as a player sees it: splash, lobby, Delux, spins by a tap and by Space, the
// bet button and the options popup, read from the screen's pixels; the store's meters read through
// the page's recall.
const test = require('node:test');
const assert = require('node:assert/strict');
const b = require('./browser.cjs');

let browser;
test.before(async () => { browser = await b.launch(); });
test.after(async () => { await browser.close(); });

async function reelsTurn(page, profile) {
  const first = await b.look(page);
  await page.waitForTimeout(150);
  const second = await b.look(page);
  return second.differs(first, profile.regions.reels) > 0.05;
}

for (const [name, profile] of Object.entries(b.PROFILES)) {
  test(`${name}: the page loads clean, shows the lobby, and Delux plays by tap and key`, { timeout: 240000 },
    async () => {
      const context = await browser.newContext(profile.context);
      const page = await b.openPage(context);
      await page.goto(b.url);
      if (profile.screens.splash) await b.waitForScreen(page, profile.screens.splash, 'the splash');
      await b.waitForScreen(page, profile.screens.lobby, 'the lobby');
      await b.enterDelux(page, profile);
      // No meters before the first credit moved.
      const start = (await b.recall(page)) || { started: 0 };

      // The bet button: the bet shown changes, and the next spin takes the new bet.
      const beforeBet = await b.look(page);
      await b.tap(page, profile, profile.at.bet);
      await page.waitForTimeout(600);
      const afterBet = await b.look(page);
      assert.ok(afterBet.differs(beforeBet, profile.regions.bet) > 0.02, 'the bet shown changed');

      await b.tap(page, profile, profile.at.spin);
      assert.ok(await reelsTurn(page, profile), 'a tap on Spin turns the reels');
      let read = await b.waitForSettled(page, start.started + 1);
      const lastBet = read.text.match(/^\s+\d+\s+\S+ \S+\s+Delux\s+(\d+)/gm).pop().trim().split(/\s+/)[4];
      assert.ok(Number(lastBet) > 1, `the spin took the raised bet, not ${lastBet}`);

      if (!profile.context.hasTouch) {
        await page.waitForTimeout(2500);
        await b.untilDelux(page, profile);
        await page.keyboard.press('Space');
        assert.ok(await reelsTurn(page, profile), 'Space turns the reels');
        read = await b.waitForSettled(page, start.started + 2);
      }

      // A run of spins: the credits the game holds are what the meters say, every spin settled once.
      for (let spin = 0; spin < 4; spin += 1) {
        await page.waitForTimeout(2500);
        await b.untilDelux(page, profile);
        await b.tap(page, profile, profile.at.spin);
        read = await b.waitForSettled(page, read.started + 1);
      }
      assert.ok(read.balances, read.text);
      assert.equal(read.balance, read.expected);
      assert.equal(read.settled, read.started);
      assert.equal(new Set(read.ids).size, read.ids.length, 'no spin listed twice');

      // The options popup opens over the machine and closes back to it.
      await page.waitForTimeout(2500);
      await b.untilDelux(page, profile);
      await b.tap(page, profile, profile.at.options);
      await b.waitForScreen(page, profile.screens.options, 'the options popup', 20);
      await b.tap(page, profile, profile.at.optionsClose);
      await b.waitForScreen(page, profile.screens.delux, 'Delux after the options', 20);

      assert.deepEqual(page.errors, [], 'no console error');
      await context.close();
    });
}
