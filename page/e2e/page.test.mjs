// The built page in headless Chromium, opened from file:// as a pupil would.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { PAGE, READY, api, devPos, launch, open, pageUrl, ready, shot, toasts, waitToast } from './lib.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

// One more display frame has run with no redraw left pending: the table shows
// the latest change (the loop takes the engine's notices at each frame).
async function drawn(page) {
  const f = await page.evaluate(() => window.__velicora.stats.frames);
  await page.waitForFunction((n) => window.__velicora.stats.frames > n && !window.__velicora.dirty.topo, f);
}

// The automatic copy has run at least once more since `runs`.
async function saved(page, runs = 0) {
  await page.waitForFunction((n) => window.__velicora.saves.runs > n, runs, { timeout: 5000 });
}

async function clearToasts(page) {
  await page.$$eval('.toast .toastX', (xs) => xs.forEach((x) => x.click()));
  await page.waitForSelector('.toast', { state: 'detached' });
}

// Places a palette entry by clicking it and returns the new device.
async function place(page, type) {
  const before = (await api(page, 'devices')).devices.length;
  await page.click(`.palItem[data-type="${type}"]`);
  await page.waitForFunction((n) => window.__velicora.W.devs.length > n, before);
  const devs = (await api(page, 'devices')).devices;
  return devs[devs.length - 1];
}

async function cableEnd(page, dev, port) {
  const p = await devPos(page, dev.id);
  await page.mouse.click(p.x, p.y);
  await page.waitForSelector('.menu.ports');
  await page.click(`.menu.ports .menuItem:has(.menuLabel:text-is("${port}"))`);
}

test('starts without console errors and sets its ready title', async () => {
  const { page, errors, context, net } = await open(browser);
  await ready(page);
  assert.deepEqual(net, [], 'no request leaves the machine');
  assert.equal(await page.title(), READY);
  assert.equal(await page.$('#splash'), null, 'the loading screen is removed');
  assert.equal(await page.evaluate(() => window.__velicoraOn), true);
  // the clock is drawn (it runs, so two reads may differ)
  await page.waitForFunction(() => /^t = \d+\.\d s$/.test(document.querySelector('.clock')?.textContent ?? ''));
  assert.deepEqual(errors, []);
  await context.close();
});

test('under the launcher the title says it is starting, then the ready title', async () => {
  const { page, errors, context } = await open(browser, { fragment: '#exe' });
  await ready(page);
  assert.equal(await page.title(), READY);
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('exe')), true);
  assert.equal(await page.evaluate(() => window.__exe), READY);
  assert.deepEqual(errors, []);
  await context.close();
});

test('places two PCs and a switch, cables them through the port menu, and hears a refusal', async () => {
  const { page, errors, context } = await open(browser);
  await ready(page);
  const pc1 = await place(page, 'pc');
  const pc2 = await place(page, 'pc');
  const sw = await place(page, 's-cisco');
  assert.deepEqual([pc1.hostname, pc2.hostname, sw.hostname], ['PC1', 'PC2', 'SW1']);

  await page.click('.top button:text-is("Cavo")');
  assert.equal(await page.textContent('.hint'), 'Cavo: fai clic sul primo dispositivo');
  await cableEnd(page, pc1, 'eth0');
  assert.equal(await page.textContent('.hint'), 'Cavo da PC1 eth0: ora fai clic sul dispositivo di arrivo');
  await cableEnd(page, sw, 'FastEthernet0/1');
  await waitToast(page, 'Collegati PC1 eth0 e SW1 Fa0/1');

  await page.click('.top button:text-is("Cavo")');
  await cableEnd(page, pc2, 'eth0');
  // the first port is taken: its button shows the peer and cannot be pressed
  const p = await devPos(page, sw.id);
  await page.mouse.click(p.x, p.y);
  await page.waitForSelector('.menu.ports');
  await shot(page, 'port-menu');
  const taken = page.locator('.menu.ports .menuItem:has(.menuLabel:text-is("FastEthernet0/1"))');
  assert.equal(await taken.isDisabled(), true);
  assert.match(await taken.textContent(), /→ PC1/);
  await page.click('.menu.ports .menuItem:has(.menuLabel:text-is("FastEthernet0/2"))');
  await waitToast(page, 'Collegati PC2 eth0 e SW1 Fa0/2');
  assert.equal((await api(page, 'links')).links.length, 2);

  // A camera's video socket does not go into a network port.
  const cam = await place(page, 'cam-coax');
  await page.click('.top button:text-is("Cavo")');
  await cableEnd(page, cam, 'video');
  await cableEnd(page, sw, 'FastEthernet0/3');
  await waitToast(page, 'Non si può: ');
  const refused = (await toasts(page)).find((t) => t.startsWith('Non si può: '));
  assert.match(refused, /è una presa video BNC per il cavo coassiale; SW1 FastEthernet0\/3 è una presa di rete RJ45\. Una telecamera analogica entra in rete passando da un encoder video o da un DVR\.$/);
  // the tool stays for another try, and the same device twice is refused
  const cp = await devPos(page, cam.id);
  await page.mouse.click(cp.x, cp.y);
  await waitToast(page, 'Scegli un dispositivo diverso da quello di partenza.');
  // a palette cable type whose socket the device lacks
  await page.keyboard.press('Escape');
  await page.click('.cableItem.c-coax');
  const q = await devPos(page, pc1.id);
  await page.mouse.click(q.x, q.y);
  await waitToast(page, 'Cavo coassiale: PC1 non ha una presa video BNC per il cavo coassiale.');
  assert.equal((await api(page, 'links')).links.length, 2);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.__velicora.UI.tool.value === 'select' && !document.querySelector('.hint'));
  await shot(page, 'cabling');
  assert.deepEqual(errors, []);
  await context.close();
});

test('context menus, selection, groups, arrangement and deletion', async () => {
  const { page, errors, context } = await open(browser);
  await ready(page);
  await place(page, 'pc');
  await place(page, 'pc');
  // put both on the same point, then arrange
  const devs = (await api(page, 'devices')).devices;
  await api(page, 'placeItems', { devs: devs.map((d) => ({ id: d.id, x: 300, y: 200 })), done: true });
  await page.waitForFunction(() => window.__velicora.W.devs.every((d) => d.x === 300 && d.y === 200));
  const box = await page.locator('svg.table').boundingBox();
  await page.mouse.click(box.x + 40, box.y + 40, { button: 'right' });
  await page.waitForSelector('.menu.ctx');
  await page.click('.menu .menuItem:has-text("Disponi senza sovrapposizioni")');
  await waitToast(page, 'Spostati 2 dispositivi: ora nessuno si sovrappone. Ctrl+Z li rimette dov\'erano.');
  const moved = (await api(page, 'devices')).devices;
  assert.equal(Math.abs(moved[0].x - moved[1].x) >= 56, true);
  await page.mouse.click(box.x + 40, box.y + 40, { button: 'right' });
  await page.click('.menu .menuItem:has-text("Annulla la disposizione")');
  await waitToast(page, "Disposizione annullata: i dispositivi sono tornati dov'erano.");

  // select all, group, and the group's menu
  await clearToasts(page);
  await page.click('svg.table', { position: { x: 30, y: 30 } });
  await page.keyboard.press('Control+a');
  const p = await devPos(page, devs[0].id);
  await page.mouse.click(p.x, p.y, { button: 'right' });
  await page.waitForSelector('.menu.ctx .menuTitle:has-text("2 elementi selezionati")');
  await page.click('.menu .menuItem:has-text("Raggruppa")');
  await waitToast(page, 'Gruppo «Gruppo 1» creato con 2 dispositivi');
  const notes = (await api(page, 'notes')).notes;
  assert.equal(notes.length, 1);
  assert.equal(notes[0].group, true);

  // a device's context menu, for the screenshot
  await page.keyboard.press('Escape');
  await clearToasts(page);
  await page.click('.zoomBtns button[aria-label="Adatta lo schema alla finestra"]');
  const d = await devPos(page, devs[1].id);
  await page.mouse.click(d.x, d.y, { button: 'right' });
  await page.waitForSelector('.menu.ctx .menuTitle:has-text("PC2")');
  await shot(page, 'context-menu');
  const labels = await page.$$eval('.menu .menuItem .menuLabel', (els) => els.map((e) => e.textContent));
  for (const l of ['Rinomina…', 'Duplica', 'Copia', 'Elimina', 'Spegni', 'Simula un guasto', 'Collega un cavo da qui…', 'Ping rapido da qui'])
    assert.ok(labels.includes(l), l);
  await page.click('.menu .menuItem:has-text("Duplica")');
  await waitToast(page, 'PC3 è una copia di PC2: cambia gli indirizzi IP per evitare duplicati.');

  // Delete removes the selection, but not while typing in a field
  await page.focus('.sideName');
  await page.keyboard.press('Delete');
  assert.equal((await api(page, 'devices')).devices.length, 3);
  await page.click('svg.table', { position: { x: 20, y: 20 } });
  const c = await devPos(page, (await api(page, 'devices')).devices[2].id);
  await page.mouse.click(c.x, c.y);
  await page.keyboard.press('Delete');
  await page.waitForFunction(() => window.__velicora.W.devs.length === 2);
  assert.deepEqual(errors, []);
  await context.close();
});

test('shapes resize and rotate; a group carries its content, with Alt only the frame', async () => {
  const { page, errors, context } = await open(browser, { fragment: '#esempio' });
  await ready(page);
  const box = await page.locator('svg.table').boundingBox();
  await page.mouse.click(box.x + 350, box.y + 530, { button: "right" });
  await page.click('.menu .menuItem:has-text("Aggiungi una forma qui…")');
  await page.click('.menu .menuItem:has-text("Nuvola larga")');
  await page.waitForFunction(() => window.__velicora.W.notes.some((n) => n.shape === 'cloudw'));
  let notes = (await api(page, 'notes')).notes;
  const cloud = notes[notes.length - 1];
  assert.deepEqual([cloud.shape, cloud.w, cloud.h, cloud.color], ['cloudw', 320, 160, 'grigio']);
  const drag = async (sel, dx, dy, alt = false) => {
    await page.waitForSelector(sel);
    const h = await page.locator(sel).boundingBox();
    if (!h) throw new Error("not visible: " + sel + " " + (await page.locator(sel).count()));
    await page.mouse.move(h.x + h.width / 2, h.y + h.height / 2);
    if (alt) await page.keyboard.down('Alt');
    await page.mouse.down();
    await page.mouse.move(h.x + h.width / 2 + dx, h.y + h.height / 2 + dy, { steps: 6 });
    await page.mouse.up();
    if (alt) await page.keyboard.up('Alt');
    await drawn(page);
  };
  await drag(`[data-note="${cloud.id}"] .h-e`, 60, 0);
  let now = (await api(page, 'notes')).notes.find((n) => n.id === cloud.id);
  assert.ok(now.w > 320, 'wider');
  assert.equal(now.x, cloud.x, 'the west side stays');
  assert.equal(now.w, Math.round(now.w * 10) / 10, 'tenths');
  // rotation snaps to the right angle within 4 degrees
  const c = await page.locator(`[data-note="${cloud.id}"] .shapeBody`).boundingBox();
  const rot = await page.locator(`[data-note="${cloud.id}"] .h-rot`).boundingBox();
  const cx = c.x + c.width / 2, cy = c.y + c.height / 2;
  await page.mouse.move(rot.x + rot.width / 2, rot.y + rot.height / 2);
  await page.mouse.down();
  await page.mouse.move(cx + 200, cy + 6, { steps: 6 });
  await page.mouse.up();
  now = (await api(page, 'notes')).notes.find((n) => n.id === cloud.id);
  assert.equal(now.rot, 90);

  const group = notes.find((n) => n.group && n.text.startsWith('Laboratorio'));
  const pc = () => api(page, 'devices').then((a) => a.devices.find((d) => d.hostname === 'PC-Lab1'));
  const y0 = (await pc()).y;
  await drag(`[data-tab="${group.id}"]`, 0, 50);
  const y1 = (await pc()).y;
  assert.ok(y1 > y0 + 30, `the group carried PC-Lab1 (${y0} → ${y1})`);
  const g1 = (await api(page, 'notes')).notes.find((n) => n.id === group.id);
  await drag(`[data-tab="${group.id}"]`, 0, -50, true);
  assert.equal((await pc()).y, y1, 'with Alt the devices stay');
  const g2 = (await api(page, 'notes')).notes.find((n) => n.id === group.id);
  assert.ok(g2.y < g1.y - 30, 'with Alt the frame moves');
  await shot(page, 'annotations');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a palette entry dragged onto the table lands where it is dropped; a rubber band selects', async () => {
  const { page, errors, context } = await open(browser);
  await ready(page);
  const item = await page.locator('.palItem[data-type="r-cisco"]').boundingBox();
  const table = await page.locator('svg.table').boundingBox();
  await page.mouse.move(item.x + item.width / 2, item.y + item.height / 2);
  await page.mouse.down();
  await page.mouse.move(item.x + 40, item.y + 20, { steps: 3 });
  await page.waitForSelector('.ghost');
  const drop = { x: table.x + 300, y: table.y + 200 };
  await page.mouse.move(drop.x, drop.y, { steps: 8 });
  await page.mouse.up();
  await page.waitForFunction(() => window.__velicora.W.devs.length === 1);
  assert.equal(await page.$('.ghost'), null);
  const r = (await api(page, 'devices')).devices[0];
  assert.equal(r.type, 'r-cisco');
  const at = await devPos(page, r.id);
  assert.ok(Math.abs(at.x - drop.x) <= 2 && Math.abs(at.y - drop.y) <= 2, JSON.stringify([at, drop]));
  // only one device, though a click followed the drag (it came with the release)
  await drawn(page);
  assert.equal((await api(page, 'devices')).devices.length, 1);

  await place(page, 'pc');
  await place(page, 'pc');
  await page.mouse.move(table.x + 5, table.y + 5);
  await page.mouse.down();
  await page.mouse.move(table.x + table.width - 10, table.y + table.height - 10, { steps: 6 });
  await page.waitForSelector('rect.band');
  await page.mouse.up();
  assert.equal(await page.$('rect.band'), null);
  assert.equal(await page.evaluate(() => window.__velicora.UI.selDevs.value.size), 3);
  await page.waitForSelector('.side h2:text-is("3 elementi selezionati")');
  // a click on the empty table clears the selection
  await page.mouse.click(table.x + 8, table.y + 8);
  assert.equal(await page.evaluate(() => window.__velicora.UI.selDevs.value.size), 0);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a long press on a touch screen opens the menu with multi-selection', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, hasTouch: true });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(pageUrl('#esempio'));
  await ready(page);
  const cdp = await context.newCDPSession(page);
  const dev = (await api(page, 'devices')).devices.find((d) => d.hostname === 'PC-Lab2');
  await page.waitForSelector('.side .sideName'); // the view was fitted beside the side column
  const p = await devPos(page, dev.id);
  const touch = (type, pts) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: pts });
  await touch('touchStart', [{ x: p.x + 4, y: p.y + 4 }]);
  // the finger stays down until the menu opens by itself
  await page.waitForSelector('.menu.ctx');
  await touch('touchEnd', []);
  assert.match(await page.textContent('.menu .menuTitle'), /PC-Lab2/);
  await page.click('.menu .menuItem:has-text("Seleziona più dispositivi")');
  await page.waitForSelector('.multiBar');
  assert.match(await page.textContent('.multiBar'), /selezionati|Tocca i dispositivi da selezionare/);
  await page.click('.multiBar button:text-is("Fine")');
  assert.equal(await page.$('.multiBar'), null);
  assert.deepEqual(errors, []);
  await context.close();
});

test('start-up failures are written on the loading screen', async () => {
  const html = readFileSync(PAGE, 'utf8');
  const variants = [
    { what: 'damaged engine', text: html.replace(/(<script type="application\/x-velicora-engine" id="engine" data-enc="gzip\+base64">)[A-Za-z0-9+/=]{200}/, '$1' + 'A'.repeat(200)), want: /^Avvio non riuscito \(.+\)\. Ricarica la pagina\.$/ },
    { what: 'program removed', text: html.replace(/<script type="text\/x-velicora" id="app">[\s\S]*?<\/script>\n<script type="application/, '<script type="text/x-velicora" id="app"></script>\n<script type="application/'), want: /^Avvio non riuscito: il browser ha bloccato il programma della pagina\.$/ },
  ];
  for (const v of variants) {
    assert.notEqual(v.text, html, v.what);
    const dir = mkdtempSync(join(tmpdir(), 'velicora-page-'));
    try {
      writeFileSync(join(dir, 'Velicora.html'), v.text);
      const { page, context } = await open(browser, { file: join(dir, 'Velicora.html') });
      await page.waitForFunction(() => document.getElementById('spMsg')?.textContent, null, { timeout: 10000 });
      assert.match(await page.textContent('#spMsg'), v.want, v.what);
      await context.close();
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  }
});

test('simulation mode stops time and "Passo" says when nothing waits', async () => {
  const { page, errors, context } = await open(browser);
  await ready(page);
  await page.click('.top button:text-is("Simulazione")');
  await waitToast(page, 'Simulazione: il tempo è fermo. Avvia un ping e premi «Passo» per seguire ogni frame.');
  assert.equal(await page.isDisabled('.stepBtn'), false);
  assert.equal(await page.textContent('.play'), '▶');
  const t0 = await page.evaluate(() => window.__velicora.call('stepTarget') && document.querySelector('.clock').textContent);
  const f0 = await page.evaluate(() => window.__velicora.stats.frames);
  await page.waitForFunction((f) => window.__velicora.stats.frames >= f + 10, f0);
  assert.equal(await page.textContent('.clock'), t0, 'the clock stands still for ten frames');
  await page.click('.stepBtn');
  await waitToast(page, "Nessun frame in attesa: avvia un ping o un'altra attività.");
  // never more than four messages at once
  for (let i = 0; i < 5; i++) await page.click('.stepBtn');
  assert.equal((await toasts(page)).length, 4);
  // with a frame on its way, one step brings it to its landing in 420 ms
  await page.evaluate(() => window.__velicora.call('example'));
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('velicora:new')));
  const pc = (await api(page, 'devices')).devices.find((d) => d.hostname === 'PC-Lab1');
  const r = await api(page, 'send', { id: pc.id, port: 'eth0', frame: { src: '02:00:5e:00:00:01', dst: 'ff:ff:ff:ff:ff:ff', type: 'arp', arp: { op: 'req', sip: '192.168.10.11', tip: '192.168.10.12' } } });
  assert.equal(r.ok, true, JSON.stringify(r));
  const before = await api(page, 'flights');
  assert.equal(before.flights.length, 1);
  await page.click('.stepBtn');
  await page.waitForSelector('.env');
  const first = await page.evaluate(() => window.__velicora.UI.stepTo.value);
  assert.equal(first, before.flights[0].t1, 'the step heads for the landing');
  // pressing again during the animation completes this hop and starts the next
  await page.click('.stepBtn');
  const second = await page.evaluate(() => [window.__velicora.call('flights').t, window.__velicora.UI.stepTo.value]);
  assert.ok(second[0] >= first, `the clock reached the first landing (${second[0]} ≥ ${first})`);
  assert.ok(second[1] > first, 'and a new step heads for the next one');
  await page.waitForFunction((t1) => window.__velicora.UI.stepTo.value === null && window.__velicora.call('flights').t >= t1, second[1], { timeout: 3000 });
  // back to real time: the clock runs again
  await page.click('.top button:text-is("Tempo reale")');
  await page.waitForFunction((t) => document.querySelector('.clock').textContent !== t, t0);
  assert.deepEqual(errors, []);
  await context.close();
});

test('"#esempio" opens the example network with its first PC selected', async () => {
  const { page, errors, context } = await open(browser, { fragment: '#esempio' });
  await ready(page);
  const devs = (await api(page, 'devices')).devices;
  assert.equal(devs.length, 8);
  assert.equal((await api(page, 'links')).links.length, 7);
  await page.waitForSelector('.side .sideName');
  assert.equal(await page.inputValue('.side .sideName'), 'PC-Lab1');
  assert.match(await page.textContent('.side .ifList'), /192\.168\.10\.11\/24/);
  assert.match(await page.textContent('.side .ifList'), /→ SW-Lab/);
  await shot(page, 'table');
  assert.deepEqual(errors, []);
  await context.close();
});

test('the event list and the PDU dialog show the frames', async () => {
  const { page, errors, context } = await open(browser, { fragment: '#esempio' });
  await ready(page);
  // before any frame, the empty list says what to do
  assert.match(await page.textContent('.evEmpty'), /^Nessun frame ancora\./);
  const pc = (await api(page, 'devices')).devices.find((d) => d.hostname === 'PC-Lab1');
  for (let i = 0; i < 3; i++)
    await api(page, 'send', { id: pc.id, port: 'eth0', frame: { src: '02:00:5e:00:00:01', dst: 'ff:ff:ff:ff:ff:ff', vlan: undefined, type: 'arp', arp: { op: 'req', sip: '192.168.10.11', tip: `192.168.10.${12 + i}` } } });
  // every frame has landed and the list has drawn the last of them
  await page.waitForFunction(() => {
    const v = window.__velicora;
    const rows = document.querySelectorAll('.evTable tbody tr');
    return v.call('flights').flights.length === 0 && rows.length >= 3 && Number(rows[rows.length - 1].dataset.n) === v.call('events').last;
  }, null, { timeout: 5000 });
  assert.match(await page.textContent('.evCount'), /frame/);
  await page.click('.evTable tbody tr:first-child');
  await page.waitForSelector('.dialog.pdu');
  assert.match(await page.textContent('.dialog.pdu h2'), /^ARP · PC-Lab1 → /);
  assert.match(await page.textContent('.dialog.pdu .pduRows'), /L2 Ethernet.*\(broadcast\)/);
  assert.match(await page.textContent('.dialog.pdu .pduRows'), /richiesta: chi ha 192\.168\.10\.12\? Chiede 192\.168\.10\.11/);
  await page.click('.dialog.pdu button:text-is("Chiudi")');
  // "Svuota" empties the list; numbers go on
  const last = (await api(page, 'events')).last;
  await page.click('.evClear');
  await page.waitForSelector('.evTable tbody tr', { state: 'detached' });
  await api(page, 'send', { id: pc.id, port: 'eth0', frame: { src: '02:00:5e:00:00:01', dst: 'ff:ff:ff:ff:ff:ff', type: 'arp', arp: { op: 'req', sip: '192.168.10.11', tip: '192.168.10.99' } } });
  await page.waitForSelector('.evTable tbody tr', { timeout: 5000 });
  const n = Number(await page.textContent('.evTable tbody tr:first-child td:first-child'));
  assert.ok(n > last, `${n} > ${last}`);
  assert.deepEqual(errors, []);
  await context.close();
});

test('quick ping across the router, its frames in the list and in the PDU dialog', async () => {
  const { page, errors, context } = await open(browser, { fragment: '#esempio' });
  await ready(page);
  const devs = (await api(page, 'devices')).devices;
  const a = devs.find((d) => d.hostname === 'PC-Lab1');
  const b = devs.find((d) => d.hostname === 'PC-Segreteria');
  const srv = devs.find((d) => d.hostname === 'Server');
  await page.click('.top button:text-is("Ping")');
  assert.equal(await page.textContent('.hint'), "Ping rapido: fai clic sull'origine, poi sulla destinazione");
  let p = await devPos(page, a.id);
  await page.mouse.click(p.x, p.y);
  assert.equal(await page.textContent('.hint'), 'Ping rapido da PC-Lab1: fai clic sulla destinazione');
  p = await devPos(page, b.id);
  await page.mouse.click(p.x, p.y);
  await waitToast(page, 'Ping da PC-Lab1 a PC-Segreteria (192.168.20.11) inviato');
  await page.waitForSelector('.env', { timeout: 3000 });
  await waitToast(page, 'PC-Lab1 → PC-Segreteria: risposta ricevuta in ', 15000);
  const reply = (await toasts(page)).find((x) => x.includes('risposta ricevuta'));
  assert.match(reply, /risposta ricevuta in \d+(,\d+)? ms$/);
  await page.waitForFunction(() => document.querySelectorAll('.evTable .chip.p-icmp').length >= 4, null, { timeout: 5000 });
  await clearToasts(page);
  await shot(page, 'event-list');
  // The PDU dialog of an echo request crossing the router
  await page.click('.evTable tbody tr:has(.chip.p-icmp)');
  await page.waitForSelector('.dialog.pdu');
  const rows = await page.textContent('.dialog.pdu .pduRows');
  assert.match(rows, /L3 IPv4192\.168\.10\.11 → 192\.168\.20\.11 · TTL \d+/);
  assert.match(rows, /ICMPEcho request · id \d+, sequenza \d+/);
  await shot(page, 'pdu-dialog');
  await page.click('.dialog.pdu button:text-is("Chiudi")');
  // a destination without an address is refused before anything is sent
  const bare = await place(page, 'pc');
  await page.click('.top button:text-is("Ping")');
  p = await devPos(page, srv.id);
  await page.mouse.click(p.x, p.y);
  p = await devPos(page, bare.id);
  await page.mouse.click(p.x, p.y);
  await waitToast(page, `${bare.hostname} non ha un indirizzo IP: assegnane uno prima del ping.`);
  assert.deepEqual(errors, []);
  await context.close();
});

test('"Salva" downloads the project file and "Apri" opens pasted text', async () => {
  const { page, errors, context } = await open(browser, { fragment: '#esempio' });
  await ready(page);
  // a browser without the save-as dialog (Chromium's is tested in files.test.mjs)
  await page.evaluate(() => delete window.showSaveFilePicker);
  const [dl] = await Promise.all([page.waitForEvent('download'), page.click('.top button:text-is("Salva")')]);
  assert.equal(dl.suggestedFilename(), 'velicora-progetto.velicora');
  await waitToast(page, 'Progetto salvato in velicora-progetto.velicora (cartella dei download)');
  const { readFile } = await import('node:fs/promises');
  const text = await readFile(await dl.path(), 'utf8');
  assert.match(text, /^\{\n "velicora": \{\n  "firma": "VELICORA"/);
  // empty the table, then paste the file back
  await page.click('.top button:text-is("Nuovo")');
  await page.click('.dialog button:text-is("Svuota")');
  await page.waitForFunction(() => window.__velicora.W.devs.length === 0);
  await page.click('.top button:text-is("Apri")');
  await page.fill('.openDlg textarea', text);
  await page.click('.dialog button:text-is("Carica")');
  await page.waitForFunction(() => window.__velicora.W.devs.length === 8);
  assert.equal(await page.$('.dialog'), null);
  // an edited file asks first
  await page.click('.top button:text-is("Apri")');
  await page.fill('.openDlg textarea', text.replace('PC-Lab2', 'PC-Lab9'));
  await page.click('.dialog button:text-is("Carica")');
  await page.waitForSelector('.dialog h2:text-is("File modificato fuori da Velicora")');
  await page.click('.dialog .dialogFoot button:text-is("Annulla")');
  assert.equal(await page.$('.dialog'), null);
  assert.ok((await api(page, 'devices')).devices.some((d) => d.hostname === 'PC-Lab2'));
  // text that is not a project stays in the dialog as a message
  await page.click('.top button:text-is("Apri")');
  await page.fill('.openDlg textarea', 'non è un progetto');
  await page.click('.dialog button:text-is("Carica")');
  await page.waitForSelector('.openDlg .fieldErr');
  assert.match(await page.textContent('.openDlg .fieldErr'), /^Il testo non è un file di Velicora/);
  assert.deepEqual(errors, []);
  await context.close();
});

const WORK = JSON.stringify({ app: 'velicora', v: 1, nextId: 3, devs: [{ id: 1, type: 'pc', x: 100, y: 100, cfg: { hostname: 'PC-Salvato', ifs: { eth0: { up: true } } } }], links: [], notes: [], racks: [], rackv: 2, cab: { sites: [], geo: [] } });

test('after a reload an empty table offers to resume the earlier work, and keeps it safe', async () => {
  const { page, errors, context } = await open(browser, { storage: { 'velicora.topologia': WORK } });
  await ready(page);
  await waitToast(page, "Tavolo vuoto. L'ultimo lavoro è conservato.");
  // an empty table never overwrites the stored work: the automatic copy ran and wrote nothing
  await saved(page);
  assert.equal(await page.evaluate(() => window.__velicora.saves.writes), 0);
  assert.equal(await page.evaluate(() => localStorage.getItem('velicora.topologia')), WORK);
  const btn = page.locator('.toast .toastBtn:text-is("Riprendi")');
  assert.equal(await btn.isDisabled(), false);
  await btn.click();
  await waitToast(page, 'Ultimo lavoro ripreso');
  await page.waitForFunction(() => window.__velicora.W.devs.some((d) => d.hostname === 'PC-Salvato'));
  // the first change moves the earlier work to the reserve key
  await page.click('.palItem[data-type="s-cisco"]');
  await page.waitForFunction(() => localStorage.getItem('velicora.topologia.prec') !== null, null, { timeout: 4000 });
  assert.equal(await page.evaluate(() => localStorage.getItem('velicora.topologia.prec')), WORK);
  const now = JSON.parse(await page.evaluate(() => localStorage.getItem('velicora.topologia')));
  assert.ok(now.devs.some((d) => d.type === 's-cisco'));
  // and after a reload the offer comes back for the new work
  await page.reload();
  await ready(page);
  await waitToast(page, "Tavolo vuoto. L'ultimo lavoro è conservato.");
  assert.deepEqual(errors, []);
  await context.close();
});

test('corrupt local storage is ignored without a message', async () => {
  const junk = { 'velicora.topologia': '{"app":"velicora","devs":[', 'velicora.topologia.prec': '[1,2,3]', 'velicora.icone': '<script>' };
  const { page, errors, context } = await open(browser, { storage: junk });
  await ready(page);
  // start-up is over and the automatic copy has run: still no message
  await saved(page);
  assert.deepEqual(await toasts(page), []);
  assert.equal(await page.evaluate(() => localStorage.getItem('velicora.topologia.prec')), '[1,2,3]');
  await place(page, 'pc');
  assert.deepEqual(errors, []);
  await context.close();
});

test('an engine error inside the loop goes to the console and the page keeps running', async () => {
  const { page, errors, context } = await open(browser);
  await ready(page);
  const logged = page.waitForEvent('console', (m) => m.type() === 'error' && m.text().includes('errore durante la simulazione'));
  await page.evaluate(() => {
    const e = window.__velicoraEngine;
    const real = e.call.bind(e);
    let once = true;
    e.call = (line) => {
      if (once && line.includes('"op":"advance"')) {
        once = false;
        throw new Error('callback guasto');
      }
      return real(line);
    };
  });
  await logged;
  assert.ok(errors.some((e) => e.includes('errore durante la simulazione')), errors.join('\n'));
  const t = await page.textContent('.clock');
  await page.waitForFunction((x) => document.querySelector('.clock').textContent !== x, t);
  await place(page, 'pc');
  await context.close();
});

// ---- the launcher hand-off ----

function deploy(script) {
  const dir = mkdtempSync(join(tmpdir(), 'velicora-page-'));
  copyFileSync(PAGE, join(dir, 'Velicora.html'));
  if (script) writeFileSync(join(dir, script.name), script.text);
  return { dir, file: join(dir, 'Velicora.html') };
}

test('a hand-off script beside the page is opened and the title becomes the ready title', async () => {
  // A real project file, written by the engine itself.
  const maker = await open(browser, { fragment: '#esempio' });
  await ready(maker.page);
  const made = await api(maker.page, 'fileText', { kind: 'progetto', salvato: '2026-12-21T03:09:37.123Z' });
  await maker.context.close();
  assert.equal(made.ok, true, JSON.stringify(made));
  const testo = made.text;
  const script = { name: 'apri-123456.js', text: 'window.velicoraApri=' + JSON.stringify({ nome: 'scuola.velicora', testo }).replace(/</g, '\\u003c') + ';\n' };
  const { dir, file } = deploy(script);
  try {
    const { page, errors, context } = await open(browser, { file, fragment: '#exe&apri=apri-123456.js' });
    await ready(page);
    assert.equal(await page.title(), READY);
    await page.waitForFunction(() => location.hash === '#exe');
    assert.equal(await page.$('script[src*="apri-"]'), null);
    assert.equal(await page.evaluate(() => 'velicoraApri' in window), false);
    await waitToast(page, 'Progetto aperto');
    await page.waitForFunction(() => window.__velicora.W.devs.length === 8);
    assert.deepEqual(errors, []);
    await context.close();
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('bad hand-offs end in a toast and leave the table usable', async () => {
  const cases = [
    { what: 'malformed script', script: { name: 'apri-223456.js', text: 'window.velicoraApri={nome:"x", testo:' }, fragment: '#apri=apri-223456.js', toast: 'Il file da aprire non è arrivato a Velicora.', hash: '#' },
    { what: 'no text inside', script: { name: 'apri-323456.js', text: 'window.velicoraApri={"nome":"x.velicora","testo":42};' }, fragment: '#exe&apri=apri-323456.js', toast: 'Il file da aprire non è arrivato a Velicora.', hash: '#exe' },
    { what: 'missing script', script: null, fragment: '#exe&apri=apri-423456.js', toast: 'Velicora non riesce a leggere il file da aprire.', hash: '#exe' },
    { what: 'not a project', script: { name: 'apri-523456.js', text: 'window.velicoraApri={"nome":"note.txt","testo":"ciao"};' }, fragment: '#exe&apri=apri-523456.js', toast: null, hash: '#exe' },
  ];
  for (const c of cases) {
    const { dir, file } = deploy(c.script);
    try {
      const { page, errors, context } = await open(browser, { file, fragment: c.fragment });
      await ready(page);
      assert.equal(await page.title(), READY, c.what);
      await page.waitForFunction((h) => location.href.endsWith(h) && !location.href.includes('apri='), c.hash, { timeout: 5000 });
      if (c.toast) await waitToast(page, c.toast);
      else await page.waitForSelector('.toast.bad');
      assert.equal(await page.$('#splash'), null, c.what);
      await place(page, 'pc');
      // the malformed script's own syntax error is the only console line
      assert.ok(errors.every((e) => /SyntaxError|Unexpected|ERR_FILE_NOT_FOUND/.test(e)), c.what + ': ' + errors.join('\n'));
      await context.close();
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  }
});

test('a hand-off name that does not match the pattern is not loaded', async () => {
  const { dir, file } = deploy({ name: 'apri-12.js', text: 'window.velicoraPreso=true;' });
  try {
    const { page, errors, context } = await open(browser, { file, fragment: '#exe&apri=apri-12.js' });
    await ready(page);
    // start-up adds the hand-off script before the ready title, or never
    assert.equal(await page.evaluate(() => window.velicoraPreso === true), false);
    assert.equal(await page.$('script[src]'), null);
    assert.equal((await api(page, 'devices')).devices.length, 0);
    assert.deepEqual(errors, []);
    await context.close();
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
