// The web page's costs in Debian's Chromium and Firefox ESR, headless: the
// size of its files, how soon the first frame is on the canvas after the
// page starts loading (median of 7 loads), the processor time of the page's
// main thread, of the worker that draws and of the whole browser (from
// /proc; in Chromium also the main thread's busy time from its own
// performance metrics), and the frame rate, over a window in which the
// desktop program runs beside it on a private Xvfb, so that its processor
// time is read in the same run: at viewports of 800 x 600 (with the controls
// hidden and shown), 1024 x 768 and 1920 x 1080, and the whole browser's
// cost at each against 800 x 600 with the controls hidden (the medians of
// three turns at each).
//
//     node bench/web-run.mjs BUILD/web [SECONDS] [DIGITLOOM]
//
// SECONDS defaults to 10 (after a warm-up of 2 s); DIGITLOOM, the desktop
// program, to the one beside BUILD/web.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { BROWSERS, launch, newPage, serve, sleep } from '../tests/web/browser.mjs';

const [webDir, secondsArgument = '10', nativeArgument] = process.argv.slice(2);
if (!webDir) throw new Error('usage: web-run.mjs WEB_DIR [SECONDS] [DIGITLOOM]');
const seconds = Number(secondsArgument);
const native = nativeArgument ?? join(dirname(webDir), 'digitloom');
const LOADS = 7;
const HZ = 100; // clock ticks a second in /proc/*/stat (getconf CLK_TCK)

let total = 0;
for (const file of readdirSync(webDir).sort()) {
  const size = statSync(join(webDir, file)).size;
  total += size;
  console.log(`${file.padEnd(16)} ${size} bytes`);
}
console.log(`${'all files'.padEnd(16)} ${total} bytes (a visit loads index.html, digitloom.js, ` +
  'digitloom.wasm, digitloom.svg and digitloom.png; the service worker keeps all but the card)');

const stat = (path) => readFileSync(path, 'utf8').split(') ')[1].split(' ');
const ticks = (fields) => Number(fields[11]) + Number(fields[12]); // utime + stime

// The processes under `root`.
function descendants(root) {
  const children = new Map();
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const parent = stat(`/proc/${pid}/stat`)[1];
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(pid);
    } catch {
      // a process that ended meanwhile
    }
  }
  const found = [];
  for (let queue = [String(root)]; queue.length;) {
    const pid = queue.shift();
    found.push(pid);
    queue.push(...(children.get(pid) ?? []));
  }
  return found;
}

// The processor seconds of the main thread and of each worker thread of
// every process of the browser, by process and thread id. A browser may
// have workers in several processes (Firefox starts idle ones), so the
// page's is the one that worked most over the window (workerShares).
function pageThreads(browserPid) {
  const threads = new Map();
  for (const pid of descendants(browserPid)) {
    try {
      for (const tid of readdirSync(`/proc/${pid}/task`)) {
        const name = readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim();
        if (tid !== pid && !name.startsWith('DedicatedWorker') && name !== 'DOM Worker') continue;
        threads.set(`${pid}/${tid}`, { pid, main: tid === pid, cpu: ticks(stat(`/proc/${pid}/task/${tid}/stat`)) / HZ });
      }
    } catch {
      // a process that ended meanwhile
    }
  }
  return threads;
}

// The processor seconds over the window of the busiest worker thread and of
// the main thread of its process.
function workerShares(a, b) {
  let worker = null;
  for (const [id, end] of b) {
    const start = a.get(id);
    if (!start || end.main) continue;
    if (!worker || end.cpu - start.cpu > worker.cpu) worker = { pid: end.pid, cpu: end.cpu - start.cpu };
  }
  if (!worker) return null;
  const id = `${worker.pid}/${worker.pid}`;
  return { worker: worker.cpu, main: b.get(id).cpu - a.get(id).cpu };
}

// The processor seconds of every process of the browser, by process id.
function browserSeconds(browserPid) {
  const seconds = new Map();
  for (const pid of descendants(browserPid)) {
    try {
      seconds.set(pid, ticks(stat(`/proc/${pid}/stat`)) / HZ);
    } catch {
      // a process that ended meanwhile
    }
  }
  return seconds;
}

// The desktop program on a private Xvfb; stop() ends both.
async function startNative() {
  const scratch = mkdtempSync(join(tmpdir(), 'digitloom-bench-'));
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1024x768x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((resolve, reject) => {
    xvfb.stdio[3].once('data', (data) => resolve(`:${String(data).trim()}`));
    xvfb.once('exit', () => reject(new Error('Xvfb did not start')));
  });
  // No session bus, which SDL would otherwise start through dbus-launch.
  const program = spawn(native, [], {
    env: { ...process.env, DISPLAY: display, HOME: scratch, DBUS_SESSION_BUS_ADDRESS: 'disabled:' },
    stdio: ['pipe', 'ignore', 'ignore'] });
  return {
    pid: program.pid,
    stop() {
      program.kill('SIGTERM');
      xvfb.kill('SIGTERM');
      rmSync(scratch, { recursive: true, force: true });
    },
  };
}

// The page in a new tab at `viewport` for `seconds` after a warm-up, with
// the controls shown or not: the shares of one core, printed; returns the
// whole browser's.
async function measure(browser, viewport, controls) {
  const { kind } = browser;
  const page = await newPage(browser, viewport);
  const session = kind === 'chromium' ? await page.createCDPSession() : null;
  await session?.send('Performance.enable');
  await page.goto(server.origin);
  if (controls) await page.keyboard.press('Tab');
  await sleep(2000);
  const browserPid = browser.browser.process().pid;
  const sample = async () => {
    const named = session
      ? Object.fromEntries((await session.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]))
      : {};
    const shown = await page.evaluate(() => window.digitloom.read());
    return { ...named, ...shown, threads: pageThreads(browserPid), all: browserSeconds(browserPid),
      native: ticks(stat(`/proc/${program.pid}/stat`)) / HZ, wall: performance.now() / 1000 };
  };
  const a = await sample();
  await sleep(seconds * 1000);
  const b = await sample();
  const wall = b.wall - a.wall;
  const percent = (x) => `${((100 * x) / wall).toFixed(2)} %`;
  if (session) {
    const span = b.Timestamp - a.Timestamp;
    const share = (name) => `${((100 * (b[name] - a[name])) / span).toFixed(2)} %`;
    console.log(`main thread busy ${share('TaskDuration')} of ${span.toFixed(1)} s ` +
      `(script ${share('ScriptDuration')}, layout and style ${share('LayoutDuration')} + ${share('RecalcStyleDuration')})`);
  }
  const shares = workerShares(a.threads, b.threads);
  if (shares) {
    console.log(`processor time   main thread ${percent(shares.main)}, ` +
      `worker ${percent(shares.worker)} of one core`);
  }
  // Firefox draws a worker's canvas in another process; this counts
  // every process of the browser that lived through the window.
  let all = 0;
  for (const [pid, end] of b.all) if (a.all.has(pid)) all += end - a.all.get(pid);
  console.log(`                 all of the browser's processes ${percent(all)} of one core`);
  console.log(`desktop program  ${percent(b.native - a.native)} of one core, meanwhile, on Xvfb`);
  console.log(`frame rate       ${((b.frames - a.frames) / ((b.at - a.at) / 1000)).toFixed(2)} frames/s`);
  if (page.errors.length) console.log(`console errors: ${page.errors.join('; ')}`);
  await page.close();
  return all / wall;
}

const ROUNDS = 3;
const RUNS = [
  { name: '800 x 600', viewport: { width: 800, height: 600 }, controls: false },
  { name: '800 x 600, controls shown', viewport: { width: 800, height: 600 }, controls: true },
  { name: '1024 x 768', viewport: { width: 1024, height: 768 }, controls: false },
  { name: '1920 x 1080', viewport: { width: 1920, height: 1080 }, controls: false },
];

const server = await serve(webDir);
const program = await startNative();
try {
  for (const kind of BROWSERS) {
    console.log(`\n${kind}`);
    const browser = await launch(kind);
    try {
      // First frame: the performance mark the script sets once the first
      // frame is on the canvas, in ms from the start of navigation, and from
      // the end of parsing the page's HTML (domInteractive; what comes before
      // that is the browser's own start of a page); a fresh tab each time.
      const fromStart = [], fromParsed = [];
      for (let i = 0; i < LOADS; ++i) {
        const page = await newPage(browser);
        await page.goto(server.origin);
        await page.waitForFunction(() => performance.getEntriesByName('digitloom-first-frame').length);
        const [first, parsed] = await page.evaluate(() => [
          performance.getEntriesByName('digitloom-first-frame')[0].startTime,
          performance.getEntriesByType('navigation')[0].domInteractive,
        ]);
        fromStart.push(first);
        fromParsed.push(first - parsed);
        await page.close();
      }
      const summary = (times) => {
        const sorted = [...times].sort((a, b) => a - b);
        return `${sorted.map((t) => t.toFixed(0)).join(', ')} ms (median ${sorted[LOADS >> 1].toFixed(0)})`;
      };
      console.log(`first frame      ${summary(fromStart)} after navigation starts`);
      console.log(`                 ${summary(fromParsed)} after the HTML is parsed`);

      // The page at each viewport, controls hidden, and at 800 x 600 with
      // them shown too (a control focused keeps them up), over the same
      // window each; the whole browser's share is compared between them.
      // One window's share varies by a tenth or more with what else the
      // machine does, so the viewports take turns, ROUNDS times, and the
      // medians are compared.
      const whole = Object.fromEntries(RUNS.map(({ name }) => [name, []]));
      for (let round = 1; round <= ROUNDS; ++round) {
        for (const { name, viewport, controls } of RUNS) {
          console.log(`${name}, round ${round} of ${ROUNDS}`);
          whole[name].push(await measure(browser, viewport, controls));
        }
      }
      const median = (shares) => [...shares].sort((a, b) => a - b)[shares.length >> 1];
      const percents = (name) => whole[name].map((share) => (100 * share).toFixed(1)).join(', ');
      console.log(`whole browser    ${RUNS.map(({ name }) => `${name}: ${percents(name)} %`).join('; ')}`);
      const ratio = (a, b) => (median(whole[a]) / median(whole[b])).toFixed(2);
      console.log(`medians          controls shown / hidden ${ratio('800 x 600, controls shown', '800 x 600')}; ` +
        `1024 x 768 / 800 x 600 ${ratio('1024 x 768', '800 x 600')}; ` +
        `1920 x 1080 / 800 x 600 ${ratio('1920 x 1080', '800 x 600')}`);
    } finally {
      await browser.close();
    }
  }
} finally {
  program.stop();
  server.close();
}
