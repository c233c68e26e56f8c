// The filtering panels of Configurazione on the built page, driven with the
// mouse and the keyboard: firewall rules, NAT with its live table, access
// lists bound to a port, and the layer-3 settings of a switch.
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
  await page.waitForFunction((n) => !!document.querySelector(`.dev[data-dev="${n}"] .tileBg`), id);
  const p = await devPos(page, id);
  await page.mouse.click(p.x, p.y);
  await page.waitForSelector(`.side[data-dev="${id}"] .insp`);
  await page.click('.inspTabs button:text-is("Configurazione")');
}

const cfgOf = (page, id) => page.evaluate((n) => window.__velicora.call('device', { id: n }).cfg, id);

test('firewall rules are added, moved up and removed; a bad port is refused and changes nothing', async () => {
  const { page, errors, context } = await open(browser);
  await ready(page);
  const fw = (await api(page, 'addDevice', { type: 'firewall', x: 320, y: 220 })).id;
  await selectDev(page, fw);
  const box = page.locator('.fBox:has(h4:text-is("Firewall"))');
  await box.locator('select[aria-label="Protocollo della regola"]').selectOption('icmp');
  await box.locator('input[name="fwPort"]').fill('80');
  await box.locator('button:text-is("Aggiungi la regola")').click();
  await box.locator('.fieldErr:text-is("La porta vale solo con TCP o UDP ed è un numero tra 1 e 65535.")').waitFor();
  assert.deepEqual((await cfgOf(page, fw)).fw.rules, []);

  await box.locator('input[name="fwPort"]').fill('');
  await box.locator('input[name="fwFrom"]').fill('@lan');
  await box.locator('button:text-is("Aggiungi la regola")').click();
  await page.waitForFunction((n) => window.__velicora.call('device', { id: n }).cfg.fw.rules.length === 1, fw);
  await box.locator('select[aria-label="Azione della regola"]').selectOption('deny');
  await box.locator('select[aria-label="Protocollo della regola"]').selectOption('tcp');
  await box.locator('input[name="fwPort"]').fill('23');
  await box.locator('input[name="fwSrc"]').fill('10.0.0.0/8');
  await box.locator('button:text-is("Aggiungi la regola")').click();
  await box.locator('button[aria-label="Sposta su la regola 2"]').click();
  await page.waitForFunction((n) => window.__velicora.call('device', { id: n }).cfg.fw.rules[0]?.port === 23, fw);
  await box.locator('button[aria-label="Togli la regola 2"]').click();
  await page.waitForFunction((n) => window.__velicora.call('device', { id: n }).cfg.fw.rules.length === 1, fw);
  const rules = (await cfgOf(page, fw)).fw.rules;
  assert.deepEqual(rules[0], { act: 'deny', proto: 'tcp', src: { net: 167772160, len: 8 }, port: 23 });

  await box.locator('select[aria-label="Criterio predefinito"]').selectOption('deny');
  await box.locator('select[aria-label="Zona di port1"]').selectOption('lan');
  await page.waitForFunction((n) => window.__velicora.call('device', { id: n }).cfg.fw.zones.port1 === 'lan', fw);
  assert.equal((await cfgOf(page, fw)).fw.def, 'deny');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a router translates a ping from inside: the panel shows the translation as it happens', async () => {
  const { page, errors, context } = await open(browser);
  await ready(page);
  const r = (await api(page, 'addDevice', { type: 'r-cisco', x: 320, y: 220 })).id;
  const pc = (await api(page, 'addDevice', { type: 'pc', x: 120, y: 220 })).id;
  const srv = (await api(page, 'addDevice', { type: 'pc', x: 560, y: 220 })).id;
  await api(page, 'connect', { a: pc, pa: 'eth0', b: r, pb: 'GigabitEthernet0/0' });
  await api(page, 'connect', { a: srv, pa: 'eth0', b: r, pb: 'GigabitEthernet0/1' });
  await api(page, 'ifForm', { id: r, port: 'GigabitEthernet0/0', ip: '192.168.1.1', mask: '24', up: true });
  await api(page, 'ifForm', { id: r, port: 'GigabitEthernet0/1', ip: '203.0.113.1', mask: '24', up: true });
  await api(page, 'hostForm', { id: pc, ip: '192.168.1.10', mask: '24', gw: '192.168.1.1' });
  await api(page, 'hostForm', { id: srv, ip: '203.0.113.10', mask: '24', gw: '203.0.113.1' });
  await selectDev(page, r);
  const box = page.locator('.fBox:has(h4:text-is("NAT"))');
  // a pool before any outside interface is refused
  await box.locator('input[name="poolStart"]').fill('203.0.113.100');
  await box.locator('input[name="poolEnd"]').fill('203.0.113.110');
  await box.locator('button:text-is("Usa il gruppo")').click();
  await box.locator('.fieldErr:text-is("Prima segna un\'interfaccia come esterna.")').waitFor();
  await box.locator('select[aria-label="Lato NAT di GigabitEthernet0/1"]').selectOption('out');
  await page.waitForFunction((n) => window.__velicora.call('device', { id: n }).cfg.nat.out[0] === 'GigabitEthernet0/1', r);

  await api(page, 'ping', { id: pc, dst: '203.0.113.10', count: 1 });
  await box.locator('.natRecent td code:text-is("203.0.113.1:40001")').waitFor({ timeout: 15000 });
  assert.match(await box.locator('.natRecent h5').textContent(), /Traduzioni recenti 1/);

  // the list bound inbound on the inside port, from the ACL panel
  const acl = page.locator('.fBox:has(h4:text-is("Liste di accesso (ACL)"))');
  await acl.locator('input[name="aclList"]').fill('');
  await acl.locator('button:text-is("Aggiungi la riga")').click();
  await acl.locator('.fieldErr:text-is("Indica il numero o il nome della lista.")').waitFor();
  await acl.locator('input[name="aclList"]').fill('110');
  await acl.locator('select[aria-label="Protocollo della riga"]').selectOption('tcp');
  await acl.locator('input[name="aclPort"]').fill('80');
  await acl.locator('button:text-is("Aggiungi la riga")').click();
  await acl.locator('code:text-is("permit tcp any any eq 80")').waitFor();
  await acl.locator('select[aria-label="Lista in ingresso su GigabitEthernet0/0"]').selectOption('110');
  await page.waitForFunction((n) => window.__velicora.call('device', { id: n }).cfg.acl.bind['GigabitEthernet0/0']?.in === '110', r);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a switch gets a VLAN interface and routes between VLANs; a missing prefix is refused', async () => {
  const { page, errors, context } = await open(browser);
  await ready(page);
  const sw = (await api(page, 'addDevice', { type: 's-cisco', x: 320, y: 220 })).id;
  await selectDev(page, sw);
  const box = page.locator('.fBox:has(h4:text-is("Livello 3"))');
  await box.locator('input[name="sviVlan"]').fill('10');
  await box.locator('input[name="sviAddr"]').fill('192.168.10.1');
  await box.locator('button:text-is("Aggiungi")').first().click();
  await box.locator('.fieldErr:text-is("Scrivi l\'indirizzo con il prefisso, ad esempio 192.168.10.1/24.")').waitFor();
  assert.equal((await cfgOf(page, sw)).ifs.Vlan10, undefined);
  await box.locator('input[name="sviAddr"]').fill('192.168.10.1/24');
  await box.locator('button:text-is("Aggiungi")').first().click();
  await box.locator('.sviList td:text-is("nessuna porta attiva nella VLAN")').waitFor();
  await box.locator('label:has-text("Instrada i pacchetti tra le interfacce VLAN (ip routing)") input').check();
  await page.waitForFunction((n) => window.__velicora.call('device', { id: n }).cfg.l3 === true, sw);
  await box.locator('button[aria-label="Togli l\'interfaccia Vlan10"]').click();
  await box.locator('p:text-is("Nessuna interfaccia VLAN.")').waitFor();
  assert.deepEqual(errors, []);
  await context.close();
});
