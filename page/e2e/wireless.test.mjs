// Radio on the table: the coverage circle, the signal badge and the
// station's attachment following a laptop dragged with the real mouse.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { api, devPos, launch, open, ready } from './lib.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

const badge = (page, id) => page.evaluate((i) => {
  const b = document.querySelector(`.rb[data-badge="${i}"]`);
  return b ? { on: b.classList.contains('on'), steps: Number(b.getAttribute('data-steps')), text: b.textContent } : null;
}, id);
const assocOf = async (page, id) => (await api(page, 'coverage')).sta.find((s) => s.id === id)?.assoc ?? null;

test('a laptop dragged out of range loses its badge and its network, and finds them again', async () => {
  const { page, errors } = await open(browser);
  await ready(page);
  const ap = (await api(page, 'addDevice', { type: 'ap', x: 0, y: 0 })).id;
  const lap = (await api(page, 'addDevice', { type: 'laptop', x: 100, y: 0 })).id;
  const set = await api(page, 'staWifiForm', { id: lap, ssid: 'WiFi-AP1', pass: 'tramonto482', dhcp: true });
  assert.equal(set.message, 'LAP1: collegato alla rete «WiFi-AP1»');
  await page.waitForFunction((i) => document.querySelector(`.rb.on[data-badge="${i}"]`), lap);
  assert.equal((await badge(page, lap)).steps, 2);  // signal 0.5

  // The coverage view, through the table's context menu.
  const table = await page.locator('svg.table').boundingBox();
  await page.mouse.click(table.x + 40, table.y + 40, { button: 'right' });
  await page.click('.menu.ctx .menuItem:has(.menuLabel:text-is("Copertura radio"))');
  await page.waitForSelector(`.covCircle[data-cov="${ap}"]`);
  const zoom = await page.evaluate(() => window.__velicora.UI.zoom.value);
  const r = await page.evaluate((i) => Number(document.querySelector(`.covCircle[data-cov="${i}"]`).getAttribute('r')), ap);
  assert.equal(r, 200);

  // Out of range with the button still held: the attachment goes live.
  const p = await devPos(page, lap);
  await page.mouse.move(p.x, p.y);
  await page.mouse.down();
  await page.mouse.move(p.x + 150 * zoom, p.y, { steps: 15 });
  await page.waitForFunction((i) => document.querySelector(`.rb.off[data-badge="${i}"]`), lap);
  assert.equal(await assocOf(page, lap), null);
  // Back in, still dragging: attached again, stronger near the access point.
  await page.mouse.move(p.x - 70 * zoom, p.y, { steps: 15 });
  await page.waitForFunction((i) => document.querySelector(`.rb.on[data-badge="${i}"]`), lap);
  await page.mouse.up();
  assert.equal(await assocOf(page, lap), ap);
  assert.equal((await badge(page, lap)).steps, 3);

  // The dBm estimate from the station's menu.
  const q = await devPos(page, lap);
  await page.mouse.click(q.x, q.y, { button: 'right' });
  await page.click('.menu.ctx .menuItem:has(.menuLabel:text-is("Segnale in dBm accanto al terminale"))');
  await page.waitForFunction((i) => document.querySelector(`.rb[data-badge="${i}"] .rbDbm`), lap);
  assert.match((await badge(page, lap)).text, /\u2212\d+ dBm/);

  // The station's panel lists the network in use.
  await page.mouse.click(q.x, q.y);
  await page.waitForSelector('.radioList li.cur');
  assert.match(await page.locator('.radioList li.cur').textContent(), /WiFi-AP1 · WPA2 · \d+ % · AP1 · in uso/);
  assert.deepEqual(errors, []);
});

test('the access point\'s form refuses with the engine\'s sentence and confirms what it applied', async () => {
  const { page, errors } = await open(browser);
  await ready(page);
  // left of the middle: the panel that opens on the right leaves them in view
  const ap = (await api(page, 'addDevice', { type: 'ap', x: -300, y: -100 })).id;
  const lap = (await api(page, 'addDevice', { type: 'laptop', x: -200, y: -100 })).id;
  await page.waitForSelector(`.dev[data-dev="${lap}"] .tileBg`);
  const p = await devPos(page, ap);
  await page.mouse.click(p.x, p.y);
  await page.waitForSelector(`.side[data-dev="${ap}"] .insp`);
  await page.click('.inspTabs button:text-is("Configurazione")');
  const box = page.locator('.fBox:has(h4:text-is("Rete WiFi trasmessa"))');
  const before = (await api(page, 'device', { id: ap })).cfg;
  for (const [field, value, msg] of [
    ['ssid', '', 'Dai un nome (SSID) alla rete.'],
    ['pass', 'corta', 'La password WPA e WPA2 deve avere almeno 8 caratteri.'],
    ['channel', '14', 'Canale non valido: 1-13 per 2,4 GHz, 36-165 per 5 GHz.'],
  ]) {
    const keep = await box.locator(`input[name=${field}]`).inputValue();
    await box.locator(`input[name=${field}]`).fill(value);
    await box.locator('button:text-is("Applica")').click();
    await box.locator('.fieldErr').waitFor();
    assert.equal(await box.locator('.fieldErr').textContent(), msg);
    assert.deepEqual((await api(page, 'device', { id: ap })).cfg, before, field + ': nothing changed');
    await box.locator(`input[name=${field}]`).fill(keep);
  }
  await box.locator('input[name=ssid]').fill('Aula 3');
  await box.locator('button:text-is("Applica")').click();
  await box.locator('.fieldOk').waitFor();
  assert.equal(await box.locator('.fieldOk').textContent(), 'AP1: rete «Aula 3» aggiornata, 0 terminali agganciati');

  // The laptop joins from its own form and the access point lists it.
  // (the open panel narrows the table: positions are read afresh)
  const q = await devPos(page, lap);
  await page.mouse.click(q.x, q.y);
  await page.waitForSelector(`.side[data-dev="${lap}"] .insp`);
  await page.click('.inspTabs button:text-is("Configurazione")');
  const sta = page.locator('.fBox:has(h4:text-is("WiFi (wlan0)"))');
  await sta.locator('input[name=staSsid]').fill('Aula 3');
  await sta.locator('input[name=staPass]').fill('tramonto482');
  await sta.locator('button:text-is("Applica")').click();
  await sta.locator('.fieldOk').waitFor();
  assert.equal(await sta.locator('.fieldOk').textContent(), 'LAP1: collegato alla rete «Aula 3»');
  const p2 = await devPos(page, ap);
  await page.mouse.click(p2.x, p2.y);
  await page.waitForSelector(`.side[data-dev="${ap}"] .insp`);
  await page.click('.inspTabs button:text-is("Pannello")');
  await page.waitForSelector('.live:has(h4:text-matches("Terminali agganciati")) td:text-is("LAP1")');
  assert.deepEqual(errors, []);
});
