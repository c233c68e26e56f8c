// The terminal pane: scroll-back, prompt and one input line. The engine
// keeps the text, the history and the running command; the pane only shows
// them and passes keys on.
import { useEffect, useLayoutEffect, useRef } from 'preact/hooks';
import { call } from '../api';
import { UI } from '../state';
import { panelOf } from '../store';
import { toast } from '../workspace/toast';
import './terminal.css';

export const TERM_FOOTER = 'Invio esegue · ↑↓ cronologia · ? aiuto · Ctrl+C interrompe';

// One history position for the whole workspace, forgotten when another
// device is selected.
const hist = { dev: -1, pos: -1 };

function histReset(dev: number) {
  hist.dev = dev;
  hist.pos = -1;
}

export function TermPane({ id }: { id: number }) {
  void UI.revision.value; // redrawn after every terminal notification
  const box = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  if (hist.dev !== id) histReset(id);
  // the store opened the terminal when the tab was shown
  const st = panelOf(id)?.term ?? { ok: false as const, error: '' };
  const off: string[] | undefined = st.ok ? st.off : undefined;
  const busy = !!(st.ok && st.busy);
  const secret = !!(st.ok && st.secret);
  const prompt: string = st.ok ? st.prompt ?? '' : '';
  const buf: string = st.ok && !off ? String(st.buf ?? '').replace(/\n$/, '') : '';

  useLayoutEffect(() => {
    const el = box.current;
    if (el) el.scrollTop = el.scrollHeight;
  });
  useEffect(() => {
    const t = window.setTimeout(() => input.current?.focus(), 30);
    return () => window.clearTimeout(t);
  }, [id]);

  const run = (line: string) => {
    const a = call('term', { id, line });
    if (!a.ok) toast(a.error!, 'bad');
    UI.revision.value++;
  };
  const key = (k: 'ctrl-c' | 'ctrl-l') => {
    const a = call('termKey', { id, key: k });
    if (!a.ok) toast(a.error!, 'bad');
    UI.revision.value++;
  };
  const onKey = (e: KeyboardEvent) => {
    const el = e.target as HTMLInputElement;
    if (off) {
      e.preventDefault();
      return;
    }
    const ctrl = e.ctrlKey && !e.altKey && !e.metaKey;
    if (e.key === 'Enter') {
      e.preventDefault();
      if (busy) return;
      const line = el.value;
      el.value = '';
      hist.pos = -1;
      run(line);
    } else if (ctrl && (e.key === 'c' || e.key === 'C')) {
      // with text selected in the field, Ctrl+C copies as usual
      if (el.selectionStart !== el.selectionEnd) return;
      e.preventDefault();
      if (busy) key('ctrl-c');
    } else if (ctrl && (e.key === 'l' || e.key === 'L')) {
      e.preventDefault();
      key('ctrl-l');
    } else if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
      e.preventDefault();
      const h: string[] = (st.ok && st.hist) || [];
      if (!h.length) return;
      if (e.key === 'ArrowUp') {
        hist.pos = hist.pos < 0 ? h.length - 1 : Math.max(0, hist.pos - 1);
        el.value = h[hist.pos];
      } else {
        if (hist.pos < 0) return;
        if (hist.pos >= h.length - 1) {
          hist.pos = -1;
          el.value = '';
        } else el.value = h[++hist.pos];
      }
      const n = el.value.length;
      el.setSelectionRange(n, n);
    } else if (e.key === 'Tab') {
      e.preventDefault(); // no completion: Tab stays in the field
    }
  };
  const clickFocus = () => {
    const sel = window.getSelection();
    if (sel && !sel.isCollapsed && sel.toString()) return;
    input.current?.focus();
  };

  if (st.ok && st.cli === false) return <div class="termPane termNone">Questo dispositivo non ha un terminale.</div>;
  return (
    <div class="termPane">
      <div class={'termScreen' + (off ? ' off' : '')} ref={box} onClick={clickFocus} role="log" aria-label="Terminale">
        {off ? <pre class="termBuf termOff">{off.join('\n')}</pre> : buf && <pre class="termBuf">{buf}</pre>}
        <div class="termLine">
          <span class="termPrompt">{off ? '' : prompt}</span>
          {/* two literal types: the input typings refuse a mixed `type` */}
          {secret
            ? <input ref={input} class="termInput" type="password" spellcheck={false} autocomplete="off" autocapitalize="off"
              aria-label="Riga di comando" readOnly={!!off} onKeyDown={onKey} />
            : <input ref={input} class="termInput" type="text" spellcheck={false} autocomplete="off" autocapitalize="off"
              aria-label="Riga di comando" readOnly={!!off} onKeyDown={onKey} />}
        </div>
      </div>
      <div class="termFoot">{TERM_FOOTER}</div>
    </div>
  );
}
