// Gallery pages in the system Chromium, driven over the DevTools protocol
// with puppeteer-core: one browser for a whole run of checks, a fresh tab per
// visit, the requests of each visit recorded, links and sources checked
// against the files on disk, axe-core run in the page, keys pressed and touch
// swipes sent at a desktop and a phone size.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { pathToFileURL, fileURLToPath } = require('url');

const CHROMIUM = process.env.VELLUMAR_CHROMIUM || '/usr/bin/chromium';

// The two screens every page is looked at on.
const VIEWPORTS = {
  desktop: { width: 1280, height: 800, deviceScaleFactor: 1, isMobile: false, hasTouch: false },
  phone: { width: 375, height: 812, deviceScaleFactor: 2, isMobile: true, hasTouch: true },
};

function available() {
  try {
    require.resolve('puppeteer-core');
    require.resolve('axe-core');
  } catch (e) {
    return 'puppeteer-core or axe-core is not installed (npm ci in tests/browser)';
  }
  if (!fs.existsSync(CHROMIUM)) return `no Chromium at ${CHROMIUM}`;
  return null;
}

async function launch() {
  const puppeteer = require('puppeteer-core');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vellumar-chromium-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
    '--allow-file-access-from-files'];
  if (typeof process.getuid === 'function' && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true, args,
    userDataDir: profile, pipe: true });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    try { await close(); } finally { fs.rmSync(profile, { recursive: true, force: true }); }
  };
  return browser;
}

function fileUrl(file) { return pathToFileURL(path.resolve(file)).href; }

// A tab on file at a viewport (and colour scheme), with every request it makes
// recorded: { url, type, bytes, phase } where phase counts the calls of
// visit.mark() before the request began, so that "before the first scroll"
// and "after it" can be told apart.
async function visit(browser, file, { viewport = 'desktop', dark = false, waitUntil = 'load' } = {}) {
  const page = await browser.newPage();
  await page.setViewport(VIEWPORTS[viewport]);
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: dark ? 'dark' : 'light' }]);
  const client = await page.createCDPSession();
  await client.send('Network.enable');
  const requests = new Map();
  const v = { page, client, phase: 0, requests: () => [...requests.values()] };
  client.on('Network.requestWillBeSent', (e) => {
    requests.set(e.requestId, { url: e.request.url, type: e.type, bytes: 0, phase: v.phase, done: false });
  });
  client.on('Network.dataReceived', (e) => {
    const r = requests.get(e.requestId);
    if (r) r.bytes += e.dataLength;
  });
  client.on('Network.loadingFinished', (e) => {
    const r = requests.get(e.requestId);
    if (r) { r.bytes = Math.max(r.bytes, e.encodedDataLength); r.done = true; }
  });
  client.on('Network.loadingFailed', (e) => {
    const r = requests.get(e.requestId);
    if (r) { r.failed = e.errorText; r.done = true; }
  });
  v.mark = () => { v.phase += 1; };
  // Layout shifts, from the first byte of the page on.
  await page.evaluateOnNewDocument(() => {
    window.__shifts = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) if (!e.hadRecentInput) window.__shifts.push(e.value);
    }).observe({ type: 'layout-shift', buffered: true });
  });
  v.close = () => page.close();
  if (file) await page.goto(fileUrl(file), { waitUntil });
  return v;
}

// What a visit measured: first paint (ms after navigation start), the image
// requests and their bytes in each phase, and the sum of the layout shifts.
async function pageFigures(v) {
  const page = await v.page.evaluate(() => {
    const paint = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint') ||
      performance.getEntriesByType('paint').find((e) => e.name === 'first-paint');
    return { firstPaint: paint ? paint.startTime : null, cls: window.__shifts.reduce((a, b) => a + b, 0) };
  });
  const images = v.requests().filter((r) => r.type === 'Image');
  const phases = [];
  for (const r of images) {
    phases[r.phase] = phases[r.phase] || { count: 0, bytes: 0 };
    phases[r.phase].count += 1;
    phases[r.phase].bytes += r.bytes;
  }
  return { ...page, phases: Array.from(phases, (p) => p || { count: 0, bytes: 0 }) };
}

// Waits until every request of visit v has ended and idle ms passed without
// a new one (or timeout ms in all).
async function requestsSettled(v, { idle = 200, timeout = 10000 } = {}) {
  const until = Date.now() + timeout;
  let count = -1;
  let quietSince = Date.now();
  while (Date.now() < until) {
    const all = v.requests();
    if (all.length !== count || all.some((r) => !r.done)) {
      count = all.length;
      quietSince = Date.now();
    } else if (Date.now() - quietSince >= idle) {
      return true;
    }
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return false;
}

// Scrolls to the end of the page a screen at a time, letting lazy pictures load.
async function scrollThrough(v) {
  const { page } = v;
  await page.evaluate(async () => {
    const step = innerHeight;
    for (let y = 0; y < document.documentElement.scrollHeight; y += step) {
      scrollTo(0, y);
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 30)));
    }
    scrollTo(0, document.documentElement.scrollHeight);
  });
  await requestsSettled(v);
}

// Every address the page refers to (links, picture sources and srcset
// candidates, style sheets, scripts, data-* addresses) that does not name a
// file on disk, or that leaves file:// at all: [{ attr, url, why }].
async function brokenReferences(page) {
  const refs = await page.evaluate(() => {
    const out = [];
    const add = (attr, value) => { if (value) out.push({ attr, url: new URL(value, document.baseURI).href }); };
    for (const a of document.querySelectorAll('a[href], link[href]')) add(`${a.localName}[href]`, a.getAttribute('href'));
    for (const e of document.querySelectorAll('img[src], script[src], source[src]')) add(`${e.localName}[src]`, e.getAttribute('src'));
    for (const e of document.querySelectorAll('img[srcset], source[srcset]')) {
      for (const part of e.getAttribute('srcset').split(',')) add(`${e.localName}[srcset]`, part.trim().split(/\s+/)[0]);
    }
    for (const e of document.querySelectorAll('[data-picture], [data-thumb]')) {
      if (e.dataset.picture) add('data-picture', e.dataset.picture);
      if (e.dataset.thumb) add('data-thumb', e.dataset.thumb);
    }
    const refresh = document.querySelector('meta[http-equiv="refresh" i]');
    if (refresh) add('meta[refresh]', refresh.content.replace(/^\s*\d+\s*;\s*url=/i, ''));
    return out;
  });
  const broken = [];
  for (const r of refs) {
    const u = new URL(r.url);
    if (u.protocol !== 'file:') { broken.push({ ...r, why: 'not a file of the gallery' }); continue; }
    u.hash = '';
    let file;
    try { file = fileURLToPath(u); } catch (e) { broken.push({ ...r, why: String(e) }); continue; }
    if (!fs.existsSync(file) || !fs.statSync(file).isFile()) broken.push({ ...r, why: 'no such file' });
  }
  return broken;
}

// The requests of a visit that went anywhere but the files under root.
function foreignRequests(v, root) {
  const prefix = fileUrl(root).replace(/\/?$/, '/');
  return v.requests().filter((r) => !r.url.startsWith(prefix) && !r.url.startsWith('data:'));
}

// axe-core's violations of the given impact levels (serious and critical by default).
async function axeViolations(page, impacts = ['serious', 'critical']) {
  const source = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
  await page.evaluate(source);
  const result = await page.evaluate(async () => {
    // eslint-disable-next-line no-undef
    const r = await axe.run(document, { resultTypes: ['violations'] });
    return r.violations.map((x) => ({ id: x.id, impact: x.impact, help: x.help,
      nodes: x.nodes.slice(0, 3).map((n) => n.target.join(' ')) }));
  });
  return result.filter((x) => impacts.includes(x.impact));
}

// Presses key and returns the address shown then: with moves (the default)
// it waits for another page to load; with { moves: false } it gives the page
// a moment to go anywhere, which it should not.
async function pressKey(page, key, { moves = true } = {}) {
  const before = page.url();
  await page.keyboard.press(key);
  return settle(page, before, moves);
}

async function settle(page, before, moves = true) {
  await page.waitForFunction((u) => location.href !== u, { timeout: moves ? 5000 : 300 }, before).catch(() => {});
  if (page.url() !== before) await page.waitForFunction(() => document.readyState === 'complete');
  return page.url();
}

// A one-finger swipe across the middle of the page: 'left' moves the finger
// from right to left (the gesture for "next"), 'right' the other way.
async function swipe(page, direction, { moves = true } = {}) {
  const client = await page.createCDPSession();
  const { width, height } = page.viewport();
  const y = Math.round(height / 2);
  const [x0, x1] = direction === 'left' ? [width * 0.8, width * 0.2] : [width * 0.2, width * 0.8];
  const before = page.url();
  const point = (x) => [{ x: Math.round(x), y, id: 1 }];
  await client.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point(x0) });
  for (let i = 1; i <= 5; ++i) {
    await client.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: point(x0 + ((x1 - x0) * i) / 5) });
  }
  await client.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await client.detach();
  return settle(page, before, moves);
}

// Waits (up to timeout ms) until a request of visit v has an address that
// test(url) accepts; returns that request or undefined.
async function waitForRequest(v, test, timeout = 3000) {
  const until = Date.now() + timeout;
  for (;;) {
    const found = v.requests().find((r) => test(r.url) && r.done);
    if (found || Date.now() > until) return found;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

// Clicks (or taps, on a touch screen) the first element matching selector and
// waits for the page it leads to.
async function follow(page, selector) {
  const before = page.url();
  const handle = await page.$(selector);
  if (!handle) return null;
  if (page.viewport().hasTouch) await handle.tap(); else await handle.click();
  return settle(page, before);
}

module.exports = { VIEWPORTS, available, launch, visit, fileUrl, brokenReferences, foreignRequests,
  axeViolations, pressKey, swipe, follow, waitForRequest, pageFigures, scrollThrough, requestsSettled };
