// The layer-3 panel of a switch: routing between VLAN interfaces, the
// interfaces with their states, and the switch's static routes.
import { UI } from '../../state';
import { panelOf } from '../../store';
import { Box, Check, Status, Text, useDraft } from './forms';

type Rec = Record<string, any>;

export function L3Panel({ id }: { id: number }) {
  void UI.revision.value;
  const f = useDraft({ vlan: '', addr: '' });
  const r = useDraft({ net: '', gw: '' });
  const a = panelOf(id)?.filt;
  if (!a?.ok || !a.l3) return null;
  const l3: Rec = a.l3;
  return (
    <Box title="Livello 3">
      <Check label="Instrada i pacchetti tra le interfacce VLAN (ip routing)" checked={!!l3.on}
        onChange={(on) => f.send('l3Form', { id, what: 'routing', on }, on ? 'Instradamento attivo' : 'Instradamento spento')} />
      {l3.svis.length === 0 ? <p class="fNote">Nessuna interfaccia VLAN.</p> : (
        <table class="liveTable sviList">
          <thead><tr><th>Interfaccia</th><th>VLAN</th><th>Indirizzo</th><th>Stato</th><th /></tr></thead>
          <tbody>{l3.svis.map((s: Rec) => (
            <tr key={s.ifn}><td><code>{s.ifn}</code></td><td>{s.vlan}</td><td><code>{s.addr}</code></td><td>{s.state}</td>
              <td><button class="fMini" aria-label={"Togli l'interfaccia " + s.ifn} onClick={() => f.send('l3Form', { id, what: 'remove', ifn: s.ifn }, 'Interfaccia tolta')}>×</button></td></tr>
          ))}</tbody>
        </table>
      )}
      <div class="fRow">
        <Text label="VLAN" name="sviVlan" value={f.v.vlan} placeholder="10" onInput={(vlan) => f.set({ vlan })} />
        <Text label="Indirizzo con prefisso" name="sviAddr" value={f.v.addr} placeholder="192.168.10.1/24" onInput={(addr) => f.set({ addr })} />
        <button class="fApply" onClick={() => f.send('l3Form', { id, what: 'add', ...f.v }, 'Interfaccia VLAN aggiunta')}>Aggiungi</button>
      </div>
      <Status err={f.err} done={f.done} />
      <h5>Route statiche</h5>
      {l3.routes.length > 0 && (
        <table class="liveTable">
          <tbody>{l3.routes.map((x: Rec) => (
            <tr key={x.net + x.gw}><td><code>{x.net}</code></td><td><code>{x.gw}</code></td>
              <td><button class="fMini" aria-label={'Togli la route ' + x.net} onClick={() => r.send('l3Form', { id, what: 'route', net: x.net, gw: x.gw, remove: true }, 'Route tolta')}>×</button></td></tr>
          ))}</tbody>
        </table>
      )}
      <div class="fRow">
        <Text label="Rete con prefisso" name="l3Net" value={r.v.net} placeholder="0.0.0.0/0" onInput={(net) => r.set({ net })} />
        <Text label="Prossimo salto" name="l3Gw" value={r.v.gw} placeholder="192.168.10.254" onInput={(gw) => r.set({ gw })} />
        <button class="fApply" onClick={() => r.send('l3Form', { id, what: 'route', ...r.v }, 'Route aggiunta')}>Aggiungi</button>
      </div>
      <Status err={r.err} done={r.done} />
    </Box>
  );
}
