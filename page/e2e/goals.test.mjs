// Lab goals and status lamps as the pupil and the teacher see them: the
// «Obiettivi» panel ticks a goal once the missing cable is laid, the teacher
// adds goals with the pickers, and a device with a wrong setting blinks amber.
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

async function ok(page, op, args) {
  const a = await api(page, op, args);
  assert.ok(a.ok, `${op}: ${JSON.stringify(a)}`);
  return a;
}

async function devByName(page, name) {
  return (await ok(page, 'devices')).devices.find((d) => d.hostname === name);
}

// The goals as the panel draws them: text, ticked or not, reason.
const drawn = (page) => page.$$eval('.goals .goal', (lis) => lis.map((li) => ({
  text: li.querySelector('.goalText').textContent,
  met: li.classList.contains('met'),
  why: li.querySelector('.goalWhy')?.textContent ?? '',
})));

const progress = (page) => page.textContent('.goals .goalsProgress');

async function cableEnd(page, dev, port) {
  const p = await devPos(page, dev.id);
  await page.mouse.click(p.x, p.y);
  await page.waitForSelector('.menu.ports');
  await page.click(`.menu.ports .menuItem:has(.menuLabel:text-is("${port}"))`);
}

test('the panel ticks the goal when the missing cable is laid, and the teacher adds one', async () => {
  const { page, errors, context } = await open(browser, { fragment: '#esempio' });
  await ready(page);
  const r = await devByName(page, 'R-Scuola');
  const sw = await devByName(page, 'SW-Lab');
  const uplink = (await ok(page, 'links')).links.find((l) => [l.a.dev, l.b.dev].includes(r.id) && [l.a.dev, l.b.dev].includes(sw.id));
  await ok(page, 'removeLink', { id: uplink.id });

  await page.click('.goalsBtn');
  await page.waitForFunction(() => document.querySelector('.goals .goalsProgress')?.textContent === '1 obiettivo su 4');
  let goals = await drawn(page);
  assert.deepEqual(goals.map((g) => g.met), [false, false, true, false]);
  assert.equal(goals[0].text, 'PC-Lab1 raggiunge PC-Segreteria con un ping');
  assert.equal(goals[0].why, 'PC-Lab1 non raggiunge PC-Segreteria (192.168.20.11): la richiesta ARP per il gateway 192.168.10.1 non ha risposta');

  // The panel lies over the router: the table is dragged aside with the middle button.
  const box = await page.locator('svg.table').boundingBox();
  await page.mouse.move(box.x + 60, box.y + 40);
  await page.mouse.down({ button: 'middle' });
  await page.mouse.move(box.x - 90, box.y + 40, { steps: 8 });
  await page.mouse.up({ button: 'middle' });
  await page.click('.top button:text-is("Cavo")');
  await cableEnd(page, r, 'GigabitEthernet0/0');
  await cableEnd(page, sw, 'GigabitEthernet0/1');
  await waitToast(page, 'Collegati R-Scuola Gi0/0 e SW-Lab Gi0/1');
  await page.waitForFunction(() => document.querySelector('.goals .goalsProgress')?.textContent === '3 obiettivi su 4');
  goals = await drawn(page);
  assert.deepEqual(goals.map((g) => g.met), [true, true, true, false]);
  assert.equal(goals[3].why, "l'indirizzo di eth0 di PC-Segreteria è scritto a mano, non ottenuto da un server DHCP");

  // The teacher's mode: a new goal from the pickers.
  await page.click('.goals button:text-is("Modifica")');
  await page.click('.goals button:text-is("Aggiungi un obiettivo")');
  await page.selectOption('.goalForm select[aria-label="Tipo di obiettivo"]', 'vlan');
  await page.selectOption('.goalForm select[aria-label="Switch"]', 'SW-Lab');
  await page.selectOption('.goalForm select[aria-label="Porta"]', 'FastEthernet0/1');
  await page.click('.goalForm button:text-is("Aggiungi")');
  await page.waitForSelector('.goalForm .fieldErr');
  assert.equal(await page.textContent('.goalForm .fieldErr'), 'Manca «VLAN».');
  await page.fill('.goalForm input[aria-label="VLAN"]', '1');
  await page.click('.goalForm button:text-is("Aggiungi")');
  await page.waitForFunction(() => document.querySelector('.goals .goalsProgress')?.textContent === '4 obiettivi su 5');
  goals = await drawn(page);
  assert.deepEqual(goals[4], { text: 'La porta FastEthernet0/1 di SW-Lab è nella VLAN 1', met: true, why: '' });
  assert.equal((await ok(page, 'goals')).goals.length, 5);

  // ...removed again from its row.
  await page.click('.goals .goal[data-at="4"] button:text-is("Elimina")');
  await page.waitForFunction(() => document.querySelector('.goals .goalsProgress')?.textContent === '3 obiettivi su 4');
  assert.deepEqual(errors, []);
  await context.close();
});

test('the teacher picks a TCP port goal with mouse and keyboard, and it is met once the web service is on', async () => {
  const { page, errors, context } = await open(browser, { fragment: '#esempio' });
  await ready(page);
  const srv = await devByName(page, 'Server');
  await ok(page, 'cfg', { id: srv.id, path: ['httpd', 'on'], value: true });
  await page.click('.goalsBtn');
  await page.waitForFunction(() => document.querySelector('.goals .goalsProgress')?.textContent === '3 obiettivi su 4');
  await page.click('.goals button:text-is("Modifica")');
  await page.click('.goals button:text-is("Aggiungi un obiettivo")');
  await page.selectOption('.goalForm select[aria-label="Tipo di obiettivo"]', 'tcp');
  await page.selectOption('.goalForm select[aria-label="Da"]', 'PC-Lab1');
  await page.click('.goalForm input[aria-label="Verso (indirizzo o dispositivo)"]');
  await page.keyboard.type('Server');
  await page.click('.goalForm input[aria-label="Porta TCP"]');
  await page.keyboard.type('80');
  await page.waitForFunction(() => document.querySelector('.goalForm input[aria-label="Porta TCP"]')?.value === '80');
  await page.click('.goalForm button:text-is("Aggiungi")');
  await page.waitForFunction(() => document.querySelector('.goals .goalsProgress')?.textContent === '4 obiettivi su 5');
  const goals = await drawn(page);
  assert.deepEqual(goals[4], { text: 'PC-Lab1 apre una connessione TCP con Server sulla porta 80', met: true, why: '' });
  assert.deepEqual((await ok(page, 'goals')).goals[4].goal, { kind: 'tcp', text: '', from: 'PC-Lab1', to: 'Server', port: 80 });
  // The web service off again: the goal says why, without the answer.
  await ok(page, 'cfg', { id: srv.id, path: ['httpd', 'on'], value: false });
  await page.click('.goals button:text-is("Verifica ora")');
  await page.waitForFunction(() => document.querySelector('.goals .goalsProgress')?.textContent === '3 obiettivi su 5');
  assert.equal((await drawn(page))[4].why,
    'PC-Lab1 non apre una connessione TCP con Server (192.168.20.2) sulla porta 80: risponde, ma nessun servizio ascolta su quella porta');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a wrong gateway makes the lamp blink amber, with the warning in the tooltip and the panel', async () => {
  const { page, errors, context } = await open(browser, { fragment: '#esempio' });
  await ready(page);
  const pc = await devByName(page, 'PC-Lab2');
  const lamp = `.dev[data-dev="${pc.id}"] .devLamp`;
  assert.equal(await page.getAttribute(lamp, 'class'), 'devLamp l-ok');
  assert.equal(await page.textContent(lamp + ' title'), 'Acceso, nessun avviso');
  await ok(page, 'hostForm', { id: pc.id, ip: '192.168.10.12', mask: '255.255.255.0', gw: '192.168.99.1' });
  const warn = 'eth0: il gateway 192.168.99.1 non è nella rete 192.168.10.0/24';
  await page.waitForFunction((s) => document.querySelector(s)?.classList.contains('l-warn'), lamp);
  assert.equal(await page.textContent(lamp + ' title'), 'Avvisi: ' + warn);
  assert.equal(await page.$eval(lamp, (e) => getComputedStyle(e).animationDuration), '1s');
  const p = await devPos(page, pc.id);
  await page.mouse.click(p.x, p.y);
  await page.waitForSelector('.side .diagList');
  assert.equal(await page.textContent('.side h3:has-text("Avvisi (spia gialla)")'), 'Avvisi (spia gialla)');
  assert.deepEqual(await page.$$eval('.side .diagList li', (li) => li.map((x) => x.textContent)), [warn]);
  // switched off: grey, no warnings
  await ok(page, 'power', { id: pc.id, on: false });
  await page.waitForFunction((s) => document.querySelector(s)?.classList.contains('l-off'), lamp);
  assert.equal(await page.textContent(lamp + ' title'), 'Spento');
  assert.deepEqual(errors, []);
  await context.close();
});
