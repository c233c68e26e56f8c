// The FTP service on the built page: switched on from the server's panel
// with the mouse, then a file fetched with `get` from the PC's terminal,
// typed on the keyboard.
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

async function selectDev(page, id) {
  const p = await devPos(page, id);
  await page.mouse.click(p.x, p.y);
  await page.waitForSelector(`.side[data-dev="${id}"] .insp`);
}

const box = (page, title) => page.locator(`.fBox:has(h4:text-is("${title}"))`);
const screen = (page) => page.evaluate(() => document.querySelector('.termBuf')?.textContent ?? '');

// Types a line into the terminal as a pupil does, then waits for `until` on
// the screen.
async function typeLine(page, line, until) {
  await page.click('.termInput');
  await page.keyboard.type(line);
  await page.keyboard.press('Enter');
  if (until)
    await page.waitForFunction((t) => document.querySelector('.termBuf')?.textContent.includes(t), until, { timeout: 30000 });
}

test('a pupil switches the FTP service on and fetches a file with get', async () => {
  const { page, errors } = await open(browser);
  await ready(page);
  const sw = (await api(page, 'addDevice', { type: 's-juniper', x: 420, y: 140 })).id;
  const pc = (await api(page, 'addDevice', { type: 'pc', x: 260, y: 320 })).id;
  const srv = (await api(page, 'addDevice', { type: 'srv-web', x: 580, y: 320 })).id;
  let i = 0;
  for (const [id, ip] of [[pc, '10.0.0.10'], [srv, '10.0.0.5']]) {
    await api(page, 'hostForm', { id, ip, mask: '24', gw: '', dns: '' });
    await api(page, 'connect', { a: id, pa: 'eth0', b: sw, pb: `ge-0/0/${i++}` });
  }
  await page.waitForFunction((n) => !!document.querySelector(`.dev[data-dev="${n}"] .tileBg`), srv);
  await page.click('.zoomBtns button[aria-label="Adatta lo schema alla finestra"]');

  await selectDev(page, srv);
  await page.click('.inspTabs button:text-is("Configurazione")');
  const f = box(page, 'Server FTP (porte 21 e 20)');
  await f.waitFor();
  const on = f.getByLabel('Servizio attivo');
  assert.equal(await on.isChecked(), false, 'off until switched on');
  await on.click();
  await page.waitForFunction(() => [...document.querySelectorAll('.fBox .fieldOk')].some((e) => e.textContent === 'WEB1: servizio FTP attivo'));
  assert.equal((await api(page, 'device', { id: srv })).cfg.ftpd.on, true);
  assert.equal(await f.locator('textarea').nth(1).inputValue(), 'pub/\nleggimi.txt 1200\npub/esercizio.pdf 245760');

  await selectDev(page, pc);
  await page.click('.inspTabs button:text-is("Terminale")');
  await page.waitForSelector('.termInput');
  await typeLine(page, 'ftp 10.0.0.5', 'Connected to 10.0.0.5.');
  await page.waitForFunction(() => document.querySelector('.termPrompt')?.textContent === 'User (10.0.0.5:(none)): ');
  await typeLine(page, 'studente');
  await page.waitForFunction(() => document.querySelector('.termPrompt')?.textContent === 'Password: ');
  await typeLine(page, 'ftp1', '230 Login successful.');
  await page.waitForFunction(() => document.querySelector('.termPrompt')?.textContent === 'ftp> ');
  await typeLine(page, 'get pub/esercizio.pdf', 'ftp: 245760 bytes received in 0.04Seconds 6144.00Kbytes/sec.');
  await typeLine(page, 'bye', '221 Goodbye.');
  await page.waitForFunction(() => document.querySelector('.termPrompt')?.textContent === 'C:\\>');

  const text = await screen(page);
  assert.ok(text.includes(
    'ftp> get pub/esercizio.pdf\n200 PORT command successful.\n' +
    '150 Opening BINARY mode data connection for esercizio.pdf (245760 bytes).\n226 Transfer complete.\n'), text);
  assert.ok(!text.includes('ftp1'), 'the password is not echoed');
  const files = (await api(page, 'device', { id: pc })).cfg.files;
  assert.deepEqual(files, [{ name: 'esercizio.pdf', size: 245760, from: '10.0.0.5' }]);

  // The Pannello shows the connection table beside ARP and routes; the
  // closed transfers have left it.
  await page.click('.inspTabs button:text-is("Pannello")');
  const conns = page.locator('.live:has(h4:has-text("Connessioni TCP"))');
  await conns.waitFor();
  await page.waitForFunction(() => [...document.querySelectorAll('.live h4')].some((h) => h.textContent === 'Connessioni TCP 0'), null, { timeout: 30000 });
  assert.equal(await conns.locator('.fNote').textContent(), 'Nessuna connessione aperta.');
  assert.deepEqual(errors, []);
});
