// Loads the WebAssembly engine that travels inside the page: gzip-compressed,
// base-64 text in the inert element `engine`, unpacked with the browser's
// DecompressionStream and started as a classic script.
import { hmac } from '@noble/hashes/hmac.js';
import { sha256 } from '@noble/hashes/sha2.js';

export interface FlightData {
  nums: Float64Array; // id, from, to, t0, t1, spoilt per flight
  protos: string[];
}

export interface Engine {
  call(line: string): string;
  clock(): number;
  flightCount(): number;
  eventCount(): number;
  hasOp(name: string): boolean;
  realTime(ms: number): number; // scripts still typing
  flights(): FlightData;
  positions(): Float64Array;
  // tx: id, range, 1 WiFi / 2 mobile, on; sta: id, kind, on, attached to, steps, dBm shown, dBm
  radioView(): { tx: Float64Array; sta: Float64Array; ifn: string[]; tech: string[] };
  listen(): void;
  // the notifications since the last look, and the records they changed
  drain(): { names: string[]; devs: number[]; links: number[]; notes: number[] };
}

declare global {
  interface Window {
    createEngine?: (opts: object) => Promise<Engine>;
  }
}

function b64bytes(text: string): Uint8Array {
  const bin = atob(text.replace(/\s+/g, ''));
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

async function gunzip(bytes: Uint8Array): Promise<string> {
  const stream = new Blob([bytes as BlobPart]).stream().pipeThrough(new DecompressionStream('gzip'));
  return await new Response(stream).text();
}

export async function loadEngine(): Promise<Engine> {
  if (!window.createEngine) {
    const el = document.getElementById('engine');
    if (!el) throw new Error('il motore manca nella pagina');
    const text = await gunzip(b64bytes(el.textContent ?? ''));
    const s = document.createElement('script');
    s.textContent = text;
    document.head.appendChild(s);
    s.remove();
    el.textContent = '';
    if (!window.createEngine) throw new Error('il motore non si avvia');
  }
  // The engine computes the project file's integrity value synchronously
  // through these two functions.
  return await window.createEngine({ velicoraHashes: { hmac, sha256 } });
}
