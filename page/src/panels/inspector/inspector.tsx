// The device inspector beside the table: Pannello (the front of the device
// with its sockets and live tables), Configurazione, Terminale, Prontuario.
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { call } from '../../api';
import { dirty, UI, W } from '../../state';
import { inspTab, panelOf, type Tab } from '../../store';
import { toast } from '../../workspace/toast';
import { TermPane } from '../../terminal/pane';
import { ConfigTab } from './forms';
import { PostaTab } from './posta';
import { BrowserTab } from './browser';
import { RadioLive } from './radio';
import './inspector.css';

export { inspTab, type Tab };
const TAB_NAMES: Record<Tab, string> = { pannello: 'Pannello', config: 'Configurazione', term: 'Terminale', cheat: 'Prontuario', browser: 'Browser', posta: 'Posta' };

type Rec = Record<string, any>;

// ---- Pannello ----

function Front({ info }: { info: Rec }) {
  const socks: Rec[] = info.sockets;
  const on = info.powered;
  const per = socks.length > 12 ? Math.ceil(socks.length / 2) : socks.length;
  const rows = socks.length > 12 ? 2 : 1;
  const w = 34, gap = 6;
  const width = Math.max(220, 70 + per * (w + gap));
  const height = 30 + rows * 42;
  return (
    <svg class="front" viewBox={`0 0 ${width} ${height}`} width="100%" role="img" aria-label={'Frontale di ' + info.cfg.hostname}>
      <rect x="1" y="1" width={width - 2} height={height - 2} rx="8" class="frontCase" />
      <circle cx="22" cy="22" r="5" class={'frontPower' + (on ? ' on' : info.cfg.fault ? ' fault' : '')} />
      <text x="34" y="26" class="frontLabel">{info.cfg.hostname}</text>
      {socks.map((s, i) => {
        const r = Math.floor(i / per), c = i % per;
        const x = 60 + c * (w + gap), y = 34 + r * 42;
        const lamp = s.up ? 'up' : s.link !== undefined ? 'down' : 'free';
        return (
          <g key={s.port} class={'sock ' + s.cls + ' ' + lamp} data-port={s.port}>
            <title>{s.port + (s.peer ? ' → ' + s.peer.name + ' ' + s.peer.port : ' · libera') + (s.up ? ' · collegamento attivo' : s.link !== undefined ? ' · collegamento spento' : '')}</title>
            <rect x={x} y={y} width={w} height="22" rx="3" class="sockBody" />
            <rect x={x + 8} y={y + 15} width={w - 16} height="7" class="sockTab" />
            <circle cx={x + 5} cy={y - 4} r="2.6" class="sockLamp" />
            <text x={x + w / 2} y={y + 34} class="sockName">{s.short ?? s.port}</text>
          </g>
        );
      })}
    </svg>
  );
}

function Ports({ id, info }: { id: number; info: Rec }) {
  const [pick, setPick] = useState('');
  if (!info.canEditPorts) return null;
  const free = (info.sockets as Rec[]).filter((s) => s.link === undefined).map((s) => s.port);
  const add = () => {
    const a = call('addPort', { id });
    if (!a.ok) toast('Non si può: ' + a.error + '.', 'bad');
    else toast('Porta ' + a.port + ' aggiunta', 'ok');
    dirty.topo = true;
  };
  const remove = () => {
    const port = pick || free[free.length - 1];
    if (!port) return;
    const a = call('removePort', { id, port });
    if (!a.ok) toast('Non si può: ' + a.error + '.', 'bad');
    else toast('Porta ' + port + ' tolta', 'ok');
    setPick('');
    dirty.topo = true;
  };
  return (
    <div class="portEdit">
      <button onClick={add}>Aggiungi una porta</button>
      <select aria-label="Porta da togliere" value={pick || free[free.length - 1] || ''} onChange={(e) => setPick((e.target as HTMLSelectElement).value)}>
        {free.map((p) => <option key={p} value={p}>{p}</option>)}
      </select>
      <button disabled={!free.length} onClick={remove}>Togli</button>
    </div>
  );
}

function Table({ title, head, rows, empty }: { title: string; head: string[]; rows: ComponentChildren[][]; empty: string }) {
  return (
    <section class="live">
      <h4>{title} <span>{rows.length}</span></h4>
      {rows.length === 0 ? <p class="fNote">{empty}</p> : (
        <table class="liveTable">
          <thead><tr>{head.map((h) => <th key={h}>{h}</th>)}</tr></thead>
          <tbody>{rows.map((r, i) => <tr key={i}>{r.map((c, j) => <td key={j}>{c}</td>)}</tr>)}</tbody>
        </table>
      )}
    </section>
  );
}

const ROLE: Record<string, string> = { root: 'radice', desg: 'designata', altn: 'alternativa (bloccata)' };

// The run-time tables, shown again at most every 300 ms of real time.
export const LIVE_MS = 300;
function LiveTables({ id }: { id: number }) {
  void UI.revision.value;
  const snap = useRef<{ at: number; id: number; info: Rec | null }>({ at: 0, id: -1, info: null });
  const [, kick] = useState(0);
  const now = performance.now();
  if (snap.current.id !== id || now - snap.current.at >= LIVE_MS) {
    const a = panelOf(id)?.inspect;
    snap.current = { at: now, id, info: a?.ok ? a : null };
  }
  // a change inside the pause still shows, once the pause is over
  useEffect(() => {
    const t = window.setTimeout(() => kick((n) => n + 1), LIVE_MS);
    return () => window.clearTimeout(t);
  });
  const info = snap.current.info;
  if (!info) return null;
  const out: ComponentChildren[] = [];
  const code = (t: string) => <code>{t}</code>;
  if (info.kind !== 'switch' || info.arp.length)
    out.push(<Table key="arp" title="Cache ARP" head={['Indirizzo', 'MAC', 'Scheda']} empty="Vuota: si riempie con il traffico."
      rows={info.arp.map((e: Rec) => [code(e.ip), code(e.mac), e.ifn])} />);
  const hub = !!W.typeByKey.get(info.type)?.hub || W.typeByKey.get(info.type)?.os === 'hub';
  if (info.kind === 'switch' && !hub)
    out.push(<Table key="mac" title="Tabella MAC" head={['VLAN', 'MAC', 'Porta']} empty="Vuota: lo switch impara gli indirizzi dai frame che riceve."
      rows={info.mac.map((e: Rec) => [e.vlan, code(e.mac), code(e.port)])} />);
  if (info.stp) {
    const roles = Object.entries(info.stp.roles as Record<string, string>);
    out.push(
      <section class="live" key="stp">
        <h4>Spanning tree</h4>
        <p class="fNote">{info.stp.isRoot ? 'Questo switch è la radice.' : `Radice: priorità ${info.stp.rootPrio}, ${info.stp.rootMac} · costo ${info.stp.rpc}`}</p>
        {roles.length > 0 && (
          <table class="liveTable">
            <thead><tr><th>Porta</th><th>Ruolo</th><th>Costo</th></tr></thead>
            <tbody>{roles.map(([p, r]) => <tr key={p} class={r === 'altn' ? 'bad' : ''}><td><code>{p}</code></td><td>{ROLE[r] ?? r}</td><td>{info.stp.cost?.[p] ?? ''}</td></tr>)}</tbody>
          </table>
        )}
      </section>,
    );
  }
  if (info.form?.dhcpd)
    out.push(<Table key="leases" title="Indirizzi assegnati (DHCP)" head={['MAC', 'Indirizzo']} empty="Nessun indirizzo assegnato."
      rows={info.leases.map((e: Rec) => [code(e.mac), code(e.ip)])} />);
  if (info.kind !== 'switch')
    out.push(<Table key="routes" title="Tabella di routing" head={['Destinazione', 'Via', 'Interfaccia']} empty="Nessuna route: serve un indirizzo su un'interfaccia attiva."
      rows={info.routes.map((r: Rec) => [code(`${r.net}/${r.len}`), <>{r.gw ? code(r.gw) : r.type === 'C' || r.type === 'connected' ? 'connessa' : r.type}{learnedMark(r)}</>, code(r.ifn ?? '')])} />);
  if (info.kind !== 'switch')
    out.push(<Table key="tcp" title="Connessioni TCP" head={['Locale', 'Remoto', 'Stato']} empty="Nessuna connessione aperta."
      rows={(info.tcp ?? []).map((c: Rec) => [code(`${c.lip}:${c.lport}`), code(`${c.rip}:${c.rport}`), TCP_STATE[c.state] ?? c.state])} />);
  if (info.kind === 'host')
    out.push(<Table key="dns" title="Cache DNS" head={['Nome', 'Tipo', 'Valore', 'Scade tra']} empty="Vuota: si riempie quando il dispositivo cerca un nome."
      rows={(info.dnsCache ?? []).map((e: Rec) => [code(e.name), e.type, code(e.value), `${Math.ceil(e.left / 1000)} s`])} />);
  return <div class="liveTables">{out}</div>;
}

const TCP_STATE: Record<string, string> = {
  syn: 'apertura (SYN inviato)', synrcvd: 'apertura (SYN ricevuto)', tls: 'negoziazione TLS', est: 'aperta',
  live: 'aperta (persistente)', done: 'in chiusura',
};

// Routes learned by a protocol say which one and their metric.
function learnedMark(r: Rec) {
  const proto = r.type === 'O' ? 'OSPF' : r.type === 'R' ? 'RIP' : '';
  return proto ? <span class="routeProto"> {proto}, metrica {r.metric}</span> : null;
}

function PanelTab({ id, info, panel }: { id: number; info: Rec; panel: ComponentChildren }) {
  return (
    <div class="panelTab">
      <Front info={info} />
      <Ports id={id} info={info} />
      {panel}
      <RadioLive id={id} />
      <LiveTables id={id} />
    </div>
  );
}

// ---- Prontuario ----

function CheatTab({ id }: { id: number }) {
  const c = panelOf(id)?.cheat;
  if (!c) return null;
  if (!c.ok) return <p class="fNote">{c.error}</p>;
  const run = (script: string) => {
    const a = call('script', { id, lines: script.split('\n') });
    if (!a.ok) return toast(a.error!, 'bad');
    inspTab.value = 'term';
    UI.revision.value++;
  };
  return (
    <div class="cheatTab">
      <p class="cheatIntro">{c.intro}</p>
      {c.snippets.map((s: Rec) => (
        <section class="snippet" key={s.title}>
          <div class="snippetHead"><h4>{s.title}</h4><button class="fApply" onClick={() => run(s.script)}>Esegui</button></div>
          <pre>{s.script}</pre>
        </section>
      ))}
      <section class="snippet help">
        <div class="snippetHead"><h4>{c.helpTitle}</h4></div>
        <pre>{Array.isArray(c.help) ? c.help.join("\n") : c.help}</pre>
      </section>
    </div>
  );
}

// ---- the tabs ----

export function Inspector({ id, panel }: { id: number; panel: ComponentChildren }) {
  void UI.revision.value;
  void inspTab.value;
  // the column is wider with the inspector: the table takes the new size
  useEffect(() => void window.dispatchEvent(new Event('resize')), []);
  const p = panelOf(id);
  const info = p?.inspect;
  if (!p?.views || !info) return null;
  if (!info.ok) return <p class="fieldErr">{info.error}</p>;
  const tab = p.tab;
  return (
    <div class="insp" data-tab={tab}>
      <div class="inspTabs" role="tablist">
        {p.views.tabs.map((k) => (
          <button key={k} role="tab" aria-selected={tab === k} class={tab === k ? 'on' : ''} onClick={() => (inspTab.value = k)}>{TAB_NAMES[k]}</button>
        ))}
      </div>
      <div class="inspBody" role="tabpanel">
        {tab === 'pannello' && <PanelTab id={id} info={info} panel={panel} />}
        {tab === 'config' && <ConfigTab id={id} info={info} key={id} />}
        {tab === 'term' && <TermPane id={id} />}
        {tab === 'cheat' && <CheatTab id={id} />}
        {tab === 'browser' && <BrowserTab id={id} key={id} />}
        {tab === 'posta' && <PostaTab id={id} info={info} key={id} />}
      </div>
    </div>
  );
}
