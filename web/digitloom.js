// digitloom in a browser. digitloom.wasm holds the pattern, built from the
// desktop program's own sources; this script hands it the time at every
// display refresh and puts the rows it converted on the canvas. It also reads
// the query (?frame=N or ?at=SECONDS for a still), ends the animation on a
// key, toggles full screen and keeps the canvas centred at a whole scale.
'use strict';

(() => {
  const WIDTH = 800, HEIGHT = 600;
  const canvas = document.getElementById('page');
  const note = document.getElementById('note');
  const context = canvas.getContext('2d', { alpha: false });

  // For tests and measurements: what the page is doing and the frames it
  // last showed, with the performance.now() they were painted for.
  const hook = { state: 'loading', frames: 0, at: 0, wasm: null };
  window.digitloom = hook;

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

  let endAnimation = null; // set while animating
  document.addEventListener('keydown', (event) => {
    if (event.altKey && event.key === 'Enter') {
      event.preventDefault();
      if (!event.repeat) toggleFullScreen();
    } else if (endAnimation && yieldsText(event)) {
      event.preventDefault();
      endAnimation();
    }
  });

  function say(text) {
    note.textContent = text;
  }

  async function load() {
    const response = await fetch('digitloom.wasm');
    if (!response.ok) throw new Error(`digitloom.wasm: ${response.status} ${response.statusText}`);
    const { instance } = await WebAssembly.instantiate(await response.arrayBuffer());
    instance.exports._initialize();
    return instance.exports;
  }

  // The frame that ?frame=N or ?at=SECONDS asks for, null for neither; a
  // message when the value names no frame.
  function queriedFrame(wasm) {
    const query = new URLSearchParams(window.location.search);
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
    const last = wasm.lastFrame();
    throw new RangeError(frame !== null
      ? `frame=${text} is not a whole number of frames from 0 to ${last}.`
      : `at=${text} is not a time in seconds from 0 to ${last / 200} (a decimal number such as 12.5).`);
  }

  // The module's RGBA pixels as canvas image data (made again should the
  // module's memory ever grow, which detaches the old view).
  let image = null;
  function show(wasm) {
    if (!image || image.data.byteLength === 0) {
      const bytes = new Uint8ClampedArray(wasm.memory.buffer, wasm.rgbaPixels(), WIDTH * HEIGHT * 4);
      image = new ImageData(bytes, WIDTH, HEIGHT);
    }
    const top = wasm.changedTop(), bottom = wasm.changedBottom();
    if (top < bottom) context.putImageData(image, 0, 0, 0, top, WIDTH, bottom - top);
  }

  function animate(wasm) {
    let request = 0;
    const step = () => {
      const now = performance.now();
      wasm.paintDue(now);
      show(wasm);
      hook.frames = wasm.framesPainted();
      hook.at = now;
      request = requestAnimationFrame(step);
    };
    endAnimation = () => {
      cancelAnimationFrame(request);
      endAnimation = null;
      hook.state = 'ended';
      say('Stopped. Reload the page to start again.');
    };
    hook.state = 'running';
    step(); // the first frame at once, then at every display refresh
    performance.mark('digitloom-first-frame');
  }

  async function main() {
    let wasm;
    try {
      wasm = await load();
    } catch (error) {
      hook.state = 'error';
      say(window.location.protocol === 'file:'
        ? 'This page needs a web server: run "python3 -m http.server" in its folder and open http://localhost:8000/'
        : `digitloom could not start: ${error.message}`);
      return;
    }
    hook.wasm = wasm;
    let still;
    try {
      still = queriedFrame(wasm);
    } catch (error) {
      hook.state = 'error';
      say(error.message);
      return;
    }
    wasm.start();
    if (still === null) {
      animate(wasm);
      return;
    }
    wasm.showFrame(still);
    show(wasm);
    hook.frames = wasm.framesPainted();
    hook.state = 'still';
    document.title = `digitloom: frame ${still}`;
  }

  main();
})();
