// The page's side of the api: one JSON operation per call, answered at once.
// Requests and answers are typed per op name from the op table (api.gen.ts).
import type { Engine } from './engine';
import type { Answers, OpName, Requests } from './api.gen';

export type { Answers, OpName, Requests };
export type Refusal = { ok: false; error: string };
export type Answered<K extends OpName> = { ok: true } & Answers[K];
// A refusal has none of the answer's fields, so reading one before looking
// at `ok` gives undefined rather than a type error.
export type Answer<K extends OpName> =
  | Answered<K>
  | (Refusal & { [P in Exclude<keyof Answers[K], 'ok' | 'error'>]?: undefined });
// Ops whose arguments are all optional may be called without them.
type Args<K extends OpName> = {} extends Requests[K] ? [args?: Requests[K]] : [args: Requests[K]];

export class ApiError extends Error {}

// How deep the page is inside drawing its components, and the ops called
// meanwhile: a view reads the store, so the list stays empty.
export const drawing = { depth: 0, calls: [] as string[] };

let engine: Engine | null = null;

export function setEngine(e: Engine) {
  engine = e;
}
export function eng(): Engine {
  if (!engine) throw new Error('il motore non è ancora pronto');
  return engine;
}

// Runs one operation; a refusal comes back as {ok:false, error}.
export function call<K extends OpName>(op: K, ...args: Args<K>): Answer<K>;
export function call<K extends OpName>(op: K, args?: object): Answer<K> {
  return callWith(op, args as Requests[K]);
}

// The same for code generic over the op name, which always has its arguments.
export function callWith<K extends OpName>(op: K, args: Requests[K]): Answer<K> {
  if (drawing.depth > 0 && drawing.calls.length < 100) drawing.calls.push(op);
  const line = JSON.stringify({ op, ...args });
  let text: string;
  try {
    text = eng().call(line);
  } catch (e) {
    return { ok: false, error: 'errore interno del motore: ' + String((e as Error)?.message ?? e) };
  }
  try {
    return JSON.parse(text) as Answer<K>;
  } catch {
    return { ok: false, error: 'risposta del motore illeggibile' };
  }
}

// The same, throwing the refusal's text.
export function must<K extends OpName>(op: K, ...args: Args<K>): Answered<K> {
  const a = call(op, ...args);
  if (!a.ok) throw new ApiError(a.error ?? 'errore');
  return a;
}
