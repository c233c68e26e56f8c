// The traffic analyzer: a full-window panel over the table with the frames
// of one capture point, the field tree and the bytes of the selected one,
// and the display filter. Rules, texts and bytes come from the engine.
import { signal } from '@preact/signals';
import { useEffect, useRef, useState } from 'preact/hooks';
import { call } from '../api';
import { toast } from '../workspace/toast';

interface Cols { src: string; dst: string; proto: string; info: string }
interface RowRec { n: number; key: string; no: number; t: number; len: number; cols: Cols; sim: boolean; marked: boolean; drop?: string }
interface Node { label: string; off: number; len: number; kids?: Node[] }
interface Detail { no: number; bytes: string; len: number; tree: Node[] }

const AN_MAX = 600;
const APPLY_MS = 300;
const REFRESH_MS = 250;

export const AN = {
  open: signal(false),
  point: signal('all'),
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

export function AnalyzerPanel() {
  if (!AN.open.value) return null;
  return <Panel />;
}

function Panel() {
  const [text, setText] = useState('');
  const [applied, setApplied] = useState('');
  const [ferr, setFerr] = useState('');
  const [rows, setRows] = useState<RowRec[]>([]);
  const [counts, setCounts] = useState({ total: 0, shown: 0, t0: 0 });
  const [groups, setGroups] = useState<{ label: string; points: { point: string; label: string }[] }[]>([]);
  const [sel, setSel] = useState<number | null>(null);
  const [detail, setDetail] = useState<Detail | null>(null);
  const [open, setOpen] = useState<Set<string>>(new Set());
  const [hi, setHi] = useState<string>('');
  const last = useRef(-1);
  const timer = useRef<number | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const point = AN.point.value;

  const rebuild = (filter = applied) => {
    const a = call('anaRows', { point, filter, limit: AN_MAX });
    if (!a.ok) return;
    if (a.point !== point) AN.point.value = a.point;
    last.current = a.last;
    setRows(a.rows);
    setCounts({ total: a.total, shown: a.shown, t0: a.t0 ?? 0 });
  };

  useEffect(() => {
    const g = call('anaPoints');
    if (g.ok) setGroups(g.groups);
    input.current?.focus();
    const esc = (e: KeyboardEvent) => { if (e.key === 'Escape') anaClose(); };
    window.addEventListener('keydown', esc);
    return () => window.removeEventListener('keydown', esc);
  }, []);
  useEffect(() => { rebuild(); setSel(null); setDetail(null); }, [point, applied]);
  // Live: rebuilt when something was captured since the last rebuild.
  useEffect(() => {
    const id = window.setInterval(() => {
      const c = call('captures', { since: Number.MAX_SAFE_INTEGER });
      if (c.ok && c.last !== last.current) rebuild();
    }, REFRESH_MS);
    return () => window.clearInterval(id);
  }, [point, applied]);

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

  const status = [`${counts.total} frame in questo punto`];
  if (applied) status.push(`${counts.shown} mostrati dal filtro`);
  if (counts.shown > AN_MAX) status.push(`in elenco gli ultimi ${AN_MAX}`);
  if (point === 'all' && counts.total) status.push('ogni pacchetto compare una volta per tratto percorso');
  const selRow = rows.find((r) => r.no === sel);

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
        <button class="anPcap" onClick={savePcap}>Salva .pcap</button>
      </div>
      <div class="anBody">
        <div class="anList">
          <table>
            <thead><tr><th>N.</th><th>Tempo (s)</th><th>Sorgente</th><th>Destinazione</th><th>Protocollo</th><th>Lung.</th><th>Informazioni</th></tr></thead>
            <tbody>
              {rows.map((r) => (
                <tr key={r.key} data-no={r.no} class={(r.no === sel ? 'sel' : '') + (r.drop ? ' drop' : '')} onClick={() => choose(r)}>
                  <td>{r.marked ? '● ' : ''}{r.n}</td>
                  <td>{((r.t - counts.t0) / 1000).toFixed(4)}</td>
                  <td>{r.cols.src}</td><td>{r.cols.dst}</td><td>{r.cols.proto}</td><td>{r.len}</td>
                  <td>{r.cols.info}{r.drop ? ` · scartato: ${r.drop}` : ''}</td>
                </tr>
              ))}
            </tbody>
          </table>
          {!rows.length && <div class="anEmpty">{counts.total ? 'Nessun frame corrisponde al filtro.' : 'Nessun frame catturato in questo punto. La cattura è sempre attiva: torna al tavolo, avvia un ping o apri una pagina dal Browser di un PC, poi riapri l\'Analizzatore.'}</div>}
        </div>
        <div class="anDetail">
          <h3>{selRow && detail ? `Frame ${selRow.n}` : 'Dettagli'}</h3>
          <div class="anSub">{selRow && detail ? `${detail.len} byte · t = ${(selRow.t / 1000).toFixed(3)} s` : 'scegli un frame dall\'elenco'}</div>
          {detail && <div class="anTree"><Tree nodes={detail.tree} path={[]} open={open} hi={hi} pick={(p) => setHi(key(p))} toggle={toggle} /></div>}
          {detail && <Bytes hex={detail.bytes} hi={hiNode ? { off: hiNode.off, len: hiNode.len } : null} pick={pickByte} />}
          {detail && <div class="anCaption">{hiNode ? `byte ${hiNode.off}–${hiNode.off + hiNode.len - 1} (${hiNode.len})` : `${detail.len} byte`}</div>}
        </div>
      </div>
      <div class="anStatus" role="status">{ferr ? 'Filtro non valido: ' + ferr : status.join(' · ')}</div>
    </div>
  );
}
