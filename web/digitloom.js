// digitloom in a browser, as a player. digitloom.wasm holds the pattern,
// built from the desktop program's own sources. This script runs in two
// places:
// - in the page, it reads the moment in the address (?frame=N or ?at=SECONDS
//   for a still, ?from=N to animate from frame N), shows it at once, lays the
//   picture out for the screen, and runs the controls, keys and pointer;
// - in a worker, which animates on a canvas of its own (an OffscreenCanvas)
//   laid over the first picture: at every display refresh it hands the module
//   the time and draws the rows the module converted, so that the page's own
//   thread stays free. Where a worker cannot own a canvas, the page's thread
//   runs the same player itself.
'use strict';

const WIDTH = 800, HEIGHT = 600;
const FRAMES_PER_SECOND = 200; // the 5 ms grid
// The still the page opens on when the visitor asks for less motion: ten
// seconds in, the frame the build also renders as digitloom.png (the preview
// and the picture shown without JavaScript).
const STILL_FRAME = 2000;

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
    ? `at=${text} is not a time in seconds from 0 to ${last / FRAMES_PER_SECOND} (a decimal number such as 12.5).`
    : `${name}=${text} is not a whole number of frames from 0 to ${last}.`);
}

// Where the picture goes in a viewport of `width` x `height` device pixels:
// as large as 4:3 allows, centred; all in device pixels.
function fit(width, height) {
  const w = Math.max(1, Math.min(width, Math.floor((height * 4) / 3)));
  const h = Math.max(1, Math.floor((w * 3) / 4));
  return { width: w, height: h, left: Math.floor((width - w) / 2), top: Math.floor((height - h) / 2) };
}

// A 2D context that keeps no alpha: the page is opaque.
const context2d = (canvas) => canvas.getContext('2d', { alpha: false });

// The module's page on a canvas of any size. The rows the module converted
// go onto an 800 x 600 image of the page; a canvas of exactly that size takes
// them straight. At a whole factor k each page pixel becomes a k x k block.
// Between whole factors the page is enlarged without smoothing to the next
// whole factor and that is reduced smoothly to the canvas, so that one-pixel
// segments stay crisp; below 800 x 600 it is reduced smoothly.
// makeCanvas(w, h) makes a canvas off screen (an OffscreenCanvas, or an
// element where there is none).
function viewOf(wasm, canvas, makeCanvas) {
  const context = context2d(canvas);
  let image = null, page = null, pageContext = null, enlarged = null;

  function rgba() {
    if (!image || image.data.byteLength === 0) { // memory grown: the old view is detached
      const pixels = new Uint8ClampedArray(wasm.memory.buffer, wasm.rgbaPixels(), WIDTH * HEIGHT * 4);
      image = new ImageData(pixels, WIDTH, HEIGHT);
    }
    return image;
  }

  // Draws rows top ... bottom - 1 of the page, or all of it.
  function draw(top = 0, bottom = HEIGHT) {
    const { width, height } = canvas;
    if (width === WIDTH && height === HEIGHT) {
      context.putImageData(rgba(), 0, 0, 0, top, WIDTH, bottom - top);
      return;
    }
    if (!page) {
      page = makeCanvas(WIDTH, HEIGHT);
      pageContext = context2d(page);
      top = 0;
      bottom = HEIGHT;
    }
    pageContext.putImageData(rgba(), 0, 0, 0, top, WIDTH, bottom - top);
    const k = Math.max(1, Math.ceil(Math.max(width / WIDTH, height / HEIGHT)));
    if (width === WIDTH * k && height === HEIGHT * k) {
      context.imageSmoothingEnabled = false;
      context.drawImage(page, 0, top, WIDTH, bottom - top, 0, top * k, width, (bottom - top) * k);
      return;
    }
    let source = page;
    if (k > 1) {
      if (!enlarged || enlarged.width !== WIDTH * k) {
        enlarged = makeCanvas(WIDTH * k, HEIGHT * k);
        top = 0;
        bottom = HEIGHT;
      }
      const enlargedContext = context2d(enlarged);
      enlargedContext.imageSmoothingEnabled = false;
      enlargedContext.drawImage(page, 0, top, WIDTH, bottom - top, 0, top * k, WIDTH * k, (bottom - top) * k);
      source = enlarged;
    }
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'low'; // bilinear: a reduction by less than half
    context.drawImage(source, 0, 0, width, height);
  }

  return {
    canvas,
    // Shows what the module converted last.
    update() {
      const top = wasm.changedTop(), bottom = wasm.changedBottom();
      if (top < bottom) draw(top, bottom);
    },
    // A new size in device pixels; the canvas is cleared by that, so all of
    // the page is drawn again.
    resize(width, height) {
      if (canvas.width === width && canvas.height === height) return;
      canvas.width = width;
      canvas.height = height;
      draw();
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
      if (withRgba) reply.rgba = copy(wasm.rgbaPixels(), WIDTH * HEIGHT * 4);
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
  const first = document.getElementById('page');
  const note = document.getElementById('note');
  const controls = document.getElementById('controls');
  const playButton = document.getElementById('play');
  const fullButton = document.getElementById('full');
  const moment = document.getElementById('moment');
  const script = document.currentScript.src; // the worker's too

  // For tests and measurements: what the page is doing ('loading',
  // 'running', 'paused', 'error', 'no-wasm'), where the animation runs
  // ('worker' or 'page'), read(options), which resolves to the frames painted
  // (with the performance.now() they were painted for, when animating) and
  // what viewOf's read gives, and stall(ms), which holds the animating
  // thread, as a background tab is held, and resolves to the frames painted
  // at the next refresh. `saved` and `copied` hold the last PNG saved (a
  // Blob) and link copied.
  const hook = { state: 'loading', runsIn: null, saved: null, copied: null };
  window.digitloom = hook;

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
    still.alt = stage.getAttribute('aria-label');
    stage.replaceChildren(still);
    note.textContent = 'This browser has no WebAssembly, which digitloom needs to animate: here is a still of it.';
    return;
  }

  // The engine: where the animation runs, the page's thread or a worker, behind
  // the same calls. Set by start().
  let engine = null;
  let frames = 0; // on screen, as last heard
  let sizes = fit(WIDTH, HEIGHT);

  // The picture as large as 4:3 allows, its canvases' backing stores in
  // device pixels placed on whole device pixels.
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.round(window.innerWidth * ratio), height = Math.round(window.innerHeight * ratio);
    sizes = fit(width, height);
    for (const canvas of stage.querySelectorAll('canvas')) {
      canvas.style.width = `${sizes.width / ratio}px`;
      canvas.style.height = `${sizes.height / ratio}px`;
      canvas.style.left = `${sizes.left / ratio}px`;
      canvas.style.top = `${sizes.top / ratio}px`;
    }
    engine?.resize(sizes.width, sizes.height);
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

  function showMoment() {
    moment.textContent = `frame ${frames.toLocaleString('en')} · ${(frames / FRAMES_PER_SECOND).toFixed(3)} s`;
  }
  // `shown`: the controls come up (paused, or a visitor's own action).
  function showPlaying(playing, shown = true) {
    hook.state = playing ? 'running' : 'paused';
    playButton.setAttribute('aria-label', playing ? 'Pause' : 'Play');
    playButton.title = playing ? 'Pause (Space)' : 'Play (Space)';
    playButton.classList.toggle('paused', !playing);
    showMoment();
    if (shown) showControls();
  }

  // The state changes at once, so that a second click right after the first
  // (a double-click) toggles it back; the frame paused on follows.
  function togglePlaying() {
    if (hook.state === 'running') {
      showPlaying(false);
      engine.pause().then((reply) => {
        frames = reply.frames;
        showMoment();
      });
    } else if (hook.state === 'paused') {
      engine.play();
      showPlaying(true);
    }
  }

  function toggleFullScreen() {
    const change = document.fullscreenElement
      ? document.exitFullscreen()
      : document.documentElement.requestFullscreen();
    change.catch(() => {}); // refused by the browser: the page stays as it is
  }
  if (!document.fullscreenEnabled) fullButton.hidden = true;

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
  // when running. Where the clipboard refuses, the link is shown to copy.
  async function copyLink() {
    const { frames: shown } = await engine.read();
    const url = new URL(window.location.href);
    url.search = `?${hook.state === 'paused' ? 'frame' : 'from'}=${shown}`;
    hook.copied = url.href;
    let said = 'Link copied.';
    try {
      await navigator.clipboard.writeText(url.href);
    } catch {
      said = url.href;
    }
    note.textContent = said;
    setTimeout(() => { if (note.textContent === said) note.textContent = ''; }, said === url.href ? 20000 : 3000);
  }

  playButton.addEventListener('click', togglePlaying);
  fullButton.addEventListener('click', toggleFullScreen);
  document.getElementById('save').addEventListener('click', savePng);
  document.getElementById('link').addEventListener('click', copyLink);
  // A click or tap on the picture (anywhere but the controls) pauses and
  // resumes; a double-click toggles full screen.
  document.addEventListener('click', (event) => {
    if (!controls.contains(event.target)) togglePlaying();
  });
  document.addEventListener('dblclick', (event) => {
    if (!controls.contains(event.target)) toggleFullScreen();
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
  function pageEngine(wasm, view) {
    let watching = false, afterStep = null;
    const player = playerOf(wasm, view, {
      request: (f) => requestAnimationFrame(f),
      cancel: (r) => cancelAnimationFrame(r),
    }, (painted) => {
      if (watching) {
        frames = wasm.framesPainted();
        showMoment();
      }
      if (afterStep) afterStep(painted);
    });
    return {
      play: () => player.play(),
      pause: async () => {
        player.pause();
        return { frames: wasm.framesPainted() };
      },
      resize: (width, height) => view.resize(width, height),
      watch: (on) => { watching = on; },
      read: async (options) => ({ at: player.at, ...view.read(options) }),
      stall: (milliseconds) => new Promise((resolve) => {
        for (const from = performance.now(); performance.now() - from < milliseconds;);
        afterStep = (painted) => {
          afterStep = null;
          resolve({ painted });
        };
      }),
    };
  }

  // The engine in a worker, animating on a canvas laid over the first one;
  // the first canvas goes once the worker's shows a frame of its own (two
  // display refreshes after it drew one). `failed` runs if the worker fails
  // before it shows anything.
  function workerEngine(module, frame, failed) {
    const canvas = document.createElement('canvas');
    canvas.setAttribute('aria-hidden', 'true');
    canvas.width = sizes.width;
    canvas.height = sizes.height;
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
    worker.postMessage({ type: 'start', canvas: offscreen, module, frame, width: sizes.width,
                         height: sizes.height }, [offscreen]);
    return {
      play: () => worker.postMessage({ type: 'play' }),
      pause: () => ask({ type: 'pause' }),
      resize: (width, height) => worker.postMessage({ type: 'resize', width, height }),
      watch: (on) => worker.postMessage({ type: 'watch', on }),
      read: (options = {}) => ask({ type: 'read', ...options }),
      stall: (milliseconds) => ask({ type: 'stall', milliseconds }),
    };
  }

  async function start() {
    let module;
    try {
      const response = await fetch('digitloom.wasm');
      if (!response.ok) throw new Error(`digitloom.wasm: ${response.status} ${response.statusText}`);
      module = await WebAssembly.compile(await response.arrayBuffer());
    } catch (error) {
      fail(window.location.protocol === 'file:'
        ? 'This page needs a web server: run "python3 -m http.server" in its folder and open http://localhost:8000/'
        : `digitloom could not start: ${error.message}`);
      return;
    }
    const wasm = instantiate(module);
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
    layout();
    first.width = sizes.width;
    first.height = sizes.height;
    wasm.start();
    // The first picture: the moment asked for, the still shown when less
    // motion is asked for, or the first frame, painted now.
    let animate = true;
    if (asked) {
      wasm.showFrame(asked.frame);
      animate = asked.animate && !reduceMotion;
    } else if (reduceMotion) {
      wasm.showFrame(STILL_FRAME);
      animate = false;
    } else {
      wasm.paintDue(performance.now());
    }
    view.update();
    performance.mark('digitloom-first-frame');
    frames = wasm.framesPainted();

    const local = pageEngine(wasm, view);
    const canHandOver = typeof Worker === 'function' && typeof OffscreenCanvas === 'function' &&
      'transferControlToOffscreen' in HTMLCanvasElement.prototype;
    engine = local;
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
    hook.stall = (milliseconds) => engine.stall(milliseconds);
    if (animate) {
      engine.play();
      showPlaying(true, false);
    } else {
      showPlaying(false);
    }
  }

  start();
}

function inWorker() {
  let wasm, view, player, watching = false, afterStep = null;

  const handlers = {
    start({ canvas, module, frame, width, height }) {
      wasm = instantiate(module);
      view = viewOf(wasm, canvas, (w, h) => new OffscreenCanvas(w, h));
      canvas.width = width;
      canvas.height = height;
      wasm.start();
      wasm.showFrame(frame);
      view.update();
      player = playerOf(wasm, view, {
        request: (f) => self.requestAnimationFrame(f),
        cancel: (r) => self.cancelAnimationFrame(r),
      }, (painted) => {
        if (watching) self.postMessage({ type: 'frame', frames: wasm.framesPainted() });
        if (afterStep) afterStep(painted);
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
      if (on) self.postMessage({ type: 'frame', frames: wasm.framesPainted() });
    },
    read(options) {
      const reply = { type: 'reply', at: player.at, ...view.read(options) };
      self.postMessage(reply, buffersOf(reply));
    },
    stall({ milliseconds }) {
      for (const from = performance.now(); performance.now() - from < milliseconds;);
      afterStep = (painted) => {
        afterStep = null;
        self.postMessage({ type: 'reply', painted });
      };
    },
  };
  self.onmessage = ({ data }) => handlers[data.type](data);
}

if (typeof window === 'undefined') inWorker();
else inPage();
