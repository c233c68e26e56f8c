// The page's side of the api: one JSON operation per call, answered at once.
import type { Engine } from './engine';

export type Answer = { ok: boolean; error?: string; [k: string]: any };

export class ApiError extends Error {}

let engine: Engine | null = null;

export function setEngine(e: Engine) {
  engine = e;
}
export function eng(): Engine {
  if (!engine) throw new Error('il motore non è ancora pronto');
  return engine;
}

// Runs one operation; a refusal comes back as {ok:false, error}.
export function call(op: string, args: Record<string, unknown> = {}): Answer {
  const line = JSON.stringify({ op, ...args });
  let text: string;
  try {
    text = eng().call(line);
  } catch (e) {
    return { ok: false, error: 'errore interno del motore: ' + String((e as Error)?.message ?? e) };
  }
  try {
    return JSON.parse(text) as Answer;
  } catch {
    return { ok: false, error: 'risposta del motore illeggibile' };
  }
}

// The same, throwing the refusal's text.
export function must(op: string, args: Record<string, unknown> = {}): Answer {
  const a = call(op, args);
  if (!a.ok) throw new ApiError(a.error ?? 'errore');
  return a;
}

const known = new Map<string, boolean>();
// Whether the engine offers an operation (some arrive in later versions).
export function has(op: string): boolean {
  let v = known.get(op);
  if (v === undefined) {
    try {
      v = eng().hasOp(op);
    } catch {
      v = false;
    }
    known.set(op, v);
  }
  return v;
}
export function forgetOps() {
  known.clear();
}
