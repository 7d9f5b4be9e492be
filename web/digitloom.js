// digitloom in a browser. digitloom.wasm holds the pattern, built from the
// desktop program's own sources. This one script works in two places:
// - in the page, it keeps the canvas centred at a whole scale, toggles full
//   screen, ends the animation on a key and shows the page's one line of text;
// - in a worker that owns the canvas (an OffscreenCanvas), it hands the module
//   the time at every display refresh and puts the rows the module converted
//   on the canvas, so that the page's own thread stays free. It also reads the
//   query there: ?frame=N or ?at=SECONDS asks for a still.
'use strict';

const WIDTH = 800, HEIGHT = 600;

function inPage() {
  const canvas = document.getElementById('page');
  const note = document.getElementById('note');

  // The largest whole scale in device pixels that fits the viewport (at
  // least 1: a smaller viewport shows the middle of the page), centred.
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const width = window.innerWidth * ratio, height = window.innerHeight * ratio;
    const scale = Math.max(1, Math.floor(Math.min(width / WIDTH, height / HEIGHT)));
    canvas.style.width = `${(WIDTH * scale) / ratio}px`;
    canvas.style.height = `${(HEIGHT * scale) / ratio}px`;
    canvas.style.left = `${Math.round((width - WIDTH * scale) / 2) / ratio}px`;
    canvas.style.top = `${Math.round((height - HEIGHT * scale) / 2) / ratio}px`;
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

  // For tests and measurements: what the worker is doing, and read(), which
  // resolves to its frames painted and the performance.now() (the worker's)
  // they were painted for, with the module's page and the canvas's pixels
  // when `pixels` is true. stall(ms) holds the worker's thread, as a
  // background tab is held, and resolves to the frames painted at the next
  // refresh.
  const replies = [];
  const hook = {
    state: 'loading',
    read: (pixels = false) => ask({ type: 'read', pixels }),
    stall: (milliseconds) => ask({ type: 'stall', milliseconds }),
  };
  window.digitloom = hook;
  let worker = null;
  function ask(message) {
    return new Promise((resolve) => {
      replies.push(resolve);
      worker.postMessage(message);
    });
  }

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

  const NOTES = { ended: 'Stopped. Reload the page to start again.' };
  function fail(text) {
    hook.state = 'error';
    note.textContent = window.location.protocol === 'file:'
      ? 'This page needs a web server: run "python3 -m http.server" in its folder and open http://localhost:8000/'
      : text;
  }

  const script = document.currentScript.src;
  const bytes = fetch(new URL('digitloom.wasm', script)).then((response) => {
    if (!response.ok) throw new Error(`digitloom.wasm: ${response.status} ${response.statusText}`);
    return response.arrayBuffer();
  });
  try {
    // The worker runs inWorker from this script's text, with no second fetch.
    const source = `'use strict';\nconst WIDTH = ${WIDTH}, HEIGHT = ${HEIGHT};\n(${inWorker})();\n`;
    worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
  } catch (error) {
    fail(`digitloom could not start: ${error.message}`);
    return;
  }
  worker.onmessage = ({ data }) => {
    if (data.type !== 'state') {
      replies.shift()(data);
      return;
    }
    hook.state = data.state;
    if (data.state === 'error') fail(data.message);
    else note.textContent = NOTES[data.state] ?? '';
    if (data.state === 'still') document.title = `digitloom: frame ${data.frames}`;
    if (data.firstFrame !== undefined) {
      const startTime = data.firstFrame - performance.timeOrigin;
      performance.mark('digitloom-first-frame', { startTime });
    }
  };
  worker.onerror = (event) => fail(`digitloom stopped: ${event.message}`);
  bytes.then(
    (buffer) => {
      const offscreen = canvas.transferControlToOffscreen();
      worker.postMessage({ type: 'start', canvas: offscreen, bytes: buffer,
        search: window.location.search }, [offscreen, buffer]);
    },
    (error) => fail(`digitloom could not start: ${error.message}`));
}

function inWorker() {
  let wasm, context, image = null;
  let request = 0;

  function tell(state, extra = {}) {
    self.postMessage({ type: 'state', state, ...extra });
  }

  // The frame that ?frame=N or ?at=SECONDS asks for, null for neither; a
  // RangeError when the value names no frame.
  function queriedFrame(search) {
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

  // Puts the rows the module converted last on the canvas. The image data is
  // a view of the module's memory, made again should that memory ever grow
  // (which detaches the old view).
  function show() {
    if (!image || image.data.byteLength === 0) {
      const pixels = new Uint8ClampedArray(wasm.memory.buffer, wasm.rgbaPixels(), WIDTH * HEIGHT * 4);
      image = new ImageData(pixels, WIDTH, HEIGHT);
    }
    const top = wasm.changedTop(), bottom = wasm.changedBottom();
    if (top < bottom) context.putImageData(image, 0, 0, 0, top, WIDTH, bottom - top);
  }

  let at = 0, painted = 0, afterStep = null;
  function step() {
    at = performance.now();
    painted = wasm.paintDue(at);
    show();
    request = self.requestAnimationFrame(step);
    if (afterStep) afterStep();
  }

  function copy(pointer, length) {
    return new Uint8Array(wasm.memory.buffer, pointer, length).slice().buffer;
  }

  function start({ canvas, bytes, search }) {
    context = canvas.getContext('2d', { alpha: false });
    wasm = new WebAssembly.Instance(new WebAssembly.Module(bytes)).exports;
    wasm._initialize();
    let still;
    try {
      still = queriedFrame(search);
    } catch (error) {
      tell('error', { message: error.message });
      return;
    }
    wasm.start();
    if (still === null) {
      step(); // the first frame at once, then at every display refresh
      tell('running', { firstFrame: performance.timeOrigin + performance.now() });
      return;
    }
    wasm.showFrame(still);
    show();
    tell('still', { frames: wasm.framesPainted() });
  }

  const handlers = {
    start,
    end() {
      self.cancelAnimationFrame(request);
      tell('ended');
    },
    read({ pixels }) {
      const reply = { type: 'read', frames: wasm.framesPainted(), at };
      const transfer = [];
      if (pixels) {
        reply.indices = copy(wasm.pageIndices(), WIDTH * HEIGHT);
        reply.palette = copy(wasm.pagePalette(), 256 * 4);
        reply.canvas = context.getImageData(0, 0, WIDTH, HEIGHT).data.buffer;
        transfer.push(reply.indices, reply.palette, reply.canvas);
      }
      self.postMessage(reply, transfer);
    },
    stall({ milliseconds }) {
      for (const from = performance.now(); performance.now() - from < milliseconds;);
      afterStep = () => {
        afterStep = null;
        self.postMessage({ type: 'stall', painted });
      };
    },
  };
  self.onmessage = ({ data }) => handlers[data.type](data);
}

inPage();
