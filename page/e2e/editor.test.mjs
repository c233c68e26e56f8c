// The table editor driven with a real mouse and keyboard: double clicks,
// dragging, the placing dialogs, renaming, and every context menu entry.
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
const notes = async (page) => (await api(page, 'notes')).notes;
// A view state value; sets come back as arrays.
const ui = (page, key) => page.evaluate((k) => {
  const v = window.__velicora.UI[k].value;
  return v instanceof Set ? [...v] : v;
}, key);

// A palette click: the quick way, with the type's defaults.
async function quick(page, type) {
  const n = (await devices(page)).length;
  await page.click(`.palItem[data-type="${type}"]`);
  await page.waitForFunction((k) => window.__velicora.W.devs.length > k, n);
  const all = await devices(page);
  return all[all.length - 1];
}

async function centre(page, sel) {
  const el = page.locator(sel).first();
  for (;;) {
    await el.waitFor({ state: 'visible' });
    // null when the table redrew the element between the two calls: look again
    const b = await el.boundingBox();
    if (b) return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
  }
}

// An empty spot of the table: its top left corner.
async function emptySpot(page) {
  const b = await page.locator('svg.table').boundingBox();
  return { x: b.x + 40, y: b.y + 40 };
}

async function dialogOpen(page, title) {
  await page.waitForSelector(`[role="dialog"][aria-label="${title}"]`);
}

// The dialog is open and its field has the focus, so typing reaches it.
async function dialogField(page, title) {
  await dialogOpen(page, title);
  await page.waitForFunction((t) => {
    const d = document.querySelector(`[role="dialog"][aria-label="${t}"]`);
    return !!d && d.contains(document.activeElement) && document.activeElement.tagName === 'INPUT';
  }, title);
}

async function noDialog(page) {
  await page.waitForFunction(() => !document.querySelector('[role="dialog"]'));
}

test('a double click opens the terminal, edits a text annotation and renames a group', async () => {
  const { page, errors, context } = await boot();
  const pc = await quick(page, 'pc');
  const pc2 = await quick(page, 'pc');
  const cases = [
    {
      what: 'device',
      at: () => devPos(page, pc.id),
      done: async () => {
        await page.waitForSelector(`.side[data-dev="${pc.id}"] .insp[data-tab="term"]`);
      },
    },
    {
      what: 'label',
      setup: async () => (await api(page, 'noteAdd', { kind: 'label', x: 120, y: 60 })).note,
      at: (n) => centre(page, `[data-note="${n.id}"] text`),
      done: async (n) => {
        await dialogField(page, 'Etichetta');
        await page.keyboard.press('Control+a');
        await page.keyboard.type('Aula 3');
        await page.keyboard.press('Enter');
        await page.waitForFunction((id) => window.__velicora.call('notes').notes.find((q) => q.id === id).text === 'Aula 3', n.id);
      },
    },
    {
      what: 'group',
      setup: async () => {
        const g = await api(page, 'groupSel', { devs: [pc.id, pc2.id] });
        return (await notes(page)).find((q) => q.id === g.id);
      },
      at: (n) => centre(page, `[data-tab="${n.id}"] text`),
      done: async (n) => {
        await dialogField(page, 'Rinomina il gruppo');
        await page.keyboard.press('Control+a');
        await page.keyboard.type('Laboratorio');
        await page.keyboard.press('Enter');
        await page.waitForFunction((id) => window.__velicora.call('notes').notes.find((q) => q.id === id).text === 'Laboratorio', n.id);
      },
    },
  ];
  for (const c of cases) {
    const item = c.setup ? await c.setup() : null;
    // the table redraws after api changes on the next frame
    if (item) await page.waitForSelector(`[data-note="${item.id}"]`);
    const p = await c.at(item);
    await page.mouse.dblclick(p.x, p.y);
    await c.done(item);
    await noDialog(page);
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test('a dragged device moves by exactly the pointer displacement from the press point', async () => {
  const { page, errors, context } = await boot();
  const pc = await quick(page, 'pc');
  for (const [dx, dy] of [[-150, -90], [37, 5], [4, 0]]) {
    const before = await dev(page, pc.id);
    const zoom = await ui(page, 'zoom');
    const p = await devPos(page, pc.id);
    await page.mouse.move(p.x, p.y);
    await page.mouse.down();
    await page.mouse.move(p.x + dx, p.y + dy, { steps: 12 });
    await page.mouse.up();
    await page.waitForFunction(([id, x]) => window.__velicora.call('devices').devices.find((d) => d.id === id).x !== x, [pc.id, before.x]);
    const now = await dev(page, pc.id);
    assert.deepEqual([now.x, now.y], [Math.round(before.x + dx / zoom), Math.round(before.y + dy / zoom)], `drag of (${dx}, ${dy}) at zoom ${zoom}`);
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test('the side column name field: Escape cancels the draft, Enter renames', async () => {
  const { page, errors, context } = await boot();
  await quick(page, 'pc');
  const pc2 = await quick(page, 'pc');
  await page.waitForSelector(`.side[data-dev="${pc2.id}"]`);
  const field = page.locator('.sideName');
  await field.click();
  await page.keyboard.press('End');
  await page.keyboard.press('Backspace');
  await page.keyboard.type('XYZ');
  assert.equal(await field.inputValue(), 'PCXYZ');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => document.activeElement?.classList.contains('sideName') === false);
  assert.equal((await dev(page, pc2.id)).hostname, 'PC2');
  assert.equal(await field.inputValue(), 'PC2');
  assert.equal(await ui(page, 'sel'), pc2.id, 'Escape in the field leaves the selection alone');

  await field.click();
  await page.keyboard.press('Control+a');
  await page.keyboard.type('Portatile prof');
  await page.keyboard.press('Enter');
  await page.waitForFunction((id) => window.__velicora.W.byId.get(id)?.hostname === 'Portatile-prof', pc2.id);
  assert.equal(await field.inputValue(), 'Portatile-prof');
  assert.deepEqual(errors, []);
  await context.close();
});

test('the rename dialog leaves the length to the engine and shows its refusal', async () => {
  const { page, errors, context } = await boot();
  await quick(page, 'pc');
  const pc2 = await quick(page, 'pc');
  const rename = async () => {
    const p = await devPos(page, pc2.id);
    await page.mouse.click(p.x, p.y, { button: 'right' });
    await page.click('.menu .menuItem:has(.menuLabel:text-is("Rinomina…"))');
    await dialogOpen(page, 'Rinomina PC2');
  };
  await rename();
  const input = page.locator('[role="dialog"] input');
  await page.keyboard.press('Control+a');
  await page.keyboard.type('pc1');
  await page.keyboard.press('Enter');
  const err = page.locator('[role="dialog"] .fieldErr');
  await err.waitFor();
  assert.equal(await err.textContent(), "Non si può: c'è già un dispositivo che si chiama pc1.");
  // typing clears the message; a long name is the engine's to cut
  await page.keyboard.press('Control+a');
  await page.keyboard.type('x'.repeat(70));
  assert.equal(await err.count(), 0);
  assert.equal((await input.inputValue()).length, 70, 'the page does not cut the name');
  await page.click('[role="dialog"] button:text-is("OK")');
  await noDialog(page);
  assert.equal((await dev(page, pc2.id)).hostname, 'x'.repeat(32));
  assert.deepEqual(errors, []);
  await context.close();
});

test('placing a device asks a server for its hardware and a PC for its specifications', async () => {
  const { page, errors, context } = await boot();
  const spot = await emptySpot(page);
  let k = 0;
  const addHere = async (typeName) => {
    // each time a little further along, clear of the devices placed before
    await page.mouse.click(spot.x + 70 * k++, spot.y, { button: 'right' });
    await page.click('.menu .menuItem:has-text("Aggiungi un dispositivo qui…")');
    await dialogOpen(page, 'Aggiungi un dispositivo');
    await page.click(`.addItem:has(span:text-is("${typeName}"))`);
  };
  // the choices are made with the keyboard: a letter picks the first matching entry
  const choose = async (key, letters) => {
    await page.focus(`[role="dialog"] select[name="${key}"]`);
    await page.keyboard.type(letters);
  };

  await addHere('PC');
  await dialogOpen(page, 'Specifiche · PC');
  assert.deepEqual(await page.$$eval('[role="dialog"] .field > span', (els) => els.map((e) => e.textContent)),
    ['Formato', 'Sistema operativo', 'Processore', 'Memoria RAM', 'Disco', 'Scheda Ethernet', 'Scheda WiFi']);
  await choose('os', 'Li');
  await choose('wifi', 'S');
  await page.click('[role="dialog"] button:text-is("Aggiungi")');
  await noDialog(page);
  let all = await devices(page);
  assert.equal(all.length, 1);
  let d = await api(page, 'device', { id: all[0].id });
  assert.equal(d.cfg.spec.os, 'linux');
  assert.equal(d.cfg.spec.wifi, 'si');
  assert.equal(d.ttl, 64);
  assert.equal(await ui(page, 'sel'), all[0].id, 'the new device is selected');

  // "Salta" keeps the defaults; "Annulla" places nothing
  await addHere('PC');
  await dialogOpen(page, 'Specifiche · PC');
  await page.click('[role="dialog"] button:text-is("Salta")');
  await page.waitForFunction(() => window.__velicora.W.devs.length === 2);
  all = await devices(page);
  assert.equal((await api(page, 'spec', { id: all[1].id })).spec.os, 'win11');
  await addHere('PC');
  await page.click('[role="dialog"] button:text-is("Annulla")');
  await noDialog(page);
  assert.equal((await devices(page)).length, 2);

  // a server dropped from the palette asks for its hardware
  await page.locator('.palItem[data-type="srv-web"]').scrollIntoViewIfNeeded();
  const item = await centre(page, '.palItem[data-type="srv-web"]');
  const table = await page.locator('svg.table').boundingBox();
  await page.mouse.move(item.x, item.y);
  await page.mouse.down();
  await page.mouse.move(item.x + 40, item.y + 20, { steps: 3 });
  await page.waitForSelector('.ghost');
  await page.mouse.move(table.x + 320, table.y + 160, { steps: 8 });
  await page.mouse.up();
  await page.waitForSelector('[role="dialog"][aria-label^="Hardware del server · "]');
  assert.deepEqual(await page.$$eval('[role="dialog"] .field > span', (els) => els.map((e) => e.textContent)), ['Processore', 'Memoria RAM', 'Disco']);
  await choose('disk', 'H');
  await page.click('[role="dialog"] button:text-is("Aggiungi")');
  await page.waitForFunction(() => window.__velicora.W.devs.length === 3);
  all = await devices(page);
  d = await api(page, 'device', { id: all[2].id });
  assert.equal(d.type, 'srv-web');
  assert.equal(d.cfg.hw.disk, 'hdd-4t');
  assert.equal(d.cfg.hw.cpu, 'xeon-e');
  assert.deepEqual(errors, []);
  await context.close();
});

// ---- every entry of every context menu ----

async function openMenu(page, at, title) {
  // A menu the previous row left open (on a busy machine a redraw can swallow
  // its Escape) is closed first, pressing Escape again until it goes.
  for (let i = 0; i < 5 && (await page.$('.menu')); i++) {
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('.menu'), null, { timeout: 3000 }).catch(() => {});
  }
  await page.waitForFunction(() => !document.querySelector('.menu'));
  const p = await at();
  await page.mouse.click(p.x, p.y, { button: 'right' });
  await page.waitForSelector('.menu.ctx');
  if (title) await page.waitForSelector(`.menu.ctx .menuTitle:has-text("${title}")`);
}

async function entries(page) {
  return page.$$eval('.menu.ctx .menuItem', (els) => els.map((e) => ({ label: e.querySelector('.menuLabel').textContent, disabled: e.disabled })));
}

async function pick(page, label) {
  await page.click(`.menu.ctx .menuItem:has(.menuLabel:text-is("${label}"))`);
}

// Runs each row: opens the menu afresh, checks a disabled row stays disabled,
// clicks an enabled one and waits for its effect. Every enabled entry seen in
// the menu must have a row, so a new entry cannot go untested.
async function runMenu(page, name, at, title, rows, { partial = false } = {}) {
  const seen = new Set();
  for (const r of rows) {
    if (r.setup) await r.setup();
    await openMenu(page, at, title);
    const list = await entries(page);
    for (const e of list) if (!e.disabled) seen.add(e.label);
    const e = list.find((q) => q.label === r.label);
    assert.ok(e, `${name}: no entry «${r.label}» in ${JSON.stringify(list.map((q) => q.label))}`);
    assert.equal(e.disabled, !!r.later, `${name}: «${r.label}» ${r.later ? 'waits for a later part' : 'works'}`);
    if (r.later) {
      await page.keyboard.press('Escape');
      continue;
    }
    await pick(page, r.label);
    await r.check();
    const bad = await page.$$eval('.toast .toastText', (els) => els.map((t) => t.textContent).filter((t) => /manca il campo|errore interno/.test(t)));
    assert.deepEqual(bad, [], `${name}: «${r.label}»`);
    await page.keyboard.press('Escape');
    await noDialog(page);
  }
  if (partial) return;
  const tested = new Set(rows.map((r) => r.label));
  for (const l of seen) assert.ok(tested.has(l), `${name}: the entry «${l}» has no test`);
}

const waitFor = (page, fn, arg) => page.waitForFunction(fn, arg);

test('every entry of the device, selection, cable and table menus does what it says', async () => {
  const { page, errors, context } = await boot();
  const r = await quick(page, 'r-cisco');
  const sw = await quick(page, 's-cisco');
  const pc = await quick(page, 'pc');
  await api(page, 'placeItems', { devs: [{ id: r.id, x: 200, y: 120 }, { id: sw.id, x: 380, y: 120 }, { id: pc.id, x: 380, y: 300 }], done: true });
  const link = (await api(page, 'connect', { a: r.id, pa: 'GigabitEthernet0/0', b: sw.id, pb: 'GigabitEthernet0/1' })).id;
  await page.click('.zoomBtns button[aria-label="Adatta lo schema alla finestra"]');
  const tab = (sel) => async () => page.waitForSelector(`.side[data-dev="${pc.id}"] .insp[data-tab="${sel}"]`);
  const cfg = async (id) => (await api(page, 'device', { id })).cfg;
  const count = async () => (await devices(page)).length;

  // a PC (host with applications), then the router for what only it has
  await runMenu(page, 'device', () => devPos(page, pc.id), 'PC1', [
    { label: 'Pannello: prese, spie, interruttore', check: tab('pannello') },
    { label: 'Terminale', check: tab('term') },
    { label: 'Configurazione', check: tab('config') },
    { label: 'Browser', check: tab('browser') },
    { label: 'Posta', check: tab('posta') },
    { label: 'Collega un cavo da qui…', check: async () => {
      await page.waitForSelector('.menu.ports');
      assert.equal(await ui(page, 'tool'), 'cable');
    } },
    { label: 'Ping rapido da qui', check: async () => {
      assert.equal(await ui(page, 'tool'), 'ping');
      assert.equal(await ui(page, 'pingFrom'), pc.id);
    } },
    { label: 'Analizza il traffico di questo dispositivo', check: () => waitFor(page, (p) => document.querySelector('.analyzer .anPoint')?.value === p, 'd' + pc.id) },
    { label: 'Spegni', check: () => waitFor(page, (id) => !window.__velicora.W.byId.get(id).powered, pc.id) },
    { label: 'Accendi', check: () => waitFor(page, (id) => window.__velicora.W.byId.get(id).powered, pc.id) },
    { label: 'Simula un guasto', check: async () => assert.equal((await cfg(pc.id)).fault, true) },
    { label: 'Riavvia', check: async () => assert.equal((await dev(page, pc.id)).powered, true) },
    { label: 'Rinomina…', check: () => dialogOpen(page, 'Rinomina PC1') },
    { label: 'Duplica', check: async () => {
      await waitToast(page, 'PC2 è una copia di PC1');
      const copy = (await devices(page)).find((d) => d.hostname === 'PC2');
      await api(page, 'removeItems', { devs: [copy.id] });
    } },
    { label: 'Copia', check: () => waitToast(page, 'Copiato 1 dispositivo: Incolla (Ctrl+V, o tasto destro sul tavolo) li ripete, anche più volte.') },
    { label: 'Elimina', check: async () => {
      assert.equal(await dev(page, pc.id), undefined);
    } },
  ]);
  // a server has what a PC has, and its resources
  const srv = await quick(page, 'server');
  await runMenu(page, 'server', () => devPos(page, srv.id), 'SRV1', [
    { label: 'Risorse (task manager)', later: true },
  ], { partial: true });
  await api(page, 'removeItems', { devs: [srv.id] });

  // two devices selected with Shift and the mouse
  const shiftPick = async (ids) => {
    await page.keyboard.press('Escape');
    await page.keyboard.down('Shift');
    for (const id of ids) {
      const p = await devPos(page, id);
      await page.mouse.click(p.x, p.y);
    }
    await page.keyboard.up('Shift');
    await page.waitForFunction((n) => window.__velicora.UI.selDevs.value.size === n, ids.length);
  };
  // aligning puts both on one line; each row starts from the two apart
  const sel = { setup: async () => {
    await api(page, 'placeItems', { devs: [{ id: r.id, x: 200, y: 120 }, { id: sw.id, x: 420, y: 180 }], done: true });
    await page.waitForFunction(([id, x]) => window.__velicora.W.byId.get(id).x === x, [sw.id, 420]);
    await shiftPick([r.id, sw.id]);
  } };
  let extra = [];
  await runMenu(page, 'selection', () => devPos(page, extra.length ? extra[1].id : sw.id), '2 elementi selezionati', [
    { ...sel, label: 'Spegni tutti', check: () => waitFor(page, ([a, b]) => ![a, b].some((i) => window.__velicora.W.byId.get(i).powered), [r.id, sw.id]) },
    { ...sel, label: 'Accendi tutti', check: () => waitFor(page, ([a, b]) => [a, b].every((i) => window.__velicora.W.byId.get(i).powered), [r.id, sw.id]) },
    { ...sel, label: 'Copia', check: async () => {
      await waitToast(page, 'Copiati 2 dispositivi, 1 collegamento:');
      // the long notice would cover the devices placed next
      await page.$$eval('.toast .toastX', (xs) => xs.forEach((x) => x.click()));
    } },
    { ...sel, label: 'Allinea in verticale', check: async () => {
      const [a, b] = [await dev(page, r.id), await dev(page, sw.id)];
      assert.equal(a.x, b.x);
    } },
    { ...sel, label: 'Allinea in orizzontale', check: async () => {
      const [a, b] = [await dev(page, r.id), await dev(page, sw.id)];
      assert.equal(a.y, b.y);
    } },
    { ...sel, label: 'Raggruppa', check: async () => {
      await waitToast(page, 'Gruppo «Gruppo 1» creato con 2 dispositivi');
      const g = (await notes(page)).find((n) => n.group);
      await api(page, 'groupDelete', { id: g.id });
    } },
    { label: 'Elimina gli elementi selezionati', setup: async () => {
      extra = [await quick(page, 'pc'), await quick(page, 'pc')];
      await shiftPick(extra.map((d) => d.id));
    }, check: () => waitFor(page, (ids) => !ids.some((i) => window.__velicora.W.byId.has(i)), extra.map((d) => d.id)) },
  ]);
  await api(page, 'placeItems', { devs: [{ id: r.id, x: 200, y: 120 }, { id: sw.id, x: 420, y: 180 }], done: true });

  // the cable between the router and the switch
  const linkAt = async () => {
    const [a, b] = [await devPos(page, r.id), await devPos(page, sw.id)];
    return { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
  };
  const li = () => api(page, 'linkInfo', { id: link });
  await runMenu(page, 'cable', linkAt, null, [
    { label: 'Trasforma in cavo incrociato (cross)', check: async () => {
      await waitToast(page, 'Cavo incrociato: è disegnato tratteggiato.');
      assert.equal((await li()).cross, true);
    } },
    { label: 'Trasforma in cavo dritto', check: async () => {
      await waitToast(page, 'Cavo dritto.');
      assert.equal((await li()).cross, false);
    } },
    { label: 'R1 Gi0/0', check: () => page.waitForSelector(`.side[data-dev="${r.id}"]`) },
    { label: 'SW1 Gi0/1', check: () => page.waitForSelector(`.side[data-dev="${sw.id}"]`) },
    { label: 'Analizza il traffico su questo collegamento', check: () => waitFor(page, (p) => document.querySelector('.analyzer .anPoint')?.value === p, 'l' + link) },
    { label: 'Forza un disturbo leggero (5 %)', check: async () => {
      const i = await li();
      assert.equal(i.forced, true);
      assert.match(i.lossLine, /^Perdita di frame: 5 % \(valore forzato\)/);
    } },
    { label: 'Forza un disturbo forte (20 %)', check: async () => assert.match((await li()).lossLine, /^Perdita di frame: 20 % \(valore forzato\)/) },
    { label: 'Torna alla stima', check: async () => assert.match((await li()).lossLine, /\(stima\)/) },
    { label: 'Trasforma in fibra ottica', check: async () => {
      await waitToast(page, 'Ora il collegamento è in fibra ottica.');
      assert.equal((await li()).media, 'fiber');
    } },
    { label: 'Trasforma in cavo di rame', check: async () => {
      await waitToast(page, 'Ora il collegamento è in rame.');
      assert.equal((await li()).media, null);
    } },
    { label: 'Scollega il cavo', check: () => waitFor(page, () => window.__velicora.call('links').links.length === 0) },
  ]);

  // the empty table
  const spot = () => emptySpot(page);
  const zoom = () => ui(page, 'zoom');
  let z0 = 0;
  const shapes = (await api(page, 'editorInfo')).shapes;
  // what a row adds at the spot goes again, so the next right click finds the table
  const clearNotes = async () => {
    await api(page, 'removeItems', { notes: (await notes(page)).map((n) => n.id) });
    await page.waitForFunction(() => !document.querySelector('[data-note]'));
  };
  await runMenu(page, 'table', spot, null, [
    { label: 'Aggiungi un dispositivo qui…', check: () => dialogOpen(page, 'Aggiungi un dispositivo') },
    { label: 'Aggiungi un gruppo di dispositivi qui…', later: true },
    { label: 'Incolla qui', check: async () => {
      // the copies of the last copy, the two devices of the selection
      await waitToast(page, 'Incollati 2 dispositivi, con i collegamenti che avevano tra loro.');
      const pasted = await ui(page, 'selDevs');
      assert.equal(pasted.length, 2);
      await api(page, 'removeItems', { devs: pasted });
    } },
    { label: "Aggiungi un'etichetta qui", check: async () => {
      await dialogOpen(page, 'Etichetta');
      await page.click('[role="dialog"] button:text-is("Aggiungi")');
      await waitFor(page, () => window.__velicora.call('notes').notes.some((n) => n.kind === 'label'));
      await clearNotes();
    } },
    { label: "Aggiungi un'area di testo qui", check: async () => {
      await dialogOpen(page, 'Area di testo');
      await page.click('[role="dialog"] button:text-is("Aggiungi")');
      await waitFor(page, () => window.__velicora.call('notes').notes.some((n) => n.kind === 'box'));
      await clearNotes();
    } },
    { label: 'Aggiungi una forma qui…', check: async () => {
      await page.waitForSelector('.menu.ctx .menuTitle:text-is("Forma")');
      await pick(page, shapes[0].name);
      await waitFor(page, (k) => window.__velicora.call('notes').notes.some((n) => n.shape === k), shapes[0].key);
      await clearNotes();
    } },
    { label: 'Seleziona tutto', check: async () => assert.equal((await ui(page, 'selDevs')).length, await count()) },
    { label: 'Elimina gli elementi selezionati', setup: async () => {
      const hubs = [await quick(page, 'h-netgear'), await quick(page, 'h-netgear')];
      await shiftPick(hubs.map((d) => d.id));
    }, check: () => waitFor(page, () => !window.__velicora.W.devs.some((d) => d.type === 'h-netgear')) },
    { label: 'Disponi senza sovrapposizioni', setup: () => api(page, 'placeItems', { devs: [{ id: r.id, x: 300, y: 300 }, { id: sw.id, x: 300, y: 300 }], done: true }), check: () => waitToast(page, 'Spostati 2 dispositivi') },
    { label: 'Annulla la disposizione', check: () => waitToast(page, 'Disposizione annullata') },
    { label: 'Riduci', setup: async () => (z0 = await zoom()), check: async () => assert.ok(Math.abs((await zoom()) - z0 / 1.3) < 1e-9) },
    { label: 'Ingrandisci', setup: async () => (z0 = await zoom()), check: async () => assert.ok(Math.abs((await zoom()) - z0 * 1.3) < 1e-9) },
    { label: 'Adatta lo schema alla finestra', setup: async () => (z0 = await zoom()), check: async () => {
      // the same fit as the zoom button's
      const fit = await zoom();
      assert.notEqual(fit, z0);
      await page.click('.zoomBtns button[aria-label="Adatta lo schema alla finestra"]');
      assert.equal(await zoom(), fit);
    } },
    { label: 'Nomi delle porte', setup: async () => (z0 = await ui(page, 'labels')), check: async () => assert.equal(await ui(page, 'labels'), !z0) },
    { label: 'Copertura radio', setup: async () => (z0 = await ui(page, 'cover')), check: async () => assert.equal(await ui(page, 'cover'), !z0) },
    { label: 'Controlla il tipo di cavo (dritto o incrociato)', setup: async () => (z0 = await ui(page, 'cableRule')), check: async () => {
      assert.equal(await ui(page, 'cableRule'), !z0);
      await waitToast(page, z0 ? 'Controllo dei cavi disattivato' : 'Controllo dei cavi attivo');
    } },
    // the theme's own test (layout.test.mjs) follows it across a reload
    { label: 'Tema scuro', setup: async () => (z0 = await page.evaluate(() => document.documentElement.classList.contains('dark'))), check: async () => {
      await waitFor(page, (was) => document.documentElement.classList.contains('dark') !== was, z0);
    } },
    ...[['schema', 'Icone: schema'], ['pieno', 'Icone: piene'], ['tessere', 'Icone: tessere'], ['iso', 'Icone: rilievo'], ['iso2', 'Icone: rilievo chiaro']].map(([k, label]) => ({
      label, check: async () => {
        assert.equal(await ui(page, 'icons'), k);
        assert.equal(await page.evaluate(() => localStorage.getItem('velicora.icone')), k);
      },
    })),
  ]);
  assert.deepEqual(errors, []);
  await context.close();
});

test('every entry of the annotation and group menus does what it says', async () => {
  const { page, errors, context } = await boot();
  const a = await quick(page, 'pc');
  const b = await quick(page, 'pc');
  await api(page, 'placeItems', { devs: [{ id: a.id, x: 500, y: 160 }, { id: b.id, x: 640, y: 160 }], done: true });
  const label = (await api(page, 'noteAdd', { kind: 'label', x: 140, y: 80 })).note;
  const box = (await api(page, 'noteAdd', { kind: 'box', x: 100, y: 200 })).note;
  const shape = (await api(page, 'noteAdd', { kind: 'shape', shape: 'rect', x: 200, y: 460 })).note;
  await page.click('.zoomBtns button[aria-label="Adatta lo schema alla finestra"]');
  await page.waitForSelector(`[data-note="${shape.id}"]`);
  const note = async (id) => (await notes(page)).find((n) => n.id === id);
  const colours = (id, kind) => [['giallo', 'Giallo'], ['azzurro', 'Azzurro'], ['verde', 'Verde'], ['rosa', 'Rosa'], ['arancio', 'Arancio'], ['viola', 'Viola'], ['grigio', 'Grigio']]
    .map(([k, l]) => ({ label: l, check: async () => assert.equal((await note(id))[kind === 'label' ? 'bg' : 'color'], k) }));
  const front = (id) => [
    { label: 'Porta in primo piano', check: async () => assert.equal((await note(id)).front, true) },
    { label: 'Porta in secondo piano', check: async () => assert.ok(!(await note(id)).front) },
  ];
  const dupDel = (id) => [
    { label: 'Duplica', check: async () => {
      const [orig, copy] = [await note(id), (await notes(page)).at(-1)];
      assert.notEqual(copy.id, id);
      assert.deepEqual([copy.kind, copy.text, copy.x, copy.y], [orig.kind, orig.text, orig.x + 24, orig.y + 24]);
      await api(page, 'removeItems', { notes: [copy.id] });
    } },
    { label: 'Elimina', check: async () => assert.equal(await note(id), undefined) },
  ];
  const editText = (title) => ({ label: 'Modifica il testo…', check: () => dialogOpen(page, title) });

  await runMenu(page, 'label', () => centre(page, `[data-note="${label.id}"] text`), 'Etichetta', [
    editText('Etichetta'), ...colours(label.id, 'label'),
    { label: 'Nessuno', check: async () => assert.ok(!(await note(label.id)).bg) },
    ...front(label.id), ...dupDel(label.id),
  ]);
  await runMenu(page, 'text box', () => centre(page, `[data-note="${box.id}"] .boxBg`), 'Area di testo', [
    editText('Area di testo'), ...colours(box.id, 'box'), ...front(box.id), ...dupDel(box.id),
  ]);
  const shapeAt = () => centre(page, `[data-note="${shape.id}"] .shapeBody`);
  await runMenu(page, 'shape', shapeAt, 'Figura · ', [
    { label: 'Ruota di 15°', check: async () => assert.equal((await note(shape.id)).rot, 15) },
    { label: 'Ruota di 90°', check: async () => assert.equal((await note(shape.id)).rot, 105) },
    { label: 'Annulla la rotazione', check: async () => assert.ok(!(await note(shape.id)).rot) },
    ...colours(shape.id, 'shape'), ...front(shape.id),
    { label: 'Duplica', check: async () => {
      const copy = (await notes(page)).at(-1);
      assert.equal(copy.shape, 'rect');
      await api(page, 'removeItems', { notes: [copy.id] });
    } },
    { label: 'Trasforma in gruppo', check: async () => {
      await waitToast(page, 'Ora la figura è il gruppo «Gruppo 1»');
      assert.equal((await note(shape.id)).group, true);
    } },
  ], { partial: true }); // deleting a note is tested above
  await api(page, 'removeItems', { notes: [shape.id] });

  // a group around the two PCs
  const made = async () => {
    const g = await api(page, 'groupSel', { devs: [a.id, b.id] });
    await page.waitForSelector(`[data-tab="${g.id}"]`);
    groupId = g.id;
  };
  let groupId = 0;
  await made();
  const tabAt = () => centre(page, `[data-tab="${groupId}"] text`);
  await runMenu(page, 'group', tabAt, 'Gruppo «', [
    { label: 'Rinomina il gruppo…', check: () => dialogOpen(page, 'Rinomina il gruppo') },
    { label: 'Seleziona tutto il gruppo', check: async () => {
      assert.deepEqual((await ui(page, 'selDevs')).sort(), [a.id, b.id].sort());
      assert.ok((await ui(page, 'selNotes')).includes(groupId));
    } },
    { label: 'Copia il gruppo', check: () => waitToast(page, 'Copiati 2 dispositivi, 1 annotazione:') },
    ...['Giallo', 'Azzurro', 'Verde', 'Rosa', 'Arancio', 'Viola', 'Grigio'].map((l) => ({
      label: l, check: async () => assert.equal((await note(groupId)).color, l.toLowerCase()),
    })),
    { label: 'Sciogli il gruppo', check: async () => {
      assert.equal(await note(groupId), undefined);
      assert.equal((await devices(page)).length, 2, 'the devices stay');
    } },
    { label: 'Elimina il gruppo con i dispositivi', setup: made, check: async () => {
      await dialogOpen(page, 'Eliminare il gruppo?');
      assert.match(await page.textContent('[role="dialog"]'), /Dispositivi: PC1, PC2\./);
      await page.click('[role="dialog"] button:text-is("Elimina")');
      await waitFor(page, () => window.__velicora.W.devs.length === 0);
    } },
  ]);
  assert.deepEqual(errors, []);
  await context.close();
});
