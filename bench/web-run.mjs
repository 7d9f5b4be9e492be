// The web page's costs in Debian's Chromium, headless: the size of its
// files, how soon the first frame is on the canvas after the page starts
// loading, the page's main thread's busy time while it animates (from
// Chromium's own performance metrics; the drawing is done by a worker) and
// the frame rate over that window.
//
//     node bench/web-run.mjs BUILD/web [SECONDS]      (default 10; warm-up 1 s)
import { statSync } from 'node:fs';
import { join } from 'node:path';
import { launch, newPage, serve } from '../tests/web/browser.mjs';

const [webDir, secondsArgument = '10'] = process.argv.slice(2);
if (!webDir) throw new Error('usage: web-run.mjs WEB_DIR [SECONDS]');
const seconds = Number(secondsArgument);
const LOADS = 5;

for (const file of ['index.html', 'digitloom.js', 'digitloom.wasm'])
  console.log(`${file.padEnd(16)} ${statSync(join(webDir, file)).size} bytes`);

const server = await serve(webDir);
const browser = await launch();
try {
  // First frame: the performance mark the script sets once the first frame
  // is on the canvas, in ms from the start of navigation; a fresh tab each time.
  const firsts = [];
  for (let i = 0; i < LOADS; ++i) {
    const page = await newPage(browser);
    await page.goto(server.origin);
    await page.waitForFunction(() => performance.getEntriesByName('digitloom-first-frame').length);
    firsts.push(await page.evaluate(
      () => performance.getEntriesByName('digitloom-first-frame')[0].startTime));
    await page.close();
  }
  firsts.sort((a, b) => a - b);
  console.log(`first frame      ${firsts.map((t) => t.toFixed(0)).join(', ')} ms after navigation` +
    ` starts (median ${firsts[LOADS >> 1].toFixed(0)} ms)`);

  const page = await newPage(browser);
  const session = await browser.context.newCDPSession(page);
  await session.send('Performance.enable');
  await page.goto(server.origin);
  await page.waitForTimeout(1000);
  const metrics = async () => {
    const { metrics: list } = await session.send('Performance.getMetrics');
    const named = Object.fromEntries(list.map((m) => [m.name, m.value]));
    const shown = await page.evaluate(() => window.digitloom.read());
    return { ...named, ...shown };
  };
  const a = await metrics();
  await page.waitForTimeout(seconds * 1000);
  const b = await metrics();
  const wall = b.Timestamp - a.Timestamp;
  const share = (name) => `${((100 * (b[name] - a[name])) / wall).toFixed(2)} %`;
  console.log(`main thread busy ${share('TaskDuration')} of ${wall.toFixed(1)} s ` +
    `(script ${share('ScriptDuration')}, layout and style ${share('LayoutDuration')} + ${share('RecalcStyleDuration')})`);
  console.log(`frame rate       ${((b.frames - a.frames) / ((b.at - a.at) / 1000)).toFixed(2)} frames/s`);
  if (page.errors.length) console.log(`console errors: ${page.errors.join('; ')}`);
} finally {
  await browser.close();
  server.close();
}
