// The page's copy of the engine's records: devices, links, notes, types, and
// the shown device's inspection and terminal state. It follows the engine's
// notifications, which name the devices, links and notes that changed, and
// asks for those records only. Views read it; they never call the api while
// rendering.
import { call, eng, type Answer } from './api';
import type { DevSummary, LinkRec, Note, TypeRec } from './state';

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

// The answers of the reading ops the panels draw from (the shown device's
// inspection, terminal state, interfaces, warnings; the shown cable), asked
// once per panel refresh (`rev`, the revision the panels draw) and shared by
// every view that reads them.
type ReadOp = 'inspect' | 'termState' | 'ifaces' | 'diagnose' | 'linkInfo';
const reads = new Map<string, { rev: number; a: Answer<ReadOp> }>();
let revNow = () => 0;

export function setRevision(read: () => number) {
  revNow = read;
}

export function readOf<K extends ReadOp>(op: K, id: number): Answer<K> {
  const rev = revNow();
  const key = op + ' ' + id;
  const c = reads.get(key);
  if (c && c.rev === rev) return c.a as Answer<K>;
  const a = call(op, { id });
  // only the current refresh is worth keeping
  for (const [k, v] of reads) if (v.rev !== rev) reads.delete(k);
  reads.set(key, { rev, a });
  return a;
}

export function inspectOf(id: number): Answer<'inspect'> {
  return readOf('inspect', id);
}

export function termOf(id: number): Answer<'termState'> {
  return readOf('termState', id);
}
