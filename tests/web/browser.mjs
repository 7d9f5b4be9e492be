// What the web page's tests and benchmark share: the built page served over
// HTTP on the loopback interface, and Debian's Chromium, headless, driven by
// playwright-core with a profile in a scratch folder that is removed again.
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';

let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch {
  throw new Error('playwright-core is missing: run scripts/install-deps test (it runs npm ci)');
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

// Serves the files of `dir` at http://127.0.0.1:<port>/; resolves to the
// server, with its origin in `server.origin`.
export function serve(dir) {
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://localhost').pathname;
    const file = normalize(join(dir, path === '/' ? 'index.html' : path));
    let body;
    try {
      if (!file.startsWith(dir)) throw new Error('outside');
      body = readFileSync(file);
    } catch {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
    response.end(body);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      server.origin = `http://127.0.0.1:${server.address().port}`;
      resolve(server);
    });
  });
}

const FLAGS = [
  '--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// Starts Chromium with a fresh profile. Everything it and playwright-core
// put in temporary folders goes into one scratch folder, removed by close(),
// or at the latest when Node.js exits (playwright-core ends the browser then).
export async function launch() {
  const scratch = mkdtempSync(join(tmpdir(), 'digitloom-web-'));
  process.on('exit', () => rmSync(scratch, { recursive: true, force: true }));
  process.env.TMPDIR = scratch;
  try {
    const context = await chromium.launchPersistentContext(join(scratch, 'profile'), {
      executablePath: '/usr/bin/chromium',
      headless: true,
      ignoreDefaultArgs: ['--headless'],
      args: FLAGS,
      viewport: { width: 800, height: 600 },
    });
    return {
      context,
      async close() {
        try {
          await context.close();
        } finally {
          rmSync(scratch, { recursive: true, force: true });
        }
      },
    };
  } catch (error) {
    rmSync(scratch, { recursive: true, force: true });
    throw error;
  }
}

// A new tab that records console errors and uncaught exceptions in `errors`.
export async function newPage(browser, viewport) {
  const page = await browser.context.newPage();
  if (viewport) await page.setViewportSize(viewport);
  page.errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') page.errors.push(message.text());
  });
  page.on('pageerror', (error) => page.errors.push(error.message));
  return page;
}
