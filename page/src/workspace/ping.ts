// The quick-ping tool: two echoes to the destination's first address. The
// engine picks the address and words the outcome.
import { call } from '../api';
import { UI } from '../state';
import { toast } from './toast';

const watching: number[] = [];

export function quickPing(a: number, b: number) {
  const r = call('quickPing', { from: a, to: b });
  if (!r.ok) {
    toast(r.error!, 'bad');
    return;
  }
  toast(`Ping da ${r.a} a ${r.b} (${r.ip}) inviato` + (UI.running.value ? '' : '. Premi «Passo» per farlo avanzare.'), '');
  watching.push(r.job);
}

// Called every display frame: reports each ping once both echoes settled.
export function pollPings() {
  for (let i = watching.length - 1; i >= 0; i--) {
    const s = call('quickPingDone', { job: watching[i] });
    if (!s.ok) {
      watching.splice(i, 1);
      continue;
    }
    if (!s.done) continue;
    watching.splice(i, 1);
    toast(s.text ?? '', s.answered ? 'ok' : 'bad');
  }
}

