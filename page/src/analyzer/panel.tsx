// The traffic analyzer: a full-window panel over the table with the frames
// of one capture point, the field tree and the bytes of the selected one,
// and the display filter. Rules, texts and bytes come from the engine.
import { signal } from '@preact/signals';
import { useEffect, useRef, useState } from 'preact/hooks';
import { memo } from 'preact/compat';
import { call } from '../api';
import { toast } from '../workspace/toast';
import { clockText, secs } from '../fmt';
import { confirmDlg, menu, showCtx, type MenuItem } from '../panels/overlay';
import { Timeline, type TimelineAns } from './timeline';
import './analyzer.css';

interface Cols { src: string; dst: string; proto: string; info: string }
interface RowRec {
  n: number; key: string; no: number; t: number; len: number; cols: Cols; sim: boolean; marked: boolean;
  drop?: string; conv?: string; pf: string; tcp: boolean; sn?: string; dn?: string;
}
interface Hier { name: string; frames: number; vol: string; share: string; pct: number; kids: Hier[] }
interface FollowAns { found: boolean; message: string; filter?: string; none?: string; parts: { n: number; client: boolean; head: string; text: string }[] }
interface Node { label: string; off: number; len: number; kids?: Node[] }
interface Detail { no: number; bytes: string; len: number; tree: Node[] }

const AN_MAX = 600;
const APPLY_MS = 300;
const REFRESH_MS = 250;
const REFRESH_OTHER_MS = 1200;

function toggled(set: Set<string>, k: string) {
  const s = new Set(set);
  if (s.has(k)) s.delete(k);
  else s.add(k);
  return s;
}

type View = 'list' | 'stats' | 'flow';
type TimeFmt = 'rel' | 'sim' | 'delta';

// Lives as long as the page: closing keeps point, filter, view, marks and ignores.
export const AN = {
  open: signal(false),
  point: signal('all'),
  view: signal<View>('list'),
  time: signal<TimeFmt>('rel'),
  live: signal(true),
  names: signal(false),
  marked: signal<Set<string>>(new Set()),
  ignored: signal<Set<string>>(new Set()),
};

export function anaOpen(point?: string) {
  if (point) AN.point.value = point;
  AN.open.value = true;
}
export function anaClose() {
  AN.open.value = false;
}

function base64Bytes(s: string): Uint8Array<ArrayBuffer> {
  const bin = atob(s);
  const out = new Uint8Array(new ArrayBuffer(bin.length));
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

// The deepest node covering a byte: the last in tree order among those covering it.
function nodeAt(nodes: Node[], off: number, path: number[] = []): number[] | null {
  let best: number[] | null = null;
  nodes.forEach((n, i) => {
    if (n.len > 0 && off >= n.off && off < n.off + n.len) best = [...path, i];
    if (n.kids) {
      const deeper = nodeAt(n.kids, off, [...path, i]);
      if (deeper) best = deeper;
    }
  });
  return best;
}
function nodeOf(nodes: Node[], path: number[]): Node | null {
  let n: Node | null = null;
  let list = nodes;
  for (const i of path) {
    n = list[i] ?? null;
    if (!n) return null;
    list = n.kids ?? [];
  }
  return n;
}
const key = (p: number[]) => p.join('.');

function Tree({ nodes, path, open, hi, pick, toggle }: { nodes: Node[]; path: number[]; open: Set<string>; hi: string; pick: (p: number[]) => void; toggle: (p: number[]) => void }) {
  return (
    <>
      {nodes.map((n, i) => {
        const p = [...path, i];
        const k = key(p);
        const isOpen = open.has(k);
        return (
          <div key={k}>
            <div class={'anNode' + (hi === k ? ' hi' : '')} data-path={k} style={{ paddingLeft: `${8 + 18 * path.length}px` }}
              onClick={() => { if (n.kids) toggle(p); pick(p); }}>
              {n.kids ? (isOpen ? '▾ ' : '▸ ') : ''}{n.label}
            </div>
            {n.kids && isOpen && <Tree nodes={n.kids} path={p} open={open} hi={hi} pick={pick} toggle={toggle} />}
          </div>
        );
      })}
    </>
  );
}

function Bytes({ hex, hi, pick }: { hex: string; hi: { off: number; len: number } | null; pick: (off: number) => void }) {
  const n = hex.length / 2;
  const lines = [];
  for (let at = 0; at < n; at += 16) {
    const cells = [];
    const text = [];
    for (let i = at; i < Math.min(n, at + 16); i++) {
      const b = parseInt(hex.substr(i * 2, 2), 16);
      const on = hi && i >= hi.off && i < hi.off + hi.len;
      cells.push(<span key={i} class={'anByte' + (on ? ' hi' : '') + (i - at === 8 ? ' gap' : '')} data-off={i} onClick={() => pick(i)}>{hex.substr(i * 2, 2)}</span>);
      text.push(<span key={i} class={on ? 'hi' : ''}>{b >= 32 && b <= 126 ? String.fromCharCode(b) : '·'}</span>);
    }
    lines.push(<div class="anLine" key={at}><span class="anOff">{at.toString(16).padStart(4, '0')}</span>{cells}<span class="anText">{text}</span></div>);
  }
  return <div class="anBytes">{lines}</div>;
}

interface RowActs { choose: (r: RowRec) => void; rowMenu: (e: MouseEvent, r: RowRec) => void }

// One line of the list; a refresh redraws only the lines that changed.
const ListRow = memo(({ r, time, sel, on }: { r: RowRec; time: string; sel: boolean; on: { current: RowActs } }) => (
  <tr data-no={r.no} data-key={r.key} class={(sel ? 'sel' : '') + (r.drop ? ' drop' : '')} onClick={() => on.current.choose(r)} onContextMenu={(e) => on.current.rowMenu(e, r)}>
    <td>{r.marked ? '● ' : ''}{r.n}</td>
    <td>{time}</td>
    <td title={r.sn ? r.cols.src : undefined}>{r.sn ?? r.cols.src}</td>
    <td title={r.dn ? r.cols.dst : undefined}>{r.dn ?? r.cols.dst}</td>
    <td>{r.cols.proto}{r.sim && <span class="anSim" title="Intestazioni radio ricostruite dal simulatore">simulato</span>}</td><td>{r.len}</td>
    <td>{r.cols.info}{r.drop ? ` · scartato: ${r.drop}` : ''}</td>
  </tr>
));

export function AnalyzerPanel() {
  if (!AN.open.value) return null;
  return <Panel />;
}

function Panel() {
  const [text, setText] = useState('');
  const [applied, setApplied] = useState('');
  const [ferr, setFerr] = useState('');
  const [rows, setRows] = useState<RowRec[]>([]);
  const [counts, setCounts] = useState({ total: 0, shown: 0, t0: 0, t: 0 });
  const [banner, setBanner] = useState<string[]>([]);
  const [find, setFind] = useState('');
  const [findMsg, setFindMsg] = useState('');
  const [groups, setGroups] = useState<{ label: string; points: { point: string; label: string }[] }[]>([]);
  const [sel, setSel] = useState<number | null>(null);
  const [detail, setDetail] = useState<Detail | null>(null);
  const [open, setOpen] = useState<Set<string>>(new Set());
  const [hi, setHi] = useState<string>('');
  const last = useRef(-1);
  const have = useRef<{ gen: number; rev: number; after: number; base: number } | null>(null);
  const held = useRef<RowRec[]>([]);
  const on = useRef<RowActs>(null!);
  const timer = useRef<number | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const findBox = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const point = AN.point.value;
  const selRow = rows.find((r) => r.no === sel);

  // Only what changed since the last answer comes back: the rows captured
  // since, the held rows whose mark or drop changed, and how far the held
  // rows moved (those before `first` left, numbers lower by the change of `base`).
  const rebuild = (filter = applied, fresh = false) => {
    const h = fresh ? null : have.current;
    const a = call('anaRows', {
      point, filter, limit: AN_MAX, marked: [...AN.marked.value], ignored: [...AN.ignored.value], names: AN.names.value,
      ...(h ? { gen: h.gen, rev: h.rev, after: h.after } : {}),
    });
    if (!a.ok) return;
    if (a.point !== point) AN.point.value = a.point;
    last.current = a.last;
    const list = listRef.current;
    const atEnd = !!list && list.scrollHeight - list.scrollTop - list.clientHeight <= 40;
    let next: RowRec[] = a.rows;
    if (h && !a.full) {
      const shift = a.base - h.base;
      const changed = new Map(a.changed.map((r) => [r.key, r]));
      next = [];
      for (const r of held.current) {
        if (r.no < a.first) continue;
        next.push(changed.get(r.key) ?? (shift ? { ...r, n: r.n - shift } : r));
      }
      for (const r of a.rows) next.push(r);
    }
    have.current = a.gen ? { gen: a.gen, rev: a.rev, after: a.last, base: a.base } : null;
    held.current = next;
    setRows(next);
    setCounts({ total: a.total, shown: a.shown, t0: a.t0 ?? 0, t: a.t });
    setBanner(a.banner ?? []);
    // At the end of the list and live: it stays at the end.
    if (atEnd && AN.live.value) window.requestAnimationFrame(() => { if (listRef.current) listRef.current.scrollTop = listRef.current.scrollHeight; });
  };

  useEffect(() => {
    const g = call('anaPoints');
    if (g.ok) setGroups(g.groups);
    input.current?.focus();
    const esc = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        if (document.querySelector('.scrim') || menu.value) return;
        if (e.target === findBox.current && findBox.current?.value) return;
        if (help.value) help.value = false;
        else if (follow.value) follow.value = null;
        else anaClose();
      }
    };
    // Capture phase: before a context menu's own Escape closes it.
    window.addEventListener('keydown', esc, true);
    return () => window.removeEventListener('keydown', esc, true);
  }, []);
  useEffect(() => {
    rebuild(applied, true);
    setSel(null);
    setDetail(null);
    window.requestAnimationFrame(() => { if (listRef.current) listRef.current.scrollTop = listRef.current.scrollHeight; });
  }, [point, applied]);
  useEffect(() => { rebuild(); }, [AN.marked.value, AN.ignored.value]);
  useEffect(() => { rebuild(applied, true); }, [AN.names.value]);
  // Live: rebuilt when something was captured since the last rebuild.
  useEffect(() => {
    if (!AN.live.value) return;
    const id = window.setInterval(() => {
      const c = call('captures', { since: Number.MAX_SAFE_INTEGER });
      if (c.ok && c.last !== last.current) rebuild();
    }, AN.view.value === 'list' ? REFRESH_MS : REFRESH_OTHER_MS);
    return () => window.clearInterval(id);
  }, [point, applied, AN.view.value, AN.live.value]);

  const type = (v: string) => {
    setText(v);
    if (timer.current) window.clearTimeout(timer.current);
    const c = call('filter', { text: v, check: true });
    if (!c.ok) return;
    if (!c.valid) { setFerr(c.error ?? ''); return; }
    setFerr('');
    timer.current = window.setTimeout(() => setApplied(v), APPLY_MS);
  };
  const applyNow = () => {
    if (timer.current) window.clearTimeout(timer.current);
    if (!ferr) setApplied(text);
  };

  const choose = (r: RowRec) => {
    setSel(r.no);
    const d = call('dissect', { no: r.no });
    if (!d.ok) return;
    setDetail(d as unknown as Detail);
    const tops = new Set<string>();
    (d.tree as Node[]).forEach((n, i) => n.kids && tops.add(String(i)));
    setOpen(tops);
    setHi('');
  };
  const hiNode = detail && hi ? nodeOf(detail.tree, hi.split('.').map(Number)) : null;
  const pickByte = (off: number) => {
    if (!detail) return;
    const p = nodeAt(detail.tree, off);
    if (!p) return;
    const o = new Set(open);
    for (let i = 1; i < p.length; i++) o.add(key(p.slice(0, i)));
    setOpen(o);
    setHi(key(p));
    window.setTimeout(() => document.querySelector(`.anNode[data-path="${key(p)}"]`)?.scrollIntoView({ block: 'nearest' }), 0);
  };
  const toggle = (p: number[]) => {
    const o = new Set(open);
    const k = key(p);
    if (o.has(k)) o.delete(k);
    else o.add(k);
    setOpen(o);
  };
  const savePcap = () => {
    const a = call('pcap', { point, filter: applied, now: Date.now() });
    if (!a.ok) return toast(a.error!, 'bad');
    if (!a.count) return toast(a.message, 'bad');
    const url = URL.createObjectURL(new Blob([base64Bytes(a.data)], { type: 'application/vnd.tcpdump.pcap' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = a.name;
    link.click();
    window.setTimeout(() => URL.revokeObjectURL(url), 30000);
    toast(a.message, 'ok');
  };

  const mark = (r: RowRec) => (AN.marked.value = toggled(AN.marked.value, r.key));
  const ignore = (r: RowRec) => {
    const i = rows.findIndex((x) => x.key === r.key);
    const next = rows[i + 1] ?? rows[i - 1];
    AN.ignored.value = toggled(AN.ignored.value, r.key);
    if (next) choose(next);
    else { setSel(null); setDetail(null); }
  };
  const setFilter = (f: string) => {
    if (timer.current) window.clearTimeout(timer.current);
    setText(f);
    setFerr('');
    setApplied(f);
    AN.view.value = 'list';
  };
  const openFollow = (r: RowRec) => {
    const a = call('follow', { no: r.no, point });
    if (a.ok) follow.value = a as unknown as FollowAns;
  };
  // Enter searches forward, Shift+Enter backward, from the selection on.
  const findNext = (back: boolean) => {
    const a = call('anaFind', { point, filter: applied, limit: AN_MAX, marked: [...AN.marked.value], ignored: [...AN.ignored.value], text: find, sel: selRow?.key, back });
    if (!a.ok) return;
    if (!a.found) { setFindMsg(a.message ?? ''); return; }
    setFindMsg('');
    const r = rows.find((x) => x.key === a.key);
    if (!r) return;
    choose(r);
    window.requestAnimationFrame(() => document.querySelector(`.anList tr[data-key="${r.key}"]`)?.scrollIntoView({ block: 'nearest' }));
  };
  const rowMenu = (e: MouseEvent, r: RowRec) => {
    e.preventDefault();
    choose(r);
    const items: MenuItem[] = [
      { title: true, label: `Frame ${r.n} · ${r.cols.proto}` },
      { label: r.marked ? 'Togli il segno' : 'Segna', note: 'M', action: () => mark(r) },
      { label: 'Ignora', action: () => ignore(r) },
      { sep: true },
      { label: 'Filtra la conversazione', disabled: !r.conv, action: () => r.conv && setFilter(r.conv) },
      { label: 'Filtra questo protocollo', action: () => setFilter(r.pf) },
    ];
    if (r.tcp) items.push({ label: 'Segui il flusso TCP', action: () => openFollow(r) });
    showCtx(e.clientX, e.clientY, items);
  };
  // Keys of the list: Up and Down move the selection, M marks.
  useEffect(() => {
    const keys = (e: KeyboardEvent) => {
      if (AN.view.value !== 'list' || follow.value || help.value) return;
      if (e.target instanceof HTMLInputElement || e.target instanceof HTMLSelectElement) return;
      const i = rows.findIndex((r) => r.no === sel);
      if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
        e.preventDefault();
        const j = i < 0 ? (e.key === 'ArrowDown' ? 0 : rows.length - 1) : Math.max(0, Math.min(rows.length - 1, i + (e.key === 'ArrowDown' ? 1 : -1)));
        if (rows[j]) choose(rows[j]);
      } else if ((e.key === 'm' || e.key === 'M') && !e.ctrlKey && !e.metaKey && i >= 0) {
        mark(rows[i]);
      }
    };
    window.addEventListener('keydown', keys);
    return () => window.removeEventListener('keydown', keys);
  }, [rows, sel]);

  on.current = { choose, rowMenu };
  const timeOf = (r: RowRec, i: number) => {
    const t = AN.time.value === 'sim' ? r.t : AN.time.value === 'delta' ? r.t - (i > 0 ? rows[i - 1].t : r.t) : r.t - counts.t0;
    return secs(t, 4);
  };

  const status = [`${counts.total} frame in questo punto`];
  if (applied) status.push(`${counts.shown} mostrati dal filtro`);
  if (counts.shown > AN_MAX) status.push(`in elenco gli ultimi ${AN_MAX}`);
  if (AN.marked.value.size) status.push(`${AN.marked.value.size} segnati`);
  if (point === 'all' && counts.total) status.push('ogni pacchetto compare una volta per tratto percorso');

  return (
    <div class="analyzer" role="dialog" aria-label="Analizzatore del traffico">
      <div class="anHead">
        <button class="anBack" onClick={anaClose}>Torna al tavolo</button>
        <h2>Analizzatore</h2>
        <select class="anPoint" value={point} onChange={(e) => (AN.point.value = (e.target as HTMLSelectElement).value)}>
          {groups.map((g) => g.label
            ? <optgroup label={g.label} key={g.label}>{g.points.map((p) => <option value={p.point} key={p.point}>{p.label}</option>)}</optgroup>
            : g.points.map((p) => <option value={p.point} key={p.point}>{p.label}</option>))}
        </select>
        <input ref={input} class={'anFilter' + (ferr ? ' bad' : text.trim() ? ' good' : '')} value={text} placeholder="Filtro di visualizzazione, per esempio icmp or arp"
          onInput={(e) => type((e.target as HTMLInputElement).value)} onKeyDown={(e) => e.key === 'Enter' && applyNow()} spellcheck={false} />
        <button onClick={() => { setText(''); setFerr(''); setApplied(''); }}>Azzera</button>
        <button onClick={() => (help.value = true)}>Campi ed esempi…</button>
        <button class="anPcap" onClick={savePcap}>Salva .pcap</button>
        <input ref={findBox} class="anFind" value={find} placeholder="Trova nel testo, poi Invio" spellcheck={false}
          onInput={(e) => { setFind((e.target as HTMLInputElement).value); setFindMsg(''); }}
          onKeyDown={(e) => {
            if (e.key === 'Enter') { e.preventDefault(); if (find) findNext(e.shiftKey); }
            else if (e.key === 'Escape' && find) { setFind(''); setFindMsg(''); }
          }} />
        <button class={AN.live.value ? 'on' : ''} aria-pressed={AN.live.value} onClick={() => (AN.live.value = !AN.live.value)}>In diretta</button>
        <button onClick={() => confirmDlg('Svuotare la cattura?', 'I frame registrati finora vengono dimenticati in tutti i punti di cattura. La rete sul tavolo non cambia.', 'Svuota', () => {
          call('capClear');
          AN.marked.value = new Set();
          AN.ignored.value = new Set();
          setSel(null);
          setDetail(null);
          rebuild(applied, true);
        })}>Svuota</button>
      </div>
      <div class="anViews" role="tablist">
        {([['list', 'Elenco'], ['stats', 'Statistiche'], ['flow', 'Diagramma dei flussi']] as [View, string][]).map(([v, l]) => (
          <button key={v} role="tab" aria-selected={AN.view.value === v} class={AN.view.value === v ? 'on' : ''} onClick={() => (AN.view.value = v)}>{l}</button>
        ))}
        <select class="anTime" value={AN.time.value} onChange={(e) => (AN.time.value = (e.target as HTMLSelectElement).value as TimeFmt)}>
          <option value="rel">dal primo frame</option>
          <option value="sim">orologio della simulazione</option>
          <option value="delta">dal frame precedente</option>
        </select>
        <label class="anNames"><input type="checkbox" checked={AN.names.value} onChange={(e) => (AN.names.value = (e.target as HTMLInputElement).checked)} />Nomi al posto degli indirizzi</label>
      </div>
      {banner.length > 0 && <div class="anBanner" role="note"><b>Dati simulati</b>{banner.map((b) => <span key={b}>{b}</span>)}</div>}
      {AN.view.value === 'stats' && <Stats point={point} filter={applied} setFilter={setFilter} />}
      {AN.view.value === 'flow' && <Flow point={point} filter={applied} pick={(n) => { AN.view.value = 'list'; const r = rows.find((x) => x.n === n); if (r) choose(r); }} />}
      {AN.view.value === 'list' && <div class="anBody">
        <div class="anList" ref={listRef}>
          <table>
            <thead><tr><th>N.</th><th>Tempo (s)</th><th>Sorgente</th><th>Destinazione</th><th>Protocollo</th><th>Lung.</th><th>Informazioni</th></tr></thead>
            <tbody>
              {rows.map((r, i) => <ListRow key={r.key} r={r} time={timeOf(r, i)} sel={r.no === sel} on={on} />)}
            </tbody>
          </table>
          {!rows.length && <div class="anEmpty">{counts.total ? 'Nessun frame corrisponde al filtro.' : 'Nessun frame catturato in questo punto. La cattura è sempre attiva: torna al tavolo, avvia un ping o apri una pagina dal Browser di un PC, poi riapri l\'Analizzatore.'}</div>}
        </div>
        <div class="anDetail">
          <h3>{selRow && detail ? `Frame ${selRow.n}` : 'Dettagli'}</h3>
          <div class="anSub">{selRow && detail ? `${detail.len} byte · t = ${secs(selRow.t, 3)} s${selRow.drop ? ' · scartato: ' + selRow.drop : ''}` : 'scegli un frame dall\'elenco'}</div>
          {selRow && detail && <div class="anBtns">
            <button title="Tasto M" onClick={() => mark(selRow)}>{selRow.marked ? 'Togli il segno' : 'Segna'}</button>
            <button title="Toglie il frame dall'elenco e dai conteggi" onClick={() => ignore(selRow)}>Ignora</button>
            <button disabled={!selRow.conv} onClick={() => selRow.conv && setFilter(selRow.conv)}>Filtra la conversazione</button>
            <button disabled={!selRow.tcp} onClick={() => openFollow(selRow)}>Segui il flusso TCP</button>
          </div>}
          {detail && <div class="anTree"><Tree nodes={detail.tree} path={[]} open={open} hi={hi} pick={(p) => setHi(key(p))} toggle={toggle} /></div>}
          {detail && <Bytes hex={detail.bytes} hi={hiNode ? { off: hiNode.off, len: hiNode.len } : null} pick={pickByte} />}
          {detail && <div class="anCaption">{hiNode ? `byte ${hiNode.off}–${hiNode.off + hiNode.len - 1} (${hiNode.len})` : `${detail.len} byte`}</div>}
        </div>
      </div>}
      <div class="anChips">
        {QUICK.map((q) => <button key={q} class={'anChip' + (applied === q ? ' on' : '')} onClick={() => setFilter(applied === q ? '' : q)}>{q}</button>)}
      </div>
      {help.value && <HelpDlg apply={(f) => { help.value = false; setFilter(f); }} />}
      {follow.value && <FollowDlg fo={follow.value} setFilter={(f) => { follow.value = null; setFilter(f); }} />}
      <div class="anStatus" role="status">
        <span class="anStatusLeft">{ferr ? 'Filtro non valido: ' + ferr : findMsg || status.join(' · ')}</span>
        {AN.ignored.value.size > 0 && <button class="anRestore" onClick={() => (AN.ignored.value = new Set())}>{`${AN.ignored.value.size} ignorati · ripristina`}</button>}
        <span class="anStatusRight">{`${AN.live.value ? 'cattura in diretta' : 'elenco fermo'} · ${clockText(counts.t)} · byte, checksum e numeri di sequenza sono ricostruiti dal simulatore`}</span>
      </div>
    </div>
  );
}

const follow = signal<FollowAns | null>(null);

function FollowDlg({ fo, setFilter }: { fo: FollowAns; setFilter: (f: string) => void }) {
  return (
    <div class="anFollow" role="dialog" aria-label="Flusso TCP">
      <h3>Flusso TCP</h3>
      <p>{fo.message}</p>
      <div class="anParts">
        {fo.parts.map((p) => (
          <div key={p.n} class={'anPart' + (p.client ? ' client' : ' server')}>
            <div class="anPartHead">{p.head}</div>
            <pre>{p.text}</pre>
          </div>
        ))}
        {fo.none && <p>{fo.none}</p>}
      </div>
      <div class="anBtns">
        {fo.filter && <button onClick={() => setFilter(fo.filter!)}>Filtra questo flusso</button>}
        <button onClick={() => (follow.value = null)}>Chiudi</button>
      </div>
    </div>
  );
}

function HierRows({ n, depth }: { n: Hier; depth: number }) {
  return (
    <>
      <tr>
        <td style={{ paddingLeft: `${8 + 18 * depth}px` }}>{n.name}</td>
        <td>{n.frames}</td>
        <td><span class="anBar" style={{ width: `${Math.round(n.pct)}px` }} />{n.share}</td>
        <td>{n.vol}</td>
      </tr>
      {n.kids.map((k) => <HierRows key={k.name} n={k} depth={depth + 1} />)}
    </>
  );
}

function Stats({ point, filter, setFilter }: { point: string; filter: string; setFilter: (f: string) => void }) {
  const a = call('stats', { point, filter, marked: [...AN.marked.value], ignored: [...AN.ignored.value], names: AN.names.value });
  if (!a.ok) return <div class="anEmpty">{a.error}</div>;
  return (
    <div class="anStats">
      <div class="anTiles">{a.tiles.map((t: { label: string; value: string }) => <div class="anTile" key={t.label}><b>{t.value}</b><span>{t.label}</span></div>)}</div>
      <Timeline tl={a.timeline as TimelineAns} />
      <section>
        <h3>Gerarchia dei protocolli</h3>
        <p>Ogni frame conta in tutti i livelli che contiene.</p>
        <table class="anHier"><thead><tr><th>Protocollo</th><th>Frame</th><th>Quota dei frame</th><th>Volume</th></tr></thead>
          <tbody><HierRows n={a.hierarchy} depth={0} /></tbody></table>
      </section>
      <section>
        <h3>Conversazioni IPv4</h3>
        <p>{a.conversations.length ? 'Un clic su una riga filtra l\'elenco su quella coppia.' : 'Nessun pacchetto IP tra i frame mostrati.'}</p>
        <table class="anConv"><thead><tr><th>A</th><th>B</th><th>A → B</th><th>B → A</th><th>Volume</th><th>Durata</th></tr></thead>
          <tbody>{a.conversations.map((c: any) => (
            <tr key={c.filter} onClick={() => setFilter(c.filter)}><td>{c.a}</td><td>{c.b}</td><td>{c.ab}</td><td>{c.ba}</td><td>{c.vol}</td><td>{c.dur}</td></tr>
          ))}</tbody></table>
      </section>
      <section>
        <h3>Terminali IPv4</h3>
        <p>Un clic su una riga filtra l'elenco su quell'indirizzo.</p>
        <table class="anEnds"><thead><tr><th>Indirizzo</th><th>Inviati</th><th>Ricevuti</th><th>Volume</th></tr></thead>
          <tbody>{a.endpoints.map((e: any) => (
            <tr key={e.ip} onClick={() => setFilter(e.filter)}><td>{e.ip}</td><td>{e.sent}</td><td>{e.received}</td><td>{e.vol}</td></tr>
          ))}</tbody></table>
      </section>
    </div>
  );
}

function Flow({ point, filter, pick }: { point: string; filter: string; pick: (n: number) => void }) {
  const a = call('flows', { point, filter, marked: [...AN.marked.value], ignored: [...AN.ignored.value] });
  if (!a.ok) return <div class="anEmpty">{a.error}</div>;
  const cols: string[] = a.cols;
  const x = (i: number) => 96 + 190 * i + 95;
  const w = 96 + 190 * Math.max(1, cols.length);
  const h = 22 + 30 * a.arrows.length + 10;
  return (
    <div class="anFlow">
      <svg width={w} height={h + 24}>
        {cols.map((c, i) => <g key={c}><text class="anCol" x={x(i)} y={14} text-anchor="middle">{c}</text><line x1={x(i)} y1={20} x2={x(i)} y2={h + 20} class="anLife" /></g>)}
        {a.arrows.map((r: any, k: number) => {
          const y = 22 + 30 * k + 20;
          const x1 = x(r.from), x2 = r.from === r.to ? x(r.from) + 40 : x(r.to);
          return (
            <g key={r.n} class={'anArrow' + (r.drop ? ' drop' : '')} data-n={r.n} tabIndex={0} onClick={() => pick(r.n)} onKeyDown={(e) => e.key === 'Enter' && pick(r.n)}>
              <text x={4} y={y}>{r.time}</text>
              <rect class="anHit" x={0} y={y - 18} width={w} height={26} fill="transparent" />
              <circle cx={x1} cy={y} r={3} />
              <line x1={x1} y1={y} x2={x2} y2={y} />
              <text x={(x1 + x2) / 2} y={y - 5} text-anchor="middle">{r.label}</text>
            </g>
          );
        })}
      </svg>
      <p>{a.note}</p>
    </div>
  );
}

const help = signal(false);

const QUICK = ['arp', 'icmp', 'tcp', 'dns', 'http', 'dhcp', 'ftp or ftp-data', 'stp', 'sip or rtp', 'wlan', 'frame.dropped', 'not ospf and not rip'];

const EXAMPLES: [string, string][] = [
  ['ip.addr == 192.168.1.10', "tutto ciò che parte da quell'indirizzo o ci arriva"],
  ['ip.addr == 192.168.2.0/24', 'una rete intera'],
  ['tcp.port == 80 and not tcp.flags.syn == 1', "il web, esclusa l'apertura delle connessioni"],
  ['dns.qry.name contains "lab"', 'ricerca nel testo di un campo'],
  ['arp or icmp', 'due protocolli insieme'],
  ['host 192.168.1.10 and port 53', 'forma breve'],
  ['stp', "le BPDU dello Spanning Tree: entrano nell'elenco solo se il filtro le nomina"],
  ['ftp or ftp-data', 'comandi e dati di FTP'],
  ['frame.dropped', 'solo i frame scartati (estensione del simulatore)'],
  ['wlan and not wlan.fc.type == 0', 'WiFi senza i frame di gestione'],
];

function HelpDlg({ apply }: { apply: (f: string) => void }) {
  const a = call('anaFields');
  return (
    <div class="anFollow anHelp" role="dialog" aria-label="Filtri di visualizzazione">
      <h3>Filtri di visualizzazione</h3>
      <p>Un campo da solo vuol dire «è presente»; con un confronto (== != &gt; &lt; &gt;= &lt;= contains) ne controlla il valore. Le condizioni si uniscono con and, or, not e parentesi.</p>
      <table><tbody>{EXAMPLES.map(([f, why]) => (
        <tr key={f}><td><button class="anEx" onClick={() => apply(f)}>{f}</button></td><td>{why}</td></tr>
      ))}</tbody></table>
      <h4>Campi riconosciuti</h4>
      <p class="anFields">{a.ok ? (a.fields as string[]).join('  ') : ''}</p>
      <div class="anBtns"><button onClick={() => (help.value = false)}>Chiudi</button></div>
    </div>
  );
}
