// Shared set-up of the browser tests: Debian's Chromium driven by
// playwright-core on the built single file, opened from file://.
import { chromium } from 'playwright-core';
import { existsSync, mkdirSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { execFileSync } from 'node:child_process';

const here = dirname(fileURLToPath(import.meta.url));
export const PAGE = process.env.VELICORA_PAGE ?? resolve(here, '../../build/page/Velicora.html');
export const SHOTS = resolve(here, 'shots');
export const READY = 'Velicora simulatore di rete';

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const p of ['/usr/bin/chromium', '/usr/bin/chromium-browser']) if (existsSync(p)) return p;
  try {
    return execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], { encoding: 'utf8' }).trim();
  } catch {
    throw new Error('Chromium non trovato: installa il pacchetto chromium');
  }
}

export async function launch() {
  const args = ['--disable-gpu', '--disable-dev-shm-usage', '--allow-file-access-from-files'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args });
}

export function pageUrl(fragment = '', file = PAGE) {
  return pathToFileURL(file).href + fragment;
}

// A fresh context and page that records console errors and page errors.
export async function open(browser, { fragment = '', file = PAGE, storage = null, width = 1440, height = 900 } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: 1 });
  // The page must need no network: anything but file:// and data: is refused and noted.
  const net = [];
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith('file:') || url.startsWith('data:') || url.startsWith('blob:')) return route.continue();
    net.push(url);
    return route.abort();
  });
  const page = await context.newPage();
  const errors = [];
  const logs = [];
  page.on('console', (m) => {
    logs.push(`${m.type()}: ${m.text()}`);
    if (m.type() === 'error') errors.push(m.text());
  });
  page.on('pageerror', (e) => errors.push(String(e)));
  if (storage) {
    await page.goto(pageUrl('', file));
    await page.evaluate((s) => {
      localStorage.clear();
      for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v);
    }, storage);
  }
  await page.goto(pageUrl(fragment, file));
  return { context, page, errors, logs, net };
}

export async function ready(page, timeout = 30000) {
  await page.waitForFunction((t) => document.title === t && !!window.__velicora, READY, { timeout });
  await page.waitForSelector('#splash', { state: 'detached', timeout });
}

export async function shot(page, name) {
  mkdirSync(SHOTS, { recursive: true });
  // fades and slides are taken at their end state, without waiting for them
  await page.screenshot({ path: resolve(SHOTS, name + '.png'), animations: 'disabled' });
}

export function api(page, op, args = {}) {
  return page.evaluate(([o, a]) => window.__velicora.call(o, a), [op, args]);
}

// Screen position of a device on the table.
export async function devPos(page, id) {
  return page.evaluate((i) => {
    const g = document.querySelector(`.dev[data-dev="${i}"] .tileBg`);
    const r = g.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  }, id);
}

export async function toasts(page) {
  return page.$$eval('.toast .toastText', (els) => els.map((e) => e.textContent));
}

export async function waitToast(page, text, timeout = 10000) {
  await page.waitForFunction((t) => [...document.querySelectorAll('.toast .toastText')].some((e) => e.textContent.includes(t)), text, { timeout });
}
