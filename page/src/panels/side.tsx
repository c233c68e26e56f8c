// The side column: the selected device's name, type, power, fault and its
// interfaces with addresses and link state.
import { useRef, useState } from 'preact/hooks';
import { call } from '../api';
import { dirty, nSel, UI, W } from '../state';
import { panel, panelOf } from '../store';
import { kindName, typeName } from '../workspace/catalog';
import { alignSel, deleteSelection, duplicateDev, groupSel, powerDev, select, TypeIcon } from '../workspace/editor';
import { toast } from '../workspace/toast';
import { Inspector } from './inspector/inspector';
import { clipFull, copyItems, pasteClip } from '../workspace/clipboard';

interface IfRow {
  port: string;
  short: string;
  ip: string;
  up: boolean;
  mac: string;
  cls: string;
  peer?: string;
  peerId?: number;
  peerPort?: string;
  link?: boolean;
}

function NameField({ id, name }: { id: number; name: string }) {
  const [v, setV] = useState(name);
  const [editing, setEditing] = useState(false);
  // Escape blurs the field too; the blur must not commit the draft it cancels
  const cancelled = useRef(false);
  const commit = () => {
    setEditing(false);
    if (cancelled.current) {
      cancelled.current = false;
      setV(name);
      return;
    }
    if (v === name) return;
    const a = call('rename', { id, name: v });
    if (!a.ok) {
      toast('Non si può: ' + a.error + '.', 'bad');
      setV(name);
    }
    dirty.topo = true;
  };
  if (!editing && v !== name) setV(name);
  return (
    <input class="sideName" value={v} aria-label="Nome del dispositivo"
      onFocus={() => setEditing(true)}
      onInput={(e) => setV((e.target as HTMLInputElement).value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === 'Enter') (e.target as HTMLInputElement).blur();
        if (e.key === 'Escape') {
          e.stopPropagation(); // the table's Escape would clear the selection
          cancelled.current = true;
          setV(name);
          (e.target as HTMLInputElement).blur();
        }
      }} />
  );
}

const COLORS: [string, string][] = [['giallo', 'Giallo'], ['azzurro', 'Azzurro'], ['verde', 'Verde'], ['rosa', 'Rosa'], ['arancio', 'Arancio'], ['viola', 'Viola'], ['grigio', 'Grigio']];

function NoteSide({ id }: { id: number }) {
  const n = W.notes.find((q) => q.id === id);
  if (!n) return <aside class="side" />;
  const set = (patch: Record<string, unknown>) => {
    const a = call('noteSet', { id, ...patch });
    if (!a.ok) toast(a.error!, 'bad');
    dirty.topo = true;
  };
  const title = n.kind === 'label' ? 'Etichetta' : n.kind === 'box' ? 'Area di testo' : n.group ? 'Gruppo' : 'Figura';
  const current = n.kind === 'label' ? n.bg || '' : n.color;
  return (
    <aside class="side">
      <div class="sideHead"><div class="sideTitle"><h2>{title}</h2><div class="sideType">{n.group || n.kind !== 'shape' ? n.text : ''}</div></div></div>
      <h3 class="sideSub">Colore</h3>
      <div class="swatches">
        {COLORS.map(([k, label]) => (
          <button key={k} class={'swatch sw-' + k + (current === k ? ' on' : '')} title={label} aria-label={label}
            onClick={() => set(n.kind === 'label' ? { color: k, bg: k } : { color: k })} />
        ))}
        {n.kind === 'label' && <button class={'swatch none' + (current === '' ? ' on' : '')} title="Nessuno" aria-label="Nessuno" onClick={() => set({ bg: '' })} />}
      </div>
      <div class="sideActions" style={{ marginTop: '14px' }}>
        <button onClick={() => set({ front: !n.front })}>{n.front ? 'Porta in secondo piano' : 'Porta in primo piano'}</button>
        <button class="danger" onClick={deleteSelection}>Elimina</button>
      </div>
    </aside>
  );
}

function LinkSide({ id }: { id: number }) {
  const li = panel.link === id ? panel.linkInfo : undefined;
  if (!li?.ok) return <aside class="side" />;
  return (
    <aside class="side">
      <div class="sideHead"><div class="sideTitle"><h2>{li.title}</h2></div></div>
      <div class="ifList">
        {[li.a, li.b].map((e: any) => (
          <div key={e.dev + e.port} class="ifRow linkUp">
            <span class="ifLamp" />
            <div class="ifMain"><div class="ifName"><b>{e.name}</b> <code>{e.port}</code></div></div>
            <div class="ifPeer"><button class="linkBtn" onClick={() => select(e.dev)}>Apri</button></div>
          </div>
        ))}
      </div>
      {li.lossLine && <p class="sideGw">{li.lossLine}</p>}
      <div class="sideActions" style={{ marginTop: '14px' }}>
        <button class="danger" onClick={deleteSelection}>Scollega il cavo</button>
      </div>
    </aside>
  );
}

export function Side() {
  void UI.revision.value;
  const id = UI.sel.value;
  if (!UI.sideOpen.value) return null;
  const many = nSel();
  if (many > 1) {
    return (
      <aside class="side">
        <div class="sideHead"><h2>{many} elementi selezionati</h2></div>
        <div class="sideActions">
          <button onClick={() => [...UI.selDevs.value].forEach((d) => powerDev(d, true))}>Accendi tutti</button>
          <button onClick={() => [...UI.selDevs.value].forEach((d) => powerDev(d, false))}>Spegni tutti</button>
          <button disabled={UI.selDevs.value.size < 2} onClick={groupSel}>Raggruppa</button>
          <button onClick={() => alignSel('h')}>Allinea in orizzontale</button>
          <button onClick={() => alignSel('v')}>Allinea in verticale</button>
          <button class="danger" onClick={deleteSelection}>Elimina gli elementi selezionati</button>
        </div>
      </aside>
    );
  }
  const d = id !== null ? W.byId.get(id) : undefined;
  if (!d && UI.selNotes.value.size === 1) return <NoteSide id={[...UI.selNotes.value][0]} />;
  if (!d && UI.selLink.value !== null) return <LinkSide id={UI.selLink.value} />;
  if (!d) {
    return (
      <aside class="side">
        <div class="sideEmpty">
          <h2>Nessun dispositivo selezionato</h2>
          <p>Scegli un dispositivo dalla tavolozza a sinistra per metterlo sul tavolo, poi fai clic su di esso per vederne le interfacce.</p>
          <ul>
            <li><b>Cavo</b>: fai clic su due dispositivi e scegli le porte.</li>
            <li><b>Tasto destro</b> sul tavolo: etichette, aree di testo, forme e gruppi.</li>
            <li><b>Rotellina</b>: ingrandisci; trascina lo sfondo con il tasto centrale o con la barra spaziatrice.</li>
          </ul>
        </div>
      </aside>
    );
  }
  const t = W.typeByKey.get(d.type);
  const p = panelOf(d.id);
  const info = p?.ifaces;
  const rows: IfRow[] = info?.ok ? info.rows : [];
  const fault = !!info?.ok && info.fault;
  const on = info?.ok ? info.power && !fault : d.powered;
  const diag: string[] = p?.diag?.ok ? p.diag.diag : [];
  return (
    <aside class="side" data-dev={d.id}>
      <div class="sideHead">
        <TypeIcon type={d.type} size={44} />
        <div class="sideTitle">
          <NameField id={d.id} name={d.hostname} key={d.id} />
          <div class="sideType">{t ? typeName(t) : d.type}{t?.os && t.os !== 'host' ? ' · ' + t.os : ''} · {t ? kindName(t) : d.kind}</div>
        </div>
        <button class="sideClose" aria-label="Chiudi la colonna" title="Chiudi la colonna" onClick={() => (UI.sideOpen.value = false)}>×</button>
      </div>
      <Inspector id={d.id} key={d.id} panel={<>
      <div class="sidePower">
        <label class={'switch' + (on ? ' on' : '')} title={on ? 'Spegni' : 'Accendi'}>
          <input type="checkbox" checked={on} aria-label="Acceso" onChange={(e) => powerDev(d.id, (e.target as HTMLInputElement).checked)} />
          <span class="knob" />
          <span class="switchText">{fault ? 'Guasto' : on ? 'Acceso' : 'Spento'}</span>
        </label>
        {fault
          ? <button onClick={() => powerDev(d.id, true)}>Riavvia</button>
          : <button onClick={() => powerDev(d.id, false, true)} title="Il dispositivo si spegne come per un guasto">Simula un guasto</button>}
        <button onClick={() => duplicateDev(d.id)}>Duplica</button>
        <button onClick={() => copyItems([d.id], [])}>Copia</button>
        <button disabled={!clipFull.value} onClick={() => pasteClip()}>Incolla</button>
      </div>
      {info?.ok && info.gw && <div class="sideGw">Gateway predefinito <code>{info.gw}</code></div>}
      <h3 class="sideSub">Interfacce <span>{rows.length}</span></h3>
      <div class="ifList">
        {rows.length === 0 && <p class="muted">Nessuna presa: si collega senza fili.</p>}
        {rows.map((r) => (
          <div key={r.port} class={'ifRow' + (r.peer ? (r.link ? ' linkUp' : ' linkDown') : ' free')}>
            <span class="ifLamp" title={r.peer ? (r.link ? 'collegamento attivo' : 'collegamento spento') : 'libera'} />
            <div class="ifMain">
              <div class="ifName"><code>{r.port}</code>{!r.up && <span class="tag">spenta</span>}</div>
              <div class="ifAddr">{r.ip ? <code>{r.ip}</code> : <span class="muted">{info?.ok && info.dhcp && r.port === 'eth0' ? 'indirizzo da DHCP' : 'nessun indirizzo'}</span>}
                {r.mac && <span class="ifMac"><code>{r.mac}</code></span>}</div>
            </div>
            <div class="ifPeer">
              {r.peer
                ? <button class="linkBtn" onClick={() => r.peerId !== undefined && select(r.peerId)}>→ {r.peer} <code>{r.peerPort}</code></button>
                : <span class="muted">libera</span>}
            </div>
          </div>
        ))}
      </div>
      {diag.length > 0 && <>
        <h3 class="sideSub">Avvisi (spia gialla)</h3>
        <ul class="diagList">{diag.map((w) => <li key={w}>{w}</li>)}</ul>
      </>}
      </>} />
    </aside>
  );
}
