// Start-up: what the table shows first, the launcher hand-off, the ready
// title and the closing of the loading screen.
import { call } from '../api';
import { UI } from '../state';
import { dialog } from '../panels/overlay';
import { findPrev, resumeOffer, scheduleSave } from './save';
import { startLoop } from './loop';
import { toast } from './toast';

export const READY_TITLE = 'Velicora simulatore di rete';
export const SPLASH_FINALE = 440;
export const SPLASH_FADE = 320;

declare global {
  interface Window {
    __exe?: string;
    __spT0?: number;
    __velicoraOn?: boolean;
    __spFail?: (m: string) => void;
    velicoraApri?: unknown;
    VelicoraApp?: { pronto?: () => void; salva?: (...a: unknown[]) => void };
  }
}

export interface HandOff {
  script: string;
  restore: string; // the fragment to put back afterwards
}

// The launcher's hand-off in the address fragment, read once at start.
export function readHandOff(hash: string): HandOff | null {
  const m = /^#(exe&)?apri=(apri-[0-9]{6,20}\.js)$/.exec(hash);
  if (!m) return null;
  return { script: m[2], restore: /^#exe(&|$)/.test(hash) ? '#exe' : '#' };
}

// The name "Salva" proposes: that of the project file last opened.
export let currentFile: string | null = null;
export function forgetFile() {
  currentFile = null;
}
export function setCurrentFile(name: string) {
  currentFile = name;
}

let afterLoadFn: (pick: boolean, pickId?: number) => void = () => {};
export function setAfterLoad(fn: (pick: boolean, pickId?: number) => void) {
  afterLoadFn = fn;
}

function restoreFragment(f: string) {
  try {
    history.replaceState(history.state, '', location.pathname + location.search + f);
  } catch {
    location.hash = f;
  }
}

// Opens a project file's text: the engine reads, checks and loads it; an
// altered file asks first.
export function rfOpen(text: string, name: string, done: (msg: string | null) => void, accept = false) {
  const a = call('open', { text, name, accept, now: new Date().toISOString(), tz: -new Date().getTimezoneOffset() });
  if (!a.ok) return done(a.error ?? 'errore');
  if (a.dialog) {
    const d = a.dialog;
    dialog.value = {
      title: d.title,
      body: () => (
        <div class="confirmText">
          <p>{d.text}</p>
          {d.note && <p>{d.note}</p>}
        </div>
      ),
      buttons: [
        { label: d.cancel, action: () => done('annullato') },
        { label: d.confirm, primary: true, action: () => rfOpen(text, name, done, true) },
      ],
      onClose: () => {},
    };
    return;
  }
  afterLoadFn(true);
  currentFile = a.fileName ?? null;
  if (a.notice) toast(a.notice, a.error ? 'bad' : 'ok');
  done(null);
}

export function exeOpen(h: HandOff) {
  const s = document.createElement('script');
  s.src = h.script;
  s.onload = () => {
    const v = window.velicoraApri as { nome?: unknown; testo?: unknown } | undefined;
    delete window.velicoraApri;
    s.remove();
    restoreFragment(h.restore);
    if (!v || typeof v !== 'object' || typeof v.testo !== 'string') {
      toast('Il file da aprire non è arrivato a Velicora.', 'bad');
      return;
    }
    rfOpen(v.testo, typeof v.nome === 'string' ? v.nome : '', (msg) => {
      if (msg && msg !== 'annullato') toast(msg, 'bad');
    });
  };
  s.onerror = () => {
    s.remove();
    restoreFragment(h.restore);
    toast('Velicora non riesce a leggere il file da aprire.', 'bad');
  };
  document.head.appendChild(s);
}

export function start(data: unknown, handOff: HandOff | null) {
  let shown = false;
  if (data && typeof data === 'object' && (data as { app?: unknown }).app === 'velicora') {
    const a = call('load', { record: data });
    if (a.ok) {
      shown = true;
      afterLoadFn(true);
    }
  }
  if (!shown) {
    const prev = findPrev();
    if (location.hash === '#esempio') {
      const a = call('example');
      afterLoadFn(true, a.ok ? a.pick : undefined);
    } else if (handOff) {
      call('reset');
      afterLoadFn(false);
      exeOpen(handOff);
    } else {
      call('reset');
      afterLoadFn(false);
      if (prev) resumeOffer();
    }
  }
  startLoop();
  if (window.__exe) document.title = window.__exe;
  (window as any).__velicoraReadyAt = Date.now();
  try {
    window.VelicoraApp?.pronto?.();
  } catch {}
  closeSplash();
  void UI;
  void scheduleSave;
}

export function closeSplash() {
  const sp = document.getElementById('splash');
  if (!sp) return;
  if (window.__exe) {
    sp.classList.add('out');
    window.setTimeout(() => sp.remove(), SPLASH_FADE);
    return;
  }
  sp.classList.add('ok');
  window.setTimeout(() => {
    sp.classList.add('out');
    window.setTimeout(() => sp.remove(), SPLASH_FADE);
  }, SPLASH_FINALE);
}
