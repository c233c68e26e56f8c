// The Configurazione tab: one form per subject of the device. Every field
// goes to the api as typed; the engine checks it, and a refusal is shown
// with the engine's own sentence while nothing changes.
import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import { call, callWith, type OpName, type Requests } from '../../api';
import { dirty, UI, W } from '../../state';
import { toast } from '../../workspace/toast';
import { FwPanel } from './fw';
import { AclPanel } from './acl';
import { NatPanel } from './nat';
import { L3Panel } from './l3';
import { ServiceForms } from './services';
import { RadioConfig } from './radio';

type Rec = Record<string, any>;

// What the user is typing over what the device holds; dropped once applied,
// so changes from elsewhere (the terminal) show again.
export function useDraft<T extends Rec>(server: T) {
  const [draft, setDraft] = useState<T | null>(null);
  const [err, setErr] = useState('');
  const [done, setDone] = useState('');
  const [warn, setWarn] = useState('');
  const v = draft ?? server;
  return {
    v,
    err,
    done,
    warn,
    set: (patch: Partial<T>) => {
      setDraft({ ...v, ...patch });
      setDone('');
      setWarn('');
    },
    // Sends one form; true when the engine took it.
    send: <K extends OpName>(op: K, args: Requests[K], okText = 'Applicato') => {
      const a = callWith(op, args);
      if (!a.ok) {
        setErr(a.error ?? 'errore');
        setDone('');
        setWarn('');
        return false;
      }
      setErr('');
      setDraft(null);
      // A form's answer may say something of its own and warn.
      const said = a as { message?: string; warning?: string };
      setDone(said.message ?? okText);
      setWarn(said.warning ?? '');
      if (said.message) toast(said.message, 'ok');
      dirty.insp = true;
      dirty.topo = true;
      UI.revision.value++;
      return true;
    },
  };
}

export function Text({ label, value, onInput, wide, placeholder, name }: { label: string; value: string; onInput: (v: string) => void; wide?: boolean; placeholder?: string; name?: string }) {
  return (
    <label class={'fField' + (wide ? ' wide' : '')}>
      <span>{label}</span>
      <input type="text" value={value} placeholder={placeholder} name={name} spellcheck={false}
        onInput={(e) => onInput((e.target as HTMLInputElement).value)} />
    </label>
  );
}

export function Check({ label, checked, onChange }: { label: string; checked: boolean; onChange: (v: boolean) => void }) {
  return (
    <label class="fCheck">
      <input type="checkbox" checked={checked} onChange={(e) => onChange((e.target as HTMLInputElement).checked)} />
      <span>{label}</span>
    </label>
  );
}

export function Box({ title, children, note }: { title: string; children: ComponentChildren; note?: string }) {
  return (
    <section class="fBox">
      <h4>{title}</h4>
      {note && <p class="fNote">{note}</p>}
      {children}
    </section>
  );
}

// A warning comes with a success: the values were applied all the same.
export function Status({ err, done, warn }: { err: string; done: string; warn?: string }) {
  if (err) return <p class="fieldErr" role="alert">{err}</p>;
  if (!done) return null;
  return (
    <>
      <p class="fieldOk" role="status">{done}</p>
      {warn && <p class="fieldWarn" role="status">{warn}</p>}
    </>
  );
}

function HostName({ id, name }: { id: number; name: string }) {
  const f = useDraft({ name });
  return (
    <Box title="Nome host">
      <div class="fRow">
        <Text label="Nome" value={f.v.name} wide onInput={(name) => f.set({ name })} />
        <button class="fApply" onClick={() => f.send('rename', { id, name: f.v.name })}>Applica</button>
      </div>
      <Status err={f.err} done={f.done} />
    </Box>
  );
}

function Specs({ id, rows }: { id: number; rows: Rec[] }) {
  const [err, setErr] = useState('');
  return (
    <Box title="Specifiche del terminale">
      <div class="fGrid">
        {rows.map((r) => (
          <label key={r.key} class="fField">
            <span>{r.label}</span>
            <select value={r.value} onChange={(e) => {
              const a = call('spec', { id, spec: { [r.key]: (e.target as HTMLSelectElement).value } });
              setErr(a.ok ? '' : a.error ?? 'errore');
              dirty.topo = true;
              UI.revision.value++;
            }}>
              {r.choices.map(([v, shown]: [string, string]) => <option key={v} value={v}>{shown}</option>)}
            </select>
          </label>
        ))}
      </div>
      <Status err={err} done="" />
    </Box>
  );
}

function HostAddr({ id, form, dhText }: { id: number; form: Rec; dhText?: string }) {
  const eth = form.ifs.eth0 ?? { ip: '', mask: '' };
  const f = useDraft({ dhcp: !!form.dhcp, ip: eth.ip, mask: eth.mask, gw: form.gw, dns: form.dns });
  const v = f.v;
  return (
    <Box title="Indirizzo IPv4 (eth0)">
      <Check label="Indirizzo da un server DHCP" checked={v.dhcp} onChange={(dhcp) => f.set({ dhcp })} />
      {v.dhcp && dhText && form.dhcp && <p class="fNote">{dhText}</p>}
      <div class="fGrid" aria-disabled={v.dhcp}>
        <Text label="Indirizzo IP" name="ip" value={v.ip} placeholder="192.168.1.10" onInput={(ip) => f.set({ ip })} />
        <Text label="Maschera" name="mask" value={v.mask} placeholder="255.255.255.0" onInput={(mask) => f.set({ mask })} />
        <Text label="Gateway" name="gw" value={v.gw} placeholder="192.168.1.1" onInput={(gw) => f.set({ gw })} />
        <Text label="Server DNS" name="dns" value={v.dns} placeholder="192.168.1.3" onInput={(dns) => f.set({ dns })} />
      </div>
      <div class="fRow end"><button class="fApply" onClick={() => f.send('hostForm', { id, ...v })}>Applica</button></div>
      <Status err={f.err} done={f.done} warn={f.warn} />
    </Box>
  );
}

function RouterPort({ id, port, pc }: { id: number; port: string; pc: Rec }) {
  const f = useDraft({ ip: pc.ip, mask: pc.mask, up: !!pc.up });
  return (
    <div class="fPort">
      <div class="fPortHead"><code>{port}</code><Check label="attiva" checked={f.v.up} onChange={(up) => f.set({ up })} /></div>
      <div class="fRow">
        <Text label="Indirizzo IP" value={f.v.ip} placeholder="192.168.1.1" onInput={(ip) => f.set({ ip })} />
        <Text label="Maschera" value={f.v.mask} placeholder="255.255.255.0" onInput={(mask) => f.set({ mask })} />
        <button class="fApply" onClick={() => f.send('ifForm', { id, port, ...f.v })}>Applica</button>
      </div>
      <Status err={f.err} done={f.done} />
    </div>
  );
}

function Routes({ id, routes }: { id: number; routes: Rec[] }) {
  const f = useDraft({ net: '', mask: '', gw: '' });
  return (
    <Box title="Route statiche">
      {routes.length === 0 ? <p class="fNote">Nessuna route statica.</p> : (
        <table class="liveTable">
          <thead><tr><th>Rete</th><th>Maschera</th><th>Prossimo salto</th><th /></tr></thead>
          <tbody>
            {routes.map((r) => (
              <tr key={r.net + r.len + r.gw}>
                <td><code>{r.net}</code></td><td><code>{r.mask}</code></td><td><code>{r.gw}</code></td>
                <td><button class="fMini" title="Togli la route" aria-label="Togli la route"
                  onClick={() => f.send('routeForm', { id, net: r.net, mask: String(r.len), gw: r.gw, remove: true }, 'Route tolta')}>×</button></td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <div class="fRow">
        <Text label="Rete" value={f.v.net} placeholder="192.168.2.0" onInput={(net) => f.set({ net })} />
        <Text label="Maschera" value={f.v.mask} placeholder="255.255.255.0" onInput={(mask) => f.set({ mask })} />
        <Text label="Prossimo salto" value={f.v.gw} placeholder="192.168.1.2" onInput={(gw) => f.set({ gw })} />
      </div>
      <div class="fRow end"><button class="fApply" onClick={() => f.send('routeForm', { id, ...f.v }, 'Route aggiunta')}>Aggiungi</button></div>
      <Status err={f.err} done={f.done} />
    </Box>
  );
}

const VIOL: [string, string][] = [['shutdown', 'spegni la porta (shutdown)'], ['restrict', 'scarta e conta (restrict)'], ['protect', 'scarta in silenzio (protect)']];

function SwitchPort({ id, port, pc }: { id: number; port: string; pc: Rec }) {
  const f = useDraft({ mode: pc.mode, vlan: pc.vlan, trunk: pc.trunk });
  const s = useDraft({ on: !!pc.psec.on, max: pc.psec.max, viol: pc.psec.viol });
  return (
    <div class={'fPort' + (pc.errdis ? ' errdis' : '')}>
      <div class="fPortHead"><code>{port}</code>{pc.errdis && <span class="tag bad">err-disabled</span>}</div>
      <div class="fRow">
        <label class="fField">
          <span>Modalità</span>
          <select value={f.v.mode} onChange={(e) => f.set({ mode: (e.target as HTMLSelectElement).value })}>
            <option value="access">access</option>
            <option value="trunk">trunk</option>
          </select>
        </label>
        {f.v.mode === 'access'
          ? <Text label="VLAN" value={f.v.vlan} placeholder="1" onInput={(vlan) => f.set({ vlan })} />
          : <Text label="VLAN ammesse" value={f.v.trunk} placeholder="tutte" onInput={(trunk) => f.set({ trunk })} />}
        <button class="fApply" onClick={() => f.send('swPortForm', { id, port, ...f.v })}>Applica</button>
      </div>
      <Status err={f.err} done={f.done} />
      {f.v.mode === 'access' && (
        <details class="fPsec" open={s.v.on || pc.errdis}>
          <summary>Sicurezza della porta</summary>
          <Check label="Attiva" checked={s.v.on} onChange={(on) => s.set({ on })} />
          <div class="fRow">
            <Text label="Indirizzi MAC ammessi" value={s.v.max} onInput={(max) => s.set({ max })} />
            <label class="fField">
              <span>Violazione</span>
              <select value={s.v.viol} onChange={(e) => s.set({ viol: (e.target as HTMLSelectElement).value })}>
                {VIOL.map(([k, l]) => <option key={k} value={k}>{l}</option>)}
              </select>
            </label>
          </div>
          <div class="fRow end">
            {pc.errdis && <button class="fApply" onClick={() => s.send('psecReset', { id, port }, 'Porta riattivata')}>Riattiva la porta</button>}
            <button class="fApply" onClick={() => s.send('psecForm', { id, port, ...s.v })}>Applica</button>
          </div>
          <Status err={s.err} done={s.done} />
        </details>
      )}
    </div>
  );
}

function Vlans({ id, vlans }: { id: number; vlans: Rec[] }) {
  const f = useDraft({ vid: '', name: '' });
  return (
    <Box title="VLAN">
      <table class="liveTable">
        <thead><tr><th>VLAN</th><th>Nome</th><th /></tr></thead>
        <tbody>
          {vlans.map((v) => (
            <tr key={v.vid}><td>{v.vid}</td><td>{v.name}</td>
              <td>{v.vid !== '1' && <button class="fMini" title="Togli la VLAN" aria-label={'Togli la VLAN ' + v.vid} onClick={() => f.send('vlanForm', { id, vid: v.vid, remove: true }, 'VLAN tolta')}>×</button>}</td></tr>
          ))}
        </tbody>
      </table>
      <div class="fRow">
        <Text label="Numero" value={f.v.vid} placeholder="10" onInput={(vid) => f.set({ vid })} />
        <Text label="Nome" value={f.v.name} placeholder="UFFICI" wide onInput={(name) => f.set({ name })} />
        <button class="fApply" onClick={() => f.send('vlanForm', { id, ...f.v }, 'VLAN salvata')}>Aggiungi</button>
      </div>
      <Status err={f.err} done={f.done} />
    </Box>
  );
}

function Stp({ id, prio }: { id: number; prio: string }) {
  const f = useDraft({ prio });
  return (
    <Box title="Spanning tree" note="La priorità più bassa vince l'elezione della radice.">
      <div class="fRow">
        <Text label="Priorità" value={f.v.prio} placeholder="32768" onInput={(p) => f.set({ prio: p })} />
        <button class="fApply" onClick={() => f.send('stpForm', { id, prio: f.v.prio })}>Applica</button>
      </div>
      <Status err={f.err} done={f.done} />
    </Box>
  );
}

function Dhcpd({ id, svc }: { id: number; svc: Rec }) {
  const f = useDraft({ start: svc.start, count: svc.count, gw: svc.gw, dns: svc.dns, relay: svc.relay });
  const send = (on: boolean) => {
    const args = on && svc.on ? { id, on, ...f.v } : on ? { id, on } : { id, on };
    f.send('dhcpdForm', args);
  };
  return (
    <Box title="Server DHCP (porte 67 e 68)">
      <Check label="Servizio attivo" checked={!!svc.on} onChange={send} />
      {svc.on && (
        <>
          <div class="fGrid">
            <Text label="Primo indirizzo" value={f.v.start} placeholder="192.168.1.100" onInput={(start) => f.set({ start })} />
            <Text label="Quanti indirizzi" value={f.v.count} placeholder="50" onInput={(count) => f.set({ count })} />
            <Text label="Gateway da assegnare" value={f.v.gw} placeholder="192.168.1.1" onInput={(gw) => f.set({ gw })} />
            <Text label="DNS da assegnare" value={f.v.dns} placeholder="192.168.1.3" onInput={(dns) => f.set({ dns })} />
          </div>
          <label class="fField wide">
            <span>Altre reti, servite attraverso un inoltro (relay)</span>
            <textarea rows={3} value={f.v.relay} placeholder="10.20.0.100/24 50 10.20.0.1" spellcheck={false}
              onInput={(e) => f.set({ relay: (e.target as HTMLTextAreaElement).value })} />
          </label>
          <div class="fRow end"><button class="fApply" onClick={() => send(true)}>Applica</button></div>
        </>
      )}
      <Status err={f.err} done={f.done} />
    </Box>
  );
}

function Links({ id, sockets }: { id: number; sockets: Rec[] }) {
  const cabled = sockets.filter((s) => s.link !== undefined);
  const [err, setErr] = useState('');
  if (!cabled.length) return null;
  return (
    <Box title="Cavi" note="Perdita forzata in percentuale (vuoto: la stima del cavo) e tipo di cavo.">
      {cabled.map((s) => {
        const l = W.links.find((x) => x.id === s.link);
        const media = l?.media === 'fiber' ? 'fiber' : l?.cross ? 'cross' : 'copper';
        return (
          <div key={s.link} class="fRow fLink">
            <span class="fLinkName"><code>{s.port}</code> → {s.peer?.name} <code>{s.peer?.port}</code></span>
            {s.cls === 'rj' && (
              <select aria-label={'Tipo di cavo su ' + s.port} value={media} onChange={(e) => {
                const a = call('media', { link: s.link, media: (e.target as HTMLSelectElement).value });
                setErr(a.ok ? '' : a.error ?? '');
                dirty.topo = true;
              }}>
                <option value="copper">dritto</option>
                <option value="cross">incrociato</option>
                <option value="fiber">fibra</option>
              </select>
            )}
            <input class="fPct" type="text" aria-label={'Perdita su ' + s.port} placeholder="stima" defaultValue=''
              onChange={(e) => {
                const t = (e.target as HTMLInputElement).value.trim().replace(',', '.');
                const a = call('setLoss', { link: s.link, pct: t === '' ? null : Number(t) });
                setErr(a.ok ? '' : a.error ?? '');
              }} />
          </div>
        );
      })}
      <Status err={err} done="" />
    </Box>
  );
}

export function ConfigTab({ id, info }: { id: number; info: Rec }) {
  const form = info.form;
  const has = (f: string) => (info.forms as string[]).includes(f);
  return (
    <div class="cfgTab">
      {/* keyed by the form alone: a remount after «Applica» would drop its confirmation */}
      <HostName id={id} name={info.cfg.hostname} key={'n' + id} />
      {info.specForm && <Specs id={id} rows={info.specForm} />}
      {has('host') && <HostAddr id={id} form={form} dhText={info.dh?.text} key={'h' + id} />}
      {has('ifs') && (
        <Box title="Interfacce">
          {Object.entries(form.ifs as Rec).filter(([p]) => info.ports.includes(p)).map(([p, pc]) => <RouterPort key={id + p} id={id} port={p} pc={pc} />)}
        </Box>
      )}
      {has('routes') && <Routes id={id} routes={form.routes} />}
      {has('vlans') && <Vlans id={id} vlans={form.vlans} />}
      {has('stp') && info.stp !== undefined && <Stp id={id} prio={form.stp} key={'s' + id + form.stp} />}
      {has('swport') && (
        <Box title="Porte">
          {info.ports.filter((p: string) => form.ifs[p]).map((p: string) => {
            const pc = form.ifs[p];
            return <SwitchPort key={id + p + JSON.stringify(pc)} id={id} port={p} pc={pc} />;
          })}
        </Box>
      )}
      {has('dhcpd') && <Dhcpd id={id} svc={form.dhcpd} key={'d' + id + JSON.stringify(form.dhcpd)} />}
      {has('l3') && <L3Panel id={id} />}
      {has('fw') && <FwPanel id={id} />}
      {has('acl') && <AclPanel id={id} />}
      {has('nat') && <NatPanel id={id} />}
      <ServiceForms id={id} info={info} />
      <RadioConfig id={id} />
      <Links id={id} sockets={info.sockets} />
    </div>
  );
}
