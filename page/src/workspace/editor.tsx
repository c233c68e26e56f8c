// The table editor: tools, selection, dragging, the cable tool's port menu,
// annotations, groups and context menus. Pointer and keyboard handling;
// every decision about the model is asked of the api.
import { batch } from '@preact/signals';
import { call, has } from '../api';
import { dirty, nSel, UI, W, type Note, type Tool } from '../state';
import { toast } from './toast';
import { askText, confirmDlg, dialog, hideCtx, isDialogOpen, menu, showCtx, type MenuItem } from '../panels/overlay';
import { kindName, paletteGroups, typeName, GLYPH_COLOR, GLYPH_SVG, glyphOf } from './catalog';
import type { Table } from './table';
import { showPdu } from './pdu';
import { quickPing } from './ping';
import { scheduleSave } from './save';
import { clipFull, copyItems, copySel, pasteClip } from './clipboard';
import { setDark } from './theme';
import { inspTab, type Tab } from '../panels/inspector/inspector';

export const DRAG_PX = 3;
export const BAND_PX = 5;
export const PALETTE_DRAG_PX = 6;
export const TOUCH_PX = 16;
export const WHEEL_K = -0.0016;
export const ZOOM_STEP = 1.3;

let table: Table;
let tidyMemo: { before: unknown[]; after: unknown[] } | null = null;
let editorInfo: { colors: string[]; shapes: { key: string; name: string }[]; cables: { key: string; name: string; cls: string }[] } = {
  colors: [], shapes: [], cables: [],
};

const COLOR_NAMES: Record<string, string> = {
  giallo: 'Giallo', azzurro: 'Azzurro', verde: 'Verde', rosa: 'Rosa', arancio: 'Arancio', viola: 'Viola', grigio: 'Grigio',
};

export function editorInit(t: Table) {
  table = t;
  const info = call('editorInfo');
  if (info.ok) editorInfo = info as any;
  bindPointer();
  bindKeys();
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

function markTopo() {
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

function selectNote(id: number, keep: boolean) {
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

type ChoiceForm = { key: string; label: string; value: string; choices: [string, string][] }[];

// Placing asks a server for its hardware, then a type with terminal
// specifications for them; "Salta" keeps the defaults, "Annulla" places nothing.
// With `ask` false the device comes with its defaults at once.
export function insertAt(type: string, x: number, y: number, ask = true) {
  const at = { type, x: Math.round(x), y: Math.round(y) };
  const place = (choices: { hw?: Record<string, string>; spec?: Record<string, string> }) => {
    const a = call('addDevice', { ...at, ...choices });
    if (!a.ok) {
      toast(a.error!, 'bad');
      return;
    }
    setTool('select');
    select(a.id);
    UI.sideOpen.value = true;
  };
  if (!ask) return place({});
  const f = call('placeForm', { type });
  if (!f.ok) return toast(f.error!, 'bad');
  const t = W.typeByKey.get(type);
  const name = t ? typeName(t) : type;
  const steps: { key: 'hw' | 'spec'; title: string; form: ChoiceForm }[] = [];
  if (f.hw) steps.push({ key: 'hw', title: `Hardware del server · ${name}`, form: f.hw });
  if (f.spec) steps.push({ key: 'spec', title: `Specifiche · ${name}`, form: f.spec });
  const chosen: { hw?: Record<string, string>; spec?: Record<string, string> } = {};
  const next = (i: number) => {
    if (i >= steps.length) {
      dialog.value = null;
      return place(chosen);
    }
    const s = steps[i];
    const values: Record<string, string> = Object.fromEntries(s.form.map((e) => [e.key, e.value]));
    const last = i === steps.length - 1;
    dialog.value = {
      title: s.title,
      cls: 'placeDlg',
      body: () => (
        <div class="choiceForm">
          {s.form.map((e) => (
            <label key={e.key} class="field">
              <span>{e.label}</span>
              <select name={e.key} onChange={(ev) => (values[e.key] = (ev.target as HTMLSelectElement).value)}>
                {e.choices.map(([v, shown]) => <option key={v} value={v} selected={v === e.value}>{shown}</option>)}
              </select>
            </label>
          ))}
        </div>
      ),
      buttons: [
        { label: 'Annulla', action: () => {} },
        { label: 'Salta', action: () => (next(i + 1), false) },
        { label: last ? 'Aggiungi' : 'Avanti', primary: true, action: () => ((chosen[s.key] = values), next(i + 1), false) },
      ],
    };
  };
  next(0);
}

// Successive devices spread around the centre of the view.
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

export function addDeviceDlg(x: number, y: number) {
  const groups = paletteGroups(W.types);
  dialog.value = {
    title: 'Aggiungi un dispositivo',
    wide: true,
    body: () => (
      <div class="addList">
        {groups.map((g) => (
          <section key={g.key}>
            <h3>{g.name}</h3>
            <div class="addGrid">
              {g.types.map((t) => (
                <button key={t.key} class="addItem" onClick={() => {
                  dialog.value = null;
                  insertAt(t.key, x, y);
                }}>
                  <TypeIcon type={t.key} />
                  <span>{typeName(t)}</span>
                </button>
              ))}
            </div>
          </section>
        ))}
      </div>
    ),
    buttons: [{ label: 'Annulla', action: () => {} }],
  };
}

export function TypeIcon({ type, size = 34 }: { type: string; size?: number }) {
  const t = W.typeByKey.get(type);
  const g = glyphOf(t);
  return (
    <svg class="typeIcon" width={size} height={size} viewBox="-24 -24 48 48" aria-hidden="true">
      <rect x="-22" y="-22" width="44" height="44" rx="12" fill={GLYPH_COLOR[g]} />
      <g stroke="#fff" dangerouslySetInnerHTML={{ __html: GLYPH_SVG[g] }} />
    </svg>
  );
}

// ---- annotations ----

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

export function editNote(id: number, fresh = false) {
  const n = W.notes.find((q) => q.id === id) ?? (call('notes').notes as Note[]).find((q) => q.id === id);
  if (!n) return;
  if (n.kind === 'shape' && n.group) return groupRename(id);
  if (n.kind === 'shape') return;
  askText(n.kind === 'label' ? 'Etichetta' : 'Area di testo', 'Testo', n.text, (v) => {
    const a = call('noteSet', { id, text: v });
    if (!a.ok) {
      toast(a.error!, 'bad');
      return false;
    }
    markTopo();
  }, { multiline: n.kind === 'box', okLabel: fresh ? 'Aggiungi' : 'Salva' });
}

export function groupRename(id: number) {
  const n = W.notes.find((q) => q.id === id);
  if (!n) return;
  askText('Rinomina il gruppo', 'Nome del gruppo (al massimo 40 caratteri)', n.text, (v) => {
    const a = call('noteSet', { id, text: v });
    if (!a.ok) {
      toast(a.error!, 'bad');
      return false;
    }
    markTopo();
  }, { max: 40 });
}

export function groupSel() {
  const a = call('groupSel', { devs: [...UI.selDevs.value] });
  if (!a.ok) return toast(a.error!, 'bad');
  setSel([], [a.id]);
  toast(a.message, 'ok');
}

function groupMake(id: number) {
  const a = call('groupMake', { id });
  if (!a.ok) return toast(a.error!, 'bad');
  toast(a.message, 'ok');
  markTopo();
}

function selectGroup(id: number) {
  const a = call('groupItems', { id });
  if (a.ok) setSel(a.devs, [id, ...a.notes]);
}

function groupDelete(n: Note) {
  const items = call('groupItems', { id: n.id });
  const names = items.ok ? (items.devs as number[]).map((d) => W.byId.get(d)?.hostname).filter(Boolean) : [];
  confirmDlg('Eliminare il gruppo?', (
    <>
      <p>La zona «{n.text}» verrà eliminata insieme a ciò che contiene.</p>
      {names.length > 0 && <p>Dispositivi: {names.join(', ')}.</p>}
    </>
  ), 'Elimina', () => {
    call('groupDelete', { id: n.id, content: true });
    clearSel();
  });
}

export function duplicateDev(id: number) {
  const a = call('duplicate', { id });
  if (!a.ok) return toast(a.error!, 'bad');
  select(a.id);
  toast(a.message, 'ok');
}

function duplicateNote(id: number) {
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

export function forgetTidy() {
  tidyMemo = null;
}

function renameDlg(id: number) {
  const d = W.byId.get(id);
  if (!d) return;
  // the engine's renaming rule decides: no limit of the page's own
  askText('Rinomina ' + d.hostname, 'Nuovo nome', d.hostname, (v) => {
    const a = call('rename', { id, name: v });
    if (!a.ok) return 'Non si può: ' + a.error + '.';
    markTopo();
  });
}

export function powerDev(id: number, on: boolean, fault = false) {
  const a = call('power', { id, on, fault });
  if (!a.ok) toast(a.error!, 'bad');
  markTopo();
}

// ---- cables ----

function rubberLine(from: { x: number; y: number } | null, to?: { x: number; y: number }) {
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
  const args: Record<string, unknown> = { id: devId, media: first?.media ?? UI.media.value };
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

// ---- hit tests ----

interface Hit {
  dev?: number;
  note?: number;
  tab?: number;
  link?: number;
  flight?: number;
  handle?: string;
}

function hitOf(target: EventTarget | null): Hit {
  let e = target as Element | null;
  const h: Hit = {};
  while (e && e !== table.svg) {
    const ds = (e as HTMLElement).dataset ?? {};
    if (ds.handle && h.handle === undefined) h.handle = ds.handle;
    if (ds.flight) return { flight: Number(ds.flight) };
    if (ds.tab) h.tab = Number(ds.tab);
    if (ds.dev) return { ...h, dev: Number(ds.dev) };
    if (ds.note) return { ...h, note: Number(ds.note) };
    if (ds.link) return { link: Number(ds.link) };
    e = e.parentElement;
  }
  return h;
}

// A finger picks the device within 16 screen pixels, preferring a selected one.
function touchPick(clientX: number, clientY: number): number | undefined {
  const p = table.toWorld(clientX, clientY);
  const tol = (TOUCH_PX + 28) / UI.zoom.value;
  let best: number | undefined;
  let bestD = Infinity;
  for (const d of W.devs) {
    const dist = Math.max(Math.abs(d.x - p.x), Math.abs(d.y - p.y));
    if (dist > tol) continue;
    const score = dist - (UI.selDevs.value.has(d.id) ? 1000 : 0);
    if (score < bestD) {
      bestD = score;
      best = d.id;
    }
  }
  return best;
}

// ---- pointer ----

type Drag =
  | { kind: 'press'; hit: Hit; x0: number; y0: number; mod: boolean; alt: boolean; touch: boolean }
  | { kind: 'move'; start: { devs: { id: number; x: number; y: number }[]; notes: { id: number; x: number; y: number }[] }; w0: { x: number; y: number } }
  | { kind: 'band'; x0: number; y0: number; mod: boolean; rect: SVGRectElement | null; note?: number }
  | { kind: 'pan'; x0: number; y0: number; p0: { x: number; y: number } }
  | { kind: 'resize'; note: Note; handle: string; w0: { x: number; y: number }; shift: boolean }
  | { kind: 'rotate'; note: Note };

let drag: Drag | null = null;
let spaceDown = false;
let longPress = 0;
const touches = new Map<number, { x: number; y: number }>();
let pinch: { d0: number; z0: number } | null = null;

function bindPointer() {
  const svg = table.svg;
  svg.addEventListener('pointerdown', onDown);
  svg.addEventListener('pointermove', onMove);
  svg.addEventListener('pointerup', onUp);
  svg.addEventListener('pointercancel', () => {
    drag = null;
    touches.clear();
    pinch = null;
  });
  svg.addEventListener('dblclick', onDbl);
  svg.addEventListener('contextmenu', (e) => {
    e.preventDefault();
    if ((e as PointerEvent).pointerType === 'touch') return;
    openCtx(hitOf(e.target), e.clientX, e.clientY);
  });
  svg.addEventListener('wheel', (e) => {
    e.preventDefault();
    table.zoomAt(Math.exp(WHEEL_K * e.deltaY), e.clientX, e.clientY);
  }, { passive: false });
}

function onDown(e: PointerEvent) {
  if (menu.value) hideCtx();
  table.svg.focus({ preventScroll: true });
  const touch = e.pointerType === 'touch';
  if (touch) {
    touches.set(e.pointerId, { x: e.clientX, y: e.clientY });
    if (touches.size === 2) {
      const [a, b] = [...touches.values()];
      pinch = { d0: Math.hypot(a.x - b.x, a.y - b.y), z0: UI.zoom.value };
      drag = null;
      clearTimeout(longPress);
      return;
    }
  }
  if (e.button === 1 || (e.button === 0 && spaceDown)) {
    e.preventDefault();
    drag = { kind: 'pan', x0: e.clientX, y0: e.clientY, p0: UI.pan.value };
    table.svg.setPointerCapture(e.pointerId);
    return;
  }
  if (e.button !== 0) return;
  let hit = hitOf(e.target);
  if (touch && hit.dev === undefined && hit.note === undefined && hit.flight === undefined) {
    const d = touchPick(e.clientX, e.clientY);
    if (d !== undefined) hit = { dev: d };
  }
  // no capture yet: a click or double click must reach the item under the pointer
  drag = { kind: 'press', hit, x0: e.clientX, y0: e.clientY, mod: e.shiftKey || e.ctrlKey || e.metaKey || UI.multi.value, alt: e.altKey, touch };
  if (touch) {
    clearTimeout(longPress);
    longPress = window.setTimeout(() => {
      if (drag?.kind === 'press') {
        drag = null;
        openCtx(hit, e.clientX, e.clientY, true);
      }
    }, 550);
  }
  if (UI.tool.value !== 'select') return;
  if (hit.handle && hit.note !== undefined && UI.selNotes.value.has(hit.note)) {
    const n = W.notes.find((q) => q.id === hit.note)!;
    drag = hit.handle === 'rot'
      ? { kind: 'rotate', note: { ...n } }
      : { kind: 'resize', note: { ...n }, handle: hit.handle, w0: table.toWorld(e.clientX, e.clientY), shift: e.shiftKey };
    capture(e);
  }
}

// Once a press becomes a drag the pointer is held, so the drag goes on outside the table.
function capture(e: PointerEvent) {
  try {
    table.svg.setPointerCapture(e.pointerId);
  } catch {}
}

// The move is measured from the press point, so the items keep their offset from the pointer.
function startMove(e: PointerEvent, x0: number, y0: number, alt: boolean) {
  const devs = [...UI.selDevs.value];
  const notes = [...UI.selNotes.value];
  const a = call('dragSet', { devs, notes, alt });
  if (!a.ok) return;
  capture(e);
  drag = { kind: 'move', start: { devs: a.devs, notes: a.notes }, w0: table.toWorld(x0, y0) };
}

function onMove(e: PointerEvent) {
  if (e.pointerType === 'touch' && touches.has(e.pointerId)) {
    touches.set(e.pointerId, { x: e.clientX, y: e.clientY });
    if (pinch && touches.size === 2) {
      const [a, b] = [...touches.values()];
      const d = Math.hypot(a.x - b.x, a.y - b.y);
      table.zoomAt((pinch.z0 * d) / pinch.d0 / UI.zoom.value, (a.x + b.x) / 2, (a.y + b.y) / 2);
      return;
    }
  }
  const w = table.toWorld(e.clientX, e.clientY);
  if (UI.tool.value === 'cable' && UI.cable.value) {
    const d = W.byId.get(UI.cable.value.dev);
    if (d) rubberLine(d, w);
  }
  if (!drag) return;
  switch (drag.kind) {
    case 'press': {
      const dist = Math.abs(e.clientX - drag.x0) + Math.abs(e.clientY - drag.y0);
      const h = drag.hit;
      if (UI.tool.value !== 'select') return;
      if (drag.touch) {
        // a finger on an unselected device or on nothing pans the view
        const onSelected = h.dev !== undefined && UI.selDevs.value.has(h.dev);
        if (!onSelected && dist > DRAG_PX * 2) {
          clearTimeout(longPress);
          capture(e);
          drag = { kind: 'pan', x0: drag.x0, y0: drag.y0, p0: UI.pan.value };
          return;
        }
      }
      const bgNote = h.note !== undefined && h.tab === undefined && !UI.selNotes.value.has(h.note) && noteIsBackground(h.note);
      if ((h.dev === undefined && h.note === undefined) || bgNote) {
        if (dist > BAND_PX) {
          clearTimeout(longPress);
          capture(e);
          drag = { kind: 'band', x0: drag.x0, y0: drag.y0, mod: drag.mod, rect: null };
        }
        return;
      }
      if (dist > DRAG_PX) {
        clearTimeout(longPress);
        if (h.dev !== undefined && !UI.selDevs.value.has(h.dev)) select(h.dev, drag.mod);
        if (h.note !== undefined && !UI.selNotes.value.has(h.note)) selectNote(h.note, drag.mod);
        startMove(e, drag.x0, drag.y0, drag.alt);
      }
      return;
    }
    case 'move': {
      const dx = w.x - drag.w0.x;
      const dy = w.y - drag.w0.y;
      const devs = drag.start.devs.map((p) => ({ id: p.id, x: Math.round(p.x + dx), y: Math.round(p.y + dy) }));
      const notes = drag.start.notes.map((p) => ({ id: p.id, x: Math.round(p.x + dx), y: Math.round(p.y + dy) }));
      call('placeItems', { devs, notes });
      for (const p of devs) table.moveDev(p.id, p.x, p.y);
      for (const p of notes) table.moveNote(p.id, p.x, p.y);
      table.relayLinks();
      return;
    }
    case 'band': {
      const a = table.toWorld(drag.x0, drag.y0);
      if (!drag.rect) {
        drag.rect = document.createElementNS('http://www.w3.org/2000/svg', 'rect');
        drag.rect.setAttribute('class', 'band');
        table.overlay.appendChild(drag.rect);
      }
      drag.rect.setAttribute('x', String(Math.min(a.x, w.x)));
      drag.rect.setAttribute('y', String(Math.min(a.y, w.y)));
      drag.rect.setAttribute('width', String(Math.abs(w.x - a.x)));
      drag.rect.setAttribute('height', String(Math.abs(w.y - a.y)));
      return;
    }
    case 'pan': {
      UI.pan.value = { x: drag.p0.x + e.clientX - drag.x0, y: drag.p0.y + e.clientY - drag.y0 };
      table.applyView();
      return;
    }
    case 'resize': {
      const n = drag.note;
      const dx = w.x - drag.w0.x;
      const dy = w.y - drag.w0.y;
      const patch = resizePatch(n, drag.handle, dx, dy, e.shiftKey);
      const a = call('noteSet', { id: n.id, ...patch });
      if (a.ok) {
        const i = W.notes.findIndex((q) => q.id === n.id);
        if (i >= 0) W.notes[i] = a.note;
        table.redrawNote(a.note);
      }
      return;
    }
    case 'rotate': {
      const n = drag.note;
      const cx = n.x + n.w / 2;
      const cy = n.y + n.h / 2;
      const deg = (Math.atan2(w.y - cy, w.x - cx) * 180) / Math.PI + 90;
      const a = call('noteRotate', { id: n.id, deg, shift: e.shiftKey });
      if (a.ok) {
        const i = W.notes.findIndex((q) => q.id === n.id);
        if (i >= 0) W.notes[i] = a.note;
        table.redrawNote(a.note);
      }
      return;
    }
  }
}

// Geometry of a resize in progress; the api rounds and keeps the minimum.
function resizePatch(n: Note, handle: string, dx: number, dy: number, shift: boolean) {
  let { x, y, w, h } = n;
  if (n.kind === 'box') return { w: w + dx, h: h + dy };
  const rad = ((n.rot ?? 0) * Math.PI) / 180;
  // the pointer's displacement in the shape's own axes
  const lx = dx * Math.cos(rad) + dy * Math.sin(rad);
  const ly = -dx * Math.sin(rad) + dy * Math.cos(rad);
  const cx = x + w / 2;
  const cy = y + h / 2;
  if (shift) {
    const grow = handle === 'e' ? lx : handle === 'w' ? -lx : handle === 's' ? ly : -ly;
    const base = handle === 'e' || handle === 'w' ? w : h;
    const k = Math.max(24 / Math.min(w, h), (base + 2 * grow) / base);
    const nw = w * k, nh = h * k;
    return { x: cx - nw / 2, y: cy - nh / 2, w: nw, h: nh };
  }
  let nw = w, nh = h, sx = 0, sy = 0;
  if (handle === 'e') { nw = Math.max(24, w + lx); sx = (nw - w) / 2; }
  if (handle === 'w') { nw = Math.max(24, w - lx); sx = -(nw - w) / 2; }
  if (handle === 's') { nh = Math.max(24, h + ly); sy = (nh - h) / 2; }
  if (handle === 'n') { nh = Math.max(24, h - ly); sy = -(nh - h) / 2; }
  // the opposite side stays put: move the centre along the shape's axes
  const ncx = cx + sx * Math.cos(rad) - sy * Math.sin(rad);
  const ncy = cy + sx * Math.sin(rad) + sy * Math.cos(rad);
  return { x: ncx - nw / 2, y: ncy - nh / 2, w: nw, h: nh };
}

function noteIsBackground(id: number) {
  const n = W.notes.find((q) => q.id === id);
  return !!n && n.kind !== 'label';
}

function onUp(e: PointerEvent) {
  clearTimeout(longPress);
  if (e.pointerType === 'touch') {
    touches.delete(e.pointerId);
    if (touches.size < 2) pinch = null;
  }
  const d = drag;
  drag = null;
  if (!d) return;
  switch (d.kind) {
    case 'press':
      return click(d.hit, e, d.mod);
    case 'move':
      call('placeItems', { done: true });
      markTopo();
      scheduleSave();
      return;
    case 'band': {
      d.rect?.remove();
      const a = table.toWorld(d.x0, d.y0);
      const b = table.toWorld(e.clientX, e.clientY);
      const x0 = Math.min(a.x, b.x), x1 = Math.max(a.x, b.x), y0 = Math.min(a.y, b.y), y1 = Math.max(a.y, b.y);
      const inside = (x: number, y: number) => x >= x0 && x <= x1 && y >= y0 && y <= y1;
      const devs = W.devs.filter((q) => inside(q.x, q.y)).map((q) => q.id);
      const notes = W.notes.filter((n) => (n.kind === 'label' ? inside(n.x, n.y) : inside(n.x + n.w / 2, n.y + n.h / 2))).map((n) => n.id);
      if (d.mod) setSel([...new Set([...UI.selDevs.value, ...devs])], [...new Set([...UI.selNotes.value, ...notes])]);
      else setSel(devs, notes);
      return;
    }
    case 'resize':
    case 'rotate':
      markTopo();
      scheduleSave();
      return;
  }
}

function click(hit: Hit, e: PointerEvent, mod: boolean) {
  const tool = UI.tool.value;
  if (hit.flight !== undefined && tool === 'select') return showPdu({ flight: hit.flight });
  if (tool === 'cable') {
    if (hit.dev !== undefined) return openPortMenu(hit.dev, e.clientX, e.clientY);
    if (UI.cable.value) {
      UI.cable.value = null;
      rubberLine(null);
      UI.hint.value = toolHint('cable');
    }
    return;
  }
  if (tool === 'ping') {
    if (hit.dev === undefined) return;
    const from = UI.pingFrom.value;
    if (from === null) {
      UI.pingFrom.value = hit.dev;
      UI.hint.value = `Ping rapido da ${W.byId.get(hit.dev)?.hostname}: fai clic sulla destinazione`;
    } else if (from !== hit.dev) {
      setTool('select');
      quickPing(from, hit.dev);
    }
    return;
  }
  if (tool === 'delete') {
    if (hit.dev !== undefined) call('removeItems', { devs: [hit.dev] });
    else if (hit.note !== undefined) call('removeItems', { notes: [hit.note] });
    else if (hit.link !== undefined) call('removeItems', { links: [hit.link] });
    else return;
    clearSel();
    return;
  }
  // select
  if (hit.dev !== undefined) {
    if (!mod && UI.selDevs.value.has(hit.dev) && UI.selDevs.value.size === 1) {
      UI.sideOpen.value = true;
      UI.sel.value = hit.dev;
      return;
    }
    return select(hit.dev, mod);
  }
  if (hit.note !== undefined) return selectNote(hit.note, mod);
  if (hit.link !== undefined) {
    batch(() => {
      UI.selDevs.value = new Set();
      UI.selNotes.value = new Set();
      UI.sel.value = null;
      UI.selLink.value = hit.link!;
    });
    markTopo();
    return;
  }
  if (!mod) clearSel();
}

function onDbl(e: MouseEvent) {
  const hit = hitOf(e.target);
  if (UI.tool.value !== 'select') return;
  if (hit.note !== undefined) return editNote(hit.note);
  if (hit.dev !== undefined) {
    const d = W.byId.get(hit.dev);
    if (d && d.vendor !== 'none') openInspector(d.id, 'term');
  }
}

// ---- keys ----

function typing(): boolean {
  const a = document.activeElement as HTMLElement | null;
  return !!a && (a.tagName === 'INPUT' || a.tagName === 'TEXTAREA' || a.tagName === 'SELECT' || a.isContentEditable);
}

function bindKeys() {
  window.addEventListener('keydown', (e) => {
    if (e.code === 'Space' && !typing()) spaceDown = true;
    if (typing() || isDialogOpen()) return;
    const ctrl = e.ctrlKey || e.metaKey;
    if (ctrl && (e.key === 'a' || e.key === 'A')) {
      e.preventDefault();
      selectAll();
    } else if (e.key === 'Escape') {
      UI.multi.value = false;
      setTool('select');
      clearSel();
    } else if (e.key === 'Delete' || e.key === 'Backspace') {
      e.preventDefault();
      deleteSelection();
    }
  });
  window.addEventListener('keyup', (e) => {
    if (e.code === 'Space') spaceDown = false;
  });
}

// ---- context menus ----

const LATER_AN = "Arriva con l'analizzatore del traffico";
const LATER_PHYS = 'Arriva con il livello fisico dei cavi';

function openCtx(hit: Hit, x: number, y: number, touch = false) {
  const w = table.toWorld(x, y);
  let items: MenuItem[];
  if (hit.dev !== undefined) {
    if (!UI.selDevs.value.has(hit.dev)) select(hit.dev);
    items = nSel() > 1 ? selMenu() : devMenu(hit.dev);
  } else if (hit.note !== undefined) {
    if (!UI.selNotes.value.has(hit.note)) selectNote(hit.note, false);
    items = nSel() > 1 ? selMenu() : noteMenu(hit.note);
  } else if (hit.link !== undefined) items = linkMenu(hit.link);
  else items = tableMenu(w.x, w.y);
  if (touch) items.push({ sep: true }, { label: 'Seleziona più dispositivi', action: () => (UI.multi.value = true) });
  showCtx(x, y, items);
}

// The device's panel in the side column, on one of its tabs.
export function openInspector(id: number, tab: Tab) {
  select(id);
  inspTab.value = tab;
  UI.sideOpen.value = true;
}

function devMenu(id: number): MenuItem[] {
  const d = W.byId.get(id)!;
  const t = W.typeByKey.get(d.type);
  const info = call('device', { id });
  const fault = info.ok && info.cfg.fault === true;
  const cli = d.vendor !== 'none';
  const items: MenuItem[] = [
    { title: true, label: d.hostname, note: t ? `${typeName(t)} · ${kindName(t)}` : d.kind },
    { label: 'Pannello: prese, spie, interruttore', action: () => openInspector(id, 'pannello') },
  ];
  if (cli) items.push({ label: 'Terminale', action: () => openInspector(id, 'term') });
  items.push({ label: 'Configurazione', action: () => openInspector(id, 'config') });
  if (t?.server) items.push({ label: 'Risorse (task manager)', disabled: true, hint: 'Arriva con i server' });
  if (d.kind === 'host' && !t?.server) {
    items.push({ label: 'Browser', action: () => openInspector(id, 'browser') });
    items.push({ label: 'Posta', disabled: true, hint: 'Arriva con i servizi di posta' });
  }
  items.push({ sep: true });
  if ((t?.ports?.length ?? 0) > 0)
    items.push({ label: 'Collega un cavo da qui…', action: () => { setTool('cable'); const p = devScreen(id); openPortMenu(id, p.x, p.y); } });
  items.push(has('ping')
    ? { label: 'Ping rapido da qui', action: () => { setTool('ping'); UI.pingFrom.value = id; UI.hint.value = `Ping rapido da ${d.hostname}: fai clic sulla destinazione`; } }
    : { label: 'Ping rapido da qui', disabled: true, hint: "Arriva con il livello IPv4" });
  items.push({ label: d.type === 'antenna' ? 'Analizza il traffico della cella radio' : 'Analizza il traffico di questo dispositivo', disabled: true, hint: LATER_AN });
  items.push({ sep: true });
  if (fault) items.push({ label: 'Riavvia', action: () => powerDev(id, true) });
  else if (d.powered) items.push({ label: 'Spegni', action: () => powerDev(id, false) });
  else items.push({ label: 'Accendi', action: () => powerDev(id, true) });
  items.push({ label: 'Simula un guasto', disabled: fault, action: () => powerDev(id, false, true) });
  items.push({ sep: true });
  items.push({ label: 'Rinomina…', action: () => renameDlg(id) });
  items.push({ label: 'Duplica', action: () => duplicateDev(id) });
  items.push({ label: 'Copia', action: () => copyItems([id], []) });
  items.push({ label: 'Elimina', danger: true, action: () => { call('removeItems', { devs: [id] }); clearSel(); } });
  return items;
}

function selMenu(): MenuItem[] {
  const devs = [...UI.selDevs.value];
  return [
    { title: true, label: `${nSel()} elementi selezionati` },
    { label: 'Accendi tutti', disabled: !devs.length, action: () => devs.forEach((d) => powerDev(d, true)) },
    { label: 'Spegni tutti', disabled: !devs.length, action: () => devs.forEach((d) => powerDev(d, false)) },
    { label: 'Copia', action: copySel },
    ...(devs.length >= 2 ? [{ label: 'Raggruppa', action: groupSel }] : []),
    { sep: true },
    { label: 'Allinea in orizzontale', action: () => alignSel('h') },
    { label: 'Allinea in verticale', action: () => alignSel('v') },
    { sep: true },
    { label: 'Elimina gli elementi selezionati', danger: true, action: deleteSelection },
  ];
}

function noteMenu(id: number): MenuItem[] {
  const n = W.notes.find((q) => q.id === id)!;
  const set = (patch: Record<string, unknown>) => {
    const a = call('noteSet', { id, ...patch });
    if (!a.ok) toast(a.error!, 'bad');
    markTopo();
  };
  const colors: MenuItem[] = editorInfo.colors.map((c) => ({
    label: COLOR_NAMES[c] ?? c, checked: (n.kind === 'label' ? n.bg || n.color : n.color) === c,
    action: () => set(n.kind === 'label' ? { color: c, bg: c } : { color: c }),
  }));
  if (n.kind === 'label') colors.push({ label: 'Nessuno', checked: !n.bg, action: () => set({ bg: '' }) });
  if (n.kind === 'shape' && n.group) {
    return [
      { title: true, label: 'Gruppo «' + n.text + '»' },
      { label: 'Rinomina il gruppo…', action: () => groupRename(id) },
      { label: 'Seleziona tutto il gruppo', action: () => selectGroup(id) },
      { label: 'Copia il gruppo', action: () => { const a = call('groupItems', { id }); if (a.ok) copyItems(a.devs, [id, ...a.notes]); } },
      { sep: true },
      ...colors,
      { sep: true },
      { label: 'Sciogli il gruppo', action: () => { call('groupDelete', { id }); clearSel(); } },
      { label: 'Elimina il gruppo con i dispositivi', danger: true, action: () => groupDelete(n) },
    ];
  }
  const shapeName = editorInfo.shapes.find((s) => s.key === n.shape)?.name ?? '';
  const items: MenuItem[] = [
    { title: true, label: n.kind === 'shape' ? `Figura · ${shapeName}` : n.kind === 'box' ? 'Area di testo' : 'Etichetta' },
  ];
  if (n.kind !== 'shape') items.push({ label: 'Modifica il testo…', action: () => editNote(id) });
  if (n.kind === 'shape') {
    const rot = n.rot ?? 0;
    items.push(
      { label: 'Ruota di 15°', action: () => set({ rot: rot + 15 }) },
      { label: 'Ruota di 90°', action: () => set({ rot: rot + 90 }) },
      { label: 'Annulla la rotazione', disabled: rot === 0, action: () => set({ rot: 0 }) },
    );
    if ((n.shape === 'rect' || n.shape === 'square') && rot === 0) items.push({ label: 'Trasforma in gruppo', action: () => groupMake(id) });
  }
  items.push({ sep: true }, ...colors, { sep: true });
  items.push(n.front
    ? { label: 'Porta in secondo piano', action: () => set({ front: false }) }
    : { label: 'Porta in primo piano', action: () => set({ front: true }) });
  items.push({ label: 'Duplica', action: () => duplicateNote(id) });
  items.push({ label: 'Elimina', danger: true, action: () => { call('removeItems', { notes: [id] }); clearSel(); } });
  return items;
}

function linkMenu(id: number): MenuItem[] {
  const li = call('linkInfo', { id });
  if (!li.ok) return [{ title: true, label: li.error! }];
  const copper = !li.media;
  const done = (a: { ok: boolean; error?: string }, text: string) => {
    if (!a.ok) toast(a.error!, 'bad');
    else toast(text, 'ok');
    markTopo();
  };
  const items: MenuItem[] = [{ title: true, label: li.title }];
  if (copper || li.media === 'fiber') {
    const can = has('media');
    items.push(copper
      ? { label: 'Trasforma in fibra ottica', disabled: !can, hint: can ? undefined : LATER_PHYS, action: () => done(call('media', { link: id, media: 'fiber' }), 'Ora il collegamento è in fibra ottica.') }
      : { label: 'Trasforma in cavo di rame', disabled: !can, hint: can ? undefined : LATER_PHYS, action: () => done(call('media', { link: id, media: 'copper' }), 'Ora il collegamento è in rame.') });
  }
  if (copper) {
    items.push({
      label: li.cross ? 'Trasforma in cavo dritto' : 'Trasforma in cavo incrociato (cross)',
      action: () => {
        const a = call('linkCross', { id, cross: !li.cross });
        if (!a.ok) toast(a.error!, 'bad');
        else toast(a.message, a.bad ? 'bad' : '');
        markTopo();
      },
    });
  }
  items.push({ sep: true });
  for (const end of [li.a, li.b])
    items.push({ label: `${end.name} ${end.short}`, mono: true, action: () => { select(end.dev); UI.sideOpen.value = true; } });
  items.push({ sep: true });
  items.push({ label: 'Analizza il traffico su questo collegamento', disabled: true, hint: LATER_AN });
  if (li.lossLine) {
    const loss = has('setLoss');
    const set = (pct: number | null) => {
      const a = call('setLoss', { link: id, pct });
      if (!a.ok) toast(a.error!, 'bad');
      markTopo();
    };
    items.push({ label: li.lossLine, disabled: true });
    items.push({ label: 'Forza un disturbo leggero (5 %)', disabled: !loss, hint: loss ? undefined : LATER_PHYS, action: () => set(5) });
    items.push({ label: 'Forza un disturbo forte (20 %)', disabled: !loss, hint: loss ? undefined : LATER_PHYS, action: () => set(20) });
    items.push({ label: 'Torna alla stima', disabled: !loss || !li.forced, action: () => set(null) });
  }
  items.push({ sep: true });
  items.push({ label: 'Scollega il cavo', danger: true, action: () => { call('removeItems', { links: [id] }); UI.selLink.value = null; markTopo(); } });
  return items;
}

function tableMenu(x: number, y: number): MenuItem[] {
  const shapes: MenuItem[] = editorInfo.shapes.map((s) => ({ label: s.name, action: () => addShape(s.key, x, y) }));
  return [
    { label: 'Aggiungi un dispositivo qui…', action: () => addDeviceDlg(x, y) },
    { label: 'Aggiungi un gruppo di dispositivi qui…', disabled: true, hint: 'Arriva con i modelli di rete pronti' },
    ...(clipFull.value ? [{ label: 'Incolla qui', action: () => pasteClip({ x, y }) }] : []),
    { label: "Aggiungi un'etichetta qui", action: () => addNote('label', x, y) },
    { label: "Aggiungi un'area di testo qui", action: () => addNote('box', x, y) },
    { label: 'Aggiungi una forma qui…', action: () => { window.setTimeout(() => showCtx(lastCtx.x, lastCtx.y, [{ title: true, label: 'Forma' }, ...shapes]), 0); } },
    { sep: true },
    { label: 'Seleziona tutto', action: selectAll },
    { label: 'Disponi senza sovrapposizioni', action: tidyDevs },
    ...(tidyMemo ? [{ label: 'Annulla la disposizione', action: tidyUndo }] : []),
    ...(nSel() > 1 ? [{ label: 'Elimina gli elementi selezionati', danger: true, action: deleteSelection }] : []),
    { sep: true },
    { label: 'Adatta lo schema alla finestra', action: () => table.fit() },
    { label: 'Ingrandisci', action: () => table.zoomAt(ZOOM_STEP) },
    { label: 'Riduci', action: () => table.zoomAt(1 / ZOOM_STEP) },
    { sep: true },
    { label: 'Nomi delle porte', checked: UI.labels.value, action: () => { UI.labels.value = !UI.labels.value; markTopo(); } },
    { label: 'Copertura radio', disabled: true, hint: 'Arriva con le reti senza fili' },
    {
      label: 'Controlla il tipo di cavo (dritto o incrociato)', checked: UI.cableRule.value,
      action: () => {
        const on = !UI.cableRule.value;
        const a = call('options', { cable: on });
        if (!a.ok) return toast(a.error!, 'bad');
        UI.cableRule.value = on;
        markTopo();
        toast(on ? 'Controllo dei cavi attivo: tra due porte dello stesso tipo serve un cavo incrociato.' : 'Controllo dei cavi disattivato: ogni cavo in rame funziona (MDI-X automatico).', '');
      },
    },
    { label: 'Tema scuro', checked: UI.dark.value, action: () => setDark(!UI.dark.value) },
    { sep: true },
    ...iconSetItems(),
  ];
}

export const ICON_SETS: [string, string][] = [['schema', 'Icone: schema'], ['pieno', 'Icone: piene'], ['tessere', 'Icone: tessere'], ['iso', 'Icone: rilievo'], ['iso2', 'Icone: rilievo chiaro']];

function iconSetItems(): MenuItem[] {
  return ICON_SETS.map(([k, label]) => ({
    label, checked: UI.icons.value === k,
    action: () => {
      UI.icons.value = k;
      try {
        localStorage.setItem('velicora.icone', k);
      } catch {}
    },
  }));
}

const lastCtx = { x: 0, y: 0 };
menu.subscribe((m) => {
  if (m) {
    lastCtx.x = m.x;
    lastCtx.y = m.y;
  }
});

function devScreen(id: number) {
  const d = W.byId.get(id)!;
  const r = table.svg.getBoundingClientRect();
  return { x: r.left + UI.pan.value.x + d.x * UI.zoom.value, y: r.top + UI.pan.value.y + d.y * UI.zoom.value };
}

// The devices' screen positions, for tests and the touch bar.
export function deviceScreenPos(id: number) {
  return devScreen(id);
}
