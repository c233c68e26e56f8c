// The table's pointer and touch machine: press, move, band, pan, resize,
// rotate, pinch and long press; the clicks each tool makes of them; the keys
// of the table.
import { batch } from '@preact/signals';
import { call } from '../../api';
import { UI, W, type Note } from '../../state';
import { hideCtx, isDialogOpen, menu } from '../../panels/overlay';
import type { Table } from '../table';
import { showPdu } from '../pdu';
import { radioRefresh } from '../radio';
import { quickPing } from '../ping';
import { scheduleSave } from '../save';
import {
  BAND_PX, clearSel, deleteSelection, DRAG_PX, markTopo, openInspector, openPortMenu, rubberLine, select, selectAll,
  selectNote, setSel, setTool, toolHint, TOUCH_PX, WHEEL_K,
} from '../editor';
import { editNote } from './dialogs';
import { putNote } from '../../store';
import { openCtx } from './menus';

// ---- hit tests ----

export interface Hit {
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
  while (e && e !== m.table.svg) {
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
  const p = m.table.toWorld(clientX, clientY);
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

// The machine's state: the gesture under way, the space bar held, the
// long-press timer, the fingers down and the pinch they make.
export class Pointer {
  drag: Drag | null = null;
  spaceDown = false;
  longPress = 0;
  touches = new Map<number, { x: number; y: number }>();
  pinch: { d0: number; z0: number } | null = null;

  constructor(readonly table: Table) {
    m = this;
    bindPointer();
    bindKeys();
  }
}
let m: Pointer;

function bindPointer() {
  const svg = m.table.svg;
  svg.addEventListener('pointerdown', onDown);
  svg.addEventListener('pointermove', onMove);
  svg.addEventListener('pointerup', onUp);
  svg.addEventListener('pointercancel', () => {
    m.drag = null;
    m.touches.clear();
    m.pinch = null;
  });
  svg.addEventListener('dblclick', onDbl);
  svg.addEventListener('contextmenu', (e) => {
    e.preventDefault();
    if ((e as PointerEvent).pointerType === 'touch') return;
    openCtx(hitOf(e.target), e.clientX, e.clientY);
  });
  svg.addEventListener('wheel', (e) => {
    e.preventDefault();
    m.table.zoomAt(Math.exp(WHEEL_K * e.deltaY), e.clientX, e.clientY);
  }, { passive: false });
}

function onDown(e: PointerEvent) {
  if (menu.value) hideCtx();
  m.table.svg.focus({ preventScroll: true });
  const touch = e.pointerType === 'touch';
  if (touch) {
    m.touches.set(e.pointerId, { x: e.clientX, y: e.clientY });
    if (m.touches.size === 2) {
      const [a, b] = [...m.touches.values()];
      m.pinch = { d0: Math.hypot(a.x - b.x, a.y - b.y), z0: UI.zoom.value };
      m.drag = null;
      clearTimeout(m.longPress);
      return;
    }
  }
  if (e.button === 1 || (e.button === 0 && m.spaceDown)) {
    e.preventDefault();
    m.drag = { kind: 'pan', x0: e.clientX, y0: e.clientY, p0: UI.pan.value };
    m.table.svg.setPointerCapture(e.pointerId);
    return;
  }
  if (e.button !== 0) return;
  let hit = hitOf(e.target);
  if (touch && hit.dev === undefined && hit.note === undefined && hit.flight === undefined) {
    const d = touchPick(e.clientX, e.clientY);
    if (d !== undefined) hit = { dev: d };
  }
  // no capture yet: a click or double click must reach the item under the pointer
  m.drag = { kind: 'press', hit, x0: e.clientX, y0: e.clientY, mod: e.shiftKey || e.ctrlKey || e.metaKey || UI.multi.value, alt: e.altKey, touch };
  if (touch) {
    clearTimeout(m.longPress);
    m.longPress = window.setTimeout(() => {
      if (m.drag?.kind === 'press') {
        m.drag = null;
        openCtx(hit, e.clientX, e.clientY, true);
      }
    }, 550);
  }
  if (UI.tool.value !== 'select') return;
  if (hit.handle && hit.note !== undefined && UI.selNotes.value.has(hit.note)) {
    const n = W.notes.find((q) => q.id === hit.note)!;
    m.drag = hit.handle === 'rot'
      ? { kind: 'rotate', note: { ...n } }
      : { kind: 'resize', note: { ...n }, handle: hit.handle, w0: m.table.toWorld(e.clientX, e.clientY), shift: e.shiftKey };
    capture(e);
  }
}

// Once a press becomes a drag the pointer is held, so the drag goes on outside the table.
function capture(e: PointerEvent) {
  try {
    m.table.svg.setPointerCapture(e.pointerId);
  } catch {}
}

// The move is measured from the press point, so the items keep their offset from the pointer.
function startMove(e: PointerEvent, x0: number, y0: number, alt: boolean) {
  const devs = [...UI.selDevs.value];
  const notes = [...UI.selNotes.value];
  const a = call('dragSet', { devs, notes, alt });
  if (!a.ok) return;
  capture(e);
  m.drag = { kind: 'move', start: { devs: a.devs, notes: a.notes }, w0: m.table.toWorld(x0, y0) };
}

function onMove(e: PointerEvent) {
  if (e.pointerType === 'touch' && m.touches.has(e.pointerId)) {
    m.touches.set(e.pointerId, { x: e.clientX, y: e.clientY });
    if (m.pinch && m.touches.size === 2) {
      const [a, b] = [...m.touches.values()];
      const d = Math.hypot(a.x - b.x, a.y - b.y);
      m.table.zoomAt((m.pinch.z0 * d) / m.pinch.d0 / UI.zoom.value, (a.x + b.x) / 2, (a.y + b.y) / 2);
      return;
    }
  }
  const w = m.table.toWorld(e.clientX, e.clientY);
  if (UI.tool.value === 'cable' && UI.cable.value) {
    const d = W.byId.get(UI.cable.value.dev);
    if (d) rubberLine(d, w);
  }
  if (!m.drag) return;
  switch (m.drag.kind) {
    case 'press': {
      const dist = Math.abs(e.clientX - m.drag.x0) + Math.abs(e.clientY - m.drag.y0);
      const h = m.drag.hit;
      if (UI.tool.value !== 'select') return;
      if (m.drag.touch) {
        // a finger on an unselected device or on nothing pans the view
        const onSelected = h.dev !== undefined && UI.selDevs.value.has(h.dev);
        if (!onSelected && dist > DRAG_PX * 2) {
          clearTimeout(m.longPress);
          capture(e);
          m.drag = { kind: 'pan', x0: m.drag.x0, y0: m.drag.y0, p0: UI.pan.value };
          return;
        }
      }
      const bgNote = h.note !== undefined && h.tab === undefined && !UI.selNotes.value.has(h.note) && noteIsBackground(h.note);
      if ((h.dev === undefined && h.note === undefined) || bgNote) {
        if (dist > BAND_PX) {
          clearTimeout(m.longPress);
          capture(e);
          m.drag = { kind: 'band', x0: m.drag.x0, y0: m.drag.y0, mod: m.drag.mod, rect: null };
        }
        return;
      }
      if (dist > DRAG_PX) {
        clearTimeout(m.longPress);
        if (h.dev !== undefined && !UI.selDevs.value.has(h.dev)) select(h.dev, m.drag.mod);
        if (h.note !== undefined && !UI.selNotes.value.has(h.note)) selectNote(h.note, m.drag.mod);
        startMove(e, m.drag.x0, m.drag.y0, m.drag.alt);
      }
      return;
    }
    case 'move': {
      const dx = w.x - m.drag.w0.x;
      const dy = w.y - m.drag.w0.y;
      const devs = m.drag.start.devs.map((p) => ({ id: p.id, x: Math.round(p.x + dx), y: Math.round(p.y + dy) }));
      const notes = m.drag.start.notes.map((p) => ({ id: p.id, x: Math.round(p.x + dx), y: Math.round(p.y + dy) }));
      call('placeItems', { devs, notes });
      for (const p of devs) m.table.moveDev(p.id, p.x, p.y);
      for (const p of notes) m.table.moveNote(p.id, p.x, p.y);
      m.table.relayLinks();
      if (devs.length) radioRefresh();  // stations roam as they move
      return;
    }
    case 'band': {
      const a = m.table.toWorld(m.drag.x0, m.drag.y0);
      if (!m.drag.rect) {
        m.drag.rect = document.createElementNS('http://www.w3.org/2000/svg', 'rect');
        m.drag.rect.setAttribute('class', 'band');
        m.table.overlay.appendChild(m.drag.rect);
      }
      m.drag.rect.setAttribute('x', String(Math.min(a.x, w.x)));
      m.drag.rect.setAttribute('y', String(Math.min(a.y, w.y)));
      m.drag.rect.setAttribute('width', String(Math.abs(w.x - a.x)));
      m.drag.rect.setAttribute('height', String(Math.abs(w.y - a.y)));
      return;
    }
    case 'pan': {
      UI.pan.value = { x: m.drag.p0.x + e.clientX - m.drag.x0, y: m.drag.p0.y + e.clientY - m.drag.y0 };
      m.table.applyView();
      return;
    }
    case 'resize': {
      const n = m.drag.note;
      const dx = w.x - m.drag.w0.x;
      const dy = w.y - m.drag.w0.y;
      // the engine's geometry, measured from the note as the drag began
      const a = call('noteResize', { id: n.id, handle: m.drag.handle, dx, dy, shift: e.shiftKey, from: { x: n.x, y: n.y, w: n.w, h: n.h } });
      if (a.ok) {
        putNote(a.note);
        m.table.redrawNote(a.note);
      }
      return;
    }
    case 'rotate': {
      const n = m.drag.note;
      const cx = n.x + n.w / 2;
      const cy = n.y + n.h / 2;
      const deg = (Math.atan2(w.y - cy, w.x - cx) * 180) / Math.PI + 90;
      const a = call('noteRotate', { id: n.id, deg, shift: e.shiftKey });
      if (a.ok) {
        putNote(a.note);
        m.table.redrawNote(a.note);
      }
      return;
    }
  }
}

function noteIsBackground(id: number) {
  const n = W.notes.find((q) => q.id === id);
  return !!n && n.kind !== 'label';
}

function onUp(e: PointerEvent) {
  clearTimeout(m.longPress);
  if (e.pointerType === 'touch') {
    m.touches.delete(e.pointerId);
    if (m.touches.size < 2) m.pinch = null;
  }
  const d = m.drag;
  m.drag = null;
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
      const a = m.table.toWorld(d.x0, d.y0);
      const b = m.table.toWorld(e.clientX, e.clientY);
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
    if (e.code === 'Space' && !typing()) m.spaceDown = true;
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
    if (e.code === 'Space') m.spaceDown = false;
  });
}

