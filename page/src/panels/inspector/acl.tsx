// The access-list panel: lines appended to a list (created when new), moved
// up or removed, and the lists bound to interfaces in each direction.
import type { Requests } from '../../api';
import { UI } from '../../state';
import { panelOf } from '../../store';
import { Box, Check, Status, Text, useDraft } from './forms';

type Rec = Record<string, any>;

const PROTO: [string, string][] = [['ip', 'qualsiasi (ip)'], ['tcp', 'TCP'], ['udp', 'UDP'], ['icmp', 'ICMP']];

export function AclPanel({ id }: { id: number }) {
  void UI.revision.value;
  const f = useDraft({ list: null as string | null, act: 'permit', proto: 'ip', src: '', dst: '', port: '', est: false });
  const b = useDraft({});
  const a = panelOf(id)?.filt;
  if (!a?.ok || !a.acl) return null;
  const acl: Rec = a.acl;
  // the last list, or 100, until the user writes another name
  const list = f.v.list ?? acl.defList;
  const names: string[] = acl.lists.map((l: Rec) => l.name);
  const op = (args: Omit<Requests['aclForm'], 'id'>, okText: string) => f.send('aclForm', { id, ...args }, okText);
  return (
    <Box title="Liste di accesso (ACL)" note="Le righe si leggono dall'alto; se nessuna corrisponde, il pacchetto è rifiutato (rifiuto implicito).">
      {acl.lists.map((l: Rec) => (
        <div class="aclList" key={l.name}>
          <h5>Lista <code>{l.name}</code> {l.std ? '(standard)' : ''} · rifiutati senza riga: {l.miss}</h5>
          <table class="liveTable">
            <tbody>
              {l.rules.map((r: Rec, i: number) => (
                <tr key={i + r.text}>
                  <td>{i + 1}</td><td><code>{r.text}</code></td><td>{r.hits}</td>
                  <td>
                    {i > 0 && <button class="fMini" aria-label={`Sposta su la riga ${i + 1} della lista ${l.name}`} onClick={() => op({ what: 'up', list: l.name, i }, 'Riga spostata')}>↑</button>}
                    <button class="fMini" aria-label={`Togli la riga ${i + 1} della lista ${l.name}`} onClick={() => op({ what: 'remove', list: l.name, i }, 'Riga tolta')}>×</button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      ))}
      <div class="fGrid">
        <Text label="Lista (numero o nome)" name="aclList" value={list} onInput={(v) => f.set({ list: v })} />
        <label class="fField">
          <span>Azione</span>
          <select aria-label="Azione della riga" value={f.v.act} onChange={(e) => f.set({ act: (e.target as HTMLSelectElement).value })}>
            <option value="permit">permetti (permit)</option>
            <option value="deny">rifiuta (deny)</option>
          </select>
        </label>
        <label class="fField">
          <span>Protocollo</span>
          <select aria-label="Protocollo della riga" value={f.v.proto} onChange={(e) => f.set({ proto: (e.target as HTMLSelectElement).value })}>
            {PROTO.map(([k, l]) => <option key={k} value={k}>{l}</option>)}
          </select>
        </label>
        <Text label="Sorgente" name="aclSrc" value={f.v.src} placeholder="qualsiasi" onInput={(src) => f.set({ src })} />
        <Text label="Destinazione" name="aclDst" value={f.v.dst} placeholder="qualsiasi" onInput={(dst) => f.set({ dst })} />
        <Text label="Porta" name="aclPort" value={f.v.port} placeholder="80" onInput={(port) => f.set({ port })} />
      </div>
      <Check label="Solo risposte (established)" checked={f.v.est} onChange={(est) => f.set({ est })} />
      <div class="fRow end"><button class="fApply" onClick={() => op({ what: 'add', ...f.v, list }, 'Riga aggiunta')}>Aggiungi la riga</button></div>
      <Status err={f.err} done={f.done} />
      <h5>Applicazione alle interfacce</h5>
      {acl.bindable.length === 0 ? <p class="fNote">Nessuna interfaccia a cui applicare una lista.</p> : (
        <table class="liveTable">
          <thead><tr><th>Interfaccia</th><th>In ingresso</th><th>In uscita</th></tr></thead>
          <tbody>
            {acl.bindable.map((p: string) => (
              <tr key={p}>
                <td><code>{p}</code></td>
                {(['in', 'out'] as const).map((dir) => (
                  <td key={dir}>
                    <select aria-label={`Lista ${dir === 'in' ? 'in ingresso su' : 'in uscita da'} ${p}`} value={acl.bind[p]?.[dir] ?? ''}
                      onChange={(e) => b.send('aclForm', { id, what: 'bind', ifn: p, dir, list: (e.target as HTMLSelectElement).value }, 'Lista applicata')}>
                      <option value="">nessuna</option>
                      {[...new Set([...names, acl.bind[p]?.[dir]].filter(Boolean))].map((n) => <option key={n} value={n}>{n}</option>)}
                    </select>
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <Status err={b.err} done={b.done} />
    </Box>
  );
}
