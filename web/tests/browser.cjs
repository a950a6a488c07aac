// What the browser tests share: Debian's Chromium through playwright-core, the served game's
// address, the screen's pixels read from screenshots, and the recall the page exposes.
const { chromium } = require('playwright-core');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

const url = process.env.VANTORELLE_URL;
if (!url) throw new Error('VANTORELLE_URL is not set: run scripts/test-web.sh');

const ARGS = ['--no-sandbox', '--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  '--autoplay-policy=no-user-gesture-required',
  // Only the loopback server resolves.
  '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'];

function launch(extraArgs = []) {
  return chromium.launch({ executablePath: process.env.VANTORELLE_CHROMIUM || '/usr/bin/chromium',
    args: [...ARGS, ...extraArgs] });
}

// A page that records every console error and uncaught exception.
async function openPage(context) {
  const page = await context.newPage();
  page.errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') page.errors.push(message.text());
  });
  page.on('pageerror', (error) => page.errors.push(error.message));
  return page;
}

// Chromium's screenshots: 8-bit RGB(A), not interlaced.
function decodePng(buffer) {
  let offset = 8;
  let width = 0;
  let height = 0;
  let channels = 4;
  const data = [];
  while (offset < buffer.length) {
    const length = buffer.readUInt32BE(offset);
    const type = buffer.toString('latin1', offset + 4, offset + 8);
    const body = buffer.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('unexpected PNG format');
      channels = { 2: 3, 6: 4 }[body[9]];
      if (!channels) throw new Error(`unexpected PNG colour type ${body[9]}`);
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y += 1) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x += 1) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let value = line[x];
      if (filter === 1) value += a;
      else if (filter === 2) value += b;
      else if (filter === 3) value += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        value += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + x] = value & 255;
    }
  }
  return { width, height, channels, pixels };
}

// The screen in CSS pixels: colour(x, y) averages the device pixels of a 5 x 5 CSS box.
async function look(page) {
  const ratio = await page.evaluate(() => devicePixelRatio);
  const image = decodePng(await page.screenshot());
  return {
    image,
    colour(x, y) {
      const sum = [0, 0, 0];
      let n = 0;
      for (let dy = -2; dy <= 2; dy += 1) {
        for (let dx = -2; dx <= 2; dx += 1) {
          const px = Math.round((x + dx) * ratio);
          const py = Math.round((y + dy) * ratio);
          const i = (py * image.width + px) * image.channels;
          for (let k = 0; k < 3; k += 1) sum[k] += image.pixels[i + k];
          n += 1;
        }
      }
      return sum.map((v) => Math.round(v / n));
    },
    // The share of a CSS rectangle's points (every other one) whose colour moved visibly.
    differs(other, [left, top, width, height]) {
      let changed = 0;
      let n = 0;
      for (let y = top; y < top + height; y += 2) {
        for (let x = left; x < left + width; x += 2) {
          const a = this.colour(x, y);
          const c = other.colour(x, y);
          if (Math.abs(a[0] - c[0]) + Math.abs(a[1] - c[1]) + Math.abs(a[2] - c[2]) > 60) changed += 1;
          n += 1;
        }
      }
      return changed / n;
    },
  };
}

// Keeps what the screen showed when a test gave up, for the person reading the failure.
async function shoot(page, name) {
  const folder = process.env.VANTORELLE_SHOTS || 'build-web/test-shots';
  fs.mkdirSync(folder, { recursive: true });
  const file = path.join(folder, `${name.replace(/[^a-z0-9]+/gi, '-')}-${Date.now()}.png`);
  await page.screenshot({ path: file });
  return file;
}

function near(colour, expected, tolerance = 40) {
  return colour.every((v, i) => Math.abs(v - expected[i]) <= tolerance);
}

// Whether every named point of a screen's signature shows its colour.
function shows(seen, signature) {
  return signature.every(([x, y, colour]) => near(seen.colour(x, y), colour));
}

// Waits (in real time: IndexedDB answers only there) until the screen shows the signature.
async function waitForScreen(page, signature, what, seconds = 60) {
  const until = Date.now() + seconds * 1000;
  let seen = null;
  while (Date.now() < until) {
    seen = await look(page);
    if (shows(seen, signature)) return seen;
    await page.waitForTimeout(250);
  }
  const found = signature.map(([x, y, colour]) => `(${x},${y}) ${seen.colour(x, y)} wanted ${colour}`);
  throw new Error(`${what} never showed: ${found.join('; ')} (${await shoot(page, what)})`);
}

// The recall parsed: meters, counts, the spins listed and the spin in flight.
async function recall(page) {
  const text = await page.evaluate(() => (window.vantorelle ? window.vantorelle.recall() : ''));
  if (!text) return null;
  const number = (label) => {
    const match = text.match(new RegExp(`^\\s+${label}\\s+(-?[\\d,.]+)$`, 'm'));
    if (!match) throw new Error(`no "${label}" in the recall:\n${text}`);
    return Number(match[1].replace(/,/g, ''));
  };
  const ids = [...text.matchAll(/^\s+(\d+)\s+\d{4}-\d\d-\d\d /gm)].map((m) => Number(m[1]));
  const inFlight = text.match(/^Spin in flight: (\d+)/m);
  return {
    text,
    balance: number('balance'),
    expected: number('= expected balance'),
    started: number('spins started'),
    settled: number('spins settled'),
    balances: /^Meters balance: yes$/m.test(text),
    ids,
    inFlight: inFlight ? Number(inFlight[1]) : 0,
  };
}

// Waits until the game has opened its store and its meters exist.
async function waitForRecall(page, seconds = 60) {
  const until = Date.now() + seconds * 1000;
  while (Date.now() < until) {
    const read = await recall(page);
    if (read) return read;
    await page.waitForTimeout(250);
  }
  throw new Error('the game never answered its recall');
}

module.exports = { url, shoot, launch, openPage, look, near, shows, waitForScreen, recall, waitForRecall, decodePng };

// Where things are on the two screens the tests use, in CSS pixels, and the colours that tell the
// screens apart (the lobby's cards change as machines unlock: only the Delux card and the options
// button tell it). Read off screenshots of the game: a layout change moves them.
const PROFILES = {
  desktop: {
    context: { viewport: { width: 412, height: 732 }, deviceScaleFactor: 1 },
    at: { card: [205, 200], collect: [205, 468], prizeClose: [205, 400], spin: [295, 632], bet: [80, 635],
          options: [378, 24], optionsClose: [343, 249], noThanks: [205, 488],
          levelCollect: [130, 490] },
    regions: { bet: [285, 545, 105, 25], reels: [20, 340, 370, 125] },
    screens: {
      splash: [[205, 87, [69, 30, 119]], [205, 240, [178, 153, 102]], [170, 380, [201, 69, 67]]],
      lobby: [[205, 240, [128, 30, 51]], [378, 24, [172, 173, 187]]],
      delux: [[205, 87, [200, 159, 37]], [80, 635, [8, 105, 163]]],
      gift: [[205, 87, [67, 53, 12]], [170, 380, [229, 57, 53]]],
      overlay: [[205, 87, [67, 53, 12]]],
      options: [[205, 87, [67, 53, 12]], [205, 240, [236, 83, 158]]],
    },
  },
  phone: {
    context: { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true },
    at: { card: [195, 272], collect: [195, 521], prizeClose: [195, 456], spin: [280, 678], bet: [77, 678],
          options: [358, 98], optionsClose: [326, 311], noThanks: [195, 539],
          levelCollect: [122, 542] },
    regions: { bet: [275, 593, 95, 21], reels: [15, 400, 360, 119] },
    screens: {
      lobby: [[195, 272, [224, 170, 30]], [358, 98, [163, 167, 176]]],
      delux: [[195, 157, [229, 183, 44]], [77, 678, [34, 114, 163]]],
      gift: [[195, 157, [83, 66, 15]], [160, 437, [229, 57, 53]]],
      overlay: [[195, 157, [83, 66, 15]]],
      options: [[195, 157, [83, 66, 15]], [195, 303, [236, 83, 158]]],
    },
  },
};

// A tap as the profile's player makes it: a finger on the phone, the mouse elsewhere.
async function tap(page, profile, [x, y]) {
  if (profile.context.hasTouch) await page.touchscreen.tap(x, y);
  else await page.mouse.click(x, y);
}

// Waits for Delux with nothing over it: the gift that greets a new player is collected, an offer
// that pops up between spins declined, a level's reward collected.
async function untilDelux(page, profile, seconds = 60) {
  const until = Date.now() + seconds * 1000;
  let tries = 0;
  while (Date.now() < until) {
    const seen = await look(page);
    if (shows(seen, profile.screens.delux)) return seen;
    if (shows(seen, profile.screens.gift)) {
      await tap(page, profile, profile.at.collect);
      await page.waitForTimeout(2500);
      await tap(page, profile, profile.at.prizeClose);
    } else if (shows(seen, profile.screens.overlay)) {
      await page.waitForTimeout(500);
      tries += 1;
      await tap(page, profile, tries % 2 ? profile.at.noThanks : profile.at.levelCollect);
    }
    await page.waitForTimeout(300);
  }
  throw new Error(`Delux never showed (${await shoot(page, 'delux')})`);
}

// From the lobby into Delux.
async function enterDelux(page, profile) {
  // A tap while the lobby is still settling (a busy machine) can be lost: the lobby still showing
  // well after it gets another one.
  let left = false;
  for (let tries = 0; tries < 3 && !left; tries += 1) {
    await tap(page, profile, profile.at.card);
    const until = Date.now() + 6000;
    while (!left && Date.now() < until) {
      await page.waitForTimeout(300);
      left = !shows(await look(page), profile.screens.lobby);
    }
  }
  await untilDelux(page, profile);
  // The gift comes a moment after the machine.
  await page.waitForTimeout(2000);
  return untilDelux(page, profile);
}

// Waits until the store counts `count` spins started and none is in flight.
async function waitForSettled(page, count, seconds = 60) {
  const until = Date.now() + seconds * 1000;
  let read = null;
  while (Date.now() < until) {
    read = await recall(page);
    if (read && read.started >= count && read.settled === read.started) return read;
    await page.waitForTimeout(250);
  }
  throw new Error(`spins never settled to ${count}:\n${read && read.text}`);
}

module.exports.PROFILES = PROFILES;
module.exports.tap = tap;
module.exports.enterDelux = enterDelux;
module.exports.untilDelux = untilDelux;
module.exports.waitForSettled = waitForSettled;
