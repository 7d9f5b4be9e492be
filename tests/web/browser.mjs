// What the web page's tests and benchmark share: the built page served over
// HTTP on the loopback interface, and Debian's Chromium or Firefox ESR,
// headless, driven by puppeteer-core (Chromium through its DevTools
// protocol, Firefox through WebDriver BiDi), each with a profile of its own
// in a scratch folder that is removed again.
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';

let puppeteer;
try {
  puppeteer = (await import('puppeteer-core')).default;
} catch {
  throw new Error('puppeteer-core is missing: run scripts/install-deps test (it runs npm ci)');
}

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml', '.png': 'image/png', '.txt': 'text/plain; charset=utf-8',
  '.webmanifest': 'application/manifest+json',
};

// A name for the loopback interface that is not a secure address, as a
// server on the local network is not: the browsers launch() starts resolve
// it to 127.0.0.1 (where 127.0.0.1 and localhost themselves are secure).
export const LAN_HOST = 'digitloom.lan';

// Serves the files of `dir` (or of `server.dir`, once changed) at
// http://127.0.0.1:<port>/; resolves to the server, with its origin in
// `server.origin` and the same port under LAN_HOST in `server.lanOrigin`.
// close() ends its connections too.
export function serve(dir) {
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://localhost').pathname;
    const file = normalize(join(server.dir, path === '/' ? 'index.html' : path));
    let body;
    try {
      if (!file.startsWith(server.dir)) throw new Error('outside');
      body = readFileSync(file);
    } catch {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
    response.end(body);
  });
  server.dir = dir;
  const close = server.close.bind(server);
  server.close = () => {
    server.closeAllConnections();
    close();
  };
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      server.origin = `http://127.0.0.1:${server.address().port}`;
      server.lanOrigin = `http://${LAN_HOST}:${server.address().port}`;
      resolve(server);
    });
  });
}

const TEMPORARY = tmpdir();

export const BROWSERS = ['chromium', 'firefox'];

// The flags that keep Chromium off the network and its GPU; puppeteer-core
// adds its own (no first run, no background networking, no component
// updates, no sync and more).
const CHROMIUM_FLAGS = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  `--host-resolver-rules=MAP ${LAN_HOST} 127.0.0.1`,
];

// Firefox prefs that keep it off the network (the machine has none) beside
// those puppeteer-core sets, and let a page's script go full screen at once.
const FIREFOX_PREFS = {
  'app.update.auto': false,
  'app.update.enabled': false,
  'browser.safebrowsing.malware.enabled': false,
  'browser.safebrowsing.phishing.enabled': false,
  'browser.safebrowsing.downloads.enabled': false,
  'browser.safebrowsing.blockedURIs.enabled': false,
  'browser.region.update.enabled': false,
  'browser.region.network.url': '',
  'browser.search.update': false,
  'browser.newtabpage.enabled': false,
  'browser.topsites.contile.enabled': false,
  'datareporting.healthreport.uploadEnabled': false,
  'datareporting.policy.dataSubmissionEnabled': false,
  'extensions.update.enabled': false,
  'extensions.blocklist.enabled': false,
  'extensions.getAddons.cache.enabled': false,
  'network.captive-portal-service.enabled': false,
  'network.connectivity-service.enabled': false,
  'network.dns.disablePrefetch': true,
  'network.http.speculative-parallel-limit': 0,
  'network.prefetch-next': false,
  'services.settings.server': 'http://127.0.0.1:9/',
  'toolkit.telemetry.enabled': false,
  'toolkit.telemetry.server': '',
  'full-screen-api.allow-trusted-requests-only': false,
  'full-screen-api.transition-duration.enter': '0 0',
  'full-screen-api.transition-duration.leave': '0 0',
  'full-screen-api.warning.timeout': 0,
  'network.dns.localDomains': LAN_HOST,
};

// Starts `kind` ('chromium' or 'firefox') with a fresh profile; with
// `reducedMotion`, one that prefers reduced motion; with `javaScript` false
// (Firefox only: Chromium's is turned off per tab), one that runs none in
// pages. Everything it and
// puppeteer-core put in temporary folders goes into one scratch folder,
// removed by close(), or at the latest when Node.js exits.
export async function launch(kind, { reducedMotion = false, javaScript = true } = {}) {
  const scratch = mkdtempSync(join(TEMPORARY, `digitloom-${kind}-`));
  const remove = () => rmSync(scratch, { recursive: true, force: true });
  process.on('exit', remove);
  const profile = join(scratch, 'profile'), downloads = join(scratch, 'downloads');
  const options = kind === 'chromium'
    ? {
      browser: 'chrome',
      executablePath: '/usr/bin/chromium',
      args: [...CHROMIUM_FLAGS, ...(reducedMotion ? ['--force-prefers-reduced-motion'] : [])],
      downloadBehavior: { policy: 'allow', downloadPath: downloads },
    }
    : {
      browser: 'firefox',
      executablePath: '/usr/bin/firefox-esr',
      extraPrefsFirefox: {
        ...FIREFOX_PREFS,
        'browser.download.dir': downloads,
        'browser.download.folderList': 2,
        'browser.download.useDownloadDir': true,
        ...(reducedMotion ? { 'ui.prefersReducedMotion': 1 } : {}),
        ...(javaScript ? {} : { 'javascript.enabled': false }),
      },
    };
  // The browser's home, caches and downloads are in the scratch folder too.
  const env = { ...process.env, TMPDIR: scratch, HOME: scratch };
  for (const name of ['XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_DATA_HOME', 'XDG_STATE_HOME'])
    env[name] = join(scratch, name.toLowerCase());
  try {
    const browser = await puppeteer.launch({
      ...options, headless: true, userDataDir: profile, defaultViewport: null, protocolTimeout: 60000,
      env,
    });
    return {
      kind,
      browser,
      async close() {
        try {
          await browser.close();
        } finally {
          remove();
        }
      },
    };
  } catch (error) {
    remove();
    throw error;
  }
}

// A new tab at `viewport` (800 x 600 at a device pixel ratio of 1 unless
// given) that records console errors and uncaught exceptions in `errors`.
export async function newPage(browser, viewport = {}) {
  const page = await browser.browser.newPage();
  await page.setViewport({ width: 800, height: 600, deviceScaleFactor: 1, ...viewport });
  page.errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') page.errors.push(message.text());
  });
  page.on('pageerror', (error) => page.errors.push(error.message));
  return page;
}

export const sleep = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));
