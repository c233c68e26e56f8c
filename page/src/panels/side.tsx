// The side column: the selected device's name, type, power, fault and its
// interfaces with addresses and link state.
import { useState } from 'preact/hooks';
import { call } from '../api';
import { dirty, nSel, UI, W } from '../state';
import { kindName, typeName } from '../workspace/catalog';
import { alignSel, deleteSelection, duplicateDev, groupSel, powerDev, select, TypeIcon } from '../workspace/editor';
import { toast } from '../driver/toast';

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
  const commit = () => {
    setEditing(false);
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
    <input class="sideName" value={v} aria-label="Nome del dispositivo" maxLength={64}
      onFocus={() => setEditing(true)}
      onInput={(e) => setV((e.target as HTMLInputElement).value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === 'Enter') (e.target as HTMLInputElement).blur();
        if (e.key === 'Escape') {
          setV(name);
          (e.target as HTMLInputElement).blur();
        }
      }} />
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
  const info = call('ifaces', { id: d.id });
  const rows: IfRow[] = info.ok ? info.rows : [];
  const fault = info.ok && info.fault;
  const on = info.ok ? info.power && !fault : d.powered;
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
      <div class="sidePower">
        <label class={'switch' + (on ? ' on' : '')} title={on ? 'Spegni' : 'Accendi'}>
          <input type="checkbox" checked={on} aria-label="Acceso" onChange={(e) => powerDev(d.id, (e.target as HTMLInputElement).checked)} />
          <span class="knob" />
          <span class="switchText">{fault ? 'Guasto' : on ? 'Acceso' : 'Spento'}</span>
        </label>
        {fault
          ? <button onClick={() => powerDev(d.id, true)}>Riavvia</button>
          : <button onClick={() => powerDev(d.id, true, true)} title="Il dispositivo si spegne come per un guasto">Simula un guasto</button>}
        <button onClick={() => duplicateDev(d.id)}>Duplica</button>
      </div>
      {info.ok && info.gw && <div class="sideGw">Gateway predefinito <code>{info.gw}</code></div>}
      <h3 class="sideSub">Interfacce <span>{rows.length}</span></h3>
      <div class="ifList">
        {rows.length === 0 && <p class="muted">Nessuna presa: si collega senza fili.</p>}
        {rows.map((r) => (
          <div key={r.port} class={'ifRow' + (r.peer ? (r.link ? ' linkUp' : ' linkDown') : ' free')}>
            <span class="ifLamp" title={r.peer ? (r.link ? 'collegamento attivo' : 'collegamento spento') : 'libera'} />
            <div class="ifMain">
              <div class="ifName"><code>{r.port}</code>{!r.up && <span class="tag">spenta</span>}</div>
              <div class="ifAddr">{r.ip ? <code>{r.ip}</code> : <span class="muted">{info.dhcp && r.port === 'eth0' ? 'indirizzo da DHCP' : 'nessun indirizzo'}</span>}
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
    </aside>
  );
}
