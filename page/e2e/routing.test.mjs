// Dynamic routing as the pupil sees it: the route RIP learned in a router's
// Pannello, and RIP frames in the event list only while «Routing» is on.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { api, devPos, launch, open, ready, shot, waitToast } from './lib.mjs';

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

// PC1 - R1 - R2 - R3 - PC2, RIP on the three routers.
async function ripChain(page) {
  const add = async (type, x, y) => (await ok(page, 'addDevice', { type, x, y })).id;
  const r1 = await add('r-mikrotik', 300, 200);
  const r2 = await add('r-mikrotik', 500, 200);
  const r3 = await add('r-mikrotik', 700, 200);
  const pc1 = await add('pc', 300, 400);
  const pc2 = await add('pc', 700, 400);
  const port = (id, p, ip) => ok(page, 'ifForm', { id, port: p, ip, mask: '255.255.255.0', up: true });
  await port(r1, 'ether1', '192.168.1.1');
  await port(r1, 'ether2', '10.0.12.1');
  await port(r2, 'ether1', '10.0.12.2');
  await port(r2, 'ether2', '10.0.23.2');
  await port(r3, 'ether1', '10.0.23.3');
  await port(r3, 'ether2', '192.168.3.1');
  await ok(page, 'hostForm', { id: pc1, ip: '192.168.1.10', mask: '255.255.255.0', gw: '192.168.1.1' });
  await ok(page, 'hostForm', { id: pc2, ip: '192.168.3.10', mask: '255.255.255.0', gw: '192.168.3.1' });
  await ok(page, 'connect', { a: pc1, pa: 'eth0', b: r1, pb: 'ether1' });
  await ok(page, 'connect', { a: r1, pa: 'ether2', b: r2, pb: 'ether1' });
  await ok(page, 'connect', { a: r2, pa: 'ether2', b: r3, pb: 'ether1' });
  await ok(page, 'connect', { a: r3, pa: 'ether2', b: pc2, pb: 'eth0' });
  for (const id of [r1, r2, r3])
    await ok(page, 'cfg', { id, path: ['rip'], value: { on: true, nets: [{ net: '0.0.0.0', len: 0 }], ifs: {} } });
  await page.waitForFunction(() => document.querySelectorAll('.dev .tileBg').length === 5);
  await page.click('.zoomBtns button[aria-label="Adatta lo schema alla finestra"]');
  return { r1, r2, r3, pc1, pc2 };
}

// The simulated time the clock shows, in ms.
const clockMs = (page) => page.$eval('#clock', (el) => Math.round(parseFloat(el.textContent.replace('t = ', '')) * 1000));

// The event rows as drawn: number, type chip and information.
const evRows = (page) => page.$$eval('.evTable tbody tr', (trs) => trs.map((tr) => ({
  n: Number(tr.dataset.n),
  proto: tr.querySelector('.chip').textContent,
  info: tr.querySelector('.info').textContent,
})));

// Waits until the list is drawn in full (not the tail of a burst): as many
// rows as the counter says are in it.
async function listSettled(page) {
  await page.waitForFunction(() => {
    const m = /ultimi (\d+) in elenco/.exec(document.querySelector('.evCount')?.title ?? '');
    return !!m && document.querySelectorAll('.evTable tbody tr').length === Number(m[1]);
  });
}

test('the Pannello marks the RIP route with its metric; «Routing» shows and hides RIP frames', async () => {
  const { page, errors, context } = await open(browser);
  await ready(page);
  const { r1, pc1 } = await ripChain(page);

  // 4× keeps the waits short
  await page.click('select[aria-label="Velocità"]');
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.__velicora.UI.speed.value === 4);

  const p = await devPos(page, r1);
  await page.mouse.click(p.x, p.y);
  await page.waitForSelector(`.side[data-dev="${r1}"] .insp`);
  await page.click('.inspTabs button:text-is("Pannello")');
  const routing = page.locator('.live:has(h4:text-matches("^Tabella di routing"))');
  const far = routing.locator('tr:has(td:first-child code:text-is("192.168.3.0/24"))');
  await far.waitFor({ timeout: 20000 });
  assert.deepEqual(await far.locator('td').allTextContents(), ['192.168.3.0/24', '10.0.12.2 RIP, metrica 3', 'ether2']);
  const mid = routing.locator('tr:has(td:first-child code:text-is("10.0.23.0/24"))');
  assert.deepEqual(await mid.locator('td').allTextContents(), ['10.0.23.0/24', '10.0.12.2 RIP, metrica 2', 'ether2']);
  const own = routing.locator('tr:has(td:first-child code:text-is("10.0.12.0/24"))');
  assert.deepEqual(await own.locator('td').allTextContents(), ['10.0.12.0/24', 'connessa', 'ether2'], 'a connected route has no mark');
  await far.scrollIntoViewIfNeeded();
  await shot(page, 'routing-pannello');

  // Off by default: RIP has run for seconds and the list has none of it.
  const button = page.locator('.evBtns button:text-is("Routing")');
  assert.equal(await button.getAttribute('aria-pressed'), 'false');
  assert.deepEqual((await evRows(page)).filter((r) => r.proto === 'RIP'), []);

  await button.click();
  await waitToast(page, 'Da ora l\'elenco registra anche hello OSPF e aggiornamenti RIP.');
  assert.equal(await button.getAttribute('aria-pressed'), 'true');
  const ripRow = page.locator('.evTable tbody tr:has(.chip.p-rip)').last();
  await ripRow.waitFor({ timeout: 20000 });
  assert.match(await ripRow.locator('.info').textContent(), /^RIPv2 Response di \d+\.\d+\.\d+\.\d+ · \d+ reti annunciate$/);
  await shot(page, 'routing-eventi');

  // its PDU lists the routes it carries
  await ripRow.click();
  const dlg = page.locator('.pduRow.l-ripv2');
  await dlg.waitFor();
  assert.match(await dlg.textContent(), /metrica \d+/);
  await page.click('button:text-is("Chiudi")');
  await dlg.waitFor({ state: 'detached' });

  await button.click();
  await waitToast(page, 'Hello OSPF e aggiornamenti RIP non vengono più registrati.');
  assert.equal(await button.getAttribute('aria-pressed'), 'false');
  const offAt = await clockMs(page);
  // A periodic update (every 8 s) goes by unlisted; then a ping is listed.
  await page.waitForFunction((t) => {
    const s = parseFloat(document.querySelector('#clock').textContent.replace('t = ', ''));
    return s * 1000 > t + 9000;
  }, offAt, { timeout: 20000 });
  const cut = Math.max(0, ...(await evRows(page)).map((r) => r.n));
  const { job } = await ok(page, 'ping', { id: pc1, dst: '192.168.3.10', count: 1 });
  await page.waitForFunction((j) => window.__velicora.call('job', { job: j }).done, job, { timeout: 20000 });
  assert.equal((await ok(page, 'job', { job })).result.received, 1);
  await page.waitForFunction((n) => [...document.querySelectorAll('.evTable tbody tr')].some((tr) => Number(tr.dataset.n) > n && tr.querySelector('.chip.p-icmp')), cut);
  await listSettled(page);
  const later = (await evRows(page)).filter((r) => r.n > cut);
  assert.ok(later.some((r) => r.proto === 'ICMP'));
  assert.deepEqual(later.filter((r) => r.proto === 'RIP'), [], 'no RIP frame listed while «Routing» is off');
  assert.deepEqual(errors, []);
  await context.close();
});
