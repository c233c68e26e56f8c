// The inspector's Browser tab on PCs: an address bar, the status line of
// the fetch as it goes through the simulated network, and the page the
// server sent. The page is the server's user text: it is cleaned with
// DOMPurify and shown in a sandboxed frame that runs no script and, by its
// content policy, loads nothing. The frame shares the page's origin only so
// that this tab can catch its links and forms; with scripts off, nothing in
// it can use that.
import DOMPurify from 'dompurify';
import { useEffect, useRef, useState } from 'preact/hooks';
import { call } from '../../api';
import { UI } from '../../state';
import './browser.css';

type Rec = Record<string, any>;

const EXAMPLE = 'http://web.lab/';
const ONLY_WEB = 'Il browser simulato apre solo indirizzi http:// e https:// della rete.';
const POLL_MS = 100;

// What the frame may do: nothing but show. Styles of the page stay.
const CSP = "default-src 'none'; style-src 'unsafe-inline'; img-src data:; form-action 'none'";
const FORBID = ['script', 'iframe', 'object', 'embed', 'link', 'meta', 'base', 'frame', 'frameset', 'applet'];
const URL_ATTRS = new Set(['href', 'src', 'action', 'formaction', 'xlink:href']);
// ignoring case, spaces and control characters
const BAD_URL = /^(javascript|vbscript|data:text\/html)/i;

let hooked = false;
function hookOnce() {
  if (hooked) return;
  hooked = true;
  DOMPurify.addHook('uponSanitizeAttribute', (_node, data) => {
    const name = data.attrName.toLowerCase();
    if (name.startsWith('on') || name === 'srcdoc') data.keepAttr = false;
    else if (URL_ATTRS.has(name) && BAD_URL.test(data.attrValue.replace(/[\s\u0000-\u001f\u007f]+/g, ''))) data.keepAttr = false;
  });
}

export function cleanPage(html: string): string {
  hookOnce();
  return DOMPurify.sanitize(html, {
    FORBID_TAGS: FORBID,
    FORBID_ATTR: ['srcdoc'],
    ADD_TAGS: ['style'],
    FORCE_BODY: true,
  }) as string;
}

function frameDoc(html: string): string {
  return `<!doctype html><html><head><meta charset="utf-8"><meta http-equiv="Content-Security-Policy" content="${CSP}"></head><body>${cleanPage(html)}</body></html>`;
}

// An address without a scheme is a web address.
function withScheme(text: string): string {
  const t = text.trim();
  return /^[a-z][a-z0-9+.-]*:\/\//i.test(t) ? t : 'http://' + t;
}

// A link of the page, against the address it came from.
function resolve(href: string, base: string): URL | null {
  try {
    return new URL(href, base);
  } catch {
    return null;
  }
}

interface Fetching {
  job: number;
  url: string;
  key: string; // host:port, for the credentials
}

interface Ask {
  realm: string;
  failed: boolean;
  url: string;
  method: string;
  body?: string;
}

export function BrowserTab({ id }: { id: number }) {
  const [addr, setAddr] = useState('');
  const [status, setStatus] = useState('');
  const [bad, setBad] = useState(false);
  const [page, setPage] = useState<string | null>(null);
  const [ask, setAsk] = useState<Ask | null>(null);
  const cur = useRef<Fetching | null>(null);
  const shown = useRef('');  // the address of the page on screen
  const creds = useRef(new Map<string, { user: string; pass: string }>());
  const frame = useRef<HTMLIFrameElement>(null);
  const asked = useRef('');  // the address whose login form is shown
  const lastReq = useRef<{ method: string; body?: string }>({ method: 'GET' });
  const [, tick] = useState(0);

  const paused = () => (UI.running.value ? '' : ' Premi «Passo» per far avanzare i frame.');

  function open(text: string, method = 'GET', body?: string, login?: { user: string; pass: string }) {
    const url = withScheme(text);
    setAddr(url);
    setAsk(null);
    const r = call('httpGet', { id, url, method, ...(body !== undefined ? { body } : {}), ...(login ?? {}) });
    if (!r.ok) {
      setBad(true);
      setStatus(r.error ?? '');
      return;
    }
    const j = call('job', { job: r.job });
    const u = j.result?.url;
    cur.current = { job: r.job, url, key: u ? `${u.host}:${u.port}` : '' };
    const saved = u && !login ? creds.current.get(`${u.host}:${u.port}`) : undefined;
    if (saved) {
      // credentials given before for this host and port go along again
      call('cancel', { job: r.job });
      return open(url, method, body, saved);
    }
    setBad(false);
    setStatus(u ? `Ricerca di ${u.host}…${paused()}` : '');
    tick((n) => n + 1);
  }

  function settle(res: Rec, f: Fetching, method: string, body?: string) {
    const u = res.url;
    if (!res.ok) {
      setBad(true);
      if (res.err === 'badurl' || !u)
        setStatus('Indirizzo non valido. Il browser simulato apre pagine http:// e https://, ad esempio ' + EXAMPLE);
      else setStatus(`Impossibile aprire ${u.host}: ${res.why}.`);
      return;
    }
    const r = res.res;
    if (r.status === 401 && r.www) {
      setBad(true);
      setStatus(`401 Unauthorized · ${r.server} chiede nome utente e password` + (res.tls ? '' : ' · ATTENZIONE: senza HTTPS viaggerebbero in chiaro'));
      setAsk({ realm: r.www, failed: asked.current === f.url, url: f.url, method, body });
      asked.current = f.url;
      return;
    }
    setBad(false);
    setStatus(`${r.status} ${r.reason} · risposta di ${r.server} (${res.ip})` + (res.tls ? ` · connessione cifrata, certificato di ${res.cert ?? '?'}` : ''));
    shown.current = f.url;
    asked.current = '';
    setPage(frameDoc(r.body ?? ''));
  }

  // the fetch under way, looked at while it runs
  useEffect(() => {
    const f = cur.current;
    if (!f) return;
    const timer = window.setInterval(() => {
      if (cur.current !== f) return;
      const j = call('job', { job: f.job });
      if (!j.ok) return;
      const res = j.result ?? {};
      if (!j.done) {
        const u = res.url;
        if (res.stage === 'tcp' && u) setStatus(`Connessione a ${res.ip} sulla porta ${u.port}…`);
        else if (u) setStatus(`Ricerca di ${u.host}…${paused()}`);
        return;
      }
      cur.current = null;
      window.clearInterval(timer);
      const last = lastReq.current;
      settle(res, f, last.method, last.body);
    }, POLL_MS);
    return () => window.clearInterval(timer);
  });

  function go(text: string, method = 'GET', body?: string, login?: { user: string; pass: string }) {
    lastReq.current = { method, body };
    open(text, method, body, login);
  }

  // links and forms of the page open inside this browser
  useEffect(() => {
    const el = frame.current;
    if (!el) return;
    const hook = () => {
      const doc = el.contentDocument;
      if (!doc) return;
      doc.addEventListener('click', (e) => {
        const a = (e.target as Element | null)?.closest?.('a[href]') as HTMLAnchorElement | null;
        if (!a) return;
        e.preventDefault();
        const to = resolve(a.getAttribute('href') ?? '', shown.current);
        if (!to || (to.protocol !== 'http:' && to.protocol !== 'https:')) {
          setBad(true);
          setStatus(ONLY_WEB);
          return;
        }
        go(to.href);
      });
      doc.addEventListener('submit', (e) => {
        e.preventDefault();
        const form = e.target as HTMLFormElement;
        const to = resolve(form.getAttribute('action') || shown.current, shown.current);
        if (!to || (to.protocol !== 'http:' && to.protocol !== 'https:')) {
          setBad(true);
          setStatus(ONLY_WEB);
          return;
        }
        const data = new URLSearchParams();
        for (const el of Array.from(form.elements) as HTMLInputElement[])
          if (el.name && !el.disabled && (el.type !== 'checkbox' && el.type !== 'radio' || el.checked)) data.append(el.name, el.value);
        if ((form.getAttribute('method') ?? '').toLowerCase() === 'post') go(to.href, 'POST', data.toString());
        else {
          to.search = data.toString();
          go(to.href);
        }
      });
    };
    el.addEventListener('load', hook);
    return () => el.removeEventListener('load', hook);
  }, [page]);

  const [user, setUser] = useState('');
  const [pass, setPass] = useState('');
  const login = (e: Event) => {
    e.preventDefault();
    if (!ask) return;
    const u = new URL(ask.url);
    const key = `${u.hostname}:${u.port || (u.protocol === 'https:' ? '443' : '80')}`;
    creds.current.set(key, { user, pass });
    go(ask.url, ask.method, ask.body, { user, pass });
  };

  return (
    <div class="browserTab">
      <form class="browserBar" onSubmit={(e) => { e.preventDefault(); go(addr); }}>
        <input aria-label="Indirizzo" placeholder={EXAMPLE} value={addr} spellcheck={false}
          onInput={(e) => setAddr((e.target as HTMLInputElement).value)} />
        <button type="submit">Vai</button>
      </form>
      <p class={'browserStatus' + (bad ? ' bad' : '')} role="status">{status}</p>
      {ask && (
        <form class="browserLogin" onSubmit={login}>
          <h4>Accesso riservato</h4>
          <p>{`${ask.realm} chiede nome utente e password.` + (ask.failed ? ' Quelli inseriti non sono corretti.' : '')}</p>
          <label>Nome utente <input value={user} onInput={(e) => setUser((e.target as HTMLInputElement).value)} /></label>
          <label>Password <input type="password" value={pass} onInput={(e) => setPass((e.target as HTMLInputElement).value)} /></label>
          <button type="submit">Accedi</button>
        </form>
      )}
      {page !== null && !ask && (
        <iframe ref={frame} class="browserPage" title="Pagina" sandbox="allow-same-origin allow-forms" srcdoc={page} />
      )}
    </div>
  );
}
