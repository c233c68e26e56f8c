// The display-frame loop: moves simulated time, takes the engine's
// notifications, redraws what changed, paces the event list, shows the clock.
import { call, eng } from '../api';
import { clockText } from '../fmt';
import { dirty, UI, W } from '../state';
import { pull, takeNotices as notices } from '../store';
import type { Table } from './table';
import type { EventList } from './events';
import { pollPings } from './ping';
import { scheduleSave } from './save';
import { toast } from './toast';

export const SPEEDS = [0.25, 0.5, 1, 2, 4];

let table: Table;
let events: EventList;
let last = -1;
let clockEl: HTMLElement | null = null;
let clockShown = '';
let panelAt = 0;
export const PANEL_REFRESH = 300;
export const stats = { frames: 0, busy: 0, worst: 0 };

export function loopInit(t: Table, ev: EventList, clock: HTMLElement) {
  table = t;
  events = ev;
  clockEl = clock;
}

function advanceTo(target: number) {
  const t = eng().clock();
  if (target <= t) return;
  const a = call('advance', { ms: target - t, frame: true });
  if (!a.ok) console.error('[velicora] errore durante la simulazione:', a.error);
}

// One display frame of simulated time; the engine knows how far the
// controls take it. True when a step reached its target.
function drive(elapsed: number): boolean {
  const a = call('advance', { elapsed, running: UI.running.value, speed: UI.speed.value, stepTo: UI.stepTo.value ?? undefined, stepSpan: UI.stepSpan.value });
  if (!a.ok) {
    console.error('[velicora] errore durante la simulazione:', a.error);
    return false;
  }
  return !!a.stepDone;
}

function takeNotices() {
  pull();
  const { names, devs } = notices();
  for (const n of names) {
    if (n === 'change') {
      dirty.topo = true;
      dirty.insp = true;
      scheduleSave();
    } else if (n === 'event') dirty.ev = true;
    else if (n === 'iot' || n === 'ctl') for (const d of devs) dirty.devs.add(d);
    else dirty.insp = true;
  }
}

export function frame(now: number) {
  const t0 = performance.now();
  try {
    const elapsed = last < 0 ? 0 : now - last;
    last = now;
    const t = eng().clock();
    let stepDone = false;
    try {
      stepDone = drive(elapsed);
    } catch (e) {
      console.error('[velicora] errore durante la simulazione:', e);
    }
    if (stepDone) UI.stepTo.value = null;
    // «Esegui» types its lines in real time, whether or not the clock runs
    try {
      eng().realTime(elapsed);
    } catch (e) {
      console.error('[velicora] errore durante la simulazione:', e);
    }
    takeNotices();
    pollPings();
    if (dirty.topo) {
      dirty.topo = false;
      dirty.devs.clear();
      table.rebuild();
      // a selected device that no longer exists is dropped
      const gone = [...UI.selDevs.value].filter((id) => !W.byId.has(id));
      if (gone.length) UI.selDevs.value = new Set([...UI.selDevs.value].filter((id) => W.byId.has(id)));
      if (UI.sel.value !== null && !W.byId.has(UI.sel.value)) UI.sel.value = null;
      const goneNotes = [...UI.selNotes.value].filter((id) => !W.notes.some((n) => n.id === id));
      if (goneNotes.length) UI.selNotes.value = new Set([...UI.selNotes.value].filter((id) => W.notes.some((n) => n.id === id)));
    } else if (dirty.devs.size) {
      for (const id of dirty.devs) table.redrawDev(id);
      dirty.devs.clear();
    }
    table.drawFlights();
    // the side column's live state (link lamps, addresses learned) at most every 300 ms
    if (!dirty.insp && UI.sel.value !== null && now - panelAt >= PANEL_REFRESH && eng().clock() !== t) dirty.insp = true;
    if (dirty.insp) {
      dirty.insp = false;
      panelAt = now;
      // the store asks for what the panels show, then they redraw
      UI.revision.value++;
    }
    if (dirty.ev) {
      dirty.ev = false;
      events.fetch(now);
    }
    events.tick(now);
    const text = clockText(eng().clock());
    if (text !== clockShown && clockEl) {
      clockShown = text;
      clockEl.textContent = text;
    }
  } catch (e) {
    console.error('[velicora] errore nel ciclo di disegno:', e);
  }
  const took = performance.now() - t0;
  stats.frames++;
  stats.busy += took;
  stats.worst = Math.max(stats.worst, took);
  requestAnimationFrame(frame);
}

export function startLoop() {
  requestAnimationFrame(frame);
}

// ---- time controls ----

export function setMode(mode: 'rt' | 'sim') {
  UI.mode.value = mode;
  UI.running.value = mode === 'rt';
  UI.stepTo.value = null;
  if (mode === 'sim') toast('Simulazione: il tempo è fermo. Avvia un ping e premi «Passo» per seguire ogni frame.', '');
}

export function togglePlay() {
  UI.running.value = !UI.running.value;
  UI.stepTo.value = null;
}

export function step() {
  if (UI.running.value) return;
  if (UI.stepTo.value !== null) {
    advanceTo(UI.stepTo.value);
    UI.stepTo.value = null;
  }
  const a = call('stepPlan');
  const target = a.ok ? a.t : null;
  if (target === null || target === undefined) {
    UI.stepTo.value = null;
    toast("Nessun frame in attesa: avvia un ping o un'altra attività.", '');
    return;
  }
  UI.stepSpan.value = a.span ?? 150;
  UI.stepTo.value = target;
}

export function setSpeed(v: number) {
  UI.speed.value = v;
}
