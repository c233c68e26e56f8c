// The Posta tab of a PC: the account, a message to send, fetching, and the
// inbox. Sending and fetching are jobs of the engine that finish in
// simulated time; the tab polls them and shows the engine's status text.
import { useEffect, useRef, useState } from 'preact/hooks';
import { call, callWith, type Requests } from '../../api';
import { UI } from '../../state';
import { Box, Status, Text, useDraft } from './forms';

type Rec = Record<string, any>;

const POLL_MS = 100;

// A job under way and the text shown meanwhile; the result's text at the end.
function useJob() {
  const [job, setJob] = useState<number | null>(null);
  const [text, setText] = useState('');
  const [ok, setOk] = useState(true);
  const [busy, setBusy] = useState('');
  const cur = useRef<number | null>(null);
  useEffect(() => {
    if (job === null) return;
    const t = window.setInterval(() => {
      const s = call('job', { job });
      if (!s.ok || !s.done) return;
      window.clearInterval(t);
      if (cur.current !== job) return;
      setJob(null);
      setBusy('');
      setOk(!!s.result?.ok);
      setText(s.result?.text ?? '');
      UI.revision.value++;
    }, POLL_MS);
    return () => window.clearInterval(t);
  }, [job]);
  return {
    running: job !== null,
    text: job !== null ? busy + (UI.running.value ? '' : ' Premi «Passo» per far avanzare i frame.') : text,
    ok,
    start: <K extends 'mailSend' | 'mailFetch'>(op: K, args: Requests[K], waiting: string) => {
      const a = callWith(op, args);
      if (!a.ok) {
        setOk(false);
        setText(a.error ?? 'errore');
        return;
      }
      cur.current = a.job;
      setBusy(waiting);
      setText('');
      setJob(a.job);
    },
  };
}

function Account({ id, acc }: { id: number; acc: Rec }) {
  const f = useDraft({ addr: acc.addr, user: acc.user, pass: acc.pass, smtp: acc.smtp, incoming: acc.incoming, proto: acc.proto });
  const v = f.v;
  return (
    <Box title="Account di posta">
      <div class="fGrid">
        <Text label="Indirizzo" name="addr" value={v.addr} placeholder={acc.example} onInput={(addr) => f.set({ addr })} />
        <Text label="Nome utente" name="user" value={v.user} placeholder="anna" onInput={(user) => f.set({ user })} />
        <label class="fField">
          <span>Password</span>
          <input type="password" name="pass" value={v.pass} onInput={(e) => f.set({ pass: (e.target as HTMLInputElement).value })} />
        </label>
        <Text label="Server in uscita (SMTP)" name="smtp" value={v.smtp} placeholder="mail.scuola.lab" onInput={(smtp) => f.set({ smtp })} />
        <Text label="Server in arrivo" name="incoming" value={v.incoming} placeholder="mail.scuola.lab" onInput={(incoming) => f.set({ incoming })} />
        <label class="fField">
          <span>Protocollo in arrivo</span>
          <select name="proto" value={v.proto} onChange={(e) => f.set({ proto: (e.target as HTMLSelectElement).value })}>
            <option value="pop3">POP3 (scarica e cancella dal server)</option>
            <option value="imap">IMAP (lascia i messaggi sul server)</option>
          </select>
        </label>
      </div>
      <div class="fRow end"><button class="fApply" onClick={() => f.send('mailcForm', { id, ...v }, 'Account salvato')}>Salva l'account</button></div>
      <Status err={f.err} done={f.done} />
    </Box>
  );
}

function Compose({ id }: { id: number }) {
  const [to, setTo] = useState('');
  const [subject, setSubject] = useState('');
  const [body, setBody] = useState('');
  const j = useJob();
  return (
    <Box title="Nuovo messaggio">
      <div class="fGrid">
        <Text label="A" name="to" value={to} placeholder="luca@scuola.lab" onInput={setTo} />
        <Text label="Oggetto" name="subject" value={subject} onInput={setSubject} />
      </div>
      <label class="fField wide">
        <span>Testo</span>
        <textarea name="body" rows={4} value={body} onInput={(e) => setBody((e.target as HTMLTextAreaElement).value)} />
      </label>
      <div class="fRow end">
        <button class="fApply" disabled={j.running} onClick={() => j.start('mailSend', { id, to, subject, body }, `Invio a ${to.trim()}…`)}>Invia</button>
      </div>
      {j.text && <p class={'mailStatus ' + (j.running ? '' : j.ok ? 'fieldOk' : 'fieldErr')} role="status">{j.text}</p>}
    </Box>
  );
}

function Inbox({ id, inbox }: { id: number; inbox: Rec[] }) {
  const j = useJob();
  const [open, setOpen] = useState<string | null>(null);
  return (
    <Box title="Posta in arrivo">
      <div class="fRow">
        <button class="fApply" disabled={j.running} onClick={() => j.start('mailFetch', { id }, 'Ricezione della posta…')}>Ricevi</button>
        {j.text && <p class={'mailStatus ' + (j.running ? '' : j.ok ? 'fieldOk' : 'fieldErr')} role="status">{j.text}</p>}
      </div>
      {inbox.length === 0 ? <p class="fNote">Nessun messaggio.</p> : (
        <ul class="inbox">
          {[...inbox].reverse().map((m) => (
            <li key={m.id} class={open === m.id ? 'open' : ''}>
              <button class="mailHead" onClick={() => setOpen(open === m.id ? null : m.id)}>
                <span class="mailFrom">{m.fromName ? `${m.fromName} <${m.from}>` : m.from}</span>
                <span class="mailSubj">{m.subject}</span>
              </button>
              {/* the text as it came: shown as text, never as markup */}
              {open === m.id && <pre class="mailBody">{m.body}</pre>}
            </li>
          ))}
        </ul>
      )}
    </Box>
  );
}

export function PostaTab({ id, info }: { id: number; info: Rec }) {
  const acc = info.form?.mailc;
  if (!acc) return <p class="fNote">Questo dispositivo non ha un programma di posta.</p>;
  return (
    <div class="cfgTab postaTab">
      <Account id={id} acc={acc} key={'a' + id} />
      <Compose id={id} />
      <Inbox id={id} inbox={acc.inbox} />
    </div>
  );
}
