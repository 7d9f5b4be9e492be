// The web page in one browser, Debian's Chromium or Firefox ESR: stills and
// the running picture against the native build's page, ?from, pause and
// resume, the browser's keys left alone, full screen, the saved PNG, the
// copied link, reduced motion, the layout on a phone and a wide screen, the
// animation on the page's own thread where a worker cannot own the canvas,
// and no console errors; what every visitor meets (axe-core, the notes'
// contrast, the link to copy where there is no clipboard, the sharing tags,
// no layout shift); and in Chromium, the page as an app: installable, and
// offline after one visit, with a new build replacing the old one whole.
//
//     node tests/web/browser_test.mjs chromium|firefox BUILD/web BUILD/tests/page_reference CMAKE
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { appendFileSync, cpSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';
import { BROWSERS, launch, newPage, serve, sleep } from './browser.mjs';

const [kind, webDir, referenceBinary, cmake] = process.argv.slice(2);
if (!BROWSERS.includes(kind) || !webDir || !referenceBinary || !cmake)
  throw new Error('usage: browser_test.mjs chromium|firefox WEB_DIR PAGE_REFERENCE CMAKE');
const SOURCE = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const AXE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

const WIDTH = 800, HEIGHT = 600;
const PIXELS = WIDTH * HEIGHT;
let server, browser;

before(async () => {
  server = await serve(webDir);
  browser = await launch(kind);
});

after(async () => {
  await browser?.close();
  server?.close();
});

// The native pages after each of `frames` (ascending): palette indices,
// palette colour words, and the colours the page must show (bytes R, G, B,
// A), each 6-bit level c as floor(c * 255 / 63), as the desktop shows it.
function referencePages(frames) {
  const run = spawnSync(referenceBinary, frames.map(String), { maxBuffer: 64 << 20 });
  assert.equal(run.status, 0, `page_reference: ${run.stderr}`);
  const size = PIXELS + 256 * 4;
  assert.equal(run.stdout.length, size * frames.length);
  return frames.map((_, i) => {
    const indices = run.stdout.subarray(i * size, i * size + PIXELS);
    const palette = run.stdout.subarray(i * size + PIXELS, (i + 1) * size);
    const level = (word, shift) => Math.floor((((word >> shift) & 63) * 255) / 63);
    const colours = new Uint32Array(256);
    for (let e = 0; e < 256; ++e) {
      const word = palette.readUInt32LE(e * 4);
      colours[e] = (level(word, 0) | level(word, 8) << 8 | level(word, 16) << 16 | 255 << 24) >>> 0;
    }
    const rgba = new Uint32Array(PIXELS);
    for (let p = 0; p < PIXELS; ++p) rgba[p] = colours[indices[p]];
    return { indices, palette, rgba };
  });
}

// What the page shows and holds, read from wherever it animates in one go:
// the state, the frames painted and the performance.now() they were painted
// for, the module's page (palette indices and palette words) and the
// canvas's pixels (bytes R, G, B, A) and size.
async function readPage(page) {
  const read = await page.evaluate(async () => {
    const base64 = (buffer) => {
      const bytes = new Uint8Array(buffer);
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000)
        text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(text);
    };
    const shown = await window.digitloom.read({ pixels: true });
    return {
      state: window.digitloom.state,
      runsIn: window.digitloom.runsIn,
      frames: shown.frames,
      at: shown.at,
      indices: base64(shown.indices),
      palette: base64(shown.palette),
      canvas: base64(shown.canvas),
      canvasWidth: shown.canvasWidth,
      canvasHeight: shown.canvasHeight,
    };
  });
  for (const name of ['indices', 'palette', 'canvas']) read[name] = Buffer.from(read[name], 'base64');
  return read;
}

// The frames painted so far and the performance.now() they were painted for.
const readFrames = (page) => page.evaluate(() => window.digitloom.read());
const stateOf = (page) => page.evaluate(() => window.digitloom.state);

// The module's page equals the native one, and the canvas shows it: at its
// own size, or at a whole factor k, each pixel as a k x k block.
function assertSamePage(shown, expected, label) {
  let first = -1;
  if (!shown.indices.equals(expected.indices))
    first = shown.indices.findIndex((index, i) => index !== expected.indices[i]);
  assert.equal(first, -1, `${label}: palette indices differ, first at x ${first % WIDTH}, ` +
    `y ${Math.floor(first / WIDTH)}`);
  assert.ok(shown.palette.equals(expected.palette), `${label}: palettes differ`);
  const k = shown.canvasWidth / WIDTH;
  assert.ok(Number.isInteger(k) && shown.canvasHeight === HEIGHT * k, `${label}: a whole factor`);
  const canvas = new Uint32Array(shown.canvas.buffer, shown.canvas.byteOffset, shown.canvas.length / 4);
  for (let y = 0; y < HEIGHT * k; ++y) {
    for (let x = 0; x < WIDTH * k; ++x) {
      const want = expected.rgba[Math.floor(y / k) * WIDTH + Math.floor(x / k)];
      const got = canvas[y * WIDTH * k + x];
      if (got !== want)
        assert.fail(`${label}: canvas x ${x}, y ${y} is ${got.toString(16)}, not ${want.toString(16)} (ABGR)`);
    }
  }
}

// Loads the page with `query` in a new tab (at `viewport`) or in `page`, and
// waits until it has started or given up. `page.requested` lists what this
// load fetched.
async function open(query, { page, viewport } = {}) {
  if (!page) {
    page = await newPage(browser, viewport);
    page.on('request', (request) => page.requested.push(request.url()));
  }
  page.requested = [];
  await page.goto(`${server.origin}/${query}`);
  await page.waitForFunction(() => window.digitloom?.state !== 'loading', { timeout: 10000 });
  return page;
}

async function closeWithoutErrors(page) {
  assert.deepEqual(page.errors, [], 'console errors');
  await page.close();
}

// Space, as a visitor presses it, with the page's body focused.
async function pressSpace(page) {
  await page.evaluate(() => document.activeElement?.blur());
  await page.keyboard.press(' ');
}

async function waitForState(page, state) {
  await page.waitForFunction((s) => window.digitloom.state === s, { timeout: 5000 }, state);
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
    page = await open(c.query, { page });
    const shown = await readPage(page);
    assert.equal(shown.state, 'paused', c.query);
    assert.equal(shown.frames, c.frames, `${c.query}: frames painted`);
    assertSamePage(shown, expected[i], c.query);
    const origin = server.origin;
    const own = [`${origin}/${c.query}`, `${origin}/digitloom.js`, `${origin}/digitloom-simd.wasm`];
    const fetched = new Set(page.requested);
    for (const url of own) assert.ok(fetched.has(url), `${c.query}: ${url} fetched`);
    // Beside them only what the page links to: its icons, its manifest, its
    // service worker.
    const linked = /^\/(digitloom[-.a-z0-9]*\.(svg|png|webmanifest)|sw\.js)$/;
    for (const url of fetched)
      assert.ok(own.includes(url) || (url.startsWith(origin) && linked.test(new URL(url).pathname)),
        `${c.query}: ${url} fetched`);
  }
  await sleep(100); // a few display refreshes
  assert.equal((await readFrames(page)).frames, 1e15, 'a still does not animate');
  await closeWithoutErrors(page);
});

test('a query that names no frame gives a one-line message, at once', async () => {
  // Which values name a frame is the module's to say (its unit tests); here,
  // the messages, a value longer than the module takes, and several given.
  const cases = [
    ['?frame=abc', /^frame=abc is not a whole number of frames from 0 to 1000000000000000\.$/],
    ['?from=-5', /^from=-5 is not a whole number of frames from 0 to 1000000000000000\.$/],
    ['?frame=', /^frame= is not a whole number/],
    [`?frame=${'9'.repeat(100)}`, /is not a whole number/],
    ['?at=1e3', /^at=1e3 is not a time in seconds from 0 to 5000000000000 \(/],
    ['?frame=1&from=2', /^Give one of frame, at and from, not several\.$/],
  ];
  let page;
  for (const [query, message] of cases) {
    page = await open(query, { page });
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

// The frame rate over `seconds`, from the frames painted and the time they
// were painted for.
async function frameRate(page, seconds) {
  const first = await readFrames(page);
  await sleep(seconds * 1000);
  const last = await readFrames(page);
  return (last.frames - first.frames) / ((last.at - first.at) / 1000);
}

// Wraps the page's worker, before the page loads, so that the test can hold
// its thread: window.stallWorker(ms) holds it for ms, as a background tab is
// held, and resolves to the frames the player painted at the next display
// refresh (read from the module, whose instance the wrapper keeps).
async function addStallHook(page) {
  await page.evaluateOnNewDocument(() => {
    const Original = window.Worker;
    window.Worker = class extends Original {
      constructor(url, options) {
        const source = `
          const Instance = WebAssembly.Instance;
          let exports = null;
          WebAssembly.Instance = function (module, imports) {
            const instance = new Instance(module, imports);
            exports = instance.exports;
            return instance;
          };
          importScripts(${JSON.stringify(String(new URL(url, window.location.href)))});
          const handle = self.onmessage;
          self.onmessage = (event) => {
            if (event.data.type !== 'stall') return handle(event);
            const before = exports.framesPainted();
            for (const from = performance.now(); performance.now() - from < event.data.milliseconds;);
            self.requestAnimationFrame(() =>
              self.postMessage({ type: 'stalled', painted: exports.framesPainted() - before }));
          };`;
        super(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })), options);
        window.stallWorker = (milliseconds) => new Promise((resolve) => {
          const listen = ({ data }) => {
            if (data.type !== 'stalled') return;
            this.removeEventListener('message', listen);
            resolve(data.painted);
          };
          this.addEventListener('message', listen);
          this.postMessage({ type: 'stall', milliseconds });
        });
      }
    };
  });
}

test('running: 200 frames a second in a worker, the native page, and no burst after a stall', async () => {
  const page = await newPage(browser);
  await addStallHook(page);
  await open('', { page });
  assert.deepEqual(await page.evaluate(() => [window.digitloom.state, window.digitloom.runsIn]),
    ['running', 'worker']);
  const rate = await frameRate(page, 5);
  assert.ok(Math.abs(rate - 200) <= 2, `${rate.toFixed(2)} frames a second`);
  await pressSpace(page);
  await waitForState(page, 'paused');
  const last = await readPage(page);
  // The ramp first turns at frame 282, and every 8 or 9 frames after that.
  assert.ok(last.frames > 300, 'past the first turns of the ramp');
  assertSamePage(last, referencePages([last.frames])[0], `after ${last.frames} frames`);
  assert.equal(await page.evaluate(() => document.querySelectorAll('canvas').length), 1,
    "the worker's canvas alone, the first picture's gone");

  // More than half a second behind (here the worker's thread is held for
  // 0.8 s, as a background tab is), the next refresh paints one frame, not a
  // burst.
  await pressSpace(page);
  await waitForState(page, 'running');
  const painted = await page.evaluate(() => window.stallWorker(800));
  assert.equal(painted, 1, 'frames painted at the refresh after the stall');
  await closeWithoutErrors(page);
});

test('where a worker cannot own the canvas, the page animates itself at the same rate', async () => {
  const page = await newPage(browser);
  await page.evaluateOnNewDocument(() => {
    delete HTMLCanvasElement.prototype.transferControlToOffscreen;
  });
  await open('?from=5000', { page });
  assert.deepEqual(await page.evaluate(() => [window.digitloom.state, window.digitloom.runsIn]),
    ['running', 'page']);
  const rate = await frameRate(page, 3);
  assert.ok(Math.abs(rate - 200) <= 2, `${rate.toFixed(2)} frames a second`);
  await pressSpace(page);
  await waitForState(page, 'paused');
  const last = await readPage(page);
  assertSamePage(last, referencePages([last.frames])[0], `after ${last.frames} frames`);
  await closeWithoutErrors(page);
});

test('without WebAssembly, and without JavaScript: the still and one line saying why', async () => {
  const page = await newPage(browser);
  await page.evaluateOnNewDocument(() => {
    delete window.WebAssembly;
  });
  await open('', { page });
  const seen = await page.evaluate(async () => {
    const still = document.querySelector('img.still');
    await still.decode();
    return { state: window.digitloom.state, size: [still.naturalWidth, still.naturalHeight],
      note: document.getElementById('note').textContent };
  });
  assert.deepEqual(seen.size, [800, 600]);
  assert.equal(seen.state, 'no-wasm');
  assert.match(seen.note, /^This browser has no WebAssembly, which digitloom needs to animate/);
  await closeWithoutErrors(page);

  // Firefox turns JavaScript off for the whole browser, Chromium per tab.
  const without = kind === 'firefox' ? await launch(kind, { javaScript: false }) : browser;
  try {
    const plain = await newPage(without);
    if (kind === 'chromium') await plain.setJavaScriptEnabled(false);
    await plain.goto(`${server.origin}/`);
    const shown = await plain.evaluate(() => ({
      still: [...document.images].map((image) => image.naturalWidth * image.getBoundingClientRect().width > 0),
      why: document.getElementById('why')?.getBoundingClientRect().height > 0,
      hook: 'digitloom' in window,
    }));
    assert.deepEqual(shown, { still: [true], why: true, hook: false });
    await closeWithoutErrors(plain);
  } finally {
    if (without !== browser) await without.close();
  }
});

test('a browser without WebAssembly vectors runs digitloom.wasm, to the same pages', async () => {
  const page = await newPage(browser);
  page.on('request', (request) => page.requested.push(request.url()));
  await page.evaluateOnNewDocument(() => {
    WebAssembly.validate = () => false;
  });
  await open('?from=5000', { page });
  assert.equal(await stateOf(page), 'running');
  assert.ok(page.requested.includes(`${server.origin}/digitloom.wasm`), 'digitloom.wasm fetched');
  await sleep(1000);
  await pressSpace(page);
  await waitForState(page, 'paused');
  const shown = await readPage(page);
  assert.ok(shown.frames > 5000 + 100, `${shown.frames} frames: it animated`);
  assertSamePage(shown, referencePages([shown.frames])[0], `without vectors, after ${shown.frames} frames`);
  await closeWithoutErrors(page);
});

test('?from=N animates on from frame N: the native page after a known number of frames', async () => {
  const page = await open('?from=16001');
  assert.equal(await stateOf(page), 'running');
  assert.ok((await readFrames(page)).frames >= 16001);
  await sleep(1500);
  await pressSpace(page);
  await waitForState(page, 'paused');
  const shown = await readPage(page);
  assert.ok(shown.frames > 16001 + 200, `${shown.frames} frames: it animated`);
  assertSamePage(shown, referencePages([shown.frames])[0], `?from=16001, then ${shown.frames - 16001} frames`);
  await closeWithoutErrors(page);
});

test('pause and resume: Space, a click, the control and a tap; time stops, and no jump', async () => {
  const page = await open('', { viewport: { width: 800, height: 600, hasTouch: kind === 'chromium' } });
  const ways = [
    ['Space', () => pressSpace(page)],
    ['a click on the picture', () => page.mouse.click(400, 200)],
    ['the control', async () => {
      await page.mouse.move(300, 300);
      await page.mouse.move(310, 300);
      await page.waitForFunction(() => document.getElementById('controls').classList.contains('shown'));
      await page.click('#play');
    }],
  ];
  if (kind === 'chromium') ways.push(['a tap', () => page.touchscreen.tap(400, 250)]);
  for (const [name, toggle] of ways) {
    await sleep(300);
    await toggle();
    await waitForState(page, 'paused');
    const paused = await readFrames(page);
    await sleep(600);
    assert.equal((await readFrames(page)).frames, paused.frames, `${name}: paused, no frame painted`);
    assert.equal(await page.$eval('#play', (b) => b.getAttribute('aria-label')), 'Play', name);
    const moment = await page.$eval('#moment', (m) => m.textContent);
    assert.equal(moment.replace(/,/g, ''),
      `frame ${paused.frames} · ${(paused.frames / 200).toFixed(3)} s`, `${name}: the moment shown`);

    const from = Date.now();
    await toggle();
    await waitForState(page, 'running');
    await sleep(500);
    const resumed = await readFrames(page);
    const elapsed = Date.now() - from;
    const ran = resumed.frames - paused.frames;
    // 600 ms of pause would be 120 frames owed; at most the time since the
    // resume at 200 frames a second (and the next refresh's few) may come.
    assert.ok(ran > 20 && ran <= elapsed / 5 + 4, `${name}: ${ran} frames in ${elapsed} ms after resuming`);
  }
  await pressSpace(page);
  await waitForState(page, 'paused');
  const shown = await readPage(page);
  assertSamePage(shown, referencePages([shown.frames])[0], `after pauses, ${shown.frames} frames`);
  await closeWithoutErrors(page);
});

test("keys: the browser's own are never taken, and none ends the animation", async () => {
  const page = await newPage(browser);
  // What the page did with each key, kept across a reload the key may cause.
  await page.evaluateOnNewDocument(() => {
    window.addEventListener('keydown', (event) => {
      const seen = JSON.parse(sessionStorage.getItem('keys') ?? '[]');
      seen.push([event.key, event.defaultPrevented]);
      sessionStorage.setItem('keys', JSON.stringify(seen));
    });
  });
  await open('', { page });
  const cases = [
    { keys: ['F5'], key: 'F5' },
    { keys: ['Control', 'r'], key: 'r' },
    { keys: ['Control', 'f'], key: 'f' },
    { keys: ['Tab'], key: 'Tab' },
    { keys: ['Meta', 'x'], key: 'x' },
    { keys: ['Alt', 'Enter'], key: 'Enter' },
    { keys: ['F12'], key: 'F12' },
    { keys: ['Escape'], key: 'Escape' },
    { keys: ['x'], key: 'x' },
    { keys: ['Enter'], key: 'Enter' },
  ];
  for (const { keys, key } of cases) {
    const name = keys.join('+');
    await page.evaluate(() => sessionStorage.setItem('keys', '[]'));
    for (const k of keys) await page.keyboard.down(k);
    for (const k of [...keys].reverse()) await page.keyboard.up(k);
    await sleep(200);
    await page.waitForFunction(() => window.digitloom?.state === 'running', { timeout: 10000 });
    if (name === 'Alt+Enter') { // full screen, which another test checks: back out of it
      await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 3000 }).catch(() => {});
      await page.evaluate(() => document.fullscreenElement && document.exitFullscreen());
    }
    const seen = JSON.parse(await page.evaluate(() => sessionStorage.getItem('keys')));
    const down = seen.find(([k]) => k === key);
    assert.ok(down, `${name}: the page saw ${key} (${JSON.stringify(seen)})`);
    assert.equal(down[1], false, `${name}: not taken from the browser`);
    const before = (await readFrames(page)).frames;
    await sleep(50);
    assert.ok((await readFrames(page)).frames > before, `${name}: still animating`);
    if (name === 'Tab') {
      assert.deepEqual(await page.evaluate(() => [document.activeElement.id,
        document.getElementById('controls').classList.contains('shown')]), ['play', true],
        'Tab reaches the first control and shows the controls');
      await page.evaluate(() => document.activeElement.blur());
    }
  }
  // Space alone is the page's: it pauses.
  await pressSpace(page);
  await waitForState(page, 'paused');
  await closeWithoutErrors(page);
});

test('full screen: Alt+Enter, a double-click and the control toggle it', async () => {
  const page = await open('');
  const ways = [
    ['Alt+Enter', async () => {
      await page.keyboard.down('Alt');
      await page.keyboard.press('Enter');
      await page.keyboard.up('Alt');
    }],
    ['double-click', () => page.mouse.click(400, 200, { count: 2 })],
    ['the control', async () => {
      await page.mouse.move(300, 300);
      await page.mouse.move(310, 300);
      await page.waitForFunction(() => document.getElementById('controls').classList.contains('shown'));
      await page.click('#full');
    }],
  ];
  // The control's state follows the fullscreenchange event, which the
  // browser fires at its next frame after fullscreenElement changes.
  const pressedOnceChanged = async (full) => {
    await page.waitForFunction((want) => (document.fullscreenElement !== null) === want,
      { timeout: 3000 }, full);
    await page.waitForFunction((want) =>
      document.getElementById('full').getAttribute('aria-pressed') === String(want),
    { timeout: 1000 }, full).catch(() => {});
    return page.$eval('#full', (b) => b.getAttribute('aria-pressed'));
  };
  for (const [name, toggle] of ways) {
    await toggle();
    assert.equal(await pressedOnceChanged(true), 'true', `${name}: the control is pressed in full screen`);
    await sleep(400); // past a double-click's time, so that the next is one of its own
    await toggle();
    assert.equal(await pressedOnceChanged(false), 'false', `${name}: and not pressed out of it`);
    await sleep(400);
    // A double-click is two clicks: it pauses and resumes.
    assert.equal(await stateOf(page), 'running', name);
  }
  await closeWithoutErrors(page);
});

// The pixels of a PNG with 8-bit RGB or RGBA samples, or a palette of any
// depth, not interlaced, as bytes R, G, B, A.
function decodePng(png) {
  assert.ok(png.subarray(0, 8).equals(Buffer.from([137, 80, 78, 71, 13, 10, 26, 10])), 'a PNG');
  let width, height, channels, depth, palette = null;
  const data = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at), type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      depth = body[8];
      assert.equal(body[12], 0, 'not interlaced');
      channels = { 2: 3, 3: 1, 6: 4 }[body[9]];
      assert.ok(channels, `colour type ${body[9]}`);
      assert.ok(channels === 1 || depth === 8, `bit depth ${depth}`);
    } else if (type === 'PLTE') {
      palette = body;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = Math.ceil((width * channels * depth) / 8), unit = Math.max(1, (channels * depth) / 8);
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= unit ? rows[y * stride + i - unit] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + i] : 0;
      const c = i >= unit && y > 0 ? rows[(y - 1) * stride + i - unit] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predicted = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      rows[y * stride + i] = (line[i] + predicted) & 255;
    }
  }
  const rgba = new Uint32Array(width * height);
  for (let p = 0; p < width * height; ++p) {
    let s;
    if (palette) {
      const y = Math.floor(p / width), x = p % width, bit = x * depth;
      const index = (rows[y * stride + (bit >> 3)] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
      s = palette.subarray(index * 3, index * 3 + 3);
    } else {
      s = rows.subarray(p * channels, p * channels + channels);
    }
    rgba[p] = (s[0] | s[1] << 8 | s[2] << 16 | (channels === 4 ? s[3] : 255) << 24) >>> 0;
  }
  return { width, height, rgba };
}

test('the saved PNG is the page, 800 x 600 in its exact colours, at any scale', async () => {
  // At 1920 x 1080 the canvas is smoothed; the PNG is the page itself.
  const page = await open('?frame=3000', { viewport: { width: 1920, height: 1080 } });
  await page.mouse.move(300, 300);
  await page.mouse.move(310, 300);
  await page.waitForFunction(() => document.getElementById('controls').classList.contains('shown'));
  await page.click('#save');
  await page.waitForFunction(() => window.digitloom.saved !== null, { timeout: 5000 });
  const png = Buffer.from(await page.evaluate(async () => {
    const bytes = new Uint8Array(await window.digitloom.saved.arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }), 'base64');
  const saved = decodePng(png);
  assert.deepEqual([saved.width, saved.height], [800, 600]);
  const [expected] = referencePages([3000]);
  const i = saved.rgba.findIndex((pixel, p) => pixel !== expected.rgba[p]);
  assert.equal(i, -1, `pixel x ${i % WIDTH}, y ${Math.floor(i / WIDTH)}: ` +
    `${saved.rgba[i]?.toString(16)} for ${expected.rgba[i]?.toString(16)}`);
  await closeWithoutErrors(page);
});

// The link the control copies.
async function copyLink(page) {
  await page.evaluate(() => { window.digitloom.copied = null; });
  await page.mouse.move(300, 300);
  await page.mouse.move(310, 300);
  await page.waitForFunction(() => document.getElementById('controls').classList.contains('shown'));
  await page.click('#link');
  await page.waitForFunction(() => window.digitloom.copied !== null, { timeout: 5000 });
  return page.evaluate(() => window.digitloom.copied);
}

test('the copied link opens the same moment: a still when paused, animating when running', async () => {
  const page = await open('?from=7000');
  await sleep(500);
  const running = await copyLink(page);
  const from = Number(new URL(running).searchParams.get('from'));
  assert.ok(from > 7000, `${running}: animating on from the frame shown`);
  await pressSpace(page);
  await waitForState(page, 'paused');
  const paused = await readPage(page);
  const still = await copyLink(page);
  assert.equal(still, `${server.origin}/?frame=${paused.frames}`);

  const again = await open(new URL(still).search);
  const shown = await readPage(again);
  assert.equal(shown.state, 'paused');
  assert.equal(shown.frames, paused.frames);
  assert.ok(shown.indices.equals(paused.indices) && shown.palette.equals(paused.palette), 'the same page');
  await closeWithoutErrors(again);

  const animating = await open(new URL(running).search);
  assert.equal(await stateOf(animating), 'running');
  await pressSpace(animating);
  await waitForState(animating, 'paused');
  const later = await readPage(animating);
  assert.ok(later.frames >= from);
  assertSamePage(later, referencePages([later.frames])[0], `${running}, then paused`);
  await closeWithoutErrors(animating);
  await closeWithoutErrors(page);
});

test('reduced motion: it opens paused on a still, with a visible play control', async () => {
  const calm = await launch(kind, { reducedMotion: true });
  try {
    const page = await newPage(calm);
    await page.goto(`${server.origin}/`);
    await page.waitForFunction(() => window.digitloom?.state !== 'loading', { timeout: 10000 });
    const shown = await readPage(page);
    assert.equal(shown.state, 'paused');
    assert.equal(shown.frames, 2000);
    assertSamePage(shown, referencePages([2000])[0], 'the still');
    await sleep(800);
    const control = await page.$eval('#play', (button) => {
      const r = button.getBoundingClientRect();
      return { label: button.getAttribute('aria-label'), opacity: getComputedStyle(button.parentNode).opacity,
        inside: r.width > 0 && r.bottom <= innerHeight && r.right <= innerWidth };
    });
    assert.deepEqual(control, { label: 'Play', opacity: '1', inside: true });
    assert.equal((await readFrames(page)).frames, 2000, 'no frame without asking');
    await page.click('#play');
    await waitForState(page, 'running');
    await sleep(300);
    assert.ok((await readFrames(page)).frames > 2000, 'animates when asked');
    assert.deepEqual(page.errors, []);
  } finally {
    await calm.close();
  }
});

// The picture the desktop window shows of the page after `frames` frames in
// a window of width x height (page_reference --scaled): pixels as bytes R,
// G, B, A.
function referenceScaled(width, height, frames) {
  const run = spawnSync(referenceBinary, ['--scaled', width, height, frames].map(String), { maxBuffer: 256 << 20 });
  assert.equal(run.status, 0, `page_reference --scaled: ${run.stderr}`);
  return new Uint32Array(Uint8Array.from(run.stdout).buffer);
}

test('layout: as large as 4:3 allows, centred, in device pixels, exact at any size', async () => {
  // box: the canvas in CSS pixels; store: its backing store, in device
  // pixels, as the desktop window places the picture (the limiting side
  // whole, the other rounded to the nearest pixel).
  const cases = [
    { viewport: { width: 800, height: 600, deviceScaleFactor: 1 }, box: [0, 0, 800, 600], store: [800, 600] },
    { viewport: { width: 800, height: 600, deviceScaleFactor: 2 }, box: [0, 0, 800, 600], store: [1600, 1200] },
    { viewport: { width: 1920, height: 1080, deviceScaleFactor: 1 }, box: [240, 0, 1440, 1080], store: [1440, 1080] },
    { viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
      box: [0, 827 / 3, 390, 878 / 3], store: [1170, 878] },
    { viewport: { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true },
      box: [162, 0, 520, 390], store: [1560, 1170] },
    { viewport: { width: 1024, height: 768, deviceScaleFactor: 1 }, box: [0, 0, 1024, 768], store: [1024, 768] },
    { viewport: { width: 1366, height: 2000, deviceScaleFactor: 1 }, box: [0, 487, 1366, 1025], store: [1366, 1025] },
    { viewport: { width: 640, height: 400, deviceScaleFactor: 1 }, box: [53, 0, 533, 400], store: [533, 400] },
  ];
  for (const { viewport, box, store } of cases) {
    const name = `${viewport.width} x ${viewport.height} at ${viewport.deviceScaleFactor}`;
    const page = await open('?from=3000', { viewport });
    await sleep(400); // some frames painted since the first picture, rectangles sent
    await pressSpace(page);
    await waitForState(page, 'paused');
    const seen = await page.evaluate(() => {
      const canvas = document.querySelector('canvas');
      const r = canvas.getBoundingClientRect();
      return { box: [r.x, r.y, r.width, r.height], rendering: getComputedStyle(canvas).imageRendering,
        viewport: [innerWidth, innerHeight, devicePixelRatio], scrolls: document.scrollingElement.scrollWidth };
    });
    assert.deepEqual(seen.viewport, [viewport.width, viewport.height, viewport.deviceScaleFactor], name);
    assert.ok(seen.box.every((v, i) => Math.abs(v - box[i]) < 0.02), `${name}: box ${seen.box}`);
    assert.ok(seen.scrolls <= viewport.width, `${name}: nothing wider than the viewport`);
    const shown = await readPage(page);
    assert.deepEqual([shown.canvasWidth, shown.canvasHeight], store, `${name}: backing store`);
    if (store[0] % WIDTH === 0) {
      assertSamePage(shown, referencePages([shown.frames])[0], name);
    } else {
      // Between whole factors: exactly the desktop window's picture.
      const expected = referenceScaled(viewport.width * viewport.deviceScaleFactor,
        viewport.height * viewport.deviceScaleFactor, shown.frames);
      const canvas = new Uint32Array(Uint8Array.from(shown.canvas).buffer);
      assert.equal(canvas.length, expected.length, `${name}: pixels`);
      const i = canvas.findIndex((pixel, p) => pixel !== expected[p]);
      assert.equal(i, -1, `${name}, after ${shown.frames} frames: pixel x ${i % store[0]}, ` +
        `y ${Math.floor(i / store[0])} is ${canvas[i]?.toString(16)}, not ${expected[i]?.toString(16)} (ABGR)`);
    }
    // On the screen, the canvas's own pixels: nothing lies over them (the
    // upper half, clear of the controls). Chromium may show a worker's last
    // frame before a pause some refreshes late, so the screen is read again
    // for a while. Around the picture, black up to its edges: nothing under
    // it shows (the upper half of the bars beside it).
    if (viewport.deviceScaleFactor === 1) {
      const [x, y, w] = box, half = Math.floor(viewport.height / 2);
      const canvas = new Uint32Array(Uint8Array.from(shown.canvas).buffer);
      let screen, p;
      for (let tries = 0; tries < 30; ++tries) {
        if (tries > 0) await sleep(100);
        screen = decodePng(Buffer.from(await page.screenshot({
          clip: { x, y, width: w, height: half - y }, type: 'png' })));
        p = screen.rgba.findIndex((pixel, i) => pixel !== canvas[i]);
        if (p === -1) break;
      }
      assert.equal(p, -1, `${name}: on the screen, pixel x ${p % w}, y ${Math.floor(p / w)} of the ` +
        `picture is ${screen.rgba[p]?.toString(16)}, not the canvas's ${canvas[p]?.toString(16)} (ABGR)`);
      const bars = [
        { x: 0, y: 0, width: x, height: half },
        { x: x + w, y: 0, width: viewport.width - x - w, height: half },
        { x: 0, y: 0, width: viewport.width, height: y },
      ].filter((bar) => bar.width >= 1 && bar.height >= 1);
      for (const bar of bars) {
        const shot = decodePng(Buffer.from(await page.screenshot({ clip: bar, type: 'png' })));
        const lit = shot.rgba.findIndex((pixel) => pixel !== 0xff000000);
        assert.equal(lit, -1, `${name}: beside the picture, ${JSON.stringify(bar)}: pixel x ` +
          `${lit % shot.width}, y ${Math.floor(lit / shot.width)} is ${shot.rgba[lit]?.toString(16)} (ABGR)`);
      }
    }
    await closeWithoutErrors(page);
  }

  // A phone turned while it animates: the worker's canvas follows.
  const page = await open('', { viewport: cases[3].viewport });
  await page.setViewport(cases[4].viewport);
  await page.waitForFunction(() => innerWidth === 844);
  await sleep(200);
  const turned = await page.evaluate(async () => {
    const r = document.querySelector('canvas').getBoundingClientRect();
    const { canvasWidth, canvasHeight } = await window.digitloom.read({ pixels: true });
    return [r.x, r.y, r.width, r.height, canvasWidth, canvasHeight];
  });
  assert.deepEqual(turned, [...cases[4].box, ...cases[4].store], 'turned');
  await closeWithoutErrors(page);
});

// axe-core's findings on the page as it is now: "rule: targets" for each.
async function axeViolations(page) {
  await page.evaluate(AXE);
  const violations = await page.evaluate(async () =>
    (await window.axe.run(document)).violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(', ')}`));
  return violations;
}

test('every visitor: axe finds nothing running, with the controls shown, and paused; each state said once', async () => {
  const page = await open('?from=3000');
  assert.deepEqual(await axeViolations(page), [], 'running');

  // The moment beside the controls is no live region, and changes no faster
  // than a person reads it.
  await page.keyboard.press('Tab');
  await page.waitForFunction(() => document.getElementById('controls').classList.contains('shown'));
  assert.deepEqual(await axeViolations(page), [], 'controls shown');
  const moment = await page.evaluate(async () => {
    const element = document.getElementById('moment');
    let changes = 0;
    const observer = new MutationObserver(() => ++changes);
    observer.observe(element, { childList: true, characterData: true, subtree: true });
    await new Promise((resolve) => setTimeout(resolve, 2000));
    observer.disconnect();
    return { changes, live: element.closest('[aria-live], [role=status], [role=log], output') !== null };
  });
  assert.equal(moment.live, false, 'the moment is not announced');
  assert.ok(moment.changes >= 4 && moment.changes <= 9, `the moment changed ${moment.changes} times in 2 s`);

  // Space on the focused control pauses; the frame paused on is said once,
  // and the picture's name says it too.
  await page.keyboard.press(' ');
  await waitForState(page, 'paused');
  await page.waitForFunction(() => document.getElementById('said').textContent !== '');
  const { frames } = await readFrames(page);
  const paused = await page.evaluate(() => ({
    said: document.getElementById('said').textContent,
    name: document.getElementById('picture').getAttribute('aria-label'),
  }));
  const text = `Paused on frame ${frames.toLocaleString('en')} · ${(frames / 200).toFixed(3)} s.`;
  assert.equal(paused.said, text);
  assert.ok(paused.name.endsWith(text), paused.name);
  assert.deepEqual(await axeViolations(page), [], 'paused');
  await closeWithoutErrors(page);
});

// The contrast of two colours, each [r, g, b] in 0 ... 255.
function contrast(a, b) {
  const luminance = (c) => {
    const [r, g, bl] = c.map((v) => {
      const s = v / 255;
      return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [la, lb] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (la + 0.05) / (lb + 0.05);
}

test("the notes read at 4.5:1 or better over the picture at any moment", async () => {
  // The note's text against its backdrop laid over each pixel of the
  // picture behind it (taken with the note hidden), at moments from the
  // first frame through the ramp's turns to far on, and the worst of them.
  const colour = (css) => css.match(/[\d.]+/g).map(Number);
  let page, worst = Infinity;
  for (const frame of [0, 282, 1000, 2000, 5000, 16001, 123456]) {
    page = await open(`?frame=${frame}`, { page });
    const style = await page.evaluate(() => {
      const note = document.getElementById('note');
      note.textContent = 'Link copied.';
      const r = note.getBoundingClientRect(), s = getComputedStyle(note);
      note.style.visibility = 'hidden';
      return { box: { x: r.x, y: r.y, width: r.width, height: r.height }, text: s.color, backdrop: s.backgroundColor };
    });
    const shot = decodePng(Buffer.from(await page.screenshot({ clip: style.box, type: 'png' })));
    const text = colour(style.text), [br, bg, bb, alpha = 1] = colour(style.backdrop);
    for (const pixel of shot.rgba) {
      const under = [pixel & 255, (pixel >> 8) & 255, (pixel >>> 16) & 255];
      const seen = under.map((v, i) => [br, bg, bb][i] * alpha + v * (1 - alpha));
      worst = Math.min(worst, contrast(text, seen));
    }
  }
  assert.ok(worst >= 4.5, `worst contrast ${worst.toFixed(2)}:1`);
  await closeWithoutErrors(page);
});

test('copy link where there is no clipboard: a field to copy from, selected, until closed', async () => {
  // An address that is not secure, as a server on the local network is.
  const page = await newPage(browser);
  page.requested = [];
  await page.goto(`${server.lanOrigin}/?from=4000`);
  await page.waitForFunction(() => window.digitloom?.state === 'running', { timeout: 10000 });
  assert.equal(await page.evaluate(() => window.isSecureContext), false, 'not a secure address');
  const url = await copyLink(page);
  assert.match(url, new RegExp(`^${server.lanOrigin}/\\?from=\\d+$`));
  const field = () => page.evaluate(() => {
    const input = document.getElementById('share-link');
    return { shown: !document.getElementById('share').hidden && input.offsetHeight > 0,
      value: input.value, focused: document.activeElement === input,
      selected: input.selectionStart === 0 && input.selectionEnd === input.value.length };
  });
  assert.deepEqual(await field(), { shown: true, value: url, focused: true, selected: true });
  assert.deepEqual(await axeViolations(page), [], 'with the field');
  // It stays, and a click in it is not a click on the picture.
  await sleep(1500);
  await page.click('#share-link');
  assert.equal(await stateOf(page), 'running');
  assert.equal((await field()).shown, true, 'still there');
  // Closed from the keyboard: Tab to Close and Enter, or Escape in the field.
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  assert.deepEqual(await page.evaluate(() => [document.getElementById('share').hidden, document.activeElement.id]),
    [true, 'link']);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !document.getElementById('share').hidden);
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => document.getElementById('share').hidden), true, 'Escape closes it');
  await closeWithoutErrors(page);
});

test('sharing: links to the page absolute or left out, and a card the picture is not cropped in', async () => {
  const page = await open('?frame=2000');
  const tags = await page.evaluate(() => ({
    canonical: document.querySelector('link[rel=canonical]')?.href ?? null,
    url: document.querySelector('meta[property="og:url"]')?.content ?? null,
    image: document.querySelector('meta[property="og:image"]')?.content ?? null,
    card: document.querySelector('meta[name="twitter:card"]')?.content ?? null,
  }));
  const raw = readFileSync(join(webDir, 'index.html'), 'utf8');
  if (tags.image === null) {
    assert.deepEqual(tags, { canonical: null, url: null, image: null, card: 'summary' }, 'no public address');
  } else {
    for (const name of ['canonical', 'url', 'image'])
      assert.match(raw, new RegExp(`"${tags[name].replace(/[.?]/g, '\\$&')}"`), `${name} written absolute`);
    assert.equal(tags.card, 'summary_large_image');
    assert.ok(tags.image.endsWith('/digitloom-card.png'));
  }
  // The card: 2:1 as a large card shows it, the 4:3 still whole in the
  // middle on black.
  const card = decodePng(readFileSync(join(webDir, 'digitloom-card.png')));
  assert.deepEqual([card.width, card.height], [1200, 600]);
  const [still] = referencePages([2000]);
  for (let y = 0; y < HEIGHT; ++y) {
    for (let x = 0; x < card.width; ++x) {
      const want = x >= 200 && x < 1000 ? still.rgba[y * WIDTH + x - 200] : 0xff000000;
      if (card.rgba[y * card.width + x] !== want) assert.fail(`card pixel x ${x}, y ${y}`);
    }
  }
  await closeWithoutErrors(page);
});

test('no layout shift: the picture has its place before the module is there', async () => {
  for (const viewport of [{ width: 800, height: 600 }, { width: 1920, height: 1080 }, { width: 390, height: 844 }]) {
    const page = await newPage(browser, viewport);
    // The canvas's box as the style sheet places it, before the script can,
    // and every layout shift the browser counts (Chromium).
    await page.evaluateOnNewDocument(() => {
      window.shifts = 0;
      if (PerformanceObserver.supportedEntryTypes?.includes('layout-shift'))
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) window.shifts += entry.value;
        }).observe({ type: 'layout-shift', buffered: true });
      document.addEventListener('DOMContentLoaded', () => {
        const r = document.getElementById('page').getBoundingClientRect();
        window.before = [r.x, r.y, r.width, r.height];
      });
    });
    await open('', { page });
    await sleep(500);
    const seen = await page.evaluate(() => {
      const r = document.querySelector('canvas').getBoundingClientRect();
      return { before: window.before, after: [r.x, r.y, r.width, r.height], shifts: window.shifts };
    });
    const name = `${viewport.width} x ${viewport.height}`;
    assert.ok(seen.before.every((v, i) => Math.abs(v - seen.after[i]) < 1), `${name}: ${seen.before} then ${seen.after}`);
    assert.equal(seen.shifts, 0, `${name}: layout shift`);
    await closeWithoutErrors(page);
  }
});

// The page as an app, in Chromium (Firefox installs no web apps, and its
// service workers are the same standard): installable, offline after one
// visit, and a new build taking over whole. Each on a server of its own,
// an origin of its own.
const app = kind === 'chromium' ? test : test.skip;

// Opens the page on `origin` in a new tab, waits for it to run and for its
// service worker to control it; resolves to the page, with `cache` the
// caches' names and kept files, and `script` the page's script as served.
async function openControlled(origin) {
  const page = await newPage(browser);
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => window.digitloom?.state === 'running', { timeout: 10000 });
  await page.evaluate(() => navigator.serviceWorker.ready);
  if (!(await page.evaluate(() => navigator.serviceWorker.controller !== null))) {
    await page.reload();
    await page.waitForFunction(() => window.digitloom?.state === 'running', { timeout: 10000 });
  }
  return page;
}
const cachesOf = (page) => page.evaluate(async () => {
  const names = await caches.keys();
  const kept = {};
  for (const name of names)
    kept[name] = (await (await caches.open(name)).keys()).map((r) => new URL(r.url).pathname).sort();
  return kept;
});

app('installable: a manifest with the icons it names, and no installability errors', async () => {
  const page = await open('');
  const session = await page.createCDPSession();
  const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, []);
  const manifest = JSON.parse(readFileSync(join(webDir, 'digitloom.webmanifest'), 'utf8'));
  assert.equal(manifest.display, 'fullscreen');
  assert.ok(manifest.icons.some((icon) => icon.purpose === 'maskable'), 'a maskable icon');
  for (const icon of manifest.icons.filter((i) => i.type === 'image/png')) {
    const png = decodePng(readFileSync(join(webDir, icon.src)));
    assert.equal(`${png.width}x${png.height}`, icon.sizes, icon.src);
  }
  const touch = await page.$eval('link[rel=apple-touch-icon]', (link) => link.href);
  assert.equal(decodePng(readFileSync(join(webDir, new URL(touch).pathname))).width, 180);
  await closeWithoutErrors(page);
});

app('offline after one visit: the player opens with no network, from one cache named by the build', async () => {
  const own = await serve(webDir);
  let page;
  try {
    page = await openControlled(own.origin);
    const sw = readFileSync(join(webDir, 'sw.js'), 'utf8');
    const cache = sw.match(/const CACHE = '([^']+)'/)[1];
    const files = JSON.parse(sw.match(/const FILES = (\[[^\]]*\])/)[1].replace(/'/g, '"'));
    assert.deepEqual(await cachesOf(page), { [cache]: files.map((f) => `/${f.replace('./', '')}`).sort() });
    await page.close();
  } finally {
    own.close();
  }
  // No server now: the player opens, at the moment asked for, and runs.
  page = await newPage(browser);
  await page.goto(`${own.origin}/?frame=282`);
  await page.waitForFunction(() => window.digitloom?.state !== 'loading', { timeout: 10000 });
  const shown = await readPage(page);
  assert.equal(shown.state, 'paused');
  assertSamePage(shown, referencePages([282])[0], 'offline, ?frame=282');
  await page.click('#play').catch(async () => {
    await page.keyboard.press(' ');
  });
  await waitForState(page, 'running');
  await sleep(300);
  assert.ok((await readFrames(page)).frames > 282, 'animates offline');
  await closeWithoutErrors(page);
});

app('a new build replaces the old one whole: the old until its tabs close, then only the new', async () => {
  const scratch = mkdtempSync(join(tmpdir(), 'digitloom-builds-'));
  const own = await serve(join(scratch, 'old'));
  try {
    cpSync(webDir, join(scratch, 'old'), { recursive: true });
    const oldPage = await openControlled(own.origin);
    const [oldCache] = Object.keys(await cachesOf(oldPage));

    // Another build: the script and the page changed, the service worker
    // made again by the build's own step.
    const next = join(scratch, 'new');
    cpSync(webDir, next, { recursive: true });
    appendFileSync(join(next, 'digitloom.js'), '\n// the next build\n');
    appendFileSync(join(next, 'index.html'), '<!-- the next build -->\n');
    const files = readFileSync(join(next, 'sw.js'), 'utf8').match(/const FILES = \[([^\]]*)\]/)[1].replace(/'|\s/g, '');
    const made = spawnSync(cmake, [`-DTEMPLATE=${join(SOURCE, 'web', 'sw.js')}`, `-DDIR=${next}`, `-DFILES=${files.replace(/,/g, ';')}`,
      `-DOUT=${join(next, 'sw.js')}`, '-P', join(SOURCE, 'web', 'service_worker.cmake')]);
    assert.equal(made.status, 0, String(made.stderr));
    const newCache = readFileSync(join(next, 'sw.js'), 'utf8').match(/const CACHE = '([^']+)'/)[1];
    assert.notEqual(newCache, oldCache, 'a new build, a new cache');
    own.dir = next;

    // The next visit, while the old one is open: the old build whole, and
    // the new one fetched whole beside it.
    // Whether the page's script as served, the page as served and the page
    // this tab shows are the next build's.
    const served = (page) => page.evaluate(async () => [
      (await (await fetch('digitloom.js')).text()).includes('the next build'),
      (await (await fetch('./')).text()).includes('the next build'),
      new XMLSerializer().serializeToString(document).includes('the next build')]);
    const during = await openControlled(own.origin);
    assert.deepEqual(await served(during), [false, false, false], 'the old build, not a mix');
    await during.evaluate(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      await registration.update();
      for (let i = 0; i < 100 && !registration.waiting; ++i) await new Promise((r) => setTimeout(r, 100));
    });
    assert.deepEqual(Object.keys(await cachesOf(during)).sort(), [oldCache, newCache].sort());
    await closeWithoutErrors(during);
    await closeWithoutErrors(oldPage);

    // Once no tab shows the old build, the new worker takes over (the old
    // one made redundant, as Chromium's DevTools protocol tells from a tab
    // of no origin), and the next visit gets the new build alone.
    const watcher = await newPage(browser);
    const session = await watcher.createCDPSession();
    const status = new Map();
    session.on('ServiceWorker.workerVersionUpdated', ({ versions }) => {
      for (const version of versions) status.set(version.versionId, version.status);
    });
    await session.send('ServiceWorker.enable');
    for (let i = 0; i < 100 && !(new Set(status.values()).has('redundant') &&
                                 [...status.values()].includes('activated')); ++i) await sleep(100);
    await watcher.close();
    const afterwards = await newPage(browser);
    await afterwards.goto(`${own.origin}/`);
    await afterwards.waitForFunction(() => window.digitloom?.state === 'running', { timeout: 10000 });
    await afterwards.waitForFunction(async () => (await caches.keys()).length === 1, { timeout: 10000 });
    assert.deepEqual(await served(afterwards), [true, true, true], 'the new build');
    assert.deepEqual(Object.keys(await cachesOf(afterwards)), [newCache]);
    await closeWithoutErrors(afterwards);
  } finally {
    own.close();
    rmSync(scratch, { recursive: true, force: true });
  }
});
