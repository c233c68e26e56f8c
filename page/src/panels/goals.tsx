// The «Obiettivi» panel: the lab goals of the project with their state,
// judged by the engine again when the network changes, and the teacher's
// editing mode with pickers for devices, interfaces and networks.
import { signal } from '@preact/signals';
import { useEffect, useState } from 'preact/hooks';
import { call } from '../api';
import { dirty, UI } from '../state';
import { goalEdit, goalEditClose, goalEditOpen, goalPicksRefresh, type GoalEdit, type GoalParam } from '../store';

interface Result {
  at: number;
  text: string;
  kind: string;
  met: boolean;
  why: string;
}
type Param = GoalParam;
type Picks = GoalEdit['picks'];

export const EVAL_DELAY = 600;

const open = signal(false);
const teacher = signal(false);
const results = signal<Result[]>([]);
const progress = signal('');

let timer = 0;
export function evaluateGoals() {
  window.clearTimeout(timer);
  timer = 0;
  const a = call('goalsEval');
  if (!a.ok) return;
  results.value = a.results;
  progress.value = a.progress;
  // the editor's pickers follow the network too
  goalPicksRefresh();
}
function schedule() {
  window.clearTimeout(timer);
  timer = window.setTimeout(evaluateGoals, EVAL_DELAY);
}

function Field({ p, v, set, picks, dev }: { p: Param; v: unknown; set: (x: unknown) => void; picks: Picks; dev?: string }) {
  const names = picks.devs.map((d) => d.name);
  const of = picks.devs.find((d) => d.name === dev);
  const choose = (list: string[], blank = '') => (
    <select aria-label={p.label} value={String(v ?? '')} onChange={(e) => set((e.target as HTMLSelectElement).value)}>
      <option value="">{blank}</option>
      {list.map((x) => <option key={x} value={x}>{x}</option>)}
    </select>
  );
  let input;
  switch (p.arg) {
    case 'dev':
    case 'peer':
      input = choose(names);
      break;
    case 'ifn':
      input = choose(of?.ifs ?? []);
      break;
    case 'port':
      input = choose(of?.ports ?? []);
      break;
    case 'via':
      input = (
        <select aria-label={p.label} value={String(v ?? '')} onChange={(e) => set((e.target as HTMLSelectElement).value)}>
          <option value="">qualsiasi</option>
          <option value="rip">RIP</option>
          <option value="ospf">OSPF</option>
        </select>
      );
      break;
    case 'flag':
      return (
        <label class="flag"><input type="checkbox" checked={v === true} onChange={(e) => set((e.target as HTMLInputElement).checked)} />{p.label}</label>
      );
    case 'proto':
      input = (
        <select aria-label={p.label} value={String(v ?? '')} onChange={(e) => set((e.target as HTMLSelectElement).value)}>
          <option value=""></option>
          <option value="tcp">TCP</option>
          <option value="udp">UDP</option>
          <option value="icmp">ICMP (ping)</option>
        </select>
      );
      break;
    case 'vlan':
    case 'tcpPort':
      input = <input type="number" min={1} max={p.arg === 'vlan' ? 4094 : 65535} aria-label={p.label} value={v === undefined ? '' : String(v)}
        onInput={(e) => { const t = (e.target as HTMLInputElement).value; set(t === '' ? undefined : Number(t)); }} />;
      break;
    default: {
      const list = p.arg === 'net' ? picks.nets : p.arg === 'target' ? names : p.arg === 'ip' ? picks.addrs ?? [] : [];
      const id = 'goalList-' + p.key;
      input = <>
        <input aria-label={p.label} list={list.length ? id : undefined} value={String(v ?? '')}
          onInput={(e) => set((e.target as HTMLInputElement).value)} />
        {list.length > 0 && <datalist id={id}>{list.map((x) => <option key={x} value={x} />)}</datalist>}
      </>;
    }
  }
  return <label>{p.label}{input}</label>;
}

function GoalForm({ edit }: { edit: GoalEdit }) {
  const { at, goal: stored, kinds, picks } = edit;
  const [kind, setKind] = useState<string>(String(stored?.kind ?? 'ping'));
  const [vals, setVals] = useState<Record<string, unknown>>(stored ?? {});
  const [err, setErr] = useState('');
  const k = kinds.find((x) => x.key === kind);
  const save = () => {
    const goal = { ...vals, kind };
    const a = at >= 0 ? call('goalSet', { at, goal }) : call('goalAdd', { goal });
    if (!a.ok) return setErr(a.error ?? '');
    goalEditClose();
    dirty.topo = true;
  };
  return (
    <div class="goalForm">
      <label>Tipo di obiettivo
        <select aria-label="Tipo di obiettivo" value={kind} onChange={(e) => { setKind((e.target as HTMLSelectElement).value); setErr(''); }}>
          {kinds.map((x) => <option key={x.key} value={x.key}>{x.label}</option>)}
        </select>
      </label>
      {k?.params.map((p) => (
        <Field key={kind + p.key} p={p} v={vals[p.key]} picks={picks} dev={String(vals.dev ?? '')}
          set={(x) => setVals({ ...vals, [p.key]: x })} />
      ))}
      <label>Testo per lo studente
        <input aria-label="Testo per lo studente" value={String(vals.text ?? '')} placeholder="lascia vuoto per il testo proposto"
          onInput={(e) => setVals({ ...vals, text: (e.target as HTMLInputElement).value })} />
      </label>
      {err && <p class="fieldErr">{err}</p>}
      <div class="goalEdit">
        <button class="primary" onClick={save}>{at >= 0 ? 'Salva' : 'Aggiungi'}</button>
        <button onClick={goalEditClose}>Annulla</button>
      </div>
    </div>
  );
}

export function Goals() {
  const rev = UI.topoRev.value;
  useEffect(() => schedule(), [rev]);
  const list = results.value;
  const edit = goalEdit.value;
  const editing = edit?.at ?? null;
  if (!open.value)
    return (
      <button class="goalsBtn" onClick={() => { open.value = true; evaluateGoals(); }}>
        Obiettivi{list.length ? ' · ' + progress.value : ''}
      </button>
    );
  const remove = (at: number) => {
    const a = call('goalRemove', { at });
    if (a.ok) dirty.topo = true;
  };
  return (
    <section class="goals" aria-label="Obiettivi">
      <div class="goalsHead">
        <h2>Obiettivi</h2>
        <button class="sideClose" aria-label="Chiudi gli obiettivi" title="Chiudi gli obiettivi" onClick={() => { open.value = false; teacher.value = false; goalEditClose(); }}>×</button>
      </div>
      {list.length > 0 && <div class="goalsProgress">{progress.value}</div>}
      <div class="goalsBtns">
        <button onClick={evaluateGoals}>Verifica ora</button>
        <button class={teacher.value ? 'on' : ''} aria-pressed={teacher.value}
          onClick={() => { teacher.value = !teacher.value; goalEditClose(); }}>Modifica</button>
      </div>
      {list.length === 0 && <p class="muted">Nessun obiettivo. L'insegnante li aggiunge con «Modifica».</p>}
      <ol class="goalList">
        {list.map((r) => (
          <li key={r.at} class={'goal ' + (r.met ? 'met' : 'notMet')} data-at={r.at}>
            <span class="goalTick" aria-label={r.met ? 'raggiunto' : 'non ancora raggiunto'}>{r.met ? '✓' : '✗'}</span>
            <div class="goalBody">
              <div class="goalText">{r.text}</div>
              {!r.met && r.why && <div class="goalWhy">{r.why}</div>}
              {teacher.value && editing !== r.at && (
                <div class="goalEdit">
                  <button onClick={() => goalEditOpen(r.at)}>Modifica</button>
                  <button class="danger" onClick={() => remove(r.at)}>Elimina</button>
                </div>
              )}
              {teacher.value && edit && editing === r.at && <GoalForm edit={edit} key={'edit' + r.at} />}
            </div>
          </li>
        ))}
      </ol>
      {teacher.value && (edit && editing === -1
        ? <GoalForm edit={edit} key="new" />
        : <button onClick={() => goalEditOpen(-1)}>Aggiungi un obiettivo</button>)}
    </section>
  );
}
