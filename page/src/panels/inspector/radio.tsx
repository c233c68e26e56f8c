// The wireless panels: a transmitter's WiFi or mobile settings and its
// attached stations; a station's networks in range, its WiFi and mobile
// settings and airplane mode; the RADIUS service's users and log. The
// engine checks every field and answers with its own sentence.
import { call } from '../../api';
import { UI } from '../../state';
import { panelOf } from '../../store';
import { Box, Check, Status, Text, useDraft } from './forms';
import './radio.css';

type Rec = Record<string, any>;

function Pick({ label, value, options, onPick }: { label: string; value: string; options: [string, string][]; onPick: (v: string) => void }) {
  return (
    <label class="fField">
      <span>{label}</span>
      <select value={value} onChange={(e) => onPick((e.target as HTMLSelectElement).value)}>
        {options.map(([k, t]) => <option key={k} value={k}>{t}</option>)}
      </select>
    </label>
  );
}

function Lines({ label, value, placeholder, onInput }: { label: string; value: string; placeholder: string; onInput: (v: string) => void }) {
  return (
    <label class="fField wide">
      <span>{label}</span>
      <textarea rows={3} value={value} placeholder={placeholder} spellcheck={false}
        onInput={(e) => onInput((e.target as HTMLTextAreaElement).value)} />
    </label>
  );
}

const POWERS: [string, string][] = [['bassa', 'bassa'], ['media', 'media'], ['alta', 'alta']];
const SECS: [string, string][] = [['open', 'aperta'], ['wpa', 'WPA (TKIP)'], ['wpa2', 'WPA2'], ['wpa2e', 'WPA2 Enterprise']];
const TECHS = ['5G', '4G', 'H+', '3G', 'E'];
const MODES: [string, string][] = [['auto', 'automatica'], ['5G', '5G'], ['4G', '4G'], ['3G', '3G e H+'], ['E', '2G (E)']];

function WifiTx({ id, w }: { id: number; w: Rec }) {
  const f = useDraft<Rec>({ ...w });
  const apply = () => {
    const { gateway, ...args } = f.v;
    void gateway;
    f.send('wifiForm', { id, ...args });
  };
  return (
    <Box title="Rete WiFi trasmessa">
      <div class="fGrid">
        <Text label="Nome della rete (SSID)" value={f.v.ssid} onInput={(ssid) => f.set({ ssid })} name="ssid" />
        <Pick label="Sicurezza" value={f.v.sec} options={SECS} onPick={(sec) => f.set({ sec })} />
        <Text label="Password" value={f.v.pass} onInput={(pass) => f.set({ pass })} name="pass" />
        <Pick label="Banda" value={f.v.band} options={[['2.4', '2,4 GHz'], ['5', '5 GHz']]} onPick={(band) => f.set({ band })} />
        <Text label="Canale" value={f.v.channel} onInput={(channel) => f.set({ channel })} name="channel" />
        <Pick label="Potenza" value={f.v.power} options={POWERS} onPick={(power) => f.set({ power })} />
        {!w.gateway && <Text label="VLAN della rete" value={f.v.vlan} placeholder="nessuna" onInput={(vlan) => f.set({ vlan })} />}
      </div>
      {!w.gateway && <Lines label="Altre reti: nome, password (oppure -) e VLAN" value={f.v.nets} placeholder="Ospiti - 30" onInput={(nets) => f.set({ nets })} />}
      {f.v.sec === 'wpa2e' && (
        <div class="fGrid">
          <Text label="Server di autenticazione" value={f.v.radIp} placeholder="192.168.1.10" onInput={(radIp) => f.set({ radIp })} />
          <Text label="Segreto condiviso" value={f.v.radSecret} onInput={(radSecret) => f.set({ radSecret })} />
        </div>
      )}
      {!w.gateway && (
        <div class="fGrid">
          <Text label="Indirizzo di gestione" value={f.v.mgmtIp} placeholder="192.168.1.2" onInput={(mgmtIp) => f.set({ mgmtIp })} />
          <Text label="Maschera" value={f.v.mgmtMask} placeholder="255.255.255.0" onInput={(mgmtMask) => f.set({ mgmtMask })} />
          <Text label="Gateway" value={f.v.mgmtGw} onInput={(mgmtGw) => f.set({ mgmtGw })} />
        </div>
      )}
      <div class="fRow end"><button class="fApply" onClick={apply}>Applica</button></div>
      <Status err={f.err} done={f.done} />
    </Box>
  );
}

function CellTx({ id, c }: { id: number; c: Rec }) {
  const f = useDraft<Rec>({ ...c, techs: c.techs as string[] });
  const toggle = (t: string, on: boolean) => f.set({ techs: on ? [...f.v.techs, t] : f.v.techs.filter((x: string) => x !== t) });
  const apply = () => {
    const { op, leases, ...rest } = f.v;
    void leases;
    f.send('cellForm', { id, operator: op, ...rest });
  };
  return (
    <Box title="Cella della rete mobile">
      <div class="fGrid">
        <Text label="Operatore" value={f.v.op} onInput={(op) => f.set({ op })} />
        <Text label="APN" value={f.v.apn} onInput={(apn) => f.set({ apn })} />
        <Pick label="Banda" value={f.v.band} options={[['700', '700 MHz'], ['1800', '1800 MHz'], ['3500', '3500 MHz']]} onPick={(band) => f.set({ band })} />
        <Pick label="Potenza" value={f.v.power} options={POWERS} onPick={(power) => f.set({ power })} />
      </div>
      <div class="fRow">{TECHS.map((t) => <Check key={t} label={t} checked={f.v.techs.includes(t)} onChange={(on) => toggle(t, on)} />)}</div>
      <div class="fGrid">
        <Text label="Primo indirizzo" value={f.v.start} placeholder="10.64.0.10" onInput={(start) => f.set({ start })} />
        <Text label="Quanti indirizzi" value={f.v.count} onInput={(count) => f.set({ count })} />
        <Text label="Maschera" value={f.v.mask} onInput={(mask) => f.set({ mask })} />
        <Text label="Gateway" value={f.v.gw} onInput={(gw) => f.set({ gw })} />
        <Text label="DNS" value={f.v.dns} onInput={(dns) => f.set({ dns })} />
      </div>
      <div class="fRow end"><button class="fApply" onClick={apply}>Applica</button></div>
      <Status err={f.err} done={f.done} />
    </Box>
  );
}

function StaWifi({ id, r }: { id: number; r: Rec }) {
  const f = useDraft({ ssid: r.ssid, pass: r.pass, user: r.user, dhcp: r.dhcp, ip: r.ip, mask: r.mask, gw: r.gw, dns: r.dns });
  return (
    <Box title={'WiFi (' + r.ifn + ')'}>
      <div class="fGrid">
        <Text label="Rete (SSID)" value={f.v.ssid} onInput={(ssid) => f.set({ ssid })} name="staSsid" />
        <Text label="Password" value={f.v.pass} onInput={(pass) => f.set({ pass })} name="staPass" />
        <Text label="Utente (WPA2 Enterprise)" value={f.v.user} onInput={(user) => f.set({ user })} />
      </div>
      <Check label="Indirizzo da DHCP" checked={!!f.v.dhcp} onChange={(dhcp) => f.set({ dhcp })} />
      {!f.v.dhcp && (
        <div class="fGrid">
          <Text label="Indirizzo IP" value={f.v.ip} onInput={(ip) => f.set({ ip })} />
          <Text label="Maschera" value={f.v.mask} onInput={(mask) => f.set({ mask })} />
          <Text label="Gateway" value={f.v.gw} onInput={(gw) => f.set({ gw })} />
          <Text label="DNS" value={f.v.dns} onInput={(dns) => f.set({ dns })} />
        </div>
      )}
      <div class="fRow end"><button class="fApply" onClick={() => f.send('staWifiForm', { id, ifn: r.ifn, ...f.v })}>Applica</button></div>
      <Status err={f.err} done={f.done} />
    </Box>
  );
}

function StaCell({ id, r }: { id: number; r: Rec }) {
  const f = useDraft({ op: r.op, apn: r.apn, mode: r.mode });
  return (
    <Box title={'Rete mobile (' + r.ifn + ')'}>
      <div class="fGrid">
        <Text label="Operatore della SIM" value={f.v.op} onInput={(op) => f.set({ op })} />
        <Text label="APN" value={f.v.apn} onInput={(apn) => f.set({ apn })} />
        <Pick label="Tecnologia" value={f.v.mode} options={MODES} onPick={(mode) => f.set({ mode })} />
      </div>
      <div class="fRow end">
        <button class="fApply" onClick={() => f.send('staCellForm', { id, ifn: r.ifn, operator: f.v.op, apn: f.v.apn, mode: f.v.mode })}>Applica</button>
      </div>
      <Status err={f.err} done={f.done} />
    </Box>
  );
}

function Radd({ id, r }: { id: number; r: Rec }) {
  const f = useDraft({ on: r.on, secret: r.secret, users: r.users });
  return (
    <Box title="Autenticazione WiFi (RADIUS, porta 1812)">
      <Check label="Servizio attivo" checked={!!f.v.on} onChange={(on) => f.set({ on })} />
      <Text label="Segreto condiviso" value={f.v.secret} onInput={(secret) => f.set({ secret })} />
      <Lines label="Utenti: «utente password», uno per riga" value={f.v.users} placeholder="anna segreta123" onInput={(users) => f.set({ users })} />
      <div class="fRow end"><button class="fApply" onClick={() => f.send('raddForm', { id, ...f.v })}>Applica</button></div>
      <Status err={f.err} done={f.done} />
    </Box>
  );
}

// Each form is keyed by the device alone: a remount after «Applica» would
// drop its confirmation.
export function RadioConfig({ id }: { id: number }) {
  void UI.revision.value;
  const a = panelOf(id)?.radio;
  if (!a?.ok) return null;
  const airplane = () => {
    call('airplane', { id, on: !a.airplane });
    UI.revision.value++;
  };
  return (
    <>
      {a.wifi && <WifiTx id={id} w={a.wifi} key={'w' + id} />}
      {a.cell && <CellTx id={id} c={a.cell} key={'c' + id} />}
      {(a.radios as Rec[] | undefined)?.map((r) =>
        r.kind === 'wifi' ? <StaWifi id={id} r={r} key={r.ifn + id} />
          : <StaCell id={id} r={r} key={r.ifn + id} />)}
      {(a.radios?.length ?? 0) > 0 && (
        <Box title="Modalità aereo">
          <Check label="Modalità aereo: tutte le radio spente" checked={!!a.airplane} onChange={airplane} />
        </Box>
      )}
      {a.radd && <Radd id={id} r={a.radd} key={'r' + id} />}
    </>
  );
}

function Bars({ n }: { n: number }) {
  return <span class="sigBars" aria-label={`segnale ${n} su 4`}>{[1, 2, 3, 4].map((i) => <i key={i} class={i <= n ? 'lit' : ''} />)}</span>;
}

function Networks({ id, r }: { id: number; r: Rec }) {
  const s = panelOf(id)?.scans.get(r.ifn);
  if (!s?.ok) return null;
  const wifi = r.kind === 'wifi';
  return (
    <section class="live radioList" data-ifn={r.ifn}>
      <h4>{wifi ? 'Reti WiFi nel raggio' : 'Antenne nel raggio'} <span>{s.networks.length}</span></h4>
      {s.empty ? <p class="fNote">{s.empty}</p> : (
        <ul class="netList">
          {(s.networks as Rec[]).map((n, i) => (
            <li key={i} class={n.cur ? 'cur' : n.ok ? '' : 'no'}>
              <Bars n={n.bars} /> <b>{n.name}</b> · {wifi ? n.secName : n.tech} · {n.pct} % · {n.apName}
              {n.cur ? ' · in uso' : ''}
              {n.why && <span class="netWhy"> — {n.why}</span>}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function RadioLive({ id }: { id: number }) {
  void UI.revision.value;
  const a = panelOf(id)?.radio;
  if (!a?.ok) return null;
  const out = [];
  if (a.stations)
    out.push(
      <section class="live" key="sta">
        <h4>Terminali agganciati <span>{a.stations.length}</span></h4>
        {a.stations.length === 0 ? <p class="fNote">Nessun terminale agganciato.</p> : (
          <table class="liveTable">
            <thead><tr><th>Terminale</th><th>Scheda</th><th>Indirizzo</th><th>Segnale</th></tr></thead>
            <tbody>{(a.stations as Rec[]).map((s) => <tr key={s.id + s.ifn}><td>{s.name}</td><td>{s.ifn}{s.tech ? ' · ' + s.tech : ''}</td><td><code>{s.ip}</code></td><td>{s.pct} %</td></tr>)}</tbody>
          </table>
        )}
      </section>,
    );
  for (const r of (a.radios as Rec[] | undefined) ?? []) out.push(<Networks id={id} r={r} key={r.ifn} />);
  if (a.radd && (a.radd.on || a.radd.log.length))
    out.push(
      <section class="live" key="radlog">
        <h4>Richieste di autenticazione <span>{a.radd.log.length}</span></h4>
        {a.radd.log.length === 0 ? <p class="fNote">Nessuna richiesta ricevuta.</p> : (
          <table class="liveTable">
            <thead><tr><th>t (s)</th><th>Access point</th><th>Terminale</th><th>Utente</th><th>Esito</th></tr></thead>
            <tbody>{(a.radd.log as Rec[]).map((l, i) => <tr key={i} class={l.ok ? '' : 'bad'}><td>{String(l.t).replace('.', ',')}</td><td>{l.ap}</td><td>{l.sta}</td><td>{l.user}</td><td>{l.why}</td></tr>)}</tbody>
          </table>
        )}
      </section>,
    );
  return out.length ? <div class="liveTables radioLive">{out}</div> : null;
}
