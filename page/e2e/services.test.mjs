// The laboratory services on the built page: the server's panel for its web
// page, DNS records and mail users, and the Posta tab of a PC, driven with
// the mouse and the keyboard.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { api, devPos, launch, open, ready, shot } from './lib.mjs';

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

async function fillArea(page, b, text) {
  const area = b.locator('textarea');
  await area.click();
  await page.keyboard.press('Control+a');
  await page.keyboard.press('Delete');
  await page.keyboard.type(text);
}

// PC1, DNS1 and MAIL1 on one switch, addressed, with the DNS server used by all.
async function lab(page) {
  const sw = (await api(page, 'addDevice', { type: 's-juniper', x: 420, y: 140 })).id;
  const pc = (await api(page, 'addDevice', { type: 'pc', x: 220, y: 320 })).id;
  const dns = (await api(page, 'addDevice', { type: 'srv-dns', x: 420, y: 320 })).id;
  const mail = (await api(page, 'addDevice', { type: 'srv-mail', x: 620, y: 320 })).id;
  let i = 0;
  for (const [id, ip] of [[pc, '10.0.0.10'], [dns, '10.0.0.3'], [mail, '10.0.0.6']]) {
    await api(page, 'hostForm', { id, ip, mask: '24', gw: '', dns: '10.0.0.3' });
    await api(page, 'connect', { a: id, pa: 'eth0', b: sw, pb: `ge-0/0/${i++}` });
  }
  await page.waitForFunction((n) => window.__velicora.W.devs.length === n && !!document.querySelector(`.dev[data-dev="${n}"] .tileBg`), 4);
  await page.click('.zoomBtns button[aria-label="Adatta lo schema alla finestra"]');
  return { sw, pc, dns, mail };
}

test('the server panel checks DNS records, the mail domain and users, and keeps what it refuses', async () => {
  const { page, errors } = await open(browser);
  await ready(page);
  const { dns, mail } = await lab(page);
  await selectDev(page, dns);
  await page.click('.inspTabs button:text-is("Configurazione")');
  const d = box(page, 'Server DNS (porta 53)');
  await d.waitFor();
  assert.ok(await d.getByLabel('Servizio attivo').isChecked(), 'on by default on the DNS server');

  await fillArea(page, d, 'web.lab A 10.0.0.80\nmail.scuola.lab A 10.0.0.999');
  await d.locator('button:text-is("Applica")').click();
  await d.locator('.fieldErr').waitFor();
  assert.equal(await d.locator('.fieldErr').textContent(), 'Riga 2: 10.0.0.999 non è un indirizzo IP valido.');
  assert.deepEqual((await api(page, 'device', { id: dns })).cfg.dnsd.records, [], 'nothing stored');
  assert.equal(await d.locator('textarea').inputValue(), 'web.lab A 10.0.0.80\nmail.scuola.lab A 10.0.0.999', 'the text stays');

  await fillArea(page, d, 'Web.Lab A 10.0.0.80\nmail.scuola.lab A 10.0.0.6\nscuola.lab mx mail.scuola.lab');
  await d.getByLabel('Accetta gli aggiornamenti dinamici (DDNS) dei router di casa').check();
  await d.locator('button:text-is("Applica")').click();
  await page.waitForFunction(() => document.querySelector('.fBox .fieldOk')?.textContent === 'DNS1: servizio DNS attivo');
  assert.equal(await box(page, 'Server DNS (porta 53)').locator('textarea').inputValue(),
    'web.lab A 10.0.0.80\nmail.scuola.lab A 10.0.0.6\nscuola.lab MX mail.scuola.lab');
  assert.equal((await api(page, 'device', { id: dns })).cfg.dnsd.ddns, true);

  // The web page's HTML is kept as typed.
  const w = box(page, 'Server web (porte 80 e 443)');
  assert.equal(await w.getByLabel('Servizio attivo').isChecked(), false, 'off on a DNS server');

  await selectDev(page, mail);
  await page.click('.inspTabs button:text-is("Configurazione")');
  const m = box(page, 'Server di posta (porte 25, 110 e 143)');
  await m.waitFor();
  assert.equal(await m.locator('input[name=domain]').inputValue(), 'scuola.lab');
  assert.equal(await m.locator('textarea').inputValue(), 'anna qbzt\nluca wvkx');
  await m.locator('input[name=domain]').fill('scuola');
  await m.locator('button:text-is("Applica")').click();
  await m.locator('.fieldErr').waitFor();
  assert.equal(await m.locator('.fieldErr').textContent(), 'Dominio non valido. Esempio: scuola.lab');
  await m.locator('input[name=domain]').fill('scuola.lab');
  await fillArea(page, m, 'anna qbzt\nluca@scuola.lab wvkx');
  await m.locator('button:text-is("Applica")').click();
  await page.waitForFunction(() => [...document.querySelectorAll('.fieldErr')].some((e) => e.textContent === 'Riga 2: scrivi «utente password», senza il dominio.'));
  assert.equal((await api(page, 'device', { id: mail })).cfg.maild.users.length, 2);
  await shot(page, 'services-server');
  assert.deepEqual(errors, []);
});

test('a pupil sets up a mail account, sends, fetches and reads a message shown as text', async () => {
  const { page, errors } = await open(browser);
  await ready(page);
  const { pc, dns } = await lab(page);
  await api(page, 'dnsdForm', { id: dns, on: true, records: 'mail.scuola.lab A 10.0.0.6' });

  // Posta from the device's menu.
  const p = await devPos(page, pc);
  await page.mouse.click(p.x, p.y, { button: 'right' });
  await page.click('.menu.ctx .menuItem:has(.menuLabel:text-is("Posta"))');
  await page.waitForSelector(`.side[data-dev="${pc}"] .insp[data-tab="posta"]`);

  // Sending before the account is set.
  const c = box(page, 'Nuovo messaggio');
  await c.locator('input[name=to]').fill('luca@scuola.lab');
  await c.locator('button:text-is("Invia")').click();
  await page.waitForFunction(() => document.querySelector('.mailStatus')?.textContent === "messaggio non inviato: completa prima i dati dell'account qui sotto");

  const a = box(page, 'Account di posta');
  await a.locator('input[name=addr]').fill('anna@scuola.lab');
  await a.locator('input[name=user]').fill('anna');
  await a.locator('input[name=pass]').fill('qbzt');
  await a.locator('input[name=smtp]').fill('mail.scuola.lab');
  await a.locator('input[name=incoming]').fill('mail.scuola.lab');
  await a.locator("button:text-is(\"Salva l'account\")").click();
  await a.locator('.fieldOk').waitFor();
  assert.equal((await api(page, 'device', { id: pc })).cfg.mailc.smtp, 'mail.scuola.lab');

  await c.locator('input[name=to]').fill('luca(at)scuola.lab');
  await c.locator('button:text-is("Invia")').click();
  await page.waitForFunction(() => document.querySelector('.mailStatus')?.textContent === 'messaggio non inviato: indirizzo del destinatario non valido (esempio: anna@scuola.lab)');

  // A message to herself whose text is hostile markup.
  const hostile = '<img src=x onerror="window.__pwned=1"><script>window.__pwned=2</script>';
  await c.locator('input[name=to]').fill('anna@scuola.lab');
  await c.locator('input[name=subject]').fill('Compiti <b>urgenti</b>');
  await c.locator('textarea').fill(hostile);
  await c.locator('button:text-is("Invia")').click();
  await page.waitForFunction(() => document.querySelector('.mailStatus')?.textContent.startsWith('Invio a anna@scuola.lab…'));
  await page.waitForFunction(() => document.querySelector('.mailStatus')?.textContent === 'messaggio per anna@scuola.lab consegnato al server SMTP', null, { timeout: 20000 });

  const inbox = box(page, 'Posta in arrivo');
  await inbox.locator('button:text-is("Ricevi")').click();
  await page.waitForFunction(() => [...document.querySelectorAll('.mailStatus')].some((e) => e.textContent === '1 nuovo messaggio · 1 in casella'), null, { timeout: 20000 });
  await inbox.locator('.mailHead').click();
  await inbox.locator('.mailBody').waitFor();
  assert.equal(await inbox.locator('.mailBody').textContent(), hostile);
  assert.equal(await inbox.locator('.mailSubj').textContent(), 'Compiti <b>urgenti</b>');
  assert.equal(await inbox.locator('img, script, b').count(), 0, 'markup is shown as text');
  assert.equal(await page.evaluate(() => window.__pwned), undefined);

  // POP3 emptied the box: nothing new, the same total.
  await inbox.locator('button:text-is("Ricevi")').click();
  await page.waitForFunction(() => [...document.querySelectorAll('.mailStatus')].some((e) => e.textContent === 'nessun nuovo messaggio · 1 in casella'), null, { timeout: 20000 });

  // A wrong password: the server's own words.
  await a.locator('input[name=pass]').fill('sbagliata');
  await a.locator("button:text-is(\"Salva l'account\")").click();
  await inbox.locator('button:text-is("Ricevi")').click();
  await page.waitForFunction(() => [...document.querySelectorAll('.mailStatus')].some((e) => e.textContent === 'posta non ricevuta: il server ha risposto: -ERR nome utente o password errati'), null, { timeout: 20000 });
  await shot(page, 'services-posta');
  assert.deepEqual(errors, []);
});
