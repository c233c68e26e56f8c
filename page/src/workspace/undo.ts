// Undo and redo on the page: every gesture's start and every input reach the
// engine's history with the page's clock; the buttons, the keys and what a
// restore keeps of the view (selection, panel tab). The history is the engine's.
import { signal } from '@preact/signals';
import { call } from '../api';
import { dirty, nSel, UI } from '../state';
import { hideCtx, isDialogOpen, menu } from '../panels/overlay';
import { inspTab } from '../panels/inspector/inspector';
import { toast } from './toast';
import { copySel, cutSel, pasteClip } from './clipboard';
import { setTool } from './editor';

export const UNDO_TIP = "Annulla l'ultima operazione (Ctrl+Z)";
export const REDO_TIP = "Ripeti l'operazione annullata (Ctrl+Y)";

export const canUndo = signal(false);
export const canRedo = signal(false);

// Other views (analyzer, racks, cabling) add what keeps the keys from the
// table while they are open, and what resets their own state after a restore.
export const keyGuards: Array<() => boolean> = [];
export const afterRestore: Array<() => void> = [];

let resetView: () => void = () => {};

function show(a: { undo?: boolean; redo?: boolean }) {
  if (typeof a.undo === 'boolean') canUndo.value = a.undo;
  if (typeof a.redo === 'boolean') canRedo.value = a.redo;
}

// unDraw: the buttons follow the engine's stacks.
export function unDraw() {
  const a = call('unState');
  if (a.ok) show(a);
}

export function unReset() {
  const a = call('unReset');
  if (a.ok) show(a);
}

// Called for every change of the world, before the automatic save.
export function unTouch() {
  const a = call('unTouch', { now: performance.now() });
  if (a.ok) show(a);
}

function isUndoKey(e: KeyboardEvent) {
  const k = e.key.toLowerCase();
  return (e.ctrlKey || e.metaKey) && !e.altKey && (k === 'z' || k === 'y');
}

function onUndoButton(t: EventTarget | null) {
  return !!(t as Element | null)?.closest?.('[data-undo]');
}

function begin(own: boolean, repeat: boolean) {
  const a = call('unBegin', { now: performance.now(), own, repeat });
  if (a.ok) show(a);
}

function input() {
  call('unInput', { now: performance.now() });
}

function typing(): boolean {
  const a = document.activeElement as HTMLElement | null;
  return !!a && (a.tagName === 'INPUT' || a.tagName === 'TEXTAREA' || a.tagName === 'SELECT' || a.isContentEditable);
}

function textSelected(): boolean {
  const s = window.getSelection?.();
  return !!s && !s.isCollapsed && s.toString().length > 0;
}

// Undo and redo: the engine reloads a snapshot; the page keeps its selection
// and panel tab and drops what was half done.
function move(op: 'unUndo' | 'unRedo') {
  const keep = { sel: UI.sel.value, devs: [...UI.selDevs.value], notes: [...UI.selNotes.value], tab: inspTab.value };
  const a = call(op);
  if (!a.ok) return toast(a.error ?? 'errore', 'bad');
  show(a);
  if (!a.done) return toast(a.message, String(a.message).startsWith('Non riesco') ? 'bad' : '');
  hideCtx();
  // a cable or quick ping half drawn starts again, with the same tool
  setTool(UI.tool.value, UI.cableKind.value);
  UI.selLink.value = null;
  UI.multi.value = false;
  const o = call('options');
  if (o.ok) {
    UI.loss.value = !!o.loss;
    UI.cableRule.value = !!o.cable;
  }
  resetView();
  for (const f of afterRestore) f();
  dirty.topo = true;
  dirty.insp = true;
  // the display loop drops what no longer exists once the table is read again
  UI.selDevs.value = new Set(keep.devs);
  UI.selNotes.value = new Set(keep.notes);
  UI.sel.value = keep.sel;
  inspTab.value = keep.tab;
  toast(a.message, 'ok');
}

export function unUndo() {
  move('unUndo');
}
export function unRedo() {
  move('unRedo');
}

// `reset` clears frames in flight and the event list: the restored world
// starts again at time zero.
export function undoInit(reset: () => void) {
  resetView = reset;
  const opts = { capture: true };
  window.addEventListener('pointerdown', (e) => begin(onUndoButton(e.target), false), opts);
  window.addEventListener('keydown', (e) => begin(isUndoKey(e), e.repeat), opts);
  for (const name of ['pointerup', 'keyup', 'click', 'change', 'input', 'drop', 'wheel'])
    window.addEventListener(name, input, opts);
  window.addEventListener('pointermove', (e) => {
    if (e.buttons || e.pointerType === 'touch') input();
  }, opts);
  window.addEventListener('keydown', keys);
  unDraw();
}

// Ctrl/Cmd with Z, Y, C, X, V; never while typing, in a dialog or in a
// view that keeps the keys.
function keys(e: KeyboardEvent) {
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
  const k = e.key.toLowerCase();
  if (!'zycxv'.includes(k) || k.length !== 1) return;
  if (typing() || isDialogOpen() || keyGuards.some((g) => g())) return;
  if (k === 'z' || k === 'y') {
    e.preventDefault();
    if (menu.value) hideCtx();
    if (k === 'y' || e.shiftKey) unRedo();
    else unUndo();
    return;
  }
  if (e.shiftKey || textSelected()) return;
  if (k === 'v') {
    e.preventDefault();
    pasteClip();
  } else if (nSel() > 0) {
    e.preventDefault();
    if (k === 'c') copySel();
    else cutSel();
  }
}
