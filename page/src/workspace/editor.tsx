// The table editor: the tool, the selection and the actions on the table
// (placing, annotations, groups, cables). The pointer and touch machine is in
// editor/pointer.ts, the context menus in editor/menus.tsx, the dialogs in
// editor/dialogs.tsx. Every decision about the model is asked of the api.
import { batch } from '@preact/signals';
import { call } from '../api';
import type { Requests } from '../api.gen';
import { dirty, nSel, UI, W, type Tool } from '../state';
import { toast } from './toast';
import { hideCtx, menu, showCtx, type MenuItem } from '../panels/overlay';
import type { Table } from './table';
import { scheduleSave } from './save';
import { inspTab, type Tab } from '../panels/inspector/inspector';
import { Pointer } from './editor/pointer';
import { insertAt, editNote } from './editor/dialogs';

export { insertAt, addDeviceDlg, TypeIcon, editNote, groupRename } from './editor/dialogs';
export { ICON_SETS } from './editor/menus';

export const DRAG_PX = 3;
export const BAND_PX = 5;
export const PALETTE_DRAG_PX = 6;
export const TOUCH_PX = 16;
export const WHEEL_K = -0.0016;
export const ZOOM_STEP = 1.3;

let table: Table;
let tidyMemo: Requests['tidyUndo'] | null = null;
let editorInfo: { colors: string[]; shapes: { key: string; name: string }[]; cables: { key: string; name: string; cls: string }[] } = {
  colors: [], shapes: [], cables: [],
};

// The editor object: the table it works on and its pointer machine.
export const editor = {
  pointer: null as Pointer | null,
};

export function editorInit(t: Table) {
  table = t;
  const info = call('editorInfo');
  if (info.ok) editorInfo = info as any;
  editor.pointer = new Pointer(t);
}

export function tableOf(): Table {
  return table;
}
export function editorInfoOf() {
  return editorInfo;
}

function info() {
  if (!editorInfo.cables.length) {
    const a = call('editorInfo');
    if (a.ok) editorInfo = a as any;
  }
  return editorInfo;
}

export function cableKinds() {
  return info().cables;
}
export function shapeKinds() {
  return editorInfo.shapes;
}

export function markTopo() {
  dirty.topo = true;
  dirty.insp = true;
}

// ---- tools and selection ----

export function toolHint(tool: Tool): string {
  if (tool === 'cable') {
    const k = editorInfo.cables.find((c) => c.key === UI.cableKind.value);
    return k ? `${k.name}: fai clic sul dispositivo di partenza` : 'Cavo: fai clic sul primo dispositivo';
  }
  if (tool === 'ping') return "Ping rapido: fai clic sull'origine, poi sulla destinazione";
  if (tool === 'delete') return 'Elimina: fai clic su un dispositivo o su un cavo';
  return '';
}

export function setTool(tool: Tool, cableKind?: string) {
  batch(() => {
    if (tool !== UI.tool.value && UI.media.value !== 'copper') UI.media.value = 'copper';
    if (cableKind !== undefined) UI.cableKind.value = cableKind;
    else if (tool !== 'cable') UI.cableKind.value = '';
    UI.tool.value = tool;
    UI.cable.value = null;
    UI.pingFrom.value = null;
    UI.hint.value = toolHint(tool);
  });
  rubberLine(null);
  if (menu.value?.kind === 'ports') hideCtx();
}

export function select(id: number | null, keep = false) {
  batch(() => {
    const devs = new Set(keep ? UI.selDevs.value : []);
    if (id !== null) {
      if (keep && devs.has(id)) devs.delete(id);
      else devs.add(id);
    }
    UI.selDevs.value = devs;
    if (!keep) UI.selNotes.value = new Set();
    UI.selLink.value = null;
    UI.sel.value = id !== null && devs.has(id) ? id : keep ? UI.sel.value : null;
    if (UI.sel.value !== null && !devs.has(UI.sel.value)) UI.sel.value = devs.size ? [...devs][devs.size - 1] : null;
  });
  markTopo();
}

export function setSel(devs: number[], notes: number[]) {
  batch(() => {
    UI.selDevs.value = new Set(devs);
    UI.selNotes.value = new Set(notes);
    UI.selLink.value = null;
    UI.sel.value = devs.length === 1 ? devs[0] : devs.length ? devs[devs.length - 1] : null;
  });
  markTopo();
}

export function selectNote(id: number, keep: boolean) {
  batch(() => {
    const ns = new Set(keep ? UI.selNotes.value : []);
    if (keep && ns.has(id)) ns.delete(id);
    else ns.add(id);
    UI.selNotes.value = ns;
    if (!keep) {
      UI.selDevs.value = new Set();
      UI.sel.value = null;
    }
    UI.selLink.value = null;
  });
  markTopo();
}

export function clearSel() {
  setSel([], []);
}

export function selectAll() {
  setSel(W.devs.map((d) => d.id), W.notes.map((n) => n.id));
}

export function deleteSelection() {
  const link = UI.selLink.value;
  if (link !== null && nSel() === 0) {
    call('removeItems', { links: [link] });
    UI.selLink.value = null;
    markTopo();
    return;
  }
  if (!nSel()) return;
  call('removeItems', { devs: [...UI.selDevs.value], notes: [...UI.selNotes.value] });
  clearSel();
}

// ---- placing devices ----
// ---- placing devices ----

export function paletteSpot(cx: number, cy: number, count: number) {
  const k = count % 7;
  return { x: cx + (k - 3) * 34, y: cy + (((3 * k) % 5) - 2) * 30 };
}

export function addFromPalette(type: string) {
  const c = table.centre();
  const p = paletteSpot(c.x, c.y, W.devs.length);
  // a click is the quick way: defaults at once; dropping or "Aggiungi un dispositivo qui…" asks
  insertAt(type, p.x, p.y, false);
}

// ---- annotations and groups ----

export function addNote(kind: 'label' | 'box', x: number, y: number) {
  const a = call('noteAdd', { kind, x, y });
  if (!a.ok) return toast(a.error!, 'bad');
  setTool('select');
  setSel([], [a.note.id]);
  editNote(a.note.id, true);
}

export function addShape(shape: string, cx: number, cy: number) {
  const a = call('noteAdd', { kind: 'shape', shape, x: cx, y: cy });
  if (!a.ok) return toast(a.error!, 'bad');
  setTool('select');
  setSel([], [a.note.id]);
}

export function groupSel() {
  const a = call('groupSel', { devs: [...UI.selDevs.value] });
  if (!a.ok) return toast(a.error!, 'bad');
  setSel([], [a.id]);
  toast(a.message, 'ok');
}

export function groupMake(id: number) {
  const a = call('groupMake', { id });
  if (!a.ok) return toast(a.error!, 'bad');
  toast(a.message, 'ok');
  markTopo();
}

export function selectGroup(id: number) {
  const a = call('groupItems', { id });
  if (a.ok) setSel(a.devs, [id, ...a.notes]);
}

export function duplicateDev(id: number) {
  const a = call('duplicate', { id });
  if (!a.ok) return toast(a.error!, 'bad');
  select(a.id);
  toast(a.message, 'ok');
}

export function duplicateNote(id: number) {
  const a = call('noteDup', { id });
  if (a.ok) setSel([], [a.note.id]);
}

export function alignSel(axis: 'h' | 'v') {
  call('align', { axis, devs: [...UI.selDevs.value], notes: [...UI.selNotes.value] });
  markTopo();
  scheduleSave();
}

export function tidyDevs() {
  const labels: Record<string, number> = {};
  for (const [id, w] of table.labelW) labels[id] = w;
  const a = call('tidy', { labels });
  if (!a.ok) return toast(a.error!, 'bad');
  if (a.moved > 0) {
    tidyMemo = { before: a.before, after: a.after };
    markTopo();
  }
  toast(a.message, a.bad ? 'bad' : a.moved > 0 ? 'ok' : '');
}

export function tidyUndo() {
  if (!tidyMemo) return;
  const a = call('tidyUndo', tidyMemo);
  if (!a.ok) {
    toast(a.error!, 'bad');
    return;
  }
  tidyMemo = null;
  markTopo();
  toast(a.message, 'ok');
}

export function hasTidy() {
  return tidyMemo !== null;
}

export function forgetTidy() {
  tidyMemo = null;
}

export function powerDev(id: number, on: boolean, fault = false) {
  const a = call('power', { id, on, fault });
  if (!a.ok) toast(a.error!, 'bad');
  markTopo();
}

// ---- cables ----

export function rubberLine(from: { x: number; y: number } | null, to?: { x: number; y: number }) {
  let line = table?.overlay.querySelector('line.rubber') as SVGLineElement | null;
  if (!from) {
    line?.remove();
    return;
  }
  if (!line) {
    line = document.createElementNS('http://www.w3.org/2000/svg', 'line');
    line.setAttribute('class', 'rubber');
    table.overlay.appendChild(line);
  }
  line.setAttribute('x1', String(from.x));
  line.setAttribute('y1', String(from.y));
  line.setAttribute('x2', String(to?.x ?? from.x));
  line.setAttribute('y2', String(to?.y ?? from.y));
}

export function openPortMenu(devId: number, clientX: number, clientY: number) {
  const first = UI.cable.value;
  const args: Requests['portMenu'] = { id: devId, media: first?.media ?? UI.media.value };
  if (UI.cableKind.value) args.kind = UI.cableKind.value;
  if (first) args.from = first.dev;
  const m = call('portMenu', args);
  if (!m.ok) return toast(m.error!, 'bad');
  if (m.error) return toast(m.error, 'bad');
  const items: MenuItem[] = [{ title: true, label: m.title }];
  if (m.mediaChoice && !first) {
    items.push({
      choice: {
        options: [{ key: 'copper', label: 'Rame' }, { key: 'fiber', label: 'Fibra ottica' }],
        value: UI.media.value,
        pick: (k) => {
          UI.media.value = k as 'copper' | 'fiber';
          openPortMenu(devId, clientX, clientY);
        },
      },
    });
  }
  for (const p of m.ports as { port: string; short: string; note: string; disabled: boolean }[])
    items.push({ label: p.port, note: p.note, disabled: p.disabled, mono: true, action: () => pickPort(devId, p.port) });
  showCtx(clientX + 8, clientY + 8, items, 'ports');
}

export function pickPort(devId: number, port: string) {
  const first = UI.cable.value;
  const kind = UI.cableKind.value || undefined;
  if (!first) {
    const a = call('cableFirst', { id: devId, port, kind, media: UI.media.value });
    if (!a.ok) return toast(a.error!, 'bad');
    // this one cable's medium; the menu's choice stays for the next cable
    UI.cable.value = { dev: devId, port, media: a.media };
    UI.hint.value = a.hint;
    const d = W.byId.get(devId);
    if (d) rubberLine(d);
    return;
  }
  const a = call('cable', { a: first.dev, pa: first.port, b: devId, pb: port, kind, media: first.media });
  if (!a.ok) {
    toast(a.error!, 'bad');
    return;
  }
  toast(a.message, a.bad ? 'bad' : 'ok');
  setTool('select');
  markTopo();
}

export function openInspector(id: number, tab: Tab) {
  select(id);
  inspTab.value = tab;
  UI.sideOpen.value = true;
}

export function devScreen(id: number) {
  const d = W.byId.get(id)!;
  const r = table.svg.getBoundingClientRect();
  return { x: r.left + UI.pan.value.x + d.x * UI.zoom.value, y: r.top + UI.pan.value.y + d.y * UI.zoom.value };
}

// The devices' screen positions, for tests and the touch bar.
export function deviceScreenPos(id: number) {
  return devScreen(id);
}
