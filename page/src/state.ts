// The workspace state: what the view shows and how it is driven.
import { signal } from '@preact/signals';

export type Tool = 'select' | 'cable' | 'ping' | 'delete';
export type Mode = 'rt' | 'sim';

export interface DevSummary {
  id: number;
  type: string;
  hostname: string;
  kind: string;
  vendor: string;
  x: number;
  y: number;
  powered: boolean;
  ip?: string; // the first address with its length, as the table writes it
  lamp?: string; // "ok", "warn", "off", "fault"
  tip?: string;
}
export interface LinkRec {
  id: number;
  a: { dev: number; port: string };
  b: { dev: number; port: string };
  media?: string;
  cross?: boolean;
  show?: { a: string; b: string; aUp: boolean; bUp: boolean }; // short port names and their lamps
}
export interface Note {
  id: number;
  kind: 'label' | 'box' | 'shape';
  x: number;
  y: number;
  w: number;
  h: number;
  text: string;
  color: string;
  bg?: string;
  front?: boolean;
  shape?: string;
  rot?: number;
  group?: boolean;
}
export interface TypeRec {
  key: string;
  kind: string;
  brand?: string;
  os?: string;
  pre?: string;
  ports: string[];
  server?: boolean;
  group?: string; // the palette's group
  name?: string; // the palette's name ("Router Cisco")
  kindName?: string;
  [k: string]: unknown;
}

export const UI = {
  mode: signal<Mode>('rt'),
  running: signal(true),
  speed: signal(1),
  stepTo: signal<number | null>(null),
  stepSpan: signal(150),
  tool: signal<Tool>('select'),
  hint: signal(''),
  sel: signal<number | null>(null), // the device whose panel is shown
  selDevs: signal<Set<number>>(new Set()),
  selNotes: signal<Set<number>>(new Set()),
  selLink: signal<number | null>(null),
  zoom: signal(1),
  pan: signal({ x: 0, y: 0 }),
  cable: signal<{ dev: number; port: string; media: string } | null>(null),
  cableKind: signal<string>(''),
  media: signal<'copper' | 'fiber'>('copper'),
  pingFrom: signal<number | null>(null),
  labels: signal(false), // port names on the table
  cover: signal(false),
  icons: signal('iso'),
  dark: signal(false), // "Tema scuro"
  multi: signal(false),
  sideOpen: signal(true),
  evHidden: signal(false),
  loss: signal(false),
  cableRule: signal(false),
  logRouting: signal(false),
  clock: signal('t = 0.0 s'),
  revision: signal(0), // bumps when the table was rebuilt
  topoRev: signal(0), // bumps when the network changed (devices, cables, configuration)
};

// What must be redrawn on the next display frame (the records themselves
// follow the engine's notifications, in the store).
export const dirty = {
  topo: true,
  devs: new Set<number>(),
  ev: true,
  insp: true,
};

// The engine's records as the page holds them.
export { store as W } from './store';

export function nSel(): number {
  return UI.selDevs.value.size + UI.selNotes.value.size;
}
