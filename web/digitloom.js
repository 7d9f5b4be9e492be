// digitloom in a browser, as a player. The module holds the pattern, built
// from the desktop program's own sources: digitloom-simd.wasm, with 128-bit
// vectors, where the browser runs them, else digitloom.wasm; the same
// pixels either way. This script runs in two
// places:
// - in the page, it reads the moment in the address (?frame=N or ?at=SECONDS
//   for a still, ?from=N to animate from frame N), shows it at once, lays the
//   picture out for the screen, and runs the controls, keys and pointer;
// - in a worker, which animates on a canvas of its own (an OffscreenCanvas)
//   laid over the first picture: at every display refresh it hands the module
//   the time and draws what the module converted, so that the page's own
//   thread stays free. Where a worker cannot own a canvas, the page's thread
//   runs the same player itself.
// The frame rate, the last frame, the still and the 4:3 fit are the module's
// (src/web/web_module.h). The page's service worker, sw.js, keeps the files
// for visits without a network.
'use strict';

const WIDTH = 800, HEIGHT = 600;
// The moment shown beside the controls changes no faster than a person
// reads it: every this many milliseconds while it runs.
const MOMENT_MILLISECONDS = 250;

// The smallest module with a vector instruction (a function returning a
// v128.const), which only a browser that runs 128-bit vectors validates.
const VECTOR_PROBE = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, // magic, version 1
  0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b, // one type: () -> v128
  0x03, 0x02, 0x01, 0x00, // one function of it
  0x0a, 0x16, 0x01, 0x14, 0x00, 0xfd, 0x0c, ...new Array(16).fill(0), 0x0b, // v128.const 0
]);

// The module's file for this browser.
function moduleFile() {
  return WebAssembly.validate(VECTOR_PROBE) ? 'digitloom-simd.wasm' : 'digitloom.wasm';
}

// The module, ready to run: its exports, after its start-up code.
function instantiate(module) {
  const wasm = new WebAssembly.Instance(module).exports;
  wasm._initialize();
  return wasm;
}

// The moment the address asks for: { frame, animate } for ?frame=N or
// ?at=SECONDS (a still) or ?from=N (animating from frame N); null for none.
// A RangeError when the value names no frame.
function queriedMoment(wasm, search) {
  const query = new URLSearchParams(search);
  const given = ['frame', 'at', 'from'].filter((name) => query.has(name));
  if (given.length > 1) throw new RangeError('Give one of frame, at and from, not several.');
  if (given.length === 0) return null;
  const name = given[0], text = query.get(name);
  const bytes = new TextEncoder().encode(text);
  const buffer = new Uint8Array(wasm.memory.buffer, wasm.queryText(), 64);
  let frame = -1;
  if (bytes.length <= buffer.length) {
    buffer.set(bytes);
    frame = wasm.frameOfQuery(name === 'at' ? 1 : 0, bytes.length);
  }
  if (frame >= 0) return { frame, animate: name === 'from' };
  const last = wasm.lastFrame();
  throw new RangeError(name === 'at'
    ? `at=${text} is not a time in seconds from 0 to ${last / wasm.framesPerSecond()} (a decimal number such as 12.5).`
    : `${name}=${text} is not a whole number of frames from 0 to ${last}.`);
}

// Where the picture goes in a viewport of `width` x `height` device pixels,
// as the desktop window places it: { left, top, width, height }.
function fit(wasm, width, height) {
  const [left, top, w, h] = new Int32Array(wasm.memory.buffer, wasm.fit(width, height), 4);
  return { left, top, width: w, height: h };
}

// A 2D context that keeps no alpha: the page is opaque.
const context2d = (canvas) => canvas.getContext('2d', { alpha: false });

// The module's page on a canvas of any size. At 800 x 600 the rows the
// module converted go straight onto the canvas. At a whole factor k they go
// onto an 800 x 600 image of the page first, and from there onto the canvas
// with each page pixel a k x k block. Between whole factors, and below
// 800 x 600, the module scales the page to the canvas's size as the desktop
// window does (each pixel a block of the next whole factor, sampled
// bilinearly: one-pixel segments stay crisp) and only the rectangles it drew
// go onto the canvas. makeCanvas(w, h) makes a canvas off screen (an
// OffscreenCanvas, or an element where there is none).
function viewOf(wasm, canvas, makeCanvas) {
  const context = context2d(canvas);
  let image = null, shownImage = null, scaled = false, page = null, pageContext = null;

  // An ImageData over the module's memory, made again once memory has grown
  // (the old view is detached then).
  const imageOver = (old, pointer, width, height) => (old && old.data.byteLength !== 0 ? old
    : new ImageData(new Uint8ClampedArray(wasm.memory.buffer, pointer, width * height * 4), width, height));

  // Draws rows top ... bottom - 1 of the page, or all of it, at 800 x 600 or
  // a whole factor.
  function drawRows(top, bottom) {
    image = imageOver(image, wasm.rgbaPixels(), WIDTH, HEIGHT);
    const { width, height } = canvas;
    if (width === WIDTH && height === HEIGHT) {
      context.putImageData(image, 0, 0, 0, top, WIDTH, bottom - top);
      return;
    }
    if (!page) {
      page = makeCanvas(WIDTH, HEIGHT);
      pageContext = context2d(page);
    }
    pageContext.putImageData(image, 0, 0, 0, top, WIDTH, bottom - top);
    const k = width / WIDTH;
    context.imageSmoothingEnabled = false;
    context.drawImage(page, 0, top, WIDTH, bottom - top, 0, top * k, width, (bottom - top) * k);
  }

  // Puts the rectangles the module scaled last onto the canvas as one: the
  // smallest rectangle around them all, whose other pixels shownImage holds
  // as they are. Chromium spends some microseconds of its own on each put,
  // more than on the unchanged pixels between the rectangles: at 1440 x 1080
  // a put for each band of rows, some ninety a refresh, took twice as long
  // in all as one put around them, which carries 8% more pixels.
  function drawRects() {
    shownImage = imageOver(shownImage, wasm.shownPixels(), canvas.width, canvas.height);
    const rects = new Int32Array(wasm.memory.buffer, wasm.changedRects(), wasm.changedRectCount() * 4);
    let left = canvas.width, top = canvas.height, right = 0, bottom = 0;
    for (let i = 0; i < rects.length; i += 4) {
      left = Math.min(left, rects[i]);
      top = Math.min(top, rects[i + 1]);
      right = Math.max(right, rects[i] + rects[i + 2]);
      bottom = Math.max(bottom, rects[i + 1] + rects[i + 3]);
    }
    if (left < right) context.putImageData(shownImage, 0, 0, left, top, right - left, bottom - top);
  }

  // Shows what the module converted last.
  function update() {
    if (scaled) {
      drawRects();
    } else {
      const top = wasm.changedTop(), bottom = wasm.changedBottom();
      if (top < bottom) drawRows(top, bottom);
    }
  }

  return {
    canvas,
    update,
    // The canvas at fit's size in a viewport of `width` x `height` device
    // pixels, all of the page drawn again: a new size clears it.
    resize(width, height) {
      const shown = fit(wasm, width, height);
      canvas.width = shown.width;
      canvas.height = shown.height;
      scaled = wasm.showAt(width, height) === 1;
      image = shownImage = null;
      update();
    },
    // The frames painted; with `pixels`, the module's page (palette indices
    // and colour words) and the canvas's pixels and size; with `rgba`, the
    // page's converted pixels (for a PNG). The buffers are the reply's own,
    // to transfer.
    read({ pixels = false, rgba: withRgba = false } = {}) {
      const copy = (pointer, length) => new Uint8Array(wasm.memory.buffer, pointer, length).slice().buffer;
      const reply = { frames: wasm.framesPainted() };
      if (pixels) {
        reply.indices = copy(wasm.pageIndices(), WIDTH * HEIGHT);
        reply.palette = copy(wasm.pagePalette(), 256 * 4);
        reply.canvas = context.getImageData(0, 0, canvas.width, canvas.height).data.buffer;
        reply.canvasWidth = canvas.width;
        reply.canvasHeight = canvas.height;
      }
      if (withRgba) reply.rgba = copy(wasm.convertPage(), WIDTH * HEIGHT * 4);
      return reply;
    },
  };
}

// The buffers of a read() reply, to transfer with it.
const buffersOf = (reply) => ['indices', 'palette', 'canvas', 'rgba'].filter((k) => reply[k]).map((k) => reply[k]);

// Animation on the frame grid: at every display refresh the frames due are
// painted and shown. Paused, nothing is painted and the pattern's time
// stands; play() goes on from the frame on the page, the next one a grid
// step later. onStep(painted) follows each refresh's painting. `at` is the
// performance.now() the frame on the page was painted for, or resumed from.
function playerOf(wasm, view, frameRequests, onStep) {
  let request = 0, playing = false, at = 0;
  function step() {
    at = performance.now();
    const painted = wasm.paintDue(at);
    view.update();
    request = frameRequests.request(step);
    onStep(painted);
  }
  return {
    get playing() { return playing; },
    get at() { return at; },
    play() {
      if (playing) return;
      playing = true;
      at = performance.now();
      wasm.resume(at);
      request = frameRequests.request(step);
    },
    pause() {
      if (!playing) return;
      playing = false;
      frameRequests.cancel(request);
    },
  };
}

function inPage() {
  const stage = document.getElementById('stage');
  const picture = document.getElementById('picture');
  const first = document.getElementById('page');
  const note = document.getElementById('note');
  const said = document.getElementById('said');
  const share = document.getElementById('share');
  const shareLink = document.getElementById('share-link');
  const controls = document.getElementById('controls');
  const playButton = document.getElementById('play');
  const fullButton = document.getElementById('full');
  const moment = document.getElementById('moment');
  const script = document.currentScript.src; // the worker's too
  const pictureName = picture.getAttribute('aria-label');

  // For tests and measurements: what the page is doing ('loading',
  // 'running', 'paused', 'error', 'no-wasm'), where the animation runs
  // ('worker' or 'page'), and read(options), which resolves to the frames
  // painted (with the performance.now() they were painted for, when
  // animating) and what viewOf's read gives. `saved` and `copied` hold the
  // last PNG saved (a Blob) and link copied.
  const hook = { state: 'loading', runsIn: null, saved: null, copied: null };
  window.digitloom = hook;

  // Says `text` once to a screen reader, as a status.
  function say(text) {
    said.textContent = '';
    requestAnimationFrame(() => { said.textContent = text; });
  }

  function fail(text) {
    hook.state = 'error';
    note.textContent = text;
    controls.hidden = true;
  }

  // Without WebAssembly: the still the build rendered, and why.
  if (typeof WebAssembly !== 'object') {
    hook.state = 'no-wasm';
    controls.hidden = true;
    const still = document.createElement('img');
    still.className = 'still';
    still.src = 'digitloom.png';
    still.alt = pictureName;
    picture.removeAttribute('role');
    picture.removeAttribute('aria-label');
    picture.replaceChildren(still);
    note.textContent = 'This browser has no WebAssembly, which digitloom needs to animate: here is a still of it.';
    return;
  }

  // The engine: where the animation runs, the page's thread or a worker, behind
  // the same calls. Set by start(), with the page's own instance of the module.
  let engine = null, wasm = null;
  let frames = 0; // on screen, as last heard
  let viewport = null; // in device pixels

  // The picture as large as 4:3 allows, its canvases' backing stores in
  // device pixels placed on whole device pixels. Until the module is there
  // the style sheet places it as nearly.
  function layout() {
    if (!wasm) return;
    const ratio = window.devicePixelRatio || 1;
    const width = Math.round(window.innerWidth * ratio), height = Math.round(window.innerHeight * ratio);
    const shown = fit(wasm, width, height);
    const place = `left: ${shown.left / ratio}px; top: ${shown.top / ratio}px; ` +
      `width: ${shown.width / ratio}px; height: ${shown.height / ratio}px; right: auto; bottom: auto; margin: 0`;
    for (const canvas of stage.querySelectorAll('canvas')) canvas.style.cssText = place;
    const resized = !viewport || viewport.width !== width || viewport.height !== height;
    viewport = { width, height };
    if (resized) engine?.resize(width, height);
  }
  window.addEventListener('resize', layout);
  // A change of devicePixelRatio alone (a zoom, a move to another screen)
  // fires no resize everywhere.
  (function watchRatio() {
    matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', () => {
      layout();
      watchRatio();
    }, { once: true });
  })();

  // The controls: shown on pointer movement, a touch or keyboard focus, and
  // faded a few seconds later unless paused, focused or under the pointer.
  let fadeTimer = 0;
  function showControls() {
    if (hook.state !== 'running' && hook.state !== 'paused') return;
    if (!controls.classList.contains('shown')) {
      controls.classList.add('shown');
      engine?.watch(true);
    }
    clearTimeout(fadeTimer);
    fadeTimer = setTimeout(fadeControls, 3000);
  }
  function fadeControls() {
    if (hook.state === 'paused' || controls.contains(document.activeElement) || controls.matches(':hover')) {
      fadeTimer = setTimeout(fadeControls, 3000);
      return;
    }
    controls.classList.remove('shown');
    engine?.watch(false);
  }
  document.addEventListener('pointermove', showControls, { passive: true });
  document.addEventListener('pointerdown', showControls, { passive: true });
  controls.addEventListener('focusin', showControls);

  const momentText = () => `frame ${frames.toLocaleString('en')} · ` +
    `${(frames / wasm.framesPerSecond()).toFixed(3)} s`;
  function showMoment() {
    moment.textContent = momentText();
  }
  // `shown`: the controls come up (paused, or a visitor's own action).
  function showPlaying(playing, shown = true) {
    hook.state = playing ? 'running' : 'paused';
    playButton.setAttribute('aria-label', playing ? 'Pause' : 'Play');
    playButton.title = playing ? 'Pause (Space)' : 'Play (Space)';
    playButton.classList.toggle('paused', !playing);
    showMoment();
    picture.setAttribute('aria-label', playing ? pictureName : `${pictureName}. Paused on ${momentText()}.`);
    if (shown) showControls();
  }

  // The state changes at once, so that a second click right after the first
  // (a double-click) toggles it back; the frame paused on follows, said once.
  function togglePlaying() {
    if (hook.state === 'running') {
      showPlaying(false);
      engine.pause().then((reply) => {
        if (hook.state !== 'paused') return; // played on meanwhile (a double-click)
        frames = reply.frames;
        showPlaying(false, false);
        say(`Paused on ${momentText()}.`);
      });
    } else if (hook.state === 'paused') {
      engine.play();
      showPlaying(true);
      say('Playing.');
    }
  }

  function toggleFullScreen() {
    const change = document.fullscreenElement
      ? document.exitFullscreen()
      : document.documentElement.requestFullscreen();
    change.catch(() => {}); // refused by the browser: the page stays as it is
  }
  if (!document.fullscreenEnabled) fullButton.hidden = true;
  document.addEventListener('fullscreenchange', () => {
    const full = document.fullscreenElement !== null;
    fullButton.setAttribute('aria-pressed', String(full));
    fullButton.title = full ? 'Leave full screen (Escape, Alt+Enter, double-click)'
      : 'Full screen (Alt+Enter, double-click)';
  });

  // The still on screen as an 800 x 600 PNG in the page's own colours.
  async function savePng() {
    const { frames: shown, rgba } = await engine.read({ rgba: true });
    const canvas = document.createElement('canvas');
    canvas.width = WIDTH;
    canvas.height = HEIGHT;
    context2d(canvas).putImageData(new ImageData(new Uint8ClampedArray(rgba), WIDTH, HEIGHT), 0, 0);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    hook.saved = blob;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = `digitloom-frame-${shown}.png`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  // A link to this moment: a still when paused, animating on from this frame
  // when running. Where there is no clipboard (an address that is not
  // secure) or it refuses, the link is shown in a field, selected, to copy
  // from, until the visitor closes it.
  let noteTimer = 0;
  async function copyLink() {
    const { frames: shown } = await engine.read();
    const url = new URL(window.location.href);
    url.search = `?${hook.state === 'paused' ? 'frame' : 'from'}=${shown}`;
    hook.copied = url.href;
    try {
      await navigator.clipboard.writeText(url.href);
    } catch {
      shareLink.value = url.href;
      share.hidden = false;
      shareLink.focus();
      shareLink.select();
      return;
    }
    note.textContent = 'Link copied.';
    clearTimeout(noteTimer);
    noteTimer = setTimeout(() => { if (note.textContent === 'Link copied.') note.textContent = ''; }, 3000);
  }
  function closeShare() {
    share.hidden = true;
    document.getElementById('link').focus();
  }
  document.getElementById('share-close').addEventListener('click', closeShare);
  share.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') closeShare();
  });

  playButton.addEventListener('click', togglePlaying);
  fullButton.addEventListener('click', toggleFullScreen);
  document.getElementById('save').addEventListener('click', savePng);
  document.getElementById('link').addEventListener('click', copyLink);
  // A click or tap on the picture (anywhere but the controls and the link
  // to copy) pauses and resumes; a double-click toggles full screen.
  const onPicture = (event) => !controls.contains(event.target) && !share.contains(event.target);
  document.addEventListener('click', (event) => {
    if (onPicture(event)) togglePlaying();
  });
  document.addEventListener('dblclick', (event) => {
    if (onPicture(event)) toggleFullScreen();
  });
  // Space pauses and resumes (on a control it presses that control instead),
  // Alt+Enter toggles full screen. Nothing held with Ctrl, Alt or Meta, no
  // function key and no Tab is kept from the browser.
  document.addEventListener('keydown', (event) => {
    if (event.altKey && !event.ctrlKey && !event.metaKey && event.key === 'Enter') {
      if (!event.repeat) toggleFullScreen();
    } else if (event.key === ' ' && !event.ctrlKey && !event.altKey && !event.metaKey &&
               !event.target.closest?.('button, a, input')) {
      event.preventDefault(); // the page would scroll
      if (!event.repeat) togglePlaying();
    }
  });

  // The engine on this thread: the player on the first canvas.
  function pageEngine(view) {
    let watching = false, told = 0;
    const player = playerOf(wasm, view, {
      request: (f) => requestAnimationFrame(f),
      cancel: (r) => cancelAnimationFrame(r),
    }, () => {
      if (watching && player.at - told >= MOMENT_MILLISECONDS) {
        told = player.at;
        frames = wasm.framesPainted();
        showMoment();
      }
    });
    return {
      play: () => player.play(),
      pause: async () => {
        player.pause();
        return { frames: wasm.framesPainted() };
      },
      resize: (width, height) => view.resize(width, height),
      watch: (on) => {
        watching = on;
        told = -Infinity;
      },
      read: async (options) => ({ at: player.at, ...view.read(options) }),
    };
  }

  // The engine in a worker, animating on a canvas laid over the first one;
  // the first canvas goes once the worker's shows a frame of its own (two
  // display refreshes after it drew one). `failed` runs if the worker fails
  // before it shows anything.
  function workerEngine(module, frame, failed) {
    const canvas = document.createElement('canvas');
    first.after(canvas);
    layout();
    const offscreen = canvas.transferControlToOffscreen();
    const worker = new Worker(script);
    const replies = [];
    let shown = false;
    const ask = (message) => new Promise((resolve) => {
      replies.push(resolve);
      worker.postMessage(message);
    });
    worker.onerror = (event) => {
      if (shown) {
        fail(`digitloom stopped: ${event.message}`);
      } else {
        event.preventDefault();
        worker.terminate();
        canvas.remove();
        failed();
      }
    };
    worker.onmessage = ({ data }) => {
      if (data.type === 'reply') {
        replies.shift()(data);
      } else if (data.type === 'frame') {
        frames = data.frames;
        showMoment();
      } else if (data.type === 'shown') {
        shown = true;
        requestAnimationFrame(() => requestAnimationFrame(() => first.remove()));
      }
    };
    worker.postMessage({ type: 'start', canvas: offscreen, module, frame, ...viewport }, [offscreen]);
    return {
      play: () => worker.postMessage({ type: 'play' }),
      pause: () => ask({ type: 'pause' }),
      resize: (width, height) => worker.postMessage({ type: 'resize', width, height }),
      watch: (on) => worker.postMessage({ type: 'watch', on }),
      read: (options = {}) => ask({ type: 'read', ...options }),
    };
  }

  // Keeps the page's files for visits without a network, where the
  // browser allows a service worker (a secure address).
  function keepForOffline() {
    if (!('serviceWorker' in navigator)) return;
    navigator.serviceWorker.register('sw.js').catch(() => {}); // the page works without it
  }

  async function start() {
    let module;
    try {
      const file = moduleFile();
      const response = await fetch(file);
      if (!response.ok) throw new Error(`${file}: ${response.status} ${response.statusText}`);
      module = await WebAssembly.compile(await response.arrayBuffer());
    } catch (error) {
      fail(window.location.protocol === 'file:'
        ? 'This page needs a web server: run "python3 -m http.server" in its folder and open http://localhost:8000/'
        : `digitloom could not start: ${error.message}`);
      return;
    }
    wasm = instantiate(module);
    let asked;
    try {
      asked = queriedMoment(wasm, window.location.search);
    } catch (error) {
      fail(error.message);
      return;
    }
    const reduceMotion = matchMedia('(prefers-reduced-motion: reduce)').matches;
    const view = viewOf(wasm, first, (w, h) => {
      const canvas = document.createElement('canvas');
      canvas.width = w;
      canvas.height = h;
      return canvas;
    });
    wasm.start();
    // The first picture: the moment asked for, the still shown when less
    // motion is asked for, or the first frame, painted now.
    let animate = true;
    if (asked) {
      wasm.showFrame(asked.frame);
      animate = asked.animate && !reduceMotion;
    } else if (reduceMotion) {
      wasm.showFrame(wasm.stillFrame());
      animate = false;
    } else {
      wasm.paintDue(performance.now());
    }
    const local = pageEngine(view);
    engine = local;
    layout(); // sizes the canvas, and draws the picture on it
    performance.mark('digitloom-first-frame');
    frames = wasm.framesPainted();

    const canHandOver = typeof Worker === 'function' && typeof OffscreenCanvas === 'function' &&
      'transferControlToOffscreen' in HTMLCanvasElement.prototype;
    hook.runsIn = 'page';
    // The worker starts on first play, from the frame on the page.
    const play = local.play;
    if (canHandOver) {
      local.play = () => {
        engine = workerEngine(module, wasm.framesPainted(), () => {
          local.play = play; // no second worker
          engine = local;
          hook.runsIn = 'page';
          if (controls.classList.contains('shown')) local.watch(true);
          if (hook.state === 'running') play();
        });
        hook.runsIn = 'worker';
        if (controls.classList.contains('shown')) engine.watch(true);
        engine.play();
      };
    }
    hook.read = (options) => engine.read(options);
    if (animate) {
      engine.play();
      showPlaying(true, false);
    } else {
      showPlaying(false);
    }
    keepForOffline();
  }

  start();
}

function inWorker() {
  let wasm, view, player, watching = false, told = 0;

  const handlers = {
    start({ canvas, module, frame, width, height }) {
      wasm = instantiate(module);
      view = viewOf(wasm, canvas, (w, h) => new OffscreenCanvas(w, h));
      wasm.start();
      wasm.showFrame(frame);
      view.resize(width, height);
      player = playerOf(wasm, view, {
        request: (f) => self.requestAnimationFrame(f),
        cancel: (r) => self.cancelAnimationFrame(r),
      }, () => {
        if (watching && player.at - told >= MOMENT_MILLISECONDS) {
          told = player.at;
          self.postMessage({ type: 'frame', frames: wasm.framesPainted() });
        }
      });
      self.requestAnimationFrame(() => self.postMessage({ type: 'shown' }));
    },
    play() {
      player.play();
    },
    pause() {
      player.pause();
      self.postMessage({ type: 'reply', frames: wasm.framesPainted() });
    },
    resize({ width, height }) {
      view.resize(width, height);
    },
    watch({ on }) {
      watching = on;
      told = player.at;
      if (on) self.postMessage({ type: 'frame', frames: wasm.framesPainted() });
    },
    read(options) {
      const reply = { type: 'reply', at: player.at, ...view.read(options) };
      self.postMessage(reply, buffersOf(reply));
    },
  };
  self.onmessage = ({ data }) => handlers[data.type](data);
}

if (typeof window === 'undefined') inWorker();
else inPage();
