// The device inspector on the built page: the terminal pane, the forms of
// Configurazione, the Prontuario and the front panel.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { api, devPos, launch, open, ready, shot, toasts } from './lib.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

// Two PCs on one cable, the second already addressed; PC1 selected.
async function twoPcs(page) {
  const a = (await api(page, 'addDevice', { type: 'pc', x: 200, y: 220 })).id;
  const b = (await api(page, 'addDevice', { type: 'pc', x: 460, y: 220 })).id;
  await api(page, 'connect', { a, pa: 'eth0', b, pb: 'eth0' });
  await api(page, 'hostForm', { id: b, ip: '192.168.1.11', mask: '24' });
  await page.waitForFunction((n) => window.__velicora.W.devs.length === n && !!document.querySelector(`.dev[data-dev="${n}"] .tileBg`), 2);
  await selectDev(page, a);
  return { a, b };
}

async function selectDev(page, id) {
  const p = await devPos(page, id);
  await page.mouse.click(p.x, p.y);
  await page.waitForSelector(`.side[data-dev="${id}"] .insp`);
}

async function tab(page, label) {
  await page.click(`.inspTabs button:text-is("${label}")`);
}

const screen = (page) => page.evaluate(() => document.querySelector('.termBuf')?.textContent ?? '');
const promptText = (page) => page.textContent('.termPrompt');

async function typeLine(page, line) {
  await page.fill('.termInput', line);
  await page.press('.termInput', 'Enter');
}

const TRANSCRIPT = [
  'Prompt dei comandi di PC1. Digita "help" per l\'elenco.',
  '',
  'C:\\>ipconfig 192.168.1.10 255.255.255.0',
  '',
  'Ethernet adapter eth0:',
  '',
  '   Physical Address. . . . . . . .   : 02-00-5E-00-01-00',
  '   DHCP Enabled. . . . . . . . . .   : No',
  '   IPv4 Address. . . . . . . . . .   : 192.168.1.10',
  '   Subnet Mask. . . . . . . . . . .  : 255.255.255.0',
  '   Default Gateway. . . . . . . . .  : ',
  '   DNS Servers. . . . . . . . . . .  : ',
  '',
  'C:\\>ping 192.168.1.11',
  '',
  'Pinging 192.168.1.11 with 32 bytes of data:',
  'Reply from 192.168.1.11: bytes=32 time=6ms TTL=128',
  'Reply from 192.168.1.11: bytes=32 time=3ms TTL=128',
  'Reply from 192.168.1.11: bytes=32 time=3ms TTL=128',
  'Reply from 192.168.1.11: bytes=32 time=3ms TTL=128',
  '',
  'Ping statistics for 192.168.1.11:',
  '    Packets: Sent = 4, Received = 4, Lost = 0 (0% loss),',
].join('\n');

test('a pupil addresses a PC from its terminal, pings the neighbour, recalls and interrupts', async () => {
  const { page, errors, context } = await open(browser);
  await ready(page);
  const { a } = await twoPcs(page);
  await tab(page, 'Terminale');
  // the field takes the keys shortly after the tab opens
  await page.waitForFunction(() => document.activeElement?.classList.contains('termInput'));
  assert.equal(await page.textContent('.termFoot'), 'Invio esegue · ↑↓ cronologia · ? aiuto · Ctrl+C interrompe');
  assert.equal(await promptText(page), 'C:\\>');

  await typeLine(page, 'ipconfig 192.168.1.10 255.255.255.0');
  assert.equal(await page.inputValue('.termInput'), '', 'Enter clears the field');
  await typeLine(page, 'ping 192.168.1.11');
  assert.equal(await promptText(page), '', 'no prompt while the ping runs');
  await page.waitForFunction(() => document.querySelector('.termBuf')?.textContent.includes('(0% loss),') && document.querySelector('.termPrompt').textContent === 'C:\\>', null, { timeout: 15000 });
  assert.equal(await screen(page), TRANSCRIPT);
  const font = await page.$eval('.termBuf', (el) => getComputedStyle(el).fontFamily);
  assert.match(font, /^"?IBM Plex Mono/);
  const wrap = await page.$eval('.termBuf', (el) => getComputedStyle(el).whiteSpace);
  assert.equal(wrap, 'pre-wrap');
  // the view follows the last line
  assert.ok(await page.$eval('.termScreen', (el) => el.scrollTop + el.clientHeight >= el.scrollHeight - 2));
  await shot(page, 'inspector-terminale');

  // history: newest first, stops at the oldest, past the newest the field empties
  await page.press('.termInput', 'ArrowUp');
  assert.equal(await page.inputValue('.termInput'), 'ping 192.168.1.11');
  await page.press('.termInput', 'ArrowUp');
  await page.press('.termInput', 'ArrowUp');
  assert.equal(await page.inputValue('.termInput'), 'ipconfig 192.168.1.10 255.255.255.0');
  await page.press('.termInput', 'ArrowDown');
  assert.equal(await page.inputValue('.termInput'), 'ping 192.168.1.11');
  await page.press('.termInput', 'ArrowDown');
  assert.equal(await page.inputValue('.termInput'), '');

  // a ping that gets no answer is interrupted; Enter meanwhile does nothing
  await typeLine(page, 'ping 192.168.1.99');
  await page.waitForFunction(() => document.querySelector('.termBuf').textContent.includes('Request timed out.'), null, { timeout: 8000 });
  await typeLine(page, 'arp -a');
  assert.equal(await page.inputValue('.termInput'), 'arp -a', 'a line typed while busy stays in the field');
  assert.ok(!(await screen(page)).includes('C:\\>arp -a'));
  await page.fill('.termInput', '');
  await page.press('.termInput', 'Control+c');
  await page.waitForFunction(() => document.querySelector('.termPrompt').textContent === 'C:\\>');
  const after = await screen(page);
  assert.ok(after.endsWith('Request timed out.\n^C') || after.endsWith('^C'), after.slice(-80));
  assert.ok(!after.includes('Ping statistics for 192.168.1.99'));

  // Ctrl+L empties the scroll-back; the prompt stays
  await page.press('.termInput', 'Control+l');
  await page.waitForFunction(() => (document.querySelector('.termBuf')?.textContent ?? '') === '');
  assert.equal(await promptText(page), 'C:\\>');

  // a click in the pane gives the field back its focus
  await page.click('.inspTabs button:text-is("Terminale")');
  await page.click('.termScreen', { position: { x: 40, y: 200 } });
  assert.ok(await page.evaluate(() => document.activeElement?.classList.contains('termInput')));
  assert.equal((await api(page, 'device', { id: a })).cfg.ifs.eth0.ip, 0xc0a8010a);

  // a password question hides what is typed in the field too
  await typeLine(page, 'ftp 192.168.1.11');
  await page.waitForFunction(() => document.querySelector('.termPrompt')?.textContent?.startsWith('User'));
  assert.equal(await page.getAttribute('.termInput', 'type'), 'text');
  await typeLine(page, 'anna');
  await page.waitForFunction(() => document.querySelector('.termPrompt')?.textContent === 'Password: ');
  assert.equal(await page.getAttribute('.termInput', 'type'), 'password');
  await typeLine(page, 'segreta');
  await page.waitForFunction(() => document.querySelector('.termPrompt')?.textContent === 'C:\\>');
  assert.equal(await page.getAttribute('.termInput', 'type'), 'text');
  assert.ok(!(await page.textContent('.termBuf')).includes('segreta'));
  assert.deepEqual(errors, []);
  await context.close();
});

test('switched off or blocked by a fault, the terminal says so and ignores keys', async () => {
  const { page, errors, context } = await open(browser);
  await ready(page);
  const { a } = await twoPcs(page);
  await tab(page, 'Pannello');
  await page.click('.sidePower .switch');
  await page.waitForFunction((id) => !window.__velicora.call('device', { id }).powered, a);
  await tab(page, 'Terminale');
  await page.waitForSelector('.termOff');
  assert.equal(await page.textContent('.termOff'), 'Il dispositivo è spento.\nAccendilo dalla scheda Pannello per usare il terminale.');
  assert.equal(await promptText(page), '');
  await page.click('.termScreen');
  await page.keyboard.type('ipconfig');
  await page.keyboard.press('Enter');
  assert.equal(await page.inputValue('.termInput'), '', 'keys do nothing');
  await shot(page, 'inspector-spento');

  await tab(page, 'Pannello');
  await page.click('.sidePower .switch');
  await page.click('.sidePower button:text-is("Simula un guasto")');
  await tab(page, 'Terminale');
  await page.waitForSelector('.termOff');
  assert.equal(await page.textContent('.termOff'), 'Il dispositivo è bloccato e non risponde.\nRiavvialo dalla scheda Pannello.');
  await tab(page, 'Pannello');
  await page.click('.sidePower button:text-is("Riavvia")');
  await tab(page, 'Terminale');
  await page.waitForSelector('.termBuf');
  assert.match(await screen(page), /^Prompt dei comandi di PC1\./, 'a fresh terminal after the restart');
  assert.deepEqual(errors, []);
  await context.close();
});

test('an address set in Configurazione reaches the device, the terminal and a reload; bad input changes nothing', async () => {
  const { page, errors, context } = await open(browser);
  await ready(page);
  const { a } = await twoPcs(page);
  await tab(page, 'Configurazione');
  const box = page.locator('.fBox:has(h4:text-is("Indirizzo IPv4 (eth0)"))');
  await box.locator('input[name=ip]').fill('192.168.5.20');
  await box.locator('input[name=mask]').fill('255.255.255.0');
  await box.locator('input[name=gw]').fill('192.168.5.1');
  await box.locator('button:text-is("Applica")').click();
  await page.waitForFunction((id) => window.__velicora.call('device', { id }).cfg.gw === 0xc0a80501, a);
  assert.equal((await api(page, 'device', { id: a })).cfg.ifs.eth0.ip, 0xc0a80514);
  await shot(page, 'inspector-configurazione');

  const before = (await api(page, 'device', { id: a })).cfg;
  const bad = [
    ['ip', '192.168.5.300', 'Indirizzo IP non valido. Esempio: 192.168.1.10'],
    ['mask', '255.0.255.0', 'Maschera non valida. Esempio: 255.255.255.0 oppure 24'],
    ['dns', 'server', 'Server DNS non valido. Esempio: 192.168.1.3'],
  ];
  for (const [field, value, msg] of bad) {
    const b = page.locator('.fBox:has(h4:text-is("Indirizzo IPv4 (eth0)"))');
    const keep = await b.locator(`input[name=${field}]`).inputValue();
    await b.locator(`input[name=${field}]`).fill(value);
    await b.locator('button:text-is("Applica")').click();
    assert.equal(await b.locator('.fieldErr').textContent(), msg);
    assert.deepEqual((await api(page, 'device', { id: a })).cfg, before, field + ': nothing changed');
    await b.locator(`input[name=${field}]`).fill(keep);
  }
  await shot(page, 'inspector-rifiuto');

  // the terminal shows what the form set, as if typed
  await tab(page, 'Terminale');
  await typeLine(page, 'ipconfig');
  await page.waitForFunction(() => document.querySelector('.termBuf').textContent.includes('IPv4 Address. . . . . . . . . .   : 192.168.5.20'));
  assert.ok((await screen(page)).includes('   Default Gateway. . . . . . . . .  : 192.168.5.1'));

  // the automatic copy keeps it across a reload
  await page.waitForFunction(() => (localStorage.getItem('velicora.topologia') ?? '').includes('3232236820'), null, { timeout: 6000 });
  await page.reload();
  await ready(page);
  await page.click('.toast .toastBtn:text-is("Riprendi")');
  await page.waitForFunction(() => window.__velicora.W.devs.length === 2);
  const devs = (await api(page, 'devices')).devices;
  const pc1 = devs.find((d) => d.hostname === 'PC1');
  assert.equal((await api(page, 'device', { id: pc1.id })).cfg.ifs.eth0.ip, 0xc0a80514);
  assert.deepEqual(errors, []);
  await context.close();
});

test('«Applica» confirms on the form; a broadcast address is refused and a gateway off the network warned', async () => {
  const { page, errors, context } = await open(browser);
  await ready(page);
  const { a } = await twoPcs(page);
  await tab(page, 'Configurazione');
  const box = page.locator('.fBox:has(h4:text-is("Indirizzo IPv4 (eth0)"))');
  const apply = async (ip, mask, gw) => {
    await box.locator('input[name=ip]').fill(ip);
    await box.locator('input[name=mask]').fill(mask);
    await box.locator('input[name=gw]').fill(gw);
    await box.locator('button:text-is("Applica")').click();
  };
  await apply('192.168.1.10', '24', '192.168.1.1');
  // the confirmation stays on the form, which shows the applied values
  await box.locator('.fieldOk').waitFor();
  assert.equal(await box.locator('.fieldOk').textContent(), 'Applicato');
  assert.equal(await box.locator('.fieldWarn').count(), 0);
  assert.equal(await box.locator('input[name=ip]').inputValue(), '192.168.1.10');
  assert.equal((await api(page, 'device', { id: a })).cfg.ifs.eth0.ip, 0xc0a8010a);

  const before = (await api(page, 'device', { id: a })).cfg;
  await apply('192.168.1.255', '255.255.255.0', '192.168.1.1');
  await box.locator('.fieldErr').waitFor();
  assert.equal(await box.locator('.fieldErr').textContent(),
    "192.168.1.255 è l'indirizzo di broadcast della rete 192.168.1.0/24: nessun dispositivo può averlo. Scegli un indirizzo da 192.168.1.1 a 192.168.1.254.");
  assert.equal(await box.locator('.fieldOk').count(), 0);
  assert.deepEqual((await api(page, 'device', { id: a })).cfg, before, 'nothing changed');

  await apply('192.168.1.10', '24', '192.168.2.1');
  await box.locator('.fieldWarn').waitFor();
  assert.equal(await box.locator('.fieldOk').textContent(), 'Applicato');
  assert.equal(await box.locator('.fieldWarn').textContent(),
    'Attenzione: il gateway 192.168.2.1 è fuori dalla rete 192.168.1.0/24, quindi non viene usato: il dispositivo raggiunge solo la sua rete.');
  assert.equal((await api(page, 'device', { id: a })).cfg.gw, 0xc0a80201, 'applied all the same');
  await shot(page, 'inspector-avviso-gateway');
  // typing again clears the old outcome
  await box.locator('input[name=gw]').fill('192.168.1.1');
  await box.locator('.fieldWarn').waitFor({ state: 'detached' });
  assert.equal(await box.locator('.fieldOk').count(), 0);

  // a router port: the same confirmation and the same refusal
  const r = (await api(page, 'addDevice', { type: 'r-cisco', x: 330, y: 60 })).id;
  await page.waitForSelector(`.dev[data-dev="${r}"] .tileBg`);
  await page.click('.zoomBtns button[aria-label="Adatta lo schema alla finestra"]');
  await selectDev(page, r);
  await tab(page, 'Configurazione');
  const port = page.locator('.fPort:has(code:text-is("GigabitEthernet0/0"))');
  await port.locator('input').nth(1).fill('192.168.1.1');
  await port.locator('input').nth(2).fill('24');
  await port.locator('button:text-is("Applica")').click();
  await port.locator('.fieldOk').waitFor();
  assert.equal(await port.locator('.fieldOk').textContent(), 'Applicato');
  assert.equal(await port.locator('input').nth(1).inputValue(), '192.168.1.1');
  await port.locator('input').nth(1).fill('192.168.1.255');
  await port.locator('button:text-is("Applica")').click();
  await port.locator('.fieldErr').waitFor();
  assert.match(await port.locator('.fieldErr').textContent(), /^192\.168\.1\.255 è l'indirizzo di broadcast della rete 192\.168\.1\.0\/24/);
  assert.equal((await api(page, 'device', { id: r })).cfg.ifs['GigabitEthernet0/0'].ip, 0xc0a80101);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the Prontuario runs a snippet through the terminal', async () => {
  const { page, errors, context } = await open(browser);
  await ready(page);
  const { a } = await twoPcs(page);
  await tab(page, 'Prontuario');
  assert.equal(await page.textContent('.cheatIntro'),
    'Esempi nella sintassi del prompt dei comandi. «Esegui» li digita nel terminale così come sono: adatta prima porte e indirizzi alla tua rete, oppure ricopiali a mano.');
  const titles = await page.$$eval('.snippet h4', (hs) => hs.map((h) => h.textContent));
  assert.deepEqual(titles, ['Indirizzo statico con DNS', 'DHCP', 'Nomi e web', 'Prove di rete', 'Tutti i comandi simulati']);
  assert.ok((await page.textContent('.snippet.help pre')).startsWith('Comandi disponibili:\n  tcptest <server web> [kB]'), 'the help text keeps its lines');
  await shot(page, 'inspector-prontuario');
  await page.click('.snippet:has(h4:text-is("Indirizzo statico con DNS")) button:text-is("Esegui")');
  await page.waitForSelector('.termBuf');
  assert.ok((await screen(page)).includes('C:\\>ipconfig 192.168.1.10 255.255.255.0 192.168.1.1 192.168.1.3\n'));
  const cfg = (await api(page, 'device', { id: a })).cfg;
  assert.equal(cfg.dns, 0xc0a80103);
  assert.equal(cfg.gw, 0xc0a80101);
  assert.deepEqual(errors, []);
  await context.close();
});

// A Cisco router configured from its card: «Esegui» types the IOS lines,
// the prompt follows the modes, and a line typed by hand answers in IOS.
test('the Prontuario configures a Cisco port through the IOS terminal', async () => {
  const { page, errors, context } = await open(browser);
  await ready(page);
  const r = (await api(page, 'addDevice', { type: 'r-cisco', x: 330, y: 200 })).id;
  await page.waitForSelector(`.dev[data-dev="${r}"] .tileBg`);
  await selectDev(page, r);
  await tab(page, 'Prontuario');
  assert.equal(await page.textContent('.cheatIntro'),
    'Esempi nella sintassi Cisco IOS. «Esegui» li digita nel terminale così come sono: adatta prima porte e indirizzi alla tua rete, oppure ricopiali a mano.');
  await page.click('.snippet:has(h4:text-is("Assegnare un indirizzo")) button:text-is("Esegui")');
  await page.waitForFunction(() => document.querySelector('.termPrompt')?.textContent === 'R1(config-if)#'
    && document.querySelector('.termBuf')?.textContent.includes('R1(config-if)#no shutdown\n'), null, { timeout: 15000 });
  const text = await screen(page);
  assert.ok(text.includes('R1>enable\nR1#configure terminal\nEnter configuration commands, one per line.  End with CNTL/Z.\n'
    + 'R1(config)#interface g0/0\nR1(config-if)#ip address 192.168.1.1 255.255.255.0\nR1(config-if)#no shutdown\n'
    + '%LINK-3-UPDOWN: Interface GigabitEthernet0/0, changed state to down'), text);
  const port = (await api(page, 'device', { id: r })).cfg.ifs['GigabitEthernet0/0'];
  assert.equal(port.ip, 0xc0a80101);
  assert.equal(port.up, true);
  await typeLine(page, 'e');
  await page.waitForFunction(() => document.querySelector('.termPrompt')?.textContent === 'R1#');
  await typeLine(page, 'sh ip int br');
  await page.waitForFunction(() => document.querySelector('.termBuf')?.textContent.includes('GigabitEthernet0/0     192.168.1.1     YES manual down                  down'));
  await typeLine(page, 'frobnicate');
  await page.waitForFunction(() => document.querySelector('.termBuf')?.textContent.includes("R1#frobnicate\n% Invalid input detected at '^' marker.\n"));
  assert.deepEqual(errors, []);
  await context.close();
});

// «Esegui» goes on in real time: the ping keeps the terminal busy, and the
// rest of the card follows once it is free. The terminal is made only when
// its tab opens, so it greets with the name the device has then.
test('a card runs every line in real time, waiting while a command runs', async () => {
  const { page, errors, context } = await open(browser);
  await ready(page);
  const { a } = await twoPcs(page);
  await page.click('.sideName', { clickCount: 3 });
  await page.keyboard.type('Aula');
  await page.keyboard.press('Enter');
  await page.waitForFunction((id) => window.__velicora.call('device', { id }).cfg.hostname === 'Aula', a);
  assert.equal((await api(page, 'termState', { id: a })).term, false, 'looking at the device made no terminal');
  await tab(page, 'Terminale');
  await page.waitForSelector('.termBuf');
  assert.ok((await screen(page)).startsWith('Prompt dei comandi di Aula.'), await screen(page));

  // 4× keeps the wait short: 33 s of simulated time
  await page.click('select[aria-label="Velocità"]');
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.__velicora.UI.speed.value === 4);

  await tab(page, 'Prontuario');
  await page.click('.snippet:has(h4:text-is("Indirizzo statico con DNS")) button:text-is("Esegui")');
  await page.waitForFunction(() => document.querySelector('.termBuf')?.textContent.includes('DNS Servers. . . . . . . . . . .  : 192.168.1.3'));
  await tab(page, 'Prontuario');
  await page.click('.snippet:has(h4:text-is("Prove di rete")) button:text-is("Esegui")');
  await page.waitForFunction(() => document.querySelector('.termBuf')?.textContent.includes('Pinging 192.168.1.1'));
  assert.equal(await promptText(page), '', 'the ping runs: no prompt');
  await page.waitForFunction(() => document.querySelector('.termBuf')?.textContent.includes('C:\\>arp -a\n'), null, { timeout: 40000 });
  const text = await screen(page);
  const at = (s) => {
    const i = text.indexOf(s);
    assert.ok(i >= 0, s);
    return i;
  };
  assert.ok(at('Lost = 4 (100% loss),') < at('C:\\>tracert 192.168.2.10') && at('Trace complete.') < at('C:\\>arp -a'), text);
  assert.deepEqual((await toasts(page)).filter((t) => t.includes('occupato')), []);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the front of a switch lights the sockets that have a link, and its forms check VLANs', async () => {
  const { page, errors, context } = await open(browser);
  await ready(page);
  const sw = (await api(page, 'addDevice', { type: 's-cisco', x: 320, y: 160 })).id;
  const pc = (await api(page, 'addDevice', { type: 'pc', x: 320, y: 360 })).id;
  await api(page, 'connect', { a: pc, pa: 'eth0', b: sw, pb: 'FastEthernet0/2' });
  await page.waitForFunction(() => !!document.querySelector('.dev[data-dev="2"] .tileBg'));
  await selectDev(page, sw);
  await page.waitForSelector('.front .sock[data-port="FastEthernet0/2"].up');
  assert.equal(await page.$$eval('.front .sock.up', (s) => s.length), 1);
  // the port can be added and removed where the model allows
  await page.click('.portEdit button:text-is("Aggiungi una porta")');
  await page.waitForSelector('.front .sock[data-port="FastEthernet0/15"]');
  // the live tables fill as frames arrive
  await api(page, 'hostForm', { id: pc, ip: '10.0.0.5', mask: '24' });
  await api(page, 'term', { id: pc, line: 'ping 10.0.0.6' });
  await page.waitForFunction(() => [...document.querySelectorAll('.live h4')].some((h) => h.textContent.startsWith('Tabella MAC 1')), null, { timeout: 6000 });
  await shot(page, 'inspector-pannello');

  await page.click('.sidePower .switch');
  await page.waitForSelector('.front .sock.up', { state: 'detached' });
  await page.click('.sidePower .switch');

  await tab(page, 'Configurazione');
  const port = page.locator('.fPort:has(code:text-is("FastEthernet0/2"))');
  await port.locator('input').first().fill('4095');
  await port.locator('button:text-is("Applica")').first().click();
  assert.equal(await port.locator('.fieldErr').textContent(), 'VLAN non valida: scrivi un numero da 1 a 4094.');
  await port.locator('input').first().fill('20');
  await port.locator('button:text-is("Applica")').first().click();
  await page.waitForFunction((id) => window.__velicora.call('device', { id }).cfg.ifs['FastEthernet0/2'].pvid === 20, sw);
  assert.equal((await api(page, 'device', { id: sw })).cfg.vlans['20'].name, 'VLAN0020');
  await page.waitForSelector('.fBox:has(h4:text-is("VLAN")) td:text-is("VLAN0020")');
  await shot(page, 'inspector-configurazione-switch');
  assert.deepEqual(errors, []);
  await context.close();
});

// The side column draws from the page's store: opening panels and tabs asks
// the engine nothing while the views render, only in the events before.
test('opening device panels and their tabs makes no api call while the page draws', async () => {
  const { page, errors, context } = await open(browser);
  await ready(page);
  // the count must see drawing: Preact binds a new tab's click handler while it draws
  await page.evaluate(() => {
    window.__velicora.drawing.calls.length = 0; // from here on: the start-up is not under test
    const seen = (window.__tabBound = []);
    const add = EventTarget.prototype.addEventListener;
    EventTarget.prototype.addEventListener = function (...a) {
      if (this instanceof HTMLButtonElement && this.getAttribute('role') === 'tab') seen.push(window.__velicora.drawing.depth);
      return add.apply(this, a);
    };
  });
  const { a, b } = await twoPcs(page);
  const ids = [a, b];
  for (const [type, x, y] of [['r-cisco', 330, 60], ['s-cisco', 330, 380], ['server', 600, 60], ['laptop', 600, 380], ['ap', 80, 380], ['firewall', 80, 60]])
    ids.push((await api(page, 'addDevice', { type, x, y })).id);
  await page.waitForFunction((n) => document.querySelectorAll('.dev .tileBg').length === n, ids.length);
  await page.click('.zoomBtns button[aria-label="Adatta lo schema alla finestra"]');
  for (const id of ids) {
    await selectDev(page, id);
    const labels = await page.$$eval('.inspTabs button', (bs) => bs.map((b) => b.textContent));
    for (const label of labels) {
      await tab(page, label);
      await page.waitForSelector(`.inspTabs button[aria-selected="true"]:text-is("${label}")`);
    }
    await tab(page, 'Pannello');
  }
  // the panels refresh as the clock runs
  const rev = await page.evaluate(() => window.__velicora.UI.revision.value);
  await page.waitForFunction((r) => window.__velicora.UI.revision.value >= r + 5, rev);
  // and the goal editor draws from what its buttons fetched
  await page.click('.goalsBtn');
  await page.click('.goalsBtns button:text-is("Modifica")');
  await page.click('.goals button:text-is("Aggiungi un obiettivo")');
  await page.waitForSelector('.goalForm select[aria-label="Tipo di obiettivo"]');

  assert.deepEqual(await page.evaluate(() => window.__velicora.drawing.calls), []);
  const bound = await page.evaluate(() => window.__tabBound);
  assert.ok(bound.length > 0 && bound.every((d) => d > 0), 'the count saw the tabs drawn: ' + JSON.stringify(bound));
  assert.deepEqual(errors, []);
  await context.close();
});
