// The traffic analyzer as the pupil uses it: opened from the event list,
// a device and a link; a bad then a good filter; a frame's tree and bytes
// highlighted both ways; the pcap download.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { api, devPos, launch, open, ready } from './lib.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

async function ok(page, op, args) {
  const a = await api(page, op, args);
  assert.ok(a.ok, `${op}: ${JSON.stringify(a)}`);
  return a;
}

// PC1 - PC2 on one cable; one ping, run until it is captured.
async function lab(page) {
  const pc1 = (await ok(page, 'addDevice', { type: 'pc', x: 300, y: 250 })).id;
  const pc2 = (await ok(page, 'addDevice', { type: 'pc', x: 600, y: 250 })).id;
  await ok(page, 'hostForm', { id: pc1, ip: '192.168.1.10', mask: '255.255.255.0', gw: '' });
  await ok(page, 'hostForm', { id: pc2, ip: '192.168.1.20', mask: '255.255.255.0', gw: '' });
  const link = (await ok(page, 'connect', { a: pc1, pa: 'eth0', b: pc2, pb: 'eth0' })).id;
  await ok(page, 'ping', { id: pc1, dst: '192.168.1.20', count: 1 });
  await ok(page, 'advance', { ms: 3000 });
  await page.waitForFunction(() => document.querySelectorAll('.dev .tileBg').length === 2);
  await page.click('.zoomBtns button[aria-label="Adatta lo schema alla finestra"]');
  return { pc1, pc2, link };
}

const listRows = (page) => page.$$eval('.analyzer tbody tr', (trs) => trs.map((tr) => [...tr.children].map((td) => td.textContent)));
const status = (page) => page.$eval('.anStatusLeft', (el) => el.textContent);

test('the list, the filter box, the tree and the bytes', async () => {
  const { page, errors, context } = await open(browser);
  await ready(page);
  await lab(page);
  await page.click('.evBtns button:text-is("Analizzatore")');
  await page.waitForSelector('.analyzer');
  await page.waitForFunction(() => document.querySelectorAll('.analyzer tbody tr').length === 4);
  const rows = await listRows(page);
  assert.deepEqual(rows.map((r) => r[4]), ['ARP', 'ARP', 'ICMP', 'ICMP']);
  assert.equal(rows[2][6], 'Echo request TTL 128');
  assert.equal(rows[0][1], '0.0000');
  assert.match(await status(page), /^4 frame in questo punto/);

  // A bad filter: the box turns bad, the status says why, the list stays.
  await page.click('.anFilter');
  await page.keyboard.type('ip.ttl = 64');
  await page.waitForSelector('.anFilter.bad');
  assert.equal(await status(page), 'Filtro non valido: non capisco «64»: tra due condizioni serve and oppure or');
  assert.equal((await listRows(page)).length, 4);
  // A good one is applied once typing stops.
  await page.click('.anFilter');
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Backspace');
  await page.keyboard.type('icmp.type == 0');
  await page.waitForSelector('.anFilter.good');
  await page.waitForFunction(() => document.querySelectorAll('.analyzer tbody tr').length === 1);
  assert.match(await status(page), /1 mostrati dal filtro/);
  await page.click('.anHead button:text-is("Azzera")');
  await page.waitForFunction(() => document.querySelectorAll('.analyzer tbody tr').length === 4);

  // A frame: its tree, a field's bytes, and back from a byte to its field.
  await page.click('.analyzer tbody tr:nth-child(3)');
  await page.waitForSelector('.anNode:text-is("▾ Internet Control Message Protocol · Echo (ping) request")');
  assert.equal(await page.$eval('.anDetail h3', (el) => el.textContent), 'Frame 3');
  assert.equal(await page.$eval('.anCaption', (el) => el.textContent), '74 byte');
  await page.click('.anNode:text-is("Tempo di vita (TTL): 128")');
  await page.waitForSelector('.anByte.hi');
  assert.deepEqual(await page.$$eval('.anByte.hi', (els) => els.map((e) => e.dataset.off)), ['22']);
  assert.equal(await page.$eval('.anCaption', (el) => el.textContent), 'byte 22–22 (1)');
  await page.click('.anByte[data-off="40"]');
  await page.waitForSelector('.anNode.hi:text-is("Numero di sequenza: 1")');
  assert.deepEqual(await page.$$eval('.anByte.hi', (els) => els.map((e) => e.dataset.off)), ['40', '41']);

  // The pcap of what is shown.
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('.anPcap')]);
  assert.equal(download.suggestedFilename(), 'velicora-tutti.pcap');
  const bytes = readFileSync(await download.path());
  assert.equal(bytes.readUInt32LE(0), 0xa1b2c3d4);
  assert.equal(bytes.readUInt32LE(20), 1);
  assert.equal(bytes.length, 24 + 4 * 16 + 60 + 60 + 74 + 74);

  assert.match(await page.$eval('.anStatusRight', (el) => el.textContent), /^cattura in diretta · t = \d+\.\d s · byte, checksum e numeri di sequenza sono ricostruiti dal simulatore$/);

  // Emptying forgets every frame, after asking.
  await page.click('.anHead button:text-is("Svuota")');
  await page.click('.scrim button:text-is("Svuota")');
  await page.waitForSelector('.anEmpty:has-text("Nessun frame catturato in questo punto.")');
  assert.match(await status(page), /^0 frame in questo punto/);

  await page.keyboard.press('Escape');
  await page.waitForSelector('.analyzer', { state: 'detached' });
  assert.deepEqual(errors, []);
  await context.close();
});

test('a device and a link open the analyzer on their own point', async () => {
  const { page, errors, context } = await open(browser);
  await ready(page);
  const { pc1, link } = await lab(page);
  const p = await devPos(page, pc1);
  await page.mouse.click(p.x, p.y, { button: 'right' });
  await page.click('.menu.ctx .menuItem:has(.menuLabel:text-is("Analizza il traffico di questo dispositivo"))');
  await page.waitForFunction((v) => document.querySelector('.analyzer .anPoint')?.value === v, 'd' + pc1);
  await page.waitForFunction(() => document.querySelectorAll('.analyzer tbody tr').length === 4);
  // The chooser names the link by its ends.
  const label = await page.$eval(`.anPoint option[value="l${link}"]`, (o) => o.textContent);
  assert.match(label, /^PC1 eth0 ↔ PC2 eth0$/);
  await page.selectOption('.anPoint', 'l' + link);
  await page.waitForFunction(() => document.querySelectorAll('.analyzer tbody tr').length === 4);
  await page.click('.anBack');
  await page.waitForSelector('.analyzer', { state: 'detached' });
  assert.deepEqual(errors, []);
  await context.close();
});

test('marks, ignores, the statistics and the flow diagram', async () => {
  const { page, errors, context } = await open(browser);
  await ready(page);
  await lab(page);
  await page.click('.evBtns button:text-is("Analizzatore")');
  await page.waitForFunction(() => document.querySelectorAll('.analyzer tbody tr').length === 4);

  // M marks the selected frame; Down moves the selection.
  await page.click('.analyzer tbody tr:nth-child(2)');
  await page.waitForSelector('.anDetail h3:text-is("Frame 2")');
  await page.keyboard.press('ArrowDown');
  await page.waitForSelector('.anDetail h3:text-is("Frame 3")');
  await page.keyboard.press('m');
  await page.waitForSelector('.analyzer tbody tr:nth-child(3) td:text-is("● 3")');
  assert.match(await status(page), /1 segnati/);
  await page.click('.anBtns button:text-is("Togli il segno")');
  await page.waitForSelector('.analyzer tbody tr:nth-child(3) td:text-is("3")');

  // Ignoring renumbers the rows after it; the status offers them back.
  await page.click('.anBtns button:text-is("Ignora")');
  await page.waitForFunction(() => document.querySelectorAll('.analyzer tbody tr').length === 3);
  assert.deepEqual((await listRows(page)).map((r) => r[0]), ['1', '2', '3']);
  await page.click('.anRestore:text-is("1 ignorati · ripristina")');
  await page.waitForFunction(() => document.querySelectorAll('.analyzer tbody tr').length === 4);

  // The statistics: tiles, hierarchy, and a conversation that filters the list.
  await page.click('.anViews button:text-is("Statistiche")');
  await page.waitForSelector('.anTile:has-text("Frame mostrati")');
  assert.equal(await page.$eval('.anTile:has-text("Frame mostrati") b', (el) => el.textContent), '4');
  assert.deepEqual(await page.$$eval('.anHier tbody tr td:first-child', (els) => els.map((e) => e.textContent)),
    ['Tutti i frame', 'Ethernet', 'ARP', 'IPv4', 'ICMP']);
  await page.click('.anConv tbody tr:first-child');
  await page.waitForSelector('.analyzer tbody');
  assert.equal(await page.$eval('.anFilter', (el) => el.value), 'ip.addr == 192.168.1.10 and ip.addr == 192.168.1.20');
  await page.waitForFunction(() => document.querySelectorAll('.analyzer tbody tr').length === 2);

  // The flow diagram: a column per device, a click opens the frame in the list.
  await page.click('.anViews button:text-is("Diagramma dei flussi")');
  await page.waitForSelector('.anArrow');
  assert.deepEqual(await page.$$eval('.anFlow .anCol', (els) => els.map((e) => e.textContent)), ['PC1', 'PC2']);
  await page.click('.anArrow[data-n="4"]');
  await page.waitForSelector('.anDetail h3:text-is("Frame 4")');

  // The help dialog: an example applies its filter and closes.
  await page.click('.anHead button:text-is("Campi ed esempi…")');
  await page.waitForSelector('.anHelp .anFields:has-text("frame.number  frame.len")');
  await page.click('.anEx:text-is("arp or icmp")');
  await page.waitForSelector('.anHelp', { state: 'detached' });
  assert.equal(await page.$eval('.anFilter', (el) => el.value), 'arp or icmp');
  assert.deepEqual(errors, []);
  await context.close();
});

const selected = (page) => page.$eval('.anDetail h3', (el) => el.textContent);

test('the find box, the row menu and names in place of addresses', async () => {
  const { page, errors, context } = await open(browser);
  await ready(page);
  await lab(page);
  await page.click('.evBtns button:text-is("Analizzatore")');
  await page.waitForFunction(() => document.querySelectorAll('.analyzer tbody tr').length === 4);

  // Enter finds forward from the selection, Shift+Enter backward, wrapping.
  await page.click('.anFind');
  await page.keyboard.type('ECHO');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.anDetail h3:text-is("Frame 3")');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.anDetail h3:text-is("Frame 4")');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.anDetail h3:text-is("Frame 3")');
  await page.keyboard.press('Shift+Enter');
  await page.waitForSelector('.anDetail h3:text-is("Frame 4")');
  assert.equal(await page.$eval('.analyzer tbody tr.sel', (el) => el.dataset.no), await page.$eval('.analyzer tbody tr:nth-child(4)', (el) => el.dataset.no));
  // A miss says so and leaves the selection.
  await page.keyboard.press('Control+A');
  await page.keyboard.type('smtp');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.querySelector('.anStatusLeft').textContent === '«smtp» non compare in nessun frame dell\'elenco.');
  assert.equal(await selected(page), 'Frame 4');
  // Escape in the find box empties it; the panel stays.
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => document.querySelector('.anFind').value === '');
  assert.match(await status(page), /^4 frame in questo punto/);
  assert.ok(await page.$('.analyzer'));

  // The row menu: its title and entries; Escape closes only the menu.
  await page.click('.analyzer tbody tr:nth-child(3)', { button: 'right' });
  await page.waitForSelector('.menu.ctx');
  assert.equal(await page.$eval('.menu.ctx .menuTitle', (el) => el.textContent), 'Frame 3 · ICMP');
  assert.deepEqual(await page.$$eval('.menu.ctx .menuItem .menuLabel', (els) => els.map((e) => e.textContent)),
    ['Segna', 'Ignora', 'Filtra la conversazione', 'Filtra questo protocollo']);
  await page.keyboard.press('Escape');
  await page.waitForSelector('.menu.ctx', { state: 'detached' });
  assert.ok(await page.$('.analyzer'));
  // Marking from the menu, then the protocol of a row as the filter.
  await page.click('.analyzer tbody tr:nth-child(1)', { button: 'right' });
  await page.click('.menu.ctx .menuItem:has(.menuLabel:text-is("Segna"))');
  await page.waitForSelector('.analyzer tbody tr:nth-child(1) td:text-is("● 1")');
  await page.click('.analyzer tbody tr:nth-child(3)', { button: 'right' });
  await page.click('.menu.ctx .menuItem:has(.menuLabel:text-is("Filtra questo protocollo"))');
  await page.waitForFunction(() => document.querySelectorAll('.analyzer tbody tr').length === 2);
  assert.equal(await page.$eval('.anFilter', (el) => el.value), 'icmp');
  assert.deepEqual((await listRows(page)).map((r) => r[4]), ['ICMP', 'ICMP']);
  // The conversation of a row from the menu.
  await page.click('.analyzer tbody tr:nth-child(1)', { button: 'right' });
  await page.click('.menu.ctx .menuItem:has(.menuLabel:text-is("Filtra la conversazione"))');
  await page.waitForFunction(() => document.querySelector('.anFilter').value === 'ip.addr == 192.168.1.10 and ip.addr == 192.168.1.20');

  // Names: host names in the list, the address as the tooltip; and back.
  await page.click('.anNames');
  await page.waitForFunction(() => document.querySelector('.analyzer tbody tr td:nth-child(3)')?.textContent === 'PC1');
  assert.deepEqual((await listRows(page)).map((r) => [r[2], r[3]]), [['PC1', 'PC2'], ['PC2', 'PC1']]);
  assert.equal(await page.$eval('.analyzer tbody tr:nth-child(1) td:nth-child(3)', (el) => el.title), '192.168.1.10');
  await page.click('.anHead button:text-is("Azzera")');
  await page.waitForFunction(() => document.querySelectorAll('.analyzer tbody tr').length === 4);
  assert.equal((await listRows(page))[0][3], 'Broadcast');
  // The find box looks in the names too.
  await page.click('.analyzer tbody tr:nth-child(1)');
  await page.click('.anFind');
  await page.keyboard.type('pc2');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.anDetail h3:text-is("Frame 2")');
  await page.click('.anNames');
  await page.waitForFunction(() => document.querySelector('.analyzer tbody tr td:nth-child(3)')?.textContent.includes(':'));
  assert.deepEqual(errors, []);
  await context.close();
});

test('simulated radio frames: the banner, the row tag and the notice in the tree', async () => {
  const { page, errors, context } = await open(browser);
  await ready(page);
  const ap = (await ok(page, 'addDevice', { type: 'ap', x: 300, y: 250 })).id;
  const lap = (await ok(page, 'addDevice', { type: 'laptop', x: 450, y: 250 })).id;
  const pc = (await ok(page, 'addDevice', { type: 'pc', x: 150, y: 250 })).id;
  await ok(page, 'hostForm', { id: pc, ip: '192.168.1.20', mask: '255.255.255.0', gw: '' });
  await ok(page, 'connect', { a: pc, pa: 'eth0', b: ap, pb: 'eth0' });
  await ok(page, 'staWifiForm', { id: lap, ssid: 'WiFi-AP1', pass: 'tramonto482', dhcp: false, ip: '192.168.1.30', mask: '24' });
  await ok(page, 'ping', { id: lap, dst: '192.168.1.20', count: 1 });
  await ok(page, 'advance', { ms: 3000 });
  await page.click('.evBtns button:text-is("Analizzatore")');
  await page.waitForSelector('.anBanner');
  assert.equal(await page.$eval('.anBanner b', (el) => el.textContent), 'Dati simulati');
  assert.match(await page.$eval('.anBanner', (el) => el.textContent), /Il simulatore tratta il WiFi come un ponte Ethernet: .* I dati protetti sono mostrati in chiaro\./);
  const tag = page.locator('.analyzer tbody tr:nth-child(1) .anSim');
  assert.equal(await tag.textContent(), 'simulato');
  assert.equal(await tag.getAttribute('title'), 'Intestazioni radio ricostruite dal simulatore');
  await page.click('.analyzer tbody tr:nth-child(1)');
  await page.waitForSelector('.anNode');
  assert.equal(await page.$eval('.anNode', (el) => el.textContent), 'Avviso: i livelli radio di questo frame sono dati simulati, ricostruiti dal simulatore');
  // Only the wired hop of the cable: no banner.
  const link = (await api(page, 'anaPoints')).groups.find((g) => g.label === 'Un solo collegamento').points[0].point;
  await page.selectOption('.anPoint', link);
  await page.waitForSelector('.anBanner', { state: 'detached' });
  assert.ok((await listRows(page)).length > 0);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the timeline chart of the statistics', async () => {
  const { page, errors, context } = await open(browser);
  await ready(page);
  await lab(page);
  await page.click('.evBtns button:text-is("Analizzatore")');
  await page.waitForFunction(() => document.querySelectorAll('.analyzer tbody tr').length === 4);
  await page.click('.anViews button:text-is("Statistiche")');
  await page.waitForSelector('.anTimeline .anTl');
  assert.equal(await page.$eval('.anTimeline p', (el) => el.textContent), 'Tutti i frame del punto di cattura.');
  assert.equal(await page.$eval('.anTlCaption', (el) => el.textContent), 'Frame per intervallo di 0,1 s · tempo dal primo frame mostrato');
  const bars = await page.$$eval('.anTlBucket', (els) => els.length);
  assert.ok(bars >= 5 && bars <= 6, `${bars} buckets for 450 ms`);
  assert.equal(await page.$$eval('.anTlBar', (els) => els.length), 4);
  // Hovering a bucket with the mouse tells its interval, frames and bytes.
  await page.hover('.anTlBucket[data-i="0"]');
  await page.waitForFunction(() => document.querySelector('.anTlTip').textContent !== '');
  assert.match(await page.$eval('.anTlTip', (el) => el.textContent), /^da 0,0 a 0,\d s · 1 frame · 60 byte$/);
  // The same figures as a table.
  await page.click('.anTlTable summary');
  const table = await page.$$eval('.anTlTable tbody tr', (trs) => trs.map((tr) => [...tr.children].map((td) => td.textContent)));
  assert.equal(table.length, bars);
  assert.equal(table.reduce((s, r) => s + Number(r[2]), 0), 4);
  assert.equal(table.reduce((s, r) => s + Number(r[3]), 0), 60 + 60 + 74 + 74);
  // One frame through the filter: too few to draw.
  await page.click('.anFilter');
  await page.keyboard.type('icmp.type == 0');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.anTlNone');
  assert.equal(await page.$eval('.anTlNone', (el) => el.textContent), 'Servono almeno due frame per disegnare l\'andamento.');
  assert.equal(await page.$eval('.anTimeline p', (el) => el.textContent), 'Solo i frame che passano il filtro.');
  assert.deepEqual(errors, []);
  await context.close();
});
