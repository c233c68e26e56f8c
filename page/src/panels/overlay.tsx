// Context menus, the port menu and modal dialogs.
import { signal } from '@preact/signals';
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';

export interface MenuItem {
  label?: string;
  note?: string;
  hint?: string; // why an entry is disabled, or what it does
  disabled?: boolean;
  checked?: boolean;
  danger?: boolean;
  sep?: boolean;
  title?: boolean;
  choice?: { options: { key: string; label: string }[]; value: string; pick: (k: string) => void };
  action?: () => void;
  mono?: boolean;
}

export interface MenuState {
  x: number;
  y: number;
  items: MenuItem[];
  kind?: string;
}

export const menu = signal<MenuState | null>(null);

export function showCtx(x: number, y: number, items: MenuItem[], kind = 'ctx') {
  menu.value = { x, y, items, kind };
}
export function hideCtx() {
  menu.value = null;
}

export function Menu() {
  const m = menu.value;
  const ref = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState<{ x: number; y: number } | null>(null);
  useEffect(() => {
    if (!m || !ref.current) return;
    const r = ref.current.getBoundingClientRect();
    const x = Math.max(6, Math.min(m.x, window.innerWidth - r.width - 6));
    const y = Math.max(6, Math.min(m.y, window.innerHeight - r.height - 6));
    setPos({ x, y });
  }, [m]);
  useEffect(() => {
    if (!m) return;
    const close = (e: Event) => {
      if (ref.current && e.target instanceof Node && ref.current.contains(e.target)) return;
      hideCtx();
    };
    const esc = (e: KeyboardEvent) => e.key === 'Escape' && hideCtx();
    window.addEventListener('pointerdown', close, true);
    window.addEventListener('keydown', esc, true);
    return () => {
      window.removeEventListener('pointerdown', close, true);
      window.removeEventListener('keydown', esc, true);
    };
  }, [m]);
  if (!m) return null;
  const at = pos ?? { x: m.x, y: m.y };
  return (
    <div ref={ref} class={'menu ' + (m.kind ?? 'ctx')} role="menu" style={{ left: at.x + 'px', top: at.y + 'px', visibility: pos ? 'visible' : 'hidden' }}
      onContextMenu={(e) => e.preventDefault()}>
      {m.items.map((it, i) => {
        if (it.sep) return <div key={i} class="menuSep" />;
        if (it.title) return <div key={i} class="menuTitle">{it.label}{it.note && <span class="menuTitleNote">{it.note}</span>}</div>;
        if (it.choice) {
          const c = it.choice;
          return (
            <div key={i} class="menuChoice">
              {c.options.map((o) => (
                <button key={o.key} class={o.key === c.value ? 'on' : ''} onClick={() => c.pick(o.key)}>{o.label}</button>
              ))}
            </div>
          );
        }
        return (
          <button key={i} role="menuitem" class={'menuItem' + (it.danger ? ' danger' : '') + (it.mono ? ' mono' : '')} disabled={it.disabled}
            title={it.hint ?? ''}
            onClick={() => {
              if (it.disabled) return;
              hideCtx();
              it.action?.();
            }}>
            <span class="menuCheck">{it.checked ? '✓' : ''}</span>
            <span class="menuLabel">{it.label}</span>
            {it.note && <span class="menuNote">{it.note}</span>}
            {it.disabled && it.hint && <span class="menuWhy">{it.hint}</span>}
          </button>
        );
      })}
    </div>
  );
}

// ---- dialogs ----

export interface DialogState {
  title: string;
  body: () => ComponentChildren;
  buttons: { label: string; primary?: boolean; danger?: boolean; action: () => void | boolean }[];
  wide?: boolean;
  cls?: string;
  onClose?: () => void;
}

export const dialog = signal<DialogState | null>(null);

export function closeDialog() {
  const d = dialog.value;
  dialog.value = null;
  d?.onClose?.();
}

export function isDialogOpen() {
  return dialog.value !== null;
}

export function Dialog() {
  const d = dialog.value;
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!d) return;
    const first = ref.current?.querySelector<HTMLElement>('input, textarea, select, button.primary');
    first?.focus();
    const key = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.stopPropagation();
        closeDialog();
      }
    };
    window.addEventListener('keydown', key, true);
    return () => window.removeEventListener('keydown', key, true);
  }, [d]);
  if (!d) return null;
  return (
    <div class="scrim" onPointerDown={(e) => e.target === e.currentTarget && closeDialog()}>
      <div ref={ref} class={'dialog' + (d.wide ? ' wide' : '') + (d.cls ? ' ' + d.cls : '')} role="dialog" aria-modal="true" aria-label={d.title}>
        <div class="dialogHead">
          <h2>{d.title}</h2>
          <button class="dialogX" aria-label="Chiudi" onClick={closeDialog}>×</button>
        </div>
        <div class="dialogBody">{d.body()}</div>
        <div class="dialogFoot">
          {d.buttons.map((b, i) => (
            <button key={i} class={(b.primary ? 'primary' : '') + (b.danger ? ' danger' : '')}
              onClick={() => {
                if (b.action() !== false) closeDialog();
              }}>{b.label}</button>
          ))}
        </div>
      </div>
    </div>
  );
}

// A text to type, with its checks done by the caller: false keeps it open,
// a text keeps it open and is shown under the field.
export function askText(title: string, label: string, value: string, check: (v: string) => boolean | void | string, opts: { multiline?: boolean; max?: number; okLabel?: string } = {}) {
  const v = signal(value);
  const err = signal('');
  const ok = (text: string) => {
    const r = check(text);
    if (typeof r !== 'string') return r;
    err.value = r;
    return false;
  };
  dialog.value = {
    title,
    body: () => (
      <label class="field">
        <span>{label}</span>
        {opts.multiline ? (
          <textarea rows={5} maxLength={opts.max} value={v.value} onInput={(e) => { v.value = (e.target as HTMLTextAreaElement).value; err.value = ''; }} />
        ) : (
          <input type="text" maxLength={opts.max} value={v.value} onInput={(e) => { v.value = (e.target as HTMLInputElement).value; err.value = ''; }}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                const r = ok(v.value);
                if (r !== false) closeDialog();
              }
            }} />
        )}
        {err.value && <span class="fieldErr" role="alert">{err.value}</span>}
      </label>
    ),
    buttons: [
      { label: 'Annulla', action: () => {} },
      { label: opts.okLabel ?? 'OK', primary: true, action: () => ok(v.value) },
    ],
  };
}

export function confirmDlg(title: string, text: ComponentChildren, okLabel: string, ok: () => void, danger = true) {
  dialog.value = {
    title,
    body: () => <div class="confirmText">{text}</div>,
    buttons: [
      { label: 'Annulla', action: () => {} },
      { label: okLabel, primary: true, danger, action: ok },
    ],
  };
}
