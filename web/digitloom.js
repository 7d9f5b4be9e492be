// digitloom in a browser. digitloom.wasm holds the pattern, built from the
// desktop program's own sources. This script runs in two places:
// - in the page, it reads the query (?frame=N or ?at=SECONDS for a still),
//   shows the still or the first frame at once, keeps the canvas centred at
//   a whole scale, toggles full screen, ends the animation on a key and shows
//   the page's one line of text;
// - in a worker, which runs the animation on a canvas of its own (an
//   OffscreenCanvas) laid over the first frame: at every display refresh it
//   hands the module the time and puts the rows the module converted on the
//   canvas, so that the page's own thread stays free.
'use strict';

const WIDTH = 800, HEIGHT = 600;

// The module, ready to run: its exports, after its start-up code.
function instantiate(module) {
  const wasm = new WebAssembly.Instance(module).exports;
  wasm._initialize();
  return wasm;
}

// The frame that ?frame=N or ?at=SECONDS asks for, null for neither; a
// RangeError when the value names no frame.
function queriedFrame(wasm, search) {
  const query = new URLSearchParams(search);
  const frame = query.get('frame'), at = query.get('at');
  if (frame !== null && at !== null) throw new RangeError('Give frame or at, not both.');
  if (frame === null && at === null) return null;
  const text = frame ?? at;
  const bytes = new TextEncoder().encode(text);
  const buffer = new Uint8Array(wasm.memory.buffer, wasm.queryText(), 64);
  let n = -1;
  if (bytes.length <= buffer.length) {
    buffer.set(bytes);
    n = wasm.frameOfQuery(at !== null ? 1 : 0, bytes.length);
  }
  if (n >= 0) return n;
  const last = wasm.lastFrame(); // and last / 200 seconds, at 200 frames a second
  throw new RangeError(frame !== null
    ? `frame=${text} is not a whole number of frames from 0 to ${last}.`
    : `at=${text} is not a time in seconds from 0 to ${last / 200} (a decimal number such as 12.5).`);
}

// The module's page on a canvas: show() puts the rows the module converted
// last; read() copies what tests compare. The image data is a view of the
// module's memory, made again should that memory ever grow (which detaches
// the old view).
function canvasOf(wasm, canvas) {
  const context = canvas.getContext('2d', { alpha: false });
  let image = null;
  const copy = (pointer, length) => new Uint8Array(wasm.memory.buffer, pointer, length).slice().buffer;
  return {
    show() {
      if (!image || image.data.byteLength === 0) {
        const pixels = new Uint8ClampedArray(wasm.memory.buffer, wasm.rgbaPixels(), WIDTH * HEIGHT * 4);
        image = new ImageData(pixels, WIDTH, HEIGHT);
      }
      const top = wasm.changedTop(), bottom = wasm.changedBottom();
      if (top < bottom) context.putImageData(image, 0, 0, 0, top, WIDTH, bottom - top);
    },
    // The frames painted, with the module's page (palette indices and
    // colour words) and the canvas's pixels when `pixels` is true; the
    // buffers are the reply's own, to transfer.
    read(pixels) {
      const reply = { frames: wasm.framesPainted() };
      if (pixels) {
        reply.indices = copy(wasm.pageIndices(), WIDTH * HEIGHT);
        reply.palette = copy(wasm.pagePalette(), 256 * 4);
        reply.canvas = context.getImageData(0, 0, WIDTH, HEIGHT).data.buffer;
      }
      return reply;
    },
  };
}

function inPage() {
  const first = document.getElementById('page');
  const note = document.getElementById('note');
  const script = document.currentScript.src; // the worker's too

  // The largest whole scale in device pixels that fits the viewport (at
  // least 1: a smaller viewport shows the middle of the page), centred.
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const width = window.innerWidth * ratio, height = window.innerHeight * ratio;
    const scale = Math.max(1, Math.floor(Math.min(width / WIDTH, height / HEIGHT)));
    for (const canvas of document.querySelectorAll('canvas')) {
      canvas.style.width = `${(WIDTH * scale) / ratio}px`;
      canvas.style.height = `${(HEIGHT * scale) / ratio}px`;
      canvas.style.left = `${Math.round((width - WIDTH * scale) / 2) / ratio}px`;
      canvas.style.top = `${Math.round((height - HEIGHT * scale) / 2) / ratio}px`;
    }
  }
  window.addEventListener('resize', layout);
  layout();

  function toggleFullScreen() {
    const change = document.fullscreenElement
      ? document.exitFullscreen()
      : document.documentElement.requestFullscreen();
    change.catch(() => {}); // refused by the browser: the page stays as it is
  }
  document.addEventListener('dblclick', toggleFullScreen);

  // For tests and measurements: what the page is doing, and read(), which
  // resolves to the frames painted (with the performance.now() of the worker
  // they were painted for, when animating) and, when `pixels` is true, the
  // module's page and the canvas's pixels. stall(ms) holds the worker's
  // thread, as a background tab is held, and resolves to the frames painted
  // at the next refresh.
  let worker = null, still = null;
  const replies = [];
  function ask(message) {
    return new Promise((resolve) => {
      replies.push(resolve);
      worker.postMessage(message);
    });
  }
  const hook = {
    state: 'loading',
    read: async (pixels = false) => (worker ? ask({ type: 'read', pixels }) : still.read(pixels)),
    stall: (milliseconds) => ask({ type: 'stall', milliseconds }),
  };
  window.digitloom = hook;

  // Keys that yield a key text in the desktop program besides the characters
  // typed (Ctrl+letter included); Shift, Ctrl, Alt, the lock keys, Windows,
  // menu, Pause, F10 and anything held with Alt yield none.
  const NAMED_KEYS = new Set([
    'Enter', 'Escape', 'Backspace', 'Tab', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight',
    'Home', 'End', 'PageUp', 'PageDown', 'Insert', 'Delete',
    'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F11', 'F12',
  ]);
  function yieldsText(event) {
    if (event.altKey || event.metaKey) return false;
    if (NAMED_KEYS.has(event.key)) return true;
    if ([...event.key].length !== 1) return false; // a named key not above, or 'Dead'
    return !event.ctrlKey || /^[a-z]$/i.test(event.key);
  }
  document.addEventListener('keydown', (event) => {
    if (event.altKey && event.key === 'Enter') {
      event.preventDefault();
      if (!event.repeat) toggleFullScreen();
    } else if (hook.state === 'running' && yieldsText(event)) {
      event.preventDefault();
      hook.state = 'ending';
      worker.postMessage({ type: 'end' });
    }
  });

  function fail(text) {
    hook.state = 'error';
    note.textContent = text;
  }

  // The animation goes on in a worker, on a canvas laid over the first
  // frame; the first canvas goes once the worker's shows a frame of its own
  // (two display refreshes after it painted one).
  function animate(module) {
    const canvas = document.createElement('canvas');
    canvas.width = WIDTH;
    canvas.height = HEIGHT;
    first.after(canvas);
    layout();
    const offscreen = canvas.transferControlToOffscreen();
    worker = new Worker(script);
    worker.onerror = (event) => fail(`digitloom stopped: ${event.message}`);
    worker.onmessage = ({ data }) => {
      if (data.type === 'reply') {
        replies.shift()(data);
      } else if (data.type === 'running') {
        requestAnimationFrame(() => requestAnimationFrame(() => first.remove()));
      } else if (data.type === 'ended') {
        hook.state = 'ended';
        note.textContent = 'Stopped. Reload the page to start again.';
      }
    };
    worker.postMessage({ type: 'start', canvas: offscreen, module }, [offscreen]);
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
    let frame;
    try {
      frame = queriedFrame(wasm, window.location.search);
    } catch (error) {
      fail(error.message);
      return;
    }
    const view = canvasOf(wasm, first);
    wasm.start();
    if (frame !== null) {
      wasm.showFrame(frame);
      view.show();
      still = view;
      hook.state = 'still';
      document.title = `digitloom: frame ${frame}`;
      return;
    }
    wasm.paintDue(performance.now());
    view.show();
    performance.mark('digitloom-first-frame');
    hook.state = 'running';
    animate(module);
  }

  start();
}

function inWorker() {
  let wasm, view, request = 0;
  let at = 0, painted = 0, afterStep = null;

  function step() {
    at = performance.now();
    painted = wasm.paintDue(at);
    view.show();
    request = self.requestAnimationFrame(step);
    if (afterStep) afterStep();
  }

  const handlers = {
    start({ canvas, module }) {
      wasm = instantiate(module);
      view = canvasOf(wasm, canvas);
      wasm.start();
      step(); // the first frame at once, then at every display refresh
      self.postMessage({ type: 'running' });
    },
    end() {
      self.cancelAnimationFrame(request);
      self.postMessage({ type: 'ended' });
    },
    read({ pixels }) {
      const reply = { type: 'reply', at, ...view.read(pixels) };
      self.postMessage(reply, pixels ? [reply.indices, reply.palette, reply.canvas] : []);
    },
    stall({ milliseconds }) {
      for (const from = performance.now(); performance.now() - from < milliseconds;);
      afterStep = () => {
        afterStep = null;
        self.postMessage({ type: 'reply', painted });
      };
    },
  };
  self.onmessage = ({ data }) => handlers[data.type](data);
}

if (typeof window === 'undefined') inWorker();
else inPage();
