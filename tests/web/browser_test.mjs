// The web page in Debian's Chromium: stills and the running picture against
// the native build's page, the frame rate, the jump after a stall, the query
// checks, the keys that end it, full screen, the layout, and no errors.
//
//     node tests/web/browser_test.mjs BUILD/web BUILD/tests/page_reference
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { launch, newPage, serve } from './browser.mjs';

const [webDir, referenceBinary] = process.argv.slice(2);
if (!webDir || !referenceBinary) throw new Error('usage: browser_test.mjs WEB_DIR PAGE_REFERENCE');

const WIDTH = 800, HEIGHT = 600;
const PIXELS = WIDTH * HEIGHT;
let server, browser;

before(async () => {
  server = await serve(webDir);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  server?.close();
});

// The native pages after each of `frames` (ascending): palette indices and
// palette colour words.
function referencePages(frames) {
  const run = spawnSync(referenceBinary, frames.map(String), { maxBuffer: 64 << 20 });
  assert.equal(run.status, 0, `page_reference: ${run.stderr}`);
  const size = PIXELS + 256 * 4;
  assert.equal(run.stdout.length, size * frames.length);
  return frames.map((_, i) => ({
    indices: run.stdout.subarray(i * size, i * size + PIXELS),
    palette: run.stdout.subarray(i * size + PIXELS, (i + 1) * size),
  }));
}

// What the page shows and holds, read from its worker in one go: the
// state, the frames painted and the performance.now() they were painted for,
// and the module's page (palette indices and palette words). The canvas is
// checked in the page against that page: each index shown in its palette
// colour as the desktop shows it, a 6-bit level c as floor(c * 255 / 63).
// `canvasMismatch` names the first pixel that differs, if any.
async function readPage(page) {
  const read = await page.evaluate(async () => {
    const base64 = (bytes) => {
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000)
        text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(text);
    };
    const shown = await window.digitloom.read(true);
    const indices = new Uint8Array(shown.indices);
    const palette = new DataView(shown.palette);
    const canvas = new Uint32Array(shown.canvas); // bytes R, G, B, A
    const level = (word, shift) => Math.floor((((word >> shift) & 63) * 255) / 63);
    const colours = new Uint32Array(256);
    for (let e = 0; e < 256; ++e) {
      const word = palette.getUint32(e * 4, true);
      colours[e] = (level(word, 0) | level(word, 8) << 8 | level(word, 16) << 16 | 255 << 24) >>> 0;
    }
    const i = canvas.findIndex((pixel, p) => pixel !== colours[indices[p]]);
    const canvasMismatch = i < 0 ? null : `x ${i % 800}, y ${Math.floor(i / 800)}: ` +
      `${canvas[i].toString(16)} for ${colours[indices[i]].toString(16)} (ABGR)`;
    return {
      state: window.digitloom.state,
      frames: shown.frames,
      at: shown.at,
      indices: base64(indices),
      palette: base64(new Uint8Array(shown.palette)),
      drawn: canvas.some((pixel) => pixel !== 0xff000000),
      canvasMismatch,
    };
  });
  read.indices = Buffer.from(read.indices, 'base64');
  read.palette = Buffer.from(read.palette, 'base64');
  return read;
}

// The frames painted so far and the performance.now() they were painted for.
function readFrames(page) {
  return page.evaluate(() => window.digitloom.read());
}

// The module's page equals the native one, and the canvas shows it.
function assertSamePage(shown, expected, label) {
  let first = -1;
  if (!shown.indices.equals(expected.indices))
    first = shown.indices.findIndex((index, i) => index !== expected.indices[i]);
  assert.equal(first, -1, `${label}: palette indices differ, first at x ${first % WIDTH}, ` +
    `y ${Math.floor(first / WIDTH)}`);
  assert.ok(shown.palette.equals(expected.palette), `${label}: palettes differ`);
  assert.equal(shown.canvasMismatch, null, `${label}: the canvas differs from the page`);
}

// Loads the page with `query`, in a new tab or in `page`, and waits until it
// has started or given up. `page.requested` lists what this load fetched.
async function open(query, page) {
  if (!page) {
    page = await newPage(browser);
    page.on('request', (request) => page.requested.push(request.url()));
  }
  page.requested = [];
  await page.goto(`${server.origin}/${query}`);
  await page.waitForFunction(() => window.digitloom.state !== 'loading', null, { timeout: 5000 });
  return page;
}

async function closeWithoutErrors(page) {
  assert.deepEqual(page.errors, [], 'console errors');
  await page.close();
}

test('stills: ?frame=N and ?at=SECONDS are the native page after that many frames', async () => {
  // 282 frames hold the first turn of the ramp; from 16,000 frames on the
  // page is reached through the painter's 8,000-frame period, and the last
  // frame, 10^15, also sets the ramp from the count alone.
  const cases = [
    { query: '?frame=0', frames: 0 },
    { query: '?frame=1', frames: 1 },
    { query: '?frame=282', frames: 282 },
    { query: '?at=2.5', frames: 500 },
    { query: '?frame=16001', frames: 16001 },
    { query: '?at=5000000000000', frames: 1e15 },
  ];
  const expected = referencePages(cases.map((c) => c.frames));
  let page;
  for (const [i, c] of cases.entries()) {
    page = await open(c.query, page);
    const shown = await readPage(page);
    assert.equal(shown.state, 'still', c.query);
    assert.equal(shown.frames, c.frames, `${c.query}: frames painted`);
    assertSamePage(shown, expected[i], c.query);
    const origin = server.origin;
    assert.deepEqual([...new Set(page.requested)].sort(),
      [`${origin}/${c.query}`, `${origin}/digitloom.js`, `${origin}/digitloom.wasm`].sort(),
      `${c.query}: the page's own three files and nothing else`);
  }
  await page.waitForTimeout(100); // a few display refreshes
  assert.equal((await readFrames(page)).frames, 1e15, 'a still does not animate');
  await closeWithoutErrors(page);
});

test('a query that names no frame gives a one-line message, at once', async () => {
  // Which values name a frame is the module's to say (its unit tests); here,
  // the messages, a value longer than the module takes, and both given.
  const cases = [
    ['?frame=abc', /^frame=abc is not a whole number of frames from 0 to 1000000000000000\.$/],
    ['?frame=', /^frame= is not a whole number/],
    [`?frame=${'9'.repeat(100)}`, /is not a whole number/],
    ['?at=1e3', /^at=1e3 is not a time in seconds from 0 to 5000000000000 \(/],
    ['?frame=1&at=2', /^Give frame or at, not both\.$/],
  ];
  let page;
  for (const [query, message] of cases) {
    page = await open(query, page);
    const seen = await page.evaluate(() => ({
      state: window.digitloom.state,
      note: document.getElementById('note').textContent,
      visible: document.getElementById('note').offsetHeight > 0,
    }));
    assert.equal(seen.state, 'error', query);
    assert.match(seen.note, message, query);
    assert.ok(seen.visible, `${query}: the message is shown`);
  }
  await closeWithoutErrors(page);
});

test('running: 200 frames a second over 5 s, and the picture is the native page', async () => {
  const page = await open('');
  assert.equal(await page.evaluate(() => window.digitloom.state), 'running');
  const first = await readFrames(page);
  await page.waitForTimeout(5000);
  const last = await readPage(page);
  const rate = (last.frames - first.frames) / ((last.at - first.at) / 1000);
  assert.ok(Math.abs(rate - 200) <= 2, `${rate.toFixed(2)} frames a second`);
  // The ramp first turns at frame 282, and every 8 or 9 frames after that. Five
  // seconds from a start at frame 0 can be exactly 1,000 frames, so the bound
  // is the turns, not the time.
  assert.ok(last.frames > 300, 'past the first turns of the ramp');
  assertSamePage(last, referencePages([last.frames])[0], `after ${last.frames} frames`);
  assert.equal(await page.evaluate(() => document.querySelectorAll('canvas').length), 1,
    "the worker's canvas alone, the first frame's gone");

  // More than half a second behind (here the worker's thread is held for
  // 0.8 s, as a background tab is), the next refresh paints one frame, not a
  // burst.
  const { painted } = await page.evaluate(() => window.digitloom.stall(800));
  assert.equal(painted, 1, 'frames painted at the refresh after the stall');
  await closeWithoutErrors(page);
});

test('keys: one that yields text ends it and the picture stays; others do nothing', async () => {
  const page = await open('');
  for (const key of ['Shift', 'Control', 'Alt', 'CapsLock', 'NumLock', 'F10', 'Pause', 'Alt+KeyX',
    'ContextMenu']) {
    const before = await readFrames(page);
    await page.keyboard.press(key);
    await page.waitForTimeout(30);
    assert.equal(await page.evaluate(() => window.digitloom.state), 'running', key);
    assert.ok((await readFrames(page)).frames > before.frames, `${key}: still painting`);
  }

  for (const [n, key] of ['x', 'Escape', 'ArrowLeft', 'Control+KeyC'].entries()) {
    if (n > 0) await open('', page); // running again
    await page.keyboard.press(key);
    await page.waitForFunction(() => window.digitloom.state === 'ended', null, { timeout: 2000 });
    const atEnd = await readFrames(page);
    await page.waitForTimeout(100);
    const later = await readPage(page);
    assert.equal(later.frames, atEnd.frames, `${key}: no frame after the key`);
    assert.ok(later.drawn, `${key}: the picture stays`);
    assert.equal(later.canvasMismatch, null, `${key}: the canvas shows the last frame`);
    const note = await page.evaluate(() => document.getElementById('note').textContent);
    assert.match(note, /Reload the page to start again/, key);
  }
  await closeWithoutErrors(page);
});

test('full screen: Alt+Enter and a double-click toggle it, and neither ends the run', async () => {
  const page = await open('');
  const fullScreen = () => page.evaluate(() => document.fullscreenElement !== null);
  for (const [name, toggle] of [
    ['Alt+Enter', () => page.keyboard.press('Alt+Enter')],
    ['double-click', () => page.mouse.dblclick(400, 300)],
  ]) {
    await toggle();
    await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 2000 });
    await toggle();
    await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout: 2000 });
    assert.equal(await fullScreen(), false, name);
    assert.equal(await page.evaluate(() => window.digitloom.state), 'running', name);
  }
  await closeWithoutErrors(page);
});

test('layout: the largest whole scale that fits, centred, pixels kept sharp', async () => {
  const cases = [
    { viewport: [800, 600], box: [0, 0, 800, 600] }, // fills it at scale 1
    { viewport: [1700, 1300], box: [50, 50, 1600, 1200] },
    { viewport: [2500, 1800], box: [50, 0, 2400, 1800] },
    { viewport: [1599, 1300], box: [400, 350, 800, 600] },
    { viewport: [640, 480], box: [-80, -60, 800, 600] }, // smaller: the middle at scale 1
  ];
  const page = await open('?frame=300');
  for (const { viewport: [width, height], box } of cases) {
    await page.setViewportSize({ width, height });
    await page.waitForFunction(
      ([w, h]) => window.innerWidth === w && window.innerHeight === h, [width, height]);
    const seen = await page.evaluate(async () => {
      // The resize event comes before the next display refresh's callbacks.
      await new Promise((resolve) => requestAnimationFrame(resolve));
      const canvas = document.getElementById('page');
      const r = canvas.getBoundingClientRect();
      return { box: [r.x, r.y, r.width, r.height], rendering: getComputedStyle(canvas).imageRendering,
        background: getComputedStyle(document.body).backgroundColor };
    });
    assert.deepEqual(seen.box, box, `viewport ${width} x ${height}`);
    assert.equal(seen.rendering, 'pixelated');
    assert.equal(seen.background, 'rgb(0, 0, 0)');
  }
  await closeWithoutErrors(page);
});
