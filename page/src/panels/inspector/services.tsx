// The server's services in Configurazione: the web page, the DNS records,
// the mail domain and users, and the FTP users, folders and files. Each box sends what was typed; the engine
// checks it and refuses with its own sentence while nothing changes.
import { Box, Check, Status, Text, useDraft } from './forms';

type Rec = Record<string, any>;

function Area({ label, value, rows, placeholder, onInput }: { label: string; value: string; rows: number; placeholder?: string; onInput: (v: string) => void }) {
  return (
    <label class="fField wide">
      <span>{label}</span>
      <textarea rows={rows} value={value} placeholder={placeholder} spellcheck={false}
        onInput={(e) => onInput((e.target as HTMLTextAreaElement).value)} />
    </label>
  );
}

function Web({ id, svc }: { id: number; svc: Rec }) {
  const f = useDraft({ html: svc.html as string });
  return (
    <Box title="Server web (porte 80 e 443)" note="La pagina che i PC vedono nella scheda Browser. Script e contenuti esterni non vengono eseguiti.">
      <Check label="Servizio attivo" checked={!!svc.on} onChange={(on) => f.send('httpdForm', { id, on })} />
      <Area label="HTML della pagina" rows={6} value={f.v.html} onInput={(html) => f.set({ html })} />
      <div class="fRow end"><button class="fApply" onClick={() => f.send('httpdForm', { id, on: !!svc.on, html: f.v.html })}>Applica</button></div>
      <Status err={f.err} done={f.done} />
    </Box>
  );
}

function Dns({ id, svc }: { id: number; svc: Rec }) {
  const f = useDraft({ records: svc.records as string, ddns: !!svc.ddns });
  const send = (on: boolean, ddns = f.v.ddns) => f.send('dnsdForm', { id, on, records: f.v.records, ddns });
  return (
    <Box title="Server DNS (porta 53)" note="Un record per riga: nome, tipo (A, AAAA o MX) e valore, separati da spazi.">
      <Check label="Servizio attivo" checked={!!svc.on} onChange={send} />
      <Area label="Record" rows={5} value={f.v.records} placeholder={'web.lab A 192.168.1.5\nscuola.lab MX mail.scuola.lab'}
        onInput={(records) => f.set({ records })} />
      <Check label="Accetta gli aggiornamenti dinamici (DDNS) dei router di casa" checked={f.v.ddns} onChange={(ddns) => f.set({ ddns })} />
      <div class="fRow end"><button class="fApply" onClick={() => send(!!svc.on)}>Applica</button></div>
      <Status err={f.err} done={f.done} />
    </Box>
  );
}

function Mail({ id, svc }: { id: number; svc: Rec }) {
  const f = useDraft({ domain: svc.domain as string, users: svc.users as string });
  const send = (on: boolean) => f.send('maildForm', { id, on, domain: f.v.domain, users: f.v.users });
  const boxes = Object.entries((svc.boxes ?? {}) as Record<string, number>).filter(([, n]) => n > 0);
  return (
    <Box title="Server di posta (porte 25, 110 e 143)">
      <Check label="Servizio attivo" checked={!!svc.on} onChange={send} />
      <div class="fGrid">
        <Text label="Dominio" name="domain" value={f.v.domain} placeholder="scuola.lab" onInput={(domain) => f.set({ domain })} />
      </div>
      <Area label="Utenti (uno per riga: nome e password)" rows={4} value={f.v.users} onInput={(users) => f.set({ users })} />
      <p class="fNote mailBoxes">
        {boxes.length ? 'Messaggi in casella: ' + boxes.map(([u, n]) => `${u} ${n}`).join(', ') : 'Nessun messaggio in casella.'}
      </p>
      <div class="fRow end"><button class="fApply" onClick={() => send(!!svc.on)}>Applica</button></div>
      <Status err={f.err} done={f.done} />
    </Box>
  );
}

function Ftp({ id, svc }: { id: number; svc: Rec }) {
  const f = useDraft({ users: svc.users as string, tree: svc.tree as string, anon: !!svc.anon });
  const send = (on: boolean, anon = f.v.anon) => f.send('ftpdForm', { id, on, anon, users: f.v.users, tree: f.v.tree });
  return (
    <Box title="Server FTP (porte 21 e 20)" note="I PC si collegano con il comando ftp del terminale: ls, cd, get, put.">
      <Check label="Servizio attivo" checked={!!svc.on} onChange={send} />
      <Check label="Accesso anonimo in sola lettura (utente anonymous)" checked={f.v.anon} onChange={(anon) => f.set({ anon })} />
      <Area label="Utenti (uno per riga: nome e password)" rows={3} value={f.v.users} onInput={(users) => f.set({ users })} />
      <Area label="Cartelle e file (una cartella finisce con /, un file ha la sua dimensione)" rows={5} value={f.v.tree}
        placeholder={'pub/\npub/esercizio.pdf 240k'} onInput={(tree) => f.set({ tree })} />
      <p class="fNote ftpDisk">Spazio libero sul disco del server: {svc.free} su {svc.capacity}</p>
      <div class="fRow end"><button class="fApply" onClick={() => send(!!svc.on)}>Applica</button></div>
      <Status err={f.err} done={f.done} />
    </Box>
  );
}

export function ServiceForms({ id, info }: { id: number; info: Rec }) {
  const form = info.form;
  const has = (f: string) => (info.forms as string[]).includes(f) && !!form[f];
  // keyed by the device alone: a remount after «Applica» would drop its confirmation
  return (
    <>
      {has('httpd') && <Web id={id} svc={form.httpd} key={'w' + id} />}
      {has('dnsd') && <Dns id={id} svc={form.dnsd} key={'n' + id} />}
      {has('maild') && <Mail id={id} svc={form.maild} key={'m' + id} />}
      {has('ftpd') && <Ftp id={id} svc={form.ftpd} key={'f' + id} />}
    </>
  );
}
