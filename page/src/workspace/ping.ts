// The quick-ping tool: the destination's first address, two echoes.
import { call } from '../api';
import type { PingResult } from '../api.gen';
import { UI, W } from '../state';
import { toast } from './toast';
import { comma } from '../fmt';

interface PingWatch {
  job: number;
  an: string;
  bn: string;
}
const watching: PingWatch[] = [];

export function quickPing(a: number, b: number) {
  const an = W.byId.get(a)?.hostname ?? '';
  const bn = W.byId.get(b)?.hostname ?? '';
  const info = call('tableInfo');
  const ip = info.devs?.find((d) => d.id === b)?.ip.split('/')[0] ?? '';
  if (!ip) {
    toast(`${bn} non ha un indirizzo IP: assegnane uno prima del ping.`, 'bad');
    return;
  }
  const r = call('ping', { id: a, dst: ip, count: 2 });
  if (!r.ok) {
    toast(r.error!, 'bad');
    return;
  }
  toast(`Ping da ${an} a ${bn} (${ip}) inviato` + (UI.running.value ? '' : '. Premi «Passo» per farlo avanzare.'), '');
  watching.push({ job: r.job, an, bn });
}

// Called every display frame: reports each ping once both echoes settled.
export function pollPings() {
  for (let i = watching.length - 1; i >= 0; i--) {
    const w = watching[i];
    const s = call('job', { job: w.job });
    if (!s.ok) {
      watching.splice(i, 1);
      continue;
    }
    if (!s.done) continue;
    watching.splice(i, 1);
    // The job is the ping started above.
    const ms = (s.result as PingResult).replies.find((x) => x.ms !== undefined)?.ms;
    if (ms !== undefined) toast(`${w.an} → ${w.bn}: risposta ricevuta in ${comma(ms)} ms`, 'ok');
    else toast(`${w.an} → ${w.bn}: nessuna risposta. Controlla indirizzi, gateway e route.`, 'bad');
  }
}
