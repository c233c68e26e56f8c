// Copy and paste on the table: the engine keeps the clipboard and makes the
// copies; the page selects them and brings them into view.
import { signal } from '@preact/signals';
import { call } from '../api';
import { dirty, UI, W } from '../state';
import { toast } from './toast';

export const clipFull = signal(false);

let table: { rebuild(): void; svg: SVGSVGElement; applyView(): void } | null = null;
let removeSel: () => void = () => {};

export function clipInit(t: typeof table, remove: () => void) {
  table = t;
  removeSel = remove;
  const a = call('clipHas', { view: 'tav' });
  clipFull.value = a.ok && a.full === true;
}

export function copyItems(devs: number[], notes: number[]): boolean {
  const a = call('clipCopy', { view: 'tav', devs, notes });
  if (!a.ok) {
    toast(a.error ?? 'errore', 'bad');
    return false;
  }
  clipFull.value = true;
  toast(a.message, 'ok');
  return true;
}

export function copySel() {
  return copyItems([...UI.selDevs.value], [...UI.selNotes.value]);
}

export function cutSel() {
  if (copySel()) removeSel();
}

// Without a point the copies step further down at each paste; at a point
// (the table's menu) they are centred on it.
export function pasteClip(at?: { x: number; y: number }) {
  const a = call('clipPaste', { view: 'tav', ...(at ?? {}) });
  if (!a.ok) return toast(a.error ?? 'errore', 'bad');
  UI.selDevs.value = new Set(a.devs);
  UI.selNotes.value = new Set(a.notes);
  UI.selLink.value = null;
  UI.sel.value = a.devs.length === 1 ? a.devs[0] : null;
  dirty.topo = true;
  dirty.insp = true;
  if (table) {
    table.rebuild();
    dirty.topo = false;
    showArea(a.devs, a.notes);
  }
  toast(a.message, 'ok');
}

// Pans so that the pasted items' middle is in view when it is not.
function showArea(devs: number[], notes: number[]) {
  if (!table) return;
  const pts: { x: number; y: number }[] = [];
  for (const id of devs) {
    const d = W.byId.get(id);
    if (d) pts.push(d);
  }
  for (const id of notes) {
    const n = W.notes.find((q) => q.id === id);
    if (n) pts.push(n.kind === 'label' ? n : { x: n.x + n.w / 2, y: n.y + n.h / 2 });
  }
  if (!pts.length) return;
  const cx = pts.reduce((s, p) => s + p.x, 0) / pts.length;
  const cy = pts.reduce((s, p) => s + p.y, 0) / pts.length;
  const r = table.svg.getBoundingClientRect();
  const z = UI.zoom.value;
  const sx = UI.pan.value.x + cx * z, sy = UI.pan.value.y + cy * z;
  if (sx >= 40 && sx <= r.width - 40 && sy >= 40 && sy <= r.height - 40) return;
  UI.pan.value = { x: r.width / 2 - cx * z, y: r.height / 2 - cy * z };
  table.applyView();
}
