// Short messages in the corner of the visible view: at most four, each
// closing by itself unless the pointer rests on it.
export type ToastKind = '' | 'ok' | 'bad';

export const TOAST_MAX = 4;
export const TOAST_LIFE = 5600;
export const TOAST_AFTER_HOVER = 2500;

export interface ToastButton {
  label: string;
  action: () => void;
  disabled?: boolean;
  title?: string;
}

let box: HTMLElement | null = null;

export function toastHost(el: HTMLElement) {
  box = el;
}

export function toast(text: string, kind: ToastKind = '', opts: { button?: ToastButton; life?: number } = {}) {
  if (!box) {
    console.log('[velicora]', text);
    return null;
  }
  while (box.children.length >= TOAST_MAX) box.firstElementChild!.remove();
  const el = document.createElement('div');
  el.className = 'toast' + (kind ? ' ' + kind : '');
  el.setAttribute('role', kind === 'bad' ? 'alert' : 'status');
  const msg = document.createElement('div');
  msg.className = 'toastText';
  msg.textContent = text;
  el.appendChild(msg);
  if (opts.button) {
    const b = document.createElement('button');
    b.className = 'toastBtn';
    b.textContent = opts.button.label;
    b.disabled = !!opts.button.disabled;
    if (opts.button.title) b.title = opts.button.title;
    b.onclick = () => {
      close();
      opts.button!.action();
    };
    el.appendChild(b);
  }
  const x = document.createElement('button');
  x.className = 'toastX';
  x.setAttribute('aria-label', 'Chiudi');
  x.textContent = '×';
  x.onclick = () => close();
  el.appendChild(x);
  box.appendChild(el);

  let timer = 0;
  const arm = (ms: number) => {
    clearTimeout(timer);
    timer = window.setTimeout(close, ms);
  };
  function close() {
    clearTimeout(timer);
    el.classList.add('gone');
    window.setTimeout(() => el.remove(), 180);
  }
  el.addEventListener('pointerenter', () => clearTimeout(timer));
  el.addEventListener('pointerleave', () => arm(TOAST_AFTER_HOVER));
  arm(opts.life ?? TOAST_LIFE);
  return { el, close };
}
