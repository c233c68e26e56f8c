// Undo, redo, copy and paste on the built page, with a real mouse and
// keyboard: every kind of edit comes back, the simulation's own changes do
// not count, and what a restore keeps of the view.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { api, devPos, launch, open, ready, waitToast } from './lib.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

async function boot(opts = {}) {
  const s = await open(browser, opts);
  await ready(s.page);
  return s;
}

const devices = async (page) => (await api(page, 'devices')).devices;
const dev = async (page, id) => (await devices(page)).find((d) => d.id === id);
const UNDO = 'button[data-undo="undo"]';
const REDO = 'button[data-undo="redo"]';

async function quick(page, type) {
  const n = (await devices(page)).length;
  await page.click(`.palItem[data-type="${type}"]`);
  await page.waitForFunction((k) => window.__velicora.W.devs.length > k, n);
  const all = await devices(page);
  return all[all.length - 1];
}

// The table has taken the engine's answer once the device count matches.
const drawn = (page, n) => page.waitForFunction((k) => window.__velicora.W.devs.length === k, n);
const enabled = (page, sel) => page.waitForFunction((s) => !document.querySelector(s).disabled, sel);

async function cable(page, a, b) {
  await page.click('.top button:text-is("Cavo")');
  for (const d of [a, b]) {
    const p = await devPos(page, d.id);
    await page.mouse.click(p.x, p.y);
    await page.waitForSelector('.menu.ports');
    await page.click('.menu.ports .menuItem:has(.menuLabel:text-is("eth0"))');
  }
  await page.waitForFunction(() => window.__velicora.W.links.length === 1);
}

async function drag(page, id, dx, dy) {
  const p = await devPos(page, id);
  await page.mouse.move(p.x, p.y);
  await page.mouse.down();
  await page.mouse.move(p.x + dx, p.y + dy, { steps: 8 });
  await page.mouse.up();
}

// An empty spot of the table, away from the devices the palette places.
async function spot(page) {
  return page.evaluate(() => {
    const r = document.querySelector('.tableHost svg').getBoundingClientRect();
    return { x: Math.round(r.left + r.width * 0.85), y: Math.round(r.top + r.height * 0.2) };
  });
}

async function clearToasts(page) {
  await page.$$eval('.toast .toastX', (xs) => xs.forEach((x) => x.click()));
  await page.waitForSelector('.toast', { state: 'detached' });
}

async function undoKey(page, key = 'Control+z') {
  await page.keyboard.press(key);
}

test('placing, cabling and moving come back one step at a time, and go again', async () => {
  const { page, errors, context } = await boot();
  assert.equal(await page.getAttribute(UNDO, 'title'), "Annulla l'ultima operazione (Ctrl+Z)");
  assert.equal(await page.getAttribute(REDO, 'title'), "Ripeti l'operazione annullata (Ctrl+Y)");
  assert.equal(await page.isDisabled(UNDO), true);
  const a = await quick(page, 'pc');
  await enabled(page, UNDO);
  const b = await quick(page, 'pc');
  await cable(page, a, b);
  const before = await dev(page, a.id);
  await drag(page, a.id, 120, 60);
  await page.waitForFunction(([id, x]) => window.__velicora.W.byId.get(id).x !== x, [a.id, before.x]);
  const moved = await dev(page, a.id);

  // the move: the device is back and the clock starts again
  await api(page, 'advance', { ms: 60000 });
  await undoKey(page);
  await waitToast(page, 'Ultima operazione annullata.');
  await page.waitForFunction(([id, x]) => window.__velicora.W.byId.get(id).x === x, [a.id, before.x]);
  assert.ok((await page.evaluate(() => window.__velicoraEngine.clock())) < 60000);
  // the cable, then the second PC
  await undoKey(page);
  await page.waitForFunction(() => window.__velicora.W.links.length === 0);
  await page.click(UNDO);
  await drawn(page, 1);
  await undoKey(page);
  await drawn(page, 0);
  await waitToast(page, 'Ultima operazione annullata: non ce ne sono altre da annullare.');
  assert.equal(await page.isDisabled(UNDO), true);
  await undoKey(page);
  await waitToast(page, "Non c'è niente da annullare.");

  // Ctrl+Y, Ctrl+Shift+Z and the button redo in order
  await undoKey(page, 'Control+y');
  await drawn(page, 1);
  await undoKey(page, 'Control+Shift+z');
  await drawn(page, 2);
  await page.click(REDO);
  await page.waitForFunction(() => window.__velicora.W.links.length === 1);
  await undoKey(page, 'Control+y');
  await waitToast(page, 'Operazione ripetuta.');
  await page.waitForFunction(([id, x]) => window.__velicora.W.byId.get(id).x === x, [a.id, moved.x]);
  await undoKey(page, 'Control+y');
  await waitToast(page, "Non c'è niente da ripetere.");
  assert.deepEqual(errors, []);
  await context.close();
});

async function twoPcs(page) {
  const a = await quick(page, 'pc');
  const b = await quick(page, 'pc');
  await cable(page, a, b);
  await page.click('.top button:text-is("Seleziona")');
  const p = await devPos(page, a.id);
  await page.mouse.click(p.x, p.y);
  await page.waitForSelector(`.side[data-dev="${a.id}"] .insp`);
  return { a, b };
}

const ipOf = async (page, id) => (await api(page, 'device', { id })).cfg.ifs.eth0.ip ?? null;

test('a form and a typed command are undone; the terminal keeps its text, the panel its tab', async () => {
  const { page, errors, context } = await boot();
  const { a } = await twoPcs(page);
  await page.click('.inspTabs button:text-is("Configurazione")');
  const box = page.locator('.fBox:has(h4:text-is("Indirizzo IPv4 (eth0)"))');
  await box.locator('input[name=ip]').fill('192.168.1.10');
  await box.locator('input[name=mask]').fill('24');
  await box.locator('button:text-is("Applica")').click();
  await box.locator('.fieldOk').waitFor();
  assert.equal(await ipOf(page, a.id), 0xc0a8010a);
  // the focus is on the button, not in a field: the key undoes
  await undoKey(page);
  await page.waitForFunction(async (id) => window.__velicora.call('device', { id }).cfg.ifs.eth0.ip == null, a.id);
  await undoKey(page, 'Control+y');
  await page.waitForFunction(async (id) => window.__velicora.call('device', { id }).cfg.ifs.eth0.ip === 0xc0a8010a, a.id);

  await page.click('.inspTabs button:text-is("Terminale")');
  await page.waitForFunction(() => document.activeElement?.classList.contains('termInput'));
  await page.fill('.termInput', 'ipconfig 192.168.1.20 255.255.255.0');
  await page.press('.termInput', 'Enter');
  await page.waitForFunction(async (id) => window.__velicora.call('device', { id }).cfg.ifs.eth0.ip === 0xc0a80114, a.id);
  // while typing in the terminal Ctrl+Z belongs to the field: the project stays
  await clearToasts(page);
  await page.fill('.termInput', 'ipconf');
  await undoKey(page);
  assert.equal(await ipOf(page, a.id), 0xc0a80114);
  assert.equal(await page.evaluate(() => [...document.querySelectorAll('.toast .toastText')].some((t) => t.textContent.startsWith('Ultima'))), false);
  // the button undoes the command; the text and the history stay, the tab too
  await page.click(UNDO);
  await page.waitForFunction(async (id) => window.__velicora.call('device', { id }).cfg.ifs.eth0.ip === 0xc0a8010a, a.id);
  await page.waitForSelector('.inspTabs button[aria-selected="true"]:text-is("Terminale")');
  await page.waitForFunction(() => document.querySelector('.termBuf')?.textContent.includes('C:\\>ipconfig 192.168.1.20 255.255.255.0'));
  assert.equal(await page.evaluate(() => window.__velicora.UI.sel.value), a.id);
  const st = await api(page, 'termState', { id: a.id });
  assert.deepEqual(st.hist, ['ipconfig 192.168.1.20 255.255.255.0']);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a change made by the simulation alone is not an undo step', async () => {
  const { page, errors, context } = await boot({ fragment: '#esempio' });
  await page.click('.top button:text-is("Simulazione")');
  const pc = (await devices(page)).find((d) => d.hostname === 'PC-Segreteria');
  const p = await devPos(page, pc.id);
  await page.mouse.click(p.x, p.y);
  await page.click('.inspTabs button:text-is("Configurazione")');
  const box = page.locator('.fBox:has(h4:text-is("Indirizzo IPv4 (eth0)"))');
  await box.locator('label:has-text("Indirizzo da un server DHCP") input').check();
  await box.locator('button:text-is("Applica")').click();
  await page.waitForFunction((id) => window.__velicora.call('device', { id }).cfg.dhcp === true, pc.id);
  // time runs again: the lease arrives well after the click
  await page.click('.top button:text-is("Tempo reale")');
  await page.waitForFunction((id) => window.__velicora.call('device', { id }).cfg.ifs.eth0.ip >= 0xc0a81464, pc.id, { timeout: 20000 });
  // one undo takes back the user's switch to DHCP, not the address it got
  await undoKey(page);
  await waitToast(page, 'Ultima operazione annullata: non ce ne sono altre da annullare.');
  const d = await api(page, 'device', { id: pc.id });
  assert.equal(d.cfg.dhcp ?? false, false);
  assert.equal(d.cfg.ifs.eth0.ip, 0xc0a8140b);
  assert.deepEqual(errors, []);
  await context.close();
});

test('copy and paste: the menu, the keys, the panel; pasting is undone too', async () => {
  const { page, errors, context } = await boot();
  const { a, b } = await twoPcs(page);
  // nothing pasted yet: «Incolla qui» is not offered
  const free = await spot(page);
  await page.mouse.click(free.x, free.y, { button: 'right' });
  await page.waitForSelector('.menu');
  assert.equal(await page.locator('.menu .menuItem:has-text("Incolla qui")').count(), 0);
  await page.keyboard.press('Escape');
  await page.keyboard.press('Control+a');
  await page.keyboard.press('Control+c');
  await waitToast(page, 'Copiati 2 dispositivi, 1 collegamento: Incolla (Ctrl+V, o tasto destro sul tavolo) li ripete, anche più volte.');
  await page.keyboard.press('Control+v');
  await waitToast(page, 'Incollati 2 dispositivi, con i collegamenti che avevano tra loro.');
  await drawn(page, 4);
  await page.keyboard.press('Control+v');
  await drawn(page, 6);
  const all = await devices(page);
  assert.deepEqual(all.map((d) => d.hostname), ['PC1', 'PC2', 'PC3', 'PC4', 'PC5', 'PC6']);
  assert.deepEqual([all[4].x - all[0].x, all[4].y - all[0].y], [112, 112]);
  assert.equal((await api(page, 'links')).links.length, 3);
  // the pasted copies are the selection
  assert.deepEqual(await page.evaluate(() => [...window.__velicora.UI.selDevs.value]), [all[4].id, all[5].id]);
  // «Incolla qui» centres the copies on the point
  await page.mouse.click(free.x, free.y, { button: 'right' });
  await page.click('.menu .menuItem:has-text("Incolla qui")');
  await drawn(page, 8);
  const at = await page.evaluate(([x, y]) => window.__velicora.parts.table.toWorld(x, y), [free.x, free.y]);
  const [c1, c2] = (await devices(page)).slice(6);
  assert.ok(Math.abs((c1.x + c2.x) / 2 - at.x) <= 1 && Math.abs((c1.y + c2.y) / 2 - at.y) <= 1);
  // undo takes back the pastes one by one
  await page.mouse.click(free.x, free.y);
  await undoKey(page);
  await drawn(page, 6);
  await undoKey(page);
  await drawn(page, 4);
  // the panel's buttons: copy one device, paste it
  let p = await devPos(page, b.id);
  await page.mouse.click(p.x, p.y);
  await page.click(`.side[data-dev="${b.id}"] button:text-is("Copia")`);
  await waitToast(page, 'Copiato 1 dispositivo: Incolla (Ctrl+V, o tasto destro sul tavolo) li ripete, anche più volte.');
  await page.click(`.side[data-dev="${b.id}"] button:text-is("Incolla")`);
  await drawn(page, 5);
  // Ctrl+X copies and removes
  p = await devPos(page, a.id);
  await page.mouse.click(p.x, p.y);
  await page.keyboard.press('Control+x');
  await drawn(page, 4);
  assert.equal(await dev(page, a.id), undefined);
  // text selected on the page is the browser's to copy
  await page.evaluate(() => {
    const r = document.createRange();
    r.selectNodeContents(document.querySelector('.brand'));
    getSelection().removeAllRanges();
    getSelection().addRange(r);
  });
  const n = await page.evaluate(() => document.querySelectorAll('.toast').length);
  await page.keyboard.press('Control+c');
  await page.keyboard.press('Control+v');
  assert.equal(await page.evaluate(() => window.__velicora.W.devs.length), 4);
  assert.ok((await page.evaluate(() => document.querySelectorAll('.toast').length)) <= n);
  assert.deepEqual(errors, []);
  await context.close();
});
