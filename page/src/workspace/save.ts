// The automatic copy of the work in local storage, with the reserve key and
// the offer to resume earlier work on an empty table.
import { call } from '../api';
import { toast } from './toast';
import { unTouch } from './undo';

export const KEY = 'velicora.topologia';
export const KEYP = KEY + '.prec';
export const SAVE_DELAY = 1200;
export const OFFER_LIFE = 30000;

// How often the automatic copy ran and how often it wrote: the browser tests
// read it to tell "nothing was saved" from "not saved yet".
export const saveStats = { runs: 0, writes: 0 };

let timer = 0;
let prevAt: string | null = null;
let onLoad: (() => void) | null = null;

export function onAfterLoad(fn: () => void) {
  onLoad = fn;
}

function read(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function hasWorkText(text: string | null): boolean {
  if (!text) return false;
  const a = call('hasWork', { text });
  return a.ok && a.work;
}

// The first storage key whose text is a project with work in it.
export function prevWork(): string | null {
  for (const k of [KEY, KEYP]) if (hasWorkText(read(k))) return k;
  return null;
}

export function findPrev() {
  prevAt = prevWork();
  return prevAt;
}

export function prevAvailable(): boolean {
  return prevAt !== null;
}

// Every change of the world comes here: undo hears of it first.
export function scheduleSave() {
  unTouch();
  clearTimeout(timer);
  timer = window.setTimeout(saveNow, SAVE_DELAY);
}

// The earlier work found at start-up is never replaced by a table without
// work; the first table with work moves it to the reserve key.
export function saveNow() {
  clearTimeout(timer);
  saveStats.runs++;
  const a = call('autoText', { prev: prevAt === KEY ? 'KEY' : prevAt === KEYP ? 'KEYP' : undefined });
  if (!a.ok) {
    console.error('[velicora] salvataggio automatico:', a.error);
    return;
  }
  if (!a.write) return;
  const text = a.text;
  try {
    if (a.move) {
      const old = localStorage.getItem(KEY);
      try {
        if (old !== null) localStorage.setItem(KEYP, old);
        prevAt = KEYP;
      } catch {
        prevAt = null;
        try {
          localStorage.removeItem(KEYP);
        } catch {}
      }
    }
    localStorage.setItem(KEY, text);
    saveStats.writes++;
  } catch {
    // storage missing, full or refused: the page goes on without it
  }
}

export function resumeWork() {
  const key = prevAt;
  const text = key ? read(key) : null;
  if (!key || !text || !hasWorkText(text)) {
    toast("Non c'è un lavoro precedente da riprendere.", 'bad');
    return;
  }
  const err = tryLoad(text);
  if (err) toast("L'ultimo lavoro non si può leggere: " + err, 'bad');
  else toast('Ultimo lavoro ripreso', 'ok');
}

// Loads a project record given as text: null, or the message.
export function tryLoad(text: string): string | null {
  let record: unknown;
  try {
    record = JSON.parse(text);
  } catch {
    return 'Il testo non è un JSON valido.';
  }
  const a = call('load', { record });
  if (!a.ok) return a.error ?? 'errore';
  onLoad?.();
  return null;
}

export function resumeOffer() {
  toast("Tavolo vuoto. L'ultimo lavoro è conservato.", '', { life: OFFER_LIFE, button: { label: 'Riprendi', action: resumeWork } });
}
