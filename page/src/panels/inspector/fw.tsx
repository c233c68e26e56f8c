// The firewall panel: ordered rules (appended, moved up, removed), the
// default policy and the zone of each interface.
import type { Requests } from '../../api';
import { UI } from '../../state';
import { panelOf } from '../../store';
import { Box, Status, Text, useDraft } from './forms';

type Rec = Record<string, any>;

const ACT: Record<string, string> = { allow: 'consenti', deny: 'blocca' };
const PROTO: [string, string][] = [['any', 'qualsiasi'], ['tcp', 'TCP'], ['udp', 'UDP'], ['icmp', 'ICMP']];
const ZONE: [string, string][] = [['', 'nessuna'], ['lan', 'interna (lan)'], ['wan', 'esterna (wan)'], ['dmz', 'DMZ']];

export function FwPanel({ id }: { id: number }) {
  void UI.revision.value;
  const f = useDraft({ act: 'allow', proto: 'any', src: '', dst: '', port: '', from: '', to: '' });
  const a = panelOf(id)?.filt;
  if (!a?.ok || !a.fw) return null;
  const fw: Rec = a.fw;
  const ifs: string[] = a.ifs;
  const op = (args: Omit<Requests['fwForm'], 'id'>, okText: string) => f.send('fwForm', { id, ...args }, okText);
  return (
    <Box title="Firewall" note="Le regole si leggono dall'alto: decide la prima che corrisponde. Le risposte alle conversazioni consentite passano da sole.">
      <div class="fRow">
        <label class="fField">
          <span>Criterio predefinito</span>
          <select aria-label="Criterio predefinito" value={fw.def} onChange={(e) => op({ what: 'def', def: (e.target as HTMLSelectElement).value }, 'Criterio salvato')}>
            <option value="allow">consenti</option>
            <option value="deny">blocca</option>
          </select>
        </label>
        <span class="fNote">Conversazioni ricordate: {fw.live}</span>
      </div>
      {fw.rules.length === 0 ? <p class="fNote">Nessuna regola.</p> : (
        <table class="liveTable fwRules">
          <thead><tr><th>#</th><th>Azione</th><th>Protocollo</th><th>Sorgente</th><th>Destinazione</th><th>Porta</th><th>Da</th><th>Verso</th><th>Decisioni</th><th /></tr></thead>
          <tbody>
            {fw.rules.map((r: Rec, i: number) => (
              <tr key={i + JSON.stringify(r)} class={r.off ? 'off' : ''}>
                <td>{i + 1}</td><td>{ACT[r.act] ?? r.act}</td><td>{r.proto}</td><td><code>{r.src}</code></td><td><code>{r.dst}</code></td>
                <td>{r.port ?? ''}</td><td>{r.from || 'qualsiasi'}</td><td>{r.to || 'qualsiasi'}</td><td>{r.hits}</td>
                <td>
                  {i > 0 && <button class="fMini" aria-label={'Sposta su la regola ' + (i + 1)} onClick={() => op({ what: 'up', i }, 'Regola spostata')}>↑</button>}
                  <button class="fMini" aria-label={'Togli la regola ' + (i + 1)} onClick={() => op({ what: 'remove', i }, 'Regola tolta')}>×</button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <div class="fGrid">
        <label class="fField">
          <span>Azione</span>
          <select aria-label="Azione della regola" value={f.v.act} onChange={(e) => f.set({ act: (e.target as HTMLSelectElement).value })}>
            <option value="allow">consenti</option>
            <option value="deny">blocca</option>
          </select>
        </label>
        <label class="fField">
          <span>Protocollo</span>
          <select aria-label="Protocollo della regola" value={f.v.proto} onChange={(e) => f.set({ proto: (e.target as HTMLSelectElement).value })}>
            {PROTO.map(([k, l]) => <option key={k} value={k}>{l}</option>)}
          </select>
        </label>
        <Text label="Sorgente" name="fwSrc" value={f.v.src} placeholder="qualsiasi" onInput={(src) => f.set({ src })} />
        <Text label="Destinazione" name="fwDst" value={f.v.dst} placeholder="qualsiasi" onInput={(dst) => f.set({ dst })} />
        <Text label="Porta" name="fwPort" value={f.v.port} placeholder="80" onInput={(port) => f.set({ port })} />
        <Text label="Da (interfaccia o @lan)" name="fwFrom" value={f.v.from} placeholder="qualsiasi" onInput={(from) => f.set({ from })} />
        <Text label="Verso (interfaccia o @wan)" name="fwTo" value={f.v.to} placeholder="qualsiasi" onInput={(to) => f.set({ to })} />
      </div>
      <div class="fRow end"><button class="fApply" onClick={() => op({ what: 'add', ...f.v }, 'Regola aggiunta')}>Aggiungi la regola</button></div>
      <Status err={f.err} done={f.done} />
      <h5>Zone</h5>
      <div class="fGrid">
        {ifs.map((p) => (
          <label key={p} class="fField">
            <span><code>{p}</code></span>
            <select aria-label={'Zona di ' + p} value={fw.zones[p] ?? ''} onChange={(e) => op({ what: 'zone', ifn: p, zone: (e.target as HTMLSelectElement).value }, 'Zona salvata')}>
              {ZONE.map(([k, l]) => <option key={k} value={k}>{l}</option>)}
            </select>
          </label>
        ))}
      </div>
    </Box>
  );
}
