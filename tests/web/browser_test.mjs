// The web page in one browser, Debian's Chromium or Firefox ESR: stills and
// the running picture against the native build's page, ?from, pause and
// resume, the browser's keys left alone, full screen, the saved PNG, the
// copied link, reduced motion, the layout on a phone and a wide screen, the
// animation on the page's own thread where a worker cannot own the canvas,
// and no console errors.
//
//     node tests/web/browser_test.mjs chromium|firefox BUILD/web BUILD/tests/page_reference
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { inflateSync } from 'node:zlib';
import { BROWSERS, launch, newPage, serve, sleep } from './browser.mjs';

const [kind, webDir, referenceBinary] = process.argv.slice(2);
if (!BROWSERS.includes(kind) || !webDir || !referenceBinary)
  throw new Error('usage: browser_test.mjs chromium|firefox WEB_DIR PAGE_REFERENCE');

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
    const own = [`${origin}/${c.query}`, `${origin}/digitloom.js`, `${origin}/digitloom.wasm`];
    const fetched = new Set(page.requested);
    for (const url of own) assert.ok(fetched.has(url), `${c.query}: ${url} fetched`);
    for (const url of fetched)
      assert.ok(own.includes(url) || url === `${origin}/digitloom.svg`, `${c.query}: ${url} fetched`);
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

test('running: 200 frames a second in a worker, the native page, and no burst after a stall', async () => {
  const page = await open('');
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
  const { painted } = await page.evaluate(() => window.digitloom.stall(800));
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
  for (const [name, toggle] of ways) {
    await toggle();
    await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 3000 });
    await sleep(400); // past a double-click's time, so that the next is one of its own
    await toggle();
    await page.waitForFunction(() => document.fullscreenElement === null, { timeout: 3000 });
    await sleep(400);
    // A double-click is two clicks: it pauses and resumes.
    assert.equal(await stateOf(page), 'running', name);
  }
  await closeWithoutErrors(page);
});

// The pixels of a PNG with 8-bit RGB or RGBA samples, as bytes R, G, B, A.
function decodePng(png) {
  assert.ok(png.subarray(0, 8).equals(Buffer.from([137, 80, 78, 71, 13, 10, 26, 10])), 'a PNG');
  let width, height, channels;
  const data = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at), type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, 'bit depth');
      assert.equal(body[12], 0, 'not interlaced');
      channels = { 2: 3, 6: 4 }[body[9]];
      assert.ok(channels, `colour type ${body[9]}`);
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? rows[y * stride + i - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + i] : 0;
      const c = i >= channels && y > 0 ? rows[(y - 1) * stride + i - channels] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predicted = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      rows[y * stride + i] = (line[i] + predicted) & 255;
    }
  }
  const rgba = new Uint32Array(width * height);
  for (let p = 0; p < width * height; ++p) {
    const s = rows.subarray(p * channels, p * channels + channels);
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

test('layout: as large as 4:3 allows, centred, in device pixels, exact at whole factors', async () => {
  // box: the canvas in CSS pixels; store: its backing store, in device pixels.
  const cases = [
    { viewport: { width: 800, height: 600, deviceScaleFactor: 1 }, box: [0, 0, 800, 600], store: [800, 600] },
    { viewport: { width: 800, height: 600, deviceScaleFactor: 2 }, box: [0, 0, 800, 600], store: [1600, 1200] },
    { viewport: { width: 1920, height: 1080, deviceScaleFactor: 1 }, box: [240, 0, 1440, 1080], store: [1440, 1080] },
    { viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
      box: [0, 827 / 3, 390, 877 / 3], store: [1170, 877] },
    { viewport: { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true },
      box: [162, 0, 520, 390], store: [1560, 1170] },
  ];
  for (const { viewport, box, store } of cases) {
    const name = `${viewport.width} x ${viewport.height} at ${viewport.deviceScaleFactor}`;
    const page = await open('?from=3000', { viewport });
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
      // Smoothly reduced: no pixel far from the page's at the same place.
      const expected = referencePages([shown.frames])[0];
      const canvas = new Uint32Array(shown.canvas.buffer, shown.canvas.byteOffset, shown.canvas.length / 4);
      const [w, h] = store;
      let far = 0;
      for (let y = 0; y < h; y += 7) {
        for (let x = 0; x < w; x += 7) {
          const got = canvas[y * w + x];
          const want = expected.rgba[Math.floor((y * HEIGHT) / h) * WIDTH + Math.floor((x * WIDTH) / w)];
          const g = (got >> 8) & 255, wg = (want >> 8) & 255;
          if (Math.abs(g - wg) > 80) ++far;
        }
      }
      assert.ok(far < (w / 7) * (h / 7) * 0.1, `${name}: ${far} sampled pixels far from the page's`);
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
