// Saving and opening on the built page: the system's save-as dialog (a
// stub), the browser's download, the text to copy, the Android bridge (a
// stub), «Apri», «Nuovo» and the automatic save.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { api, launch, open, ready, waitToast } from './lib.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

const LEGACY = await readFile(new URL('../../tests/fixtures/legacy.json', import.meta.url), 'utf8');
const WORK = JSON.stringify({ app: 'velicora', v: 1, nextId: 3, devs: [{ id: 1, type: 'pc', x: 100, y: 100, cfg: { hostname: 'PC-Salvato', ifs: { eth0: { up: true } } } }], links: [], notes: [], racks: [], rackv: 2, cab: { sites: [], geo: [] } });

// A page whose environment is set up before the page's own script runs.
async function boot({ init = null, arg = null, ...opts } = {}) {
  const s = await open(browser, opts);
  if (init) {
    await s.context.addInitScript(init, arg);
    await s.page.reload();
  }
  await ready(s.page);
  return s;
}

// The save-as dialog of Chromium, answered by the test: it records what it
// was asked and what was written.
function pickerStub(answer) {
  window.__asked = [];
  window.__written = [];
  window.showSaveFilePicker = async (opts) => {
    window.__asked.push(opts);
    if (answer === 'cancel') throw new DOMException('annullato', 'AbortError');
    if (answer === 'broken') throw new DOMException('no', 'SecurityError');
    return {
      name: answer,
      createWritable: async () => ({ write: async (t) => void window.__written.push(t), close: async () => {} }),
    };
  };
}

const noPicker = () => {
  delete window.showSaveFilePicker;
};

async function clearToasts(page) {
  await page.$$eval('.toast .toastX', (xs) => xs.forEach((x) => x.click()));
  await page.waitForSelector('.toast', { state: 'detached' });
}

async function openFile(page, name, text) {
  await page.click('.top button:text-is("Apri")');
  await page.setInputFiles('.openDlg input[type=file]', { name, mimeType: 'application/json', buffer: Buffer.from(text) });
  await page.waitForSelector('.dialog', { state: 'detached' });
}

test('«Salva» uses the save-as dialog, proposing the name and type, and remembers the chosen name', async () => {
  const { page, errors, context } = await boot({ fragment: '#esempio', init: pickerStub, arg: 'aula.velicora' });
  await page.click('.top button:text-is("Salva")');
  await waitToast(page, 'Progetto salvato in aula.velicora');
  const asked = await page.evaluate(() => window.__asked);
  assert.deepEqual(asked, [{ suggestedName: 'velicora-progetto.velicora', types: [{ description: 'Progetto di Velicora', accept: { 'application/x-velicora': ['.velicora'] } }] }]);
  const [text] = await page.evaluate(() => window.__written);
  assert.match(text, /^\{\n "velicora": \{\n  "firma": "VELICORA"/);
  assert.equal((await api(page, 'read', { text, name: 'aula.velicora' })).altered, false);
  // the next save proposes the chosen name
  await page.click('.top button:text-is("Salva")');
  await page.waitForFunction(() => window.__asked.length === 2);
  assert.equal((await page.evaluate(() => window.__asked[1])).suggestedName, 'aula.velicora');
  // a file opened as Rete:lab?.json is proposed as Rete-lab-.velicora
  await openFile(page, 'Rete:lab?.json', LEGACY);
  await page.click('.top button:text-is("Salva")');
  await page.waitForFunction(() => window.__asked.length === 3);
  assert.equal((await page.evaluate(() => window.__asked[2])).suggestedName, 'Rete-lab-.velicora');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a cancelled save-as dialog does nothing; a broken one falls back to the download', async () => {
  const { page, errors, context } = await boot({ fragment: '#esempio', init: pickerStub, arg: 'cancel' });
  await clearToasts(page);
  await page.click('.top button:text-is("Salva")');
  await page.waitForFunction(() => window.__asked.length === 1);
  assert.deepEqual(await page.evaluate(() => window.__velicora.files), { bridge: 0, picker: 1, download: 0, text: 0 });
  assert.equal(await page.$('.toast'), null);
  await context.close();

  const b = await boot({ fragment: '#esempio', init: pickerStub, arg: 'broken' });
  const [dl] = await Promise.all([b.page.waitForEvent('download'), b.page.click('.top button:text-is("Salva")')]);
  assert.equal(dl.suggestedFilename(), 'velicora-progetto.velicora');
  await waitToast(b.page, 'Progetto salvato in velicora-progetto.velicora (cartella dei download)');
  assert.deepEqual(errors, []);
  assert.deepEqual(b.errors, []);
  await b.context.close();
});

test('without a save-as dialog the browser downloads, under the name rfName gives', async () => {
  const { page, errors, context } = await boot({ init: noPicker });
  await openFile(page, 'Rete:lab?.json', LEGACY);
  await waitToast(page, 'Progetto aperto');
  // an opened file leaves nothing to undo
  assert.equal(await page.isDisabled('button[data-undo="undo"]'), true);
  const [dl] = await Promise.all([page.waitForEvent('download'), page.click('.top button:text-is("Salva")')]);
  assert.equal(dl.suggestedFilename(), 'Rete-lab-.velicora');
  await waitToast(page, 'Progetto salvato in Rete-lab-.velicora (cartella dei download)');
  const text = await readFile(await dl.path(), 'utf8');
  assert.equal((await api(page, 'read', { text, name: 'x.velicora' })).kind, 'progetto');
  assert.deepEqual(errors, []);
  await context.close();
});

test('where not even a download is possible, the text to copy', async () => {
  const init = () => {
    delete window.showSaveFilePicker;
    URL.createObjectURL = () => {
      throw new Error('no downloads here');
    };
  };
  const { page, errors, context } = await boot({ fragment: '#esempio', init });
  await page.click('.top button:text-is("Salva")');
  await page.waitForSelector('.dialog h2:text-is("Salva il progetto")');
  assert.equal(await page.textContent('.saveText p'), 'Qui non si possono scrivere file: copia questo testo e conservalo in un file velicora-progetto.velicora, senza modificarlo, poi riaprilo con «Apri».');
  const text = await page.inputValue('.saveText textarea');
  assert.equal((await api(page, 'read', { text, name: '' })).altered, false);
  // the clipboard refuses: the text is selected for copying by hand
  await page.evaluate(() => (navigator.clipboard.writeText = () => Promise.reject(new Error('no'))));
  await page.click('.dialog button:text-is("Copia")');
  await page.waitForSelector('.saveText p[role=status]:text-is("Seleziona il testo e copialo a mano.")');
  assert.equal(await page.evaluate(() => document.activeElement.tagName), 'TEXTAREA');
  await page.evaluate(() => (navigator.clipboard.writeText = (t) => ((window.__copied = t), Promise.resolve())));
  await page.click('.dialog button:text-is("Copia")');
  await page.waitForSelector('.saveText p[role=status]:text-is("Copiato negli appunti.")');
  assert.equal(await page.evaluate(() => window.__copied), text);
  await page.click('.dialog button:text-is("Chiudi")');
  assert.equal(await page.$('.dialog'), null);
  assert.deepEqual(errors, []);
  await context.close();
});

// The Android application: `salva` takes the number, the name and the
// content in Base64; the answer comes later through __velicoraSalvato.
function androidStub() {
  window.__calls = [];
  window.__answer = 'ok';
  window.VelicoraApp = {
    pronto: () => void (window.__pronto = true),
    salva: (n, name, b64) => {
      if (window.__answer === 'throw') throw new Error('bridge down');
      window.__calls.push({ n, name, b64 });
      setTimeout(() => window.__velicoraSalvato(n, window.__answer), 10);
    },
  };
}

test('the Android bridge saves, declines quietly and reports a reason', async () => {
  const { page, errors, context } = await boot({ fragment: '#esempio', init: androidStub });
  assert.equal(await page.evaluate(() => window.__pronto), true);
  await page.click('.top button:text-is("Salva")');
  await waitToast(page, 'Progetto salvato in velicora-progetto.velicora');
  const [call] = await page.evaluate(() => window.__calls);
  assert.equal(call.n, 1);
  assert.equal(call.name, 'velicora-progetto.velicora');
  const text = Buffer.from(call.b64, 'base64').toString('utf8');
  assert.equal((await api(page, 'read', { text, name: call.name })).altered, false);
  assert.deepEqual(await page.evaluate(() => window.__velicora.files), { bridge: 1, picker: 0, download: 0, text: 0 });

  await clearToasts(page);
  await page.evaluate(() => (window.__answer = 'annullato'));
  await page.click('.top button:text-is("Salva")');
  await page.waitForFunction(() => window.__calls.length === 2);
  assert.equal((await page.evaluate(() => window.__calls[1])).n, 2);
  await page.evaluate(() => (window.__answer = 'spazio esaurito'));
  await page.click('.top button:text-is("Salva")');
  await waitToast(page, 'Il file non è stato salvato: spazio esaurito.');
  await page.evaluate(() => (window.__answer = 'throw'));
  await page.click('.top button:text-is("Salva")');
  await waitToast(page, 'Il file non è stato salvato.');
  // a refusal never falls back to another way
  assert.deepEqual(await page.evaluate(() => window.__velicora.files), { bridge: 4, picker: 0, download: 0, text: 0 });
  assert.equal(await page.evaluate(() => [...document.querySelectorAll('.toast .toastText')].some((t) => t.textContent.startsWith('Progetto salvato'))), false);
  assert.deepEqual(errors, []);
  await context.close();
});

test('«Apri» offers the earlier work only when there is some; «Nuovo» asks first', async () => {
  const { page, errors, context } = await boot({ storage: { 'velicora.topologia': WORK } });
  await page.click('.top button:text-is("Apri")');
  assert.equal(await page.textContent('.dialog h2'), 'Apri un progetto');
  assert.equal(await page.textContent('.openDlg p'), 'Scegli un file .velicora (vanno bene anche i .json delle versioni precedenti) oppure incollane il contenuto. La rete attuale verrà sostituita.');
  assert.equal(await page.getAttribute('.openDlg textarea', 'placeholder'), 'Incolla qui il contenuto di un file salvato da Velicora');
  assert.equal(await page.getAttribute('.openDlg input[type=file]', 'accept'), '.velicora,.json');
  await page.click('.openDlg button:text-is("Riprendi l\'ultimo lavoro salvato in automatico")');
  await waitToast(page, 'Ultimo lavoro ripreso');
  await page.waitForFunction(() => window.__velicora.W.devs.some((d) => d.hostname === 'PC-Salvato'));
  assert.equal(await page.$('.dialog'), null);

  // «Nuovo» cancelled keeps the table, confirmed empties it and the history
  await page.click('.palItem[data-type="pc"]');
  await page.waitForFunction(() => window.__velicora.W.devs.length === 2);
  await page.click('.top button:text-is("Nuovo")');
  assert.equal(await page.textContent('.dialog h2'), 'Svuotare il tavolo?');
  assert.match(await page.textContent('.dialog .dialogBody'), /Dispositivi, cavi e configurazioni attuali verranno eliminati\. Salva prima la topologia se vuoi conservarla\./);
  await page.click('.dialog button:text-is("Annulla")');
  assert.equal(await page.evaluate(() => window.__velicora.W.devs.length), 2);
  await page.click('.top button:text-is("Nuovo")');
  await page.click('.dialog button:text-is("Svuota")');
  await page.waitForFunction(() => window.__velicora.W.devs.length === 0);
  assert.equal(await page.isDisabled('button[data-undo="undo"]'), true);
  await context.close();

  // a browser with nothing stored: no resume button
  const b = await boot();
  await b.page.click('.top button:text-is("Apri")');
  await b.page.waitForSelector('.openDlg');
  assert.equal(await b.page.locator('.openDlg button').count(), 0);
  assert.deepEqual(errors, []);
  assert.deepEqual(b.errors, []);
  await b.context.close();
});

test('the automatic save: one write for a burst of 200 changes; full storage says nothing', async () => {
  const { page, errors, context } = await boot();
  await page.waitForFunction(() => window.__velicora.saves.runs > 0, null, { timeout: 5000 });
  const before = await page.evaluate(() => ({ ...window.__velicora.saves }));
  // 200 changes, one per display frame: each comes well inside the 1200 ms of the one before
  await page.evaluate(async () => {
    for (let i = 0; i < 200; i++) {
      window.__velicora.call('addDevice', { type: 'pc', x: (i % 20) * 60, y: Math.floor(i / 20) * 60 });
      await new Promise((r) => requestAnimationFrame(r));
    }
  });
  await page.waitForFunction((n) => window.__velicora.saves.runs > n, before.runs, { timeout: 5000 });
  const after = await page.evaluate(() => ({ ...window.__velicora.saves }));
  assert.equal(after.writes - before.writes, 1);
  assert.equal(after.runs - before.runs, 1);
  assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('velicora.topologia'))).devs.length, 200);
  await context.close();

  const full = () => {
    Storage.prototype.setItem = function () {
      throw new DOMException('piena', 'QuotaExceededError');
    };
  };
  const b = await boot({ init: full });
  await b.page.waitForFunction(() => window.__velicora.saves.runs > 0, null, { timeout: 5000 });
  await b.page.click('.palItem[data-type="pc"]');
  await b.page.waitForFunction(() => window.__velicora.saves.runs > 1, null, { timeout: 5000 });
  assert.equal(await b.page.evaluate(() => window.__velicora.saves.writes), 0);
  assert.equal(await b.page.locator('.toast.bad').count(), 0);
  assert.deepEqual(errors, []);
  assert.deepEqual(b.errors, []);
  await b.context.close();
});
