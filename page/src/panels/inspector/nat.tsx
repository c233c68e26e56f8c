// The NAT panel: inside and outside interfaces, the translation in use (port
// translation or a pool), static mappings, published services and the most
// recent translations, read again at every refresh of the panels.
import { UI } from '../../state';
import { panelOf } from '../../store';
import { Box, Check, Status, Text, useDraft } from './forms';

type Rec = Record<string, any>;

function Recent({ rows }: { rows: Rec[] }) {
  return (
    <section class="live natRecent">
      <h5>Traduzioni recenti <span>{rows.length}</span></h5>
      {rows.length === 0 ? <p class="fNote">Nessuna traduzione attiva: si creano con il traffico verso l'esterno.</p> : (
        <table class="liveTable">
          <thead><tr><th>Protocollo</th><th>Interno</th><th>Pubblico</th><th>Pacchetti</th></tr></thead>
          <tbody>{rows.map((r, i) => <tr key={i}><td>{r.proto}</td><td><code>{r.inside}</code></td><td><code>{r.public}</code></td><td>{r.n}</td></tr>)}</tbody>
        </table>
      )}
    </section>
  );
}

export function NatPanel({ id }: { id: number }) {
  void UI.revision.value;
  const side = useDraft({});
  const pool = useDraft({ start: '', end: '', overload: false });
  const stat = useDraft({ in: '', out: '' });
  const fwd = useDraft({ proto: 'tcp', port: '', to: '', toPort: '' });
  const a = panelOf(id)?.filt;
  if (!a?.ok || !a.nat) return null;
  const nat: Rec = a.nat;
  const ifs: string[] = a.ifs;
  const sideOf = (p: string) => (nat.out.includes(p) ? 'out' : nat.ins.includes(p) ? 'in' : '');
  const home = !!nat.home;
  return (
    <Box title="NAT" note="Le reti interne escono con l'indirizzo dell'interfaccia esterna (PAT), oppure con un gruppo di indirizzi pubblici.">
      <h5>Interfacce</h5>
      <div class="fGrid">
        {ifs.map((p) => (
          <label key={p} class="fField">
            <span><code>{p}</code></span>
            <select aria-label={'Lato NAT di ' + p} value={sideOf(p)}
              onChange={(e) => side.send('natForm', { id, what: 'side', ifn: p, side: (e.target as HTMLSelectElement).value }, 'Interfaccia salvata')}>
              <option value="">—</option>
              {!home && <option value="in">interna</option>}
              <option value="out">esterna</option>
            </select>
          </label>
        ))}
      </div>
      <Status err={side.err} done={side.done} />
      {!home && (
        <>
          <h5>Traduzione</h5>
          {nat.mode === 'none' && (
            <div class="fRow"><span class="fNote">Interfacce segnate dal terminale, nessuna regola di traduzione.</span>
              <button class="fApply" onClick={() => side.send('natForm', { id, what: 'patAll' }, 'PAT attivo')}>Attiva il PAT per tutte le reti interne</button></div>
          )}
          {nat.pool ? (
            <div class="fRow">
              <span>Gruppo <code>{nat.pool.name}</code>: <code>{nat.pool.start}</code> – <code>{nat.pool.end}</code>{nat.pool.overload ? ' con overload' : ''} · rifiuti: {nat.fail}</span>
              <button class="fApply" onClick={() => pool.send('natForm', { id, what: 'pat' }, 'PAT ripristinato')}>Torna al PAT</button>
            </div>
          ) : <p class="fNote">{nat.mode === 'none' ? '' : 'PAT sull\'indirizzo dell\'interfaccia esterna.'}</p>}
          <div class="fRow">
            <Text label="Primo indirizzo pubblico" name="poolStart" value={pool.v.start} placeholder="203.0.113.10" onInput={(start) => pool.set({ start })} />
            <Text label="Ultimo indirizzo pubblico" name="poolEnd" value={pool.v.end} placeholder="203.0.113.20" onInput={(end) => pool.set({ end })} />
          </div>
          <Check label="Con overload (porte)" checked={pool.v.overload} onChange={(overload) => pool.set({ overload })} />
          <div class="fRow end"><button class="fApply" onClick={() => pool.send('natForm', { id, what: 'pool', ...pool.v }, 'Gruppo in uso')}>Usa il gruppo</button></div>
          <Status err={pool.err} done={pool.done} />
          <h5>Corrispondenze statiche</h5>
          {nat.stat.length > 0 && (
            <table class="liveTable">
              <thead><tr><th>Interno</th><th>Pubblico</th><th /></tr></thead>
              <tbody>{nat.stat.map((s: Rec, i: number) => (
                <tr key={i + s.in}><td><code>{s.in}</code></td><td><code>{s.out}</code></td>
                  <td><button class="fMini" aria-label={'Togli la corrispondenza di ' + s.in} onClick={() => stat.send('natForm', { id, what: 'unstatic', i }, 'Corrispondenza tolta')}>×</button></td></tr>
              ))}</tbody>
            </table>
          )}
          <div class="fRow">
            <Text label="Indirizzo interno" name="statIn" value={stat.v.in} placeholder="192.168.1.20" onInput={(v) => stat.set({ in: v })} />
            <Text label="Indirizzo pubblico" name="statOut" value={stat.v.out} placeholder="203.0.113.20" onInput={(v) => stat.set({ out: v })} />
            <button class="fApply" onClick={() => stat.send('natForm', { id, what: 'static', ...stat.v }, 'Corrispondenza aggiunta')}>Aggiungi</button>
          </div>
          <Status err={stat.err} done={stat.done} />
        </>
      )}
      <h5>Inoltro delle porte</h5>
      {nat.fwd.length > 0 && (
        <table class="liveTable">
          <thead><tr><th>Porta pubblica</th><th>Verso</th><th /></tr></thead>
          <tbody>{nat.fwd.map((f: Rec, i: number) => (
            <tr key={i + f.proto + f.port}><td>{f.port}/{String(f.proto).toUpperCase()}</td><td><code>{f.to}:{f.toPort}</code></td>
              <td><button class="fMini" aria-label={'Togli l\'inoltro della porta ' + f.port} onClick={() => fwd.send('natForm', { id, what: 'unfwd', i }, 'Inoltro tolto')}>×</button></td></tr>
          ))}</tbody>
        </table>
      )}
      <div class="fRow">
        <label class="fField">
          <span>Protocollo</span>
          <select aria-label="Protocollo dell'inoltro" value={fwd.v.proto} onChange={(e) => fwd.set({ proto: (e.target as HTMLSelectElement).value })}>
            <option value="tcp">TCP</option>
            <option value="udp">UDP</option>
          </select>
        </label>
        <Text label="Porta pubblica" name="fwdPort" value={fwd.v.port} placeholder="8080" onInput={(port) => fwd.set({ port })} />
        <Text label="Indirizzo interno" name="fwdTo" value={fwd.v.to} placeholder="192.168.1.20" onInput={(to) => fwd.set({ to })} />
        <Text label="Porta interna" name="fwdToPort" value={fwd.v.toPort} placeholder="80" onInput={(toPort) => fwd.set({ toPort })} />
      </div>
      <div class="fRow end"><button class="fApply" onClick={() => fwd.send('natForm', { id, what: 'fwd', ...fwd.v }, 'Inoltro aggiunto')}>Aggiungi l'inoltro</button></div>
      <Status err={fwd.err} done={fwd.done} />
      <Recent rows={nat.recent} />
    </Box>
  );
}
