// Files on their way out and in: «Salva» through the environment's download
// service, the system's save-as dialog, the browser's downloads or a text to
// copy; `saveFile` for every other file the page makes; the «Apri» dialog.
import { signal } from '@preact/signals';
import { call } from '../api';
import { dialog } from '../panels/overlay';
import { currentFile, rfOpen, setCurrentFile } from './start';
import { prevAvailable, resumeWork } from './save';
import { toast } from './toast';

export const DOWNLOAD_LIFE = 30000;

type Outcome = 'ok' | 'declined' | 'failed';

interface SavePicker {
  (opts: { suggestedName: string; types: { description: string; accept: Record<string, string[]> }[] }): Promise<{
    name: string;
    createWritable(): Promise<{ write(data: Blob | string): Promise<void>; close(): Promise<void> }>;
  }>;
}

declare global {
  interface Window {
    showSaveFilePicker?: SavePicker;
    __velicoraSalvato?: (n: number, outcome: string) => void;
    __velicoraHost?: { data?: unknown; save?: (name: string, bytes: Uint8Array, type: string) => Promise<string> | string };
  }
}

// Counters the browser tests read: which way each save went.
export const fileStats = { bridge: 0, picker: 0, download: 0, text: 0 };

function bytesOf(data: string | Uint8Array): Uint8Array {
  return typeof data === 'string' ? new TextEncoder().encode(data) : data;
}

function base64(bytes: Uint8Array): string {
  let bin = '';
  for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(bin);
}

// ---- the Android application's bridge ----

let seq = 0;
const waiting = new Map<number, (outcome: string) => void>();

window.__velicoraSalvato = (n: number, outcome: string) => {
  const done = waiting.get(Number(n));
  if (!done) return;
  waiting.delete(Number(n));
  done(String(outcome));
};

// The application shows its own save dialog and answers later with "ok",
// "annullato" or the reason it did not write; anything but "ok" is a refusal.
function androidSave(name: string, bytes: Uint8Array): Promise<Outcome> {
  const app = window.VelicoraApp!;
  const n = ++seq;
  return new Promise((resolve) => {
    waiting.set(n, (outcome) => {
      if (outcome === 'ok') return resolve('ok');
      if (outcome !== 'annullato') toast('Il file non è stato salvato: ' + outcome + '.', 'bad');
      resolve('declined');
    });
    try {
      app.salva!(n, name, base64(bytes));
    } catch {
      waiting.delete(n);
      toast('Il file non è stato salvato.', 'bad');
      resolve('declined');
    }
  });
}

// A download service of the environment, when there is one.
async function bridgeSave(name: string, bytes: Uint8Array, type: string): Promise<Outcome | null> {
  if (typeof window.VelicoraApp?.salva === 'function') {
    fileStats.bridge++;
    return androidSave(name, bytes);
  }
  const host = window.__velicoraHost;
  if (host && typeof host.save === 'function') {
    fileStats.bridge++;
    try {
      const r = await host.save(name, bytes, type);
      return r === 'ok' ? 'ok' : r === 'declined' ? 'declined' : 'failed';
    } catch {
      return 'failed';
    }
  }
  return null;
}

// The browser's download; false when this page cannot start one.
function download(name: string, bytes: Uint8Array, type: string): boolean {
  try {
    if (!('download' in HTMLAnchorElement.prototype)) return false;
    const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    a.click();
    window.setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_LIFE);
    fileStats.download++;
    return true;
  } catch {
    return false;
  }
}

// ---- saving a project or cabling file ----

function fileType() {
  const a = call('rfName', { name: '' });
  return { ext: String(a.ext ?? '.velicora'), mime: String(a.mime ?? 'application/x-velicora'), tipo: String(a.tipo ?? '') };
}

export function rfName(name: string | null): string {
  const a = call('rfName', { name: name ?? '' });
  return a.ok ? a.name : 'velicora-progetto.velicora';
}

// `what` is the subject of the notice: "Progetto", or the cabling view's.
export async function rfSave(name: string, text: string, what: string) {
  const { ext, mime, tipo } = fileType();
  const bytes = bytesOf(text);
  const bridged = await bridgeSave(name, bytes, mime);
  if (bridged === 'ok') return toast(`${what} salvato in ${name}`, 'ok');
  if (bridged === 'declined') return;
  if (bridged === null && typeof window.showSaveFilePicker === 'function') {
    try {
      fileStats.picker++;
      const h = await window.showSaveFilePicker({ suggestedName: name, types: [{ description: tipo, accept: { [mime]: [ext] } }] });
      const w = await h.createWritable();
      await w.write(text);
      await w.close();
      if (what === 'Progetto') setCurrentFile(h.name);
      return toast(`${what} salvato in ${h.name}`, 'ok');
    } catch (e) {
      if ((e as Error)?.name === 'AbortError') return;
    }
  }
  if (download(name, bytes, mime)) return toast(`${what} salvato in ${name} (cartella dei download)`, 'ok');
  textDialog(name, text);
}

const copyNote = signal('');

// The last way: the text to keep by hand.
function textDialog(name: string, text: string) {
  fileStats.text++;
  copyNote.value = '';
  let area: HTMLTextAreaElement | null = null;
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(text);
      copyNote.value = 'Copiato negli appunti.';
    } catch {
      area?.focus();
      area?.select();
      copyNote.value = 'Seleziona il testo e copialo a mano.';
    }
  };
  dialog.value = {
    title: 'Salva il progetto',
    wide: true,
    body: () => (
      <div class="saveText">
        <p>Qui non si possono scrivere file: copia questo testo e conservalo in un file {name ? name : 'con estensione .velicora'}, senza modificarlo, poi riaprilo con «Apri».</p>
        <textarea rows={10} readOnly value={text} ref={(el) => { area = el; }} />
        {copyNote.value && <p class="muted" role="status">{copyNote.value}</p>}
      </div>
    ),
    buttons: [
      { label: 'Copia', primary: true, action: () => (void copy(), false) },
      { label: 'Chiudi', action: () => {} },
    ],
  };
}

// «Salva»: the project as a file under the name `rfName` proposes.
export function saveProject() {
  const a = call('fileText', { kind: 'progetto', salvato: new Date().toISOString() });
  if (!a.ok) return toast(a.error ?? 'errore', 'bad');
  void rfSave(rfName(currentFile), a.text, 'Progetto');
}

// Any other file the page makes: pcap, images, PDF sheets, CSV tables.
export async function saveFile(name: string, data: string | Uint8Array, type: string, message: string) {
  const bytes = bytesOf(data);
  const bridged = await bridgeSave(name, bytes, type);
  if (bridged === 'ok') return toast(message, 'ok');
  if (bridged === 'declined') return;
  if (bridged === 'failed') return toast('Il salvataggio del file non è riuscito in questa vista.', 'bad');
  if (download(name, bytes, type)) return toast(message, 'ok');
  toast('Questo ambiente non permette di salvare file.', 'bad');
}

// ---- «Apri» ----

const openText = signal('');
const openErr = signal('');
export const OPEN_TITLE = 'Apri un progetto';

export function openDlg() {
  openText.value = '';
  openErr.value = '';
  const done = (msg: string | null) => {
    if (msg === null) dialog.value = null;
    else if (msg !== 'annullato') {
      if (dialog.value?.title === OPEN_TITLE) openErr.value = msg;
      else toast(msg, 'bad');
    }
  };
  const resume = prevAvailable();
  dialog.value = {
    title: OPEN_TITLE,
    body: () => (
      <div class="openDlg">
        <p>Scegli un file .velicora (vanno bene anche i .json delle versioni precedenti) oppure incollane il contenuto. La rete attuale verrà sostituita.</p>
        {resume && <button class="resumeBtn" onClick={() => { dialog.value = null; resumeWork(); }}>Riprendi l'ultimo lavoro salvato in automatico</button>}
        <input type="file" accept=".velicora,.json" onChange={async (e) => {
          const f = (e.target as HTMLInputElement).files?.[0];
          if (f) rfOpen(await f.text(), f.name, done);
        }} />
        <textarea rows={6} placeholder="Incolla qui il contenuto di un file salvato da Velicora" value={openText.value}
          onInput={(e) => (openText.value = (e.target as HTMLTextAreaElement).value)} />
        {openErr.value && <p class="fieldErr">{openErr.value}</p>}
      </div>
    ),
    buttons: [
      { label: 'Annulla', action: () => {} },
      { label: 'Carica', primary: true, action: () => { rfOpen(openText.value, '', done); return false; } },
    ],
  };
}
