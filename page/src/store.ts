// The page's copy of the engine's records: devices, links, notes, types, and
// the shown device's inspection and terminal state. It follows the engine's
// notifications, which name the devices, links and notes that changed, and
// asks for those records only. It also holds what the side column shows,
// fetched when the panels are asked to refresh. Views read it; they never
// call the api while rendering.
import { options } from 'preact';
import { effect, signal, untracked } from '@preact/signals';
import { call, drawing, eng, type Answer, type Answered } from './api';
import type { Tab } from './api.gen';
import { UI, type DevSummary, type LinkRec, type Note, type TypeRec } from './state';

export interface PaletteGroupRec {
  key: string;
  name: string;
}

// What the engine said since the loop last looked.
export interface Notices {
  names: Set<string>;
  devs: Set<number>; // devices named by a notification (objects, controllers, terminals)
}

export const store = {
  devs: [] as DevSummary[],
  byId: new Map<number, DevSummary>(),
  links: [] as LinkRec[],
  linkById: new Map<number, LinkRec>(),
  notes: [] as Note[],
  noteById: new Map<number, Note>(),
  types: [] as TypeRec[],
  typeByKey: new Map<string, TypeRec>(),
  groups: [] as PaletteGroupRec[],
  // bumps whenever records were replaced
  gen: 0,
};

const waiting: Notices = { names: new Set(), devs: new Set() };

export function setCatalogue(types: TypeRec[], groups: PaletteGroupRec[]) {
  store.types = types;
  store.typeByKey = new Map(types.map((t) => [t.key, t]));
  store.groups = groups;
}

interface RecordsAnswer {
  devs: DevSummary[];
  links: LinkRec[];
  notes: Note[];
  gone: { devs: number[]; links: number[]; notes: number[] };
  order: { devs: number[]; links: number[]; notes: number[] };
}

function apply(a: RecordsAnswer) {
  for (const id of a.gone.devs) store.byId.delete(id);
  for (const id of a.gone.links) store.linkById.delete(id);
  for (const id of a.gone.notes) store.noteById.delete(id);
  for (const d of a.devs) store.byId.set(d.id, d);
  for (const l of a.links) store.linkById.set(l.id, l);
  for (const n of a.notes) store.noteById.set(n.id, n);
  // the table order decides what is drawn above what
  const pick = <T>(ids: number[], by: Map<number, T>) => {
    const keep = new Set(ids);
    for (const id of [...by.keys()]) if (!keep.has(id)) by.delete(id);
    return ids.map((id) => by.get(id)).filter((x): x is T => x !== undefined);
  };
  store.devs = pick(a.order.devs, store.byId);
  store.links = pick(a.order.links, store.linkById);
  store.notes = pick(a.order.notes, store.noteById);
  store.gen++;
}

function fetch(devs: number[], links: number[], notes: number[]): boolean {
  const a = call('records', { devs, links, notes });
  if (!a.ok) {
    console.error('[velicora] archivio della pagina:', a.error);
    return false;
  }
  apply(a as unknown as RecordsAnswer);
  // an id in the table order that this page never saw (a notice missed): ask once more
  const missing = (ids: number[], by: Map<number, unknown>) => ids.filter((id) => !by.has(id));
  const o = (a as unknown as RecordsAnswer).order;
  const md = missing(o.devs, store.byId), ml = missing(o.links, store.linkById), mn = missing(o.notes, store.noteById);
  if (md.length || ml.length || mn.length) {
    const b = call('records', { devs: md, links: ml, notes: mn });
    if (b.ok) apply(b as unknown as RecordsAnswer);
  }
  return true;
}

// Takes the engine's notifications and brings the changed records up to
// date. Returns whether any record was replaced.
export function pull(): boolean {
  const p = eng().drain();
  for (const n of p.names) waiting.names.add(n);
  for (const d of p.devs) waiting.devs.add(d);
  if (!p.devs.length && !p.links.length && !p.notes.length) return false;
  return fetch(p.devs, p.links, p.notes);
}

// A note as an op just answered it, drawn before its notification arrives.
export function putNote(n: Note) {
  const i = store.notes.findIndex((q) => q.id === n.id);
  if (i < 0) return;
  store.notes[i] = n;
  store.noteById.set(n.id, n);
}

// Every record again: after the world was replaced without a notification.
export function pullAll() {
  pull();
  const a = call('records', { all: true });
  if (a.ok) {
    store.byId.clear();
    store.linkById.clear();
    store.noteById.clear();
    apply(a as unknown as RecordsAnswer);
  }
}

// The notifications gathered since the last call, for the display loop.
export function takeNotices(): Notices {
  const out = { names: new Set(waiting.names), devs: new Set(waiting.devs) };
  waiting.names.clear();
  waiting.devs.clear();
  return out;
}

// ---- what the panels show ----

export type { Tab };
// The tab the user chose; a device without it shows its Pannello.
export const inspTab = signal<Tab>('pannello');

// The answers the side column draws from, for the device or cable shown.
// They are asked whenever the panels refresh (a revision, another
// selection, another tab), before anything draws, and only for what the
// shown tab needs.
export interface Panel {
  id: number | null; // the device shown
  tab: Tab; // the tab shown
  views?: Answered<'devViews'>;
  inspect?: Answer<'inspect'>;
  ifaces?: Answer<'ifaces'>;
  diag?: Answer<'diagnose'>;
  term?: Answer<'termState'>;
  cheat?: Answer<'cheat'>;
  filt?: Answer<'filt'>;
  radio?: Answer<'radioInfo'>;
  scans: Map<string, Answer<'radioScan'>>; // a station's networks in range, by interface
  link: number | null; // the cable shown
  linkInfo?: Answer<'linkInfo'>;
}

const none = (): Panel => ({ id: null, tab: 'pannello', scans: new Map(), link: null });
export let panel: Panel = none();

const FILTER_FORMS = ['fw', 'acl', 'nat', 'l3'];

function devicePanel(id: number): Panel {
  const p = none();
  p.id = id;
  const v = call('devViews', { id });
  if (!v.ok) return p;
  p.views = v;
  p.tab = v.tabs.includes(inspTab.value) ? inspTab.value : 'pannello';
  p.inspect = call('inspect', { id });
  p.ifaces = call('ifaces', { id });
  p.diag = call('diagnose', { id });
  if (p.tab === 'term') {
    p.term = call('termState', { id });
    // the terminal starts when its tab is shown, and again after a restart
    if (p.term.ok && p.term.term === false) p.term = call('termState', { id, open: true });
  }
  if (p.tab === 'cheat') p.cheat = call('cheat', { id });
  const forms: string[] = p.inspect.ok ? p.inspect.forms : [];
  if (p.tab === 'config' && forms.some((f) => FILTER_FORMS.includes(f))) p.filt = call('filt', { id });
  if (p.tab === 'pannello' || p.tab === 'config') p.radio = call('radioInfo', { id });
  if (p.tab === 'pannello' && p.radio?.ok)
    for (const r of p.radio.radios ?? []) p.scans.set(r.ifn, call('radioScan', { id, ifn: r.ifn, kind: r.kind }));
  return p;
}

function refresh() {
  if (!UI.sideOpen.value || UI.selDevs.value.size + UI.selNotes.value.size > 1) return (panel = none());
  const id = UI.sel.value;
  if (id !== null && store.byId.has(id)) return (panel = devicePanel(id));
  const p = none();
  const link = UI.selLink.value;
  if (link !== null && UI.selNotes.value.size === 0) {
    p.link = link;
    p.linkInfo = call('linkInfo', { id: link });
  }
  panel = p;
}

// The panel's answers for the device `id`, when they are the ones shown.
export function panelOf(id: number): Panel | null {
  return panel.id === id ? panel : null;
}

// Called once the engine is there: from then on the panels refresh on every
// revision and every change of selection or tab, before the views redraw.
export function panelInit() {
  effect(() => {
    void UI.revision.value;
    void UI.sel.value;
    void UI.selLink.value;
    void UI.selDevs.value;
    void UI.selNotes.value;
    void UI.sideOpen.value;
    void inspTab.value;
    untracked(refresh);
  });
  watchDrawing();
}

// Counts how deep the page is inside drawing a tree of components, so that
// a call made meanwhile is noted (the browser tests read the list). Preact
// may run a component's pending effects as it draws it again: those count.
function watchDrawing() {
  type Hook = ((...a: unknown[]) => void) | undefined;
  const o = options as unknown as Record<string, Hook>;
  const before = o.__b, after = o.diffed, commit = o.__c;
  o.__b = (...a) => {
    drawing.depth++;
    before?.(...a);
  };
  o.diffed = (...a) => {
    drawing.depth = Math.max(0, drawing.depth - 1);
    after?.(...a);
  };
  // a render that threw leaves no count behind; layout effects are not drawing
  o.__c = (...a) => {
    drawing.depth = 0;
    commit?.(...a);
  };
}

// ---- the goal editor ----

export interface GoalParam {
  key: string;
  label: string;
  arg: Answered<'goalKinds'>['kinds'][number]['params'][number]['arg'];
  optional: boolean;
}
export interface GoalEdit {
  at: number; // the goal's position, or -1 for a new one
  goal: Record<string, unknown> | null; // the goal as stored
  kinds: Answered<'goalKinds'>['kinds'];
  picks: { devs: { name: string; kind: string; ifs: string[]; ports: string[] }[]; nets: string[]; addrs?: string[] };
}

let goalKinds: Answered<'goalKinds'>['kinds'] | null = null;
export const goalEdit = signal<GoalEdit | null>(null);

function goalPicks(): GoalEdit['picks'] {
  const a = call('goalPicks');
  return a.ok ? a : { devs: [], nets: [] };
}

// Opens the editor on a goal (or a new one, at -1), with what its form offers.
export function goalEditOpen(at: number) {
  if (!goalKinds) {
    const k = call('goalKinds');
    goalKinds = k.ok ? k.kinds : [];
  }
  const goal = at >= 0 ? call('goals').goals?.[at]?.goal ?? null : null;
  goalEdit.value = { at, goal, kinds: goalKinds, picks: goalPicks() };
}

export function goalEditClose() {
  goalEdit.value = null;
}

// The devices and networks to pick from, after the network changed.
export function goalPicksRefresh() {
  const e = goalEdit.peek();
  if (e) goalEdit.value = { ...e, picks: goalPicks() };
}
