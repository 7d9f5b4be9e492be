// The web page's costs in Debian's Chromium, headless: the size of its
// files, how soon the first frame is on the canvas after the page starts
// loading, the page's main thread's busy time while it animates (from
// Chromium's own performance metrics), the processor time of that thread and
// of the worker that draws (from /proc), and the frame rate over that window.
//
//     node bench/web-run.mjs BUILD/web [SECONDS]      (default 10; warm-up 1 s)
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { launch, newPage, serve } from '../tests/web/browser.mjs';

const [webDir, secondsArgument = '10'] = process.argv.slice(2);
if (!webDir) throw new Error('usage: web-run.mjs WEB_DIR [SECONDS]');
const seconds = Number(secondsArgument);
const LOADS = 7;

for (const file of ['index.html', 'digitloom.js', 'digitloom.wasm'])
  console.log(`${file.padEnd(16)} ${statSync(join(webDir, file)).size} bytes`);

// The renderer process that runs the page's worker (the only page with one),
// and the processor seconds of its main thread and of that worker's thread.
function rendererThreads() {
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) continue;
      const seconds = {};
      for (const tid of readdirSync(`/proc/${pid}/task`)) {
        const name = readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim();
        const fields = readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8').split(') ')[1].split(' ');
        const cpu = (Number(fields[11]) + Number(fields[12])) / 100; // utime + stime, in 1/100 s
        if (tid === pid) seconds.main = cpu;
        else if (name.startsWith('DedicatedWorker')) seconds.worker = cpu;
      }
      if (seconds.worker !== undefined) return seconds;
    } catch {
      // a process that ended meanwhile
    }
  }
  return null;
}

const server = await serve(webDir);
const browser = await launch();
try {
  // First frame: the performance mark the script sets once the first frame
  // is on the canvas, in ms from the start of navigation, and from the end of
  // parsing the page's HTML (domInteractive; what comes before that is the
  // browser's own start of a page); a fresh tab each time.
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

  const page = await newPage(browser);
  const session = await browser.context.newCDPSession(page);
  await session.send('Performance.enable');
  await page.goto(server.origin);
  await page.waitForTimeout(1000);
  const metrics = async () => {
    const { metrics: list } = await session.send('Performance.getMetrics');
    const named = Object.fromEntries(list.map((m) => [m.name, m.value]));
    const shown = await page.evaluate(() => window.digitloom.read());
    return { ...named, ...shown, threads: rendererThreads() };
  };
  const a = await metrics();
  await page.waitForTimeout(seconds * 1000);
  const b = await metrics();
  const wall = b.Timestamp - a.Timestamp;
  const share = (name) => `${((100 * (b[name] - a[name])) / wall).toFixed(2)} %`;
  console.log(`main thread busy ${share('TaskDuration')} of ${wall.toFixed(1)} s ` +
    `(script ${share('ScriptDuration')}, layout and style ${share('LayoutDuration')} + ${share('RecalcStyleDuration')})`);
  if (a.threads && b.threads) {
    const cpu = (name) => `${((100 * (b.threads[name] - a.threads[name])) / wall).toFixed(2)} %`;
    console.log(`processor time   main thread ${cpu('main')}, worker ${cpu('worker')} of one core`);
  }
  console.log(`frame rate       ${((b.frames - a.frames) / ((b.at - a.at) / 1000)).toFixed(2)} frames/s`);
  if (page.errors.length) console.log(`console errors: ${page.errors.join('; ')}`);
} finally {
  await browser.close();
  server.close();
}
