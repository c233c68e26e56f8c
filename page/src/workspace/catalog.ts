// How the palette shows the catalogue: its groups and names come with the
// engine's catalogue; the icons are the page's own.
import type { TypeRec } from '../state';
import type { PaletteGroupRec } from '../store';

export interface PaletteGroup {
  key: string;
  name: string;
  types: TypeRec[];
}

// The groups in the catalogue's order, each with its types; empty groups left out.
export function paletteGroups(types: TypeRec[], groups: PaletteGroupRec[]): PaletteGroup[] {
  const out = groups.map(({ key, name }) => ({ key, name, types: [] as TypeRec[] }));
  const byKey = new Map(out.map((g) => [g.key, g]));
  for (const t of types) byKey.get(t.group ?? '')?.types.push(t);
  return out.filter((g) => g.types.length > 0);
}

// The palette's name of a type ("Router Cisco").
export function typeName(t: TypeRec): string {
  return t.name ?? t.brand ?? t.key;
}

export function kindName(t: TypeRec): string {
  return t.kindName ?? t.kind;
}

export function searchTypes(types: TypeRec[], q: string): TypeRec[] {
  const s = q.trim().toLowerCase();
  if (!s) return types;
  return types.filter((t) =>
    [typeName(t), t.key, t.os ?? '', t.brand ?? ''].some((x) => String(x).toLowerCase().includes(s)));
}

// ---- icons ----

export type Glyph =
  | 'router' | 'switch' | 'hub' | 'bridge' | 'pc' | 'laptop' | 'phone' | 'tablet' | 'server' | 'ap'
  | 'antenna' | 'firewall' | 'modem' | 'printer' | 'tv' | 'voip' | 'camera' | 'sensor' | 'iot'
  | 'satellite' | 'dish' | 'alarm' | 'poe' | 'recorder';

export function glyphOf(t: TypeRec | undefined): Glyph {
  if (!t) return 'iot';
  const k = t.key;
  if (k.startsWith('iot-') || t.iot) return t.ctl ? 'alarm' : 'iot';
  if (t.sat === 'orbit') return 'satellite';
  if (t.sat) return 'dish';
  if (t.poebox) return 'poe';
  if (t.nvr || t.dvr) return 'recorder';
  if (t.cam || t.acam || t.enc) return 'camera';
  if (t.ctl || k === 'alarm' || k === 'hub') return 'alarm';
  if (t.sensor) return 'sensor';
  if (t.voip || t.dect || t.conf || t.ata || t.analog || t.gsm) return 'voip';
  if (t.printer) return 'printer';
  if (t.tv || t.ifp) return 'tv';
  if (t.server) return 'server';
  if (k === 'firewall') return 'firewall';
  if (k === 'ap') return 'ap';
  if (k === 'antenna') return 'antenna';
  if (t.modem || t.ont || t.gw) return 'modem';
  if (t.hub || k.startsWith('h-')) return 'hub';
  if (t.bridge || k === 'bridge') return 'bridge';
  if (t.kind === 'router') return 'router';
  if (t.kind === 'switch') return 'switch';
  if (k === 'laptop') return 'laptop';
  if (k === 'phone' || t.mobile) return k === 'tablet' ? 'tablet' : 'phone';
  if (k === 'tablet') return 'tablet';
  return 'pc';
}

// Tile colour of each glyph family.
export const GLYPH_COLOR: Record<Glyph, string> = {
  router: '#2b7fd4', switch: '#1f9e89', hub: '#5c8f7f', bridge: '#3f8f6b', pc: '#4a5d73', laptop: '#4a5d73',
  phone: '#6b5bb5', tablet: '#6b5bb5', server: '#33465c', ap: '#d1842a', antenna: '#c96f1f', firewall: '#c9473a',
  modem: '#8a6d3b', printer: '#6f7f8e', tv: '#5a6b80', voip: '#7b4fa8', camera: '#a23d5f', sensor: '#2f9aa8',
  iot: '#2f9aa8', satellite: '#44507a', dish: '#44507a', alarm: '#b23a48', poe: '#b8941f', recorder: '#8c3a52',
};

// White strokes drawn in a 40 × 40 box centred on 0,0.
export const GLYPH_SVG: Record<Glyph, string> = {
  router:
    '<circle r="15" fill="none" stroke-width="2.6"/><path d="M-9-3h7l-2.5-3M9 3H2l2.5 3M-3-9v7l-3-2.5M3 9V2l3 2.5" fill="none" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"/>',
  switch:
    '<rect x="-17" y="-9" width="34" height="18" rx="3" fill="none" stroke-width="2.4"/><path d="M-10-3h15l-3-3M10 3H-5l3 3" fill="none" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>',
  hub:
    '<rect x="-17" y="-7" width="34" height="14" rx="3" fill="none" stroke-width="2.4"/><g stroke="none" class="gfill"><circle cx="-9" r="2"/><circle cx="-3" r="2"/><circle cx="3" r="2"/><circle cx="9" r="2"/></g>',
  bridge:
    '<path d="M-17 8h34M-14 8V2a14 10 0 0 1 28 0v6M-6 8V4M6 8V4M0 8V1" fill="none" stroke-width="2.4" stroke-linecap="round"/>',
  pc: '<rect x="-15" y="-13" width="30" height="20" rx="2.5" fill="none" stroke-width="2.4"/><path d="M-6 13h12M0 7v6" stroke-width="2.4" stroke-linecap="round"/>',
  laptop:
    '<rect x="-12" y="-12" width="24" height="16" rx="2" fill="none" stroke-width="2.4"/><path d="M-17 9h34l-3 3h-28z" fill="none" stroke-width="2.2" stroke-linejoin="round"/>',
  phone: '<rect x="-8" y="-15" width="16" height="30" rx="3.5" fill="none" stroke-width="2.4"/><path d="M-2 11h4" stroke-width="2.4" stroke-linecap="round"/>',
  tablet: '<rect x="-12" y="-15" width="24" height="30" rx="3" fill="none" stroke-width="2.4"/><circle cy="11" r="1.6" class="gfill" stroke="none"/>',
  server:
    '<rect x="-11" y="-16" width="22" height="32" rx="2.5" fill="none" stroke-width="2.4"/><path d="M-6-9h12M-6-3h12M-6 3h12" stroke-width="2.2" stroke-linecap="round"/><circle cx="5" cy="10" r="1.8" class="gfill" stroke="none"/>',
  ap: '<circle cy="8" r="3" class="gfill" stroke="none"/><path d="M-7 1a10 10 0 0 1 14 0M-12-4a17 17 0 0 1 24 0M-16-9a23 23 0 0 1 32 0" fill="none" stroke-width="2.4" stroke-linecap="round"/>',
  antenna:
    '<path d="M0-6v22M-7 16l7-22 7 22M-4 6h8" fill="none" stroke-width="2.2" stroke-linejoin="round"/><path d="M-9-13a12 12 0 0 0 0 14M9-13a12 12 0 0 1 0 14M-14-17a18 18 0 0 0 0 22M14-17a18 18 0 0 1 0 22" fill="none" stroke-width="2" stroke-linecap="round"/>',
  firewall:
    '<rect x="-16" y="-12" width="32" height="24" rx="2" fill="none" stroke-width="2.4"/><path d="M-16-4h32M-16 4h32M-6-12v8M6-4v8M-6 4v8M10-12v8M-12-4v8" fill="none" stroke-width="2"/>',
  modem:
    '<rect x="-16" y="-2" width="32" height="13" rx="3" fill="none" stroke-width="2.4"/><path d="M-10-2l-3-12M10-2l3-12" stroke-width="2.2" stroke-linecap="round"/><g class="gfill" stroke="none"><circle cx="-8" cy="4.5" r="1.7"/><circle cx="-2" cy="4.5" r="1.7"/><circle cx="4" cy="4.5" r="1.7"/></g>',
  printer:
    '<path d="M-9-6v-9h18v9M-9 9h18v6h-18z" fill="none" stroke-width="2.2" stroke-linejoin="round"/><rect x="-16" y="-6" width="32" height="15" rx="3" fill="none" stroke-width="2.4"/>',
  tv: '<rect x="-17" y="-12" width="34" height="21" rx="2.5" fill="none" stroke-width="2.4"/><path d="M-8 14h16" stroke-width="2.4" stroke-linecap="round"/>',
  voip:
    '<path d="M-13-9c4-5 22-5 26 0l-3 5-6-2v-3h-8v3l-6 2z" fill="none" stroke-width="2.2" stroke-linejoin="round"/><rect x="-11" y="0" width="22" height="13" rx="2.5" fill="none" stroke-width="2.2"/><g class="gfill" stroke="none"><circle cx="-5" cy="5" r="1.4"/><circle cx="0" cy="5" r="1.4"/><circle cx="5" cy="5" r="1.4"/><circle cx="-5" cy="9" r="1.4"/><circle cx="0" cy="9" r="1.4"/><circle cx="5" cy="9" r="1.4"/></g>',
  camera:
    '<rect x="-16" y="-8" width="22" height="14" rx="3" fill="none" stroke-width="2.4"/><path d="M6-3l10-5v14L6 1M-8 6v8M-13 14h10" fill="none" stroke-width="2.2" stroke-linejoin="round" stroke-linecap="round"/>',
  sensor:
    '<circle r="6" fill="none" stroke-width="2.4"/><path d="M-11-11a15 15 0 0 0 0 22M11-11a15 15 0 0 1 0 22" fill="none" stroke-width="2.2" stroke-linecap="round"/>',
  iot: '<rect x="-10" y="-10" width="20" height="20" rx="4" fill="none" stroke-width="2.4"/><path d="M-5-10v-5M5-10v-5M-5 10v5M5 10v5M-10-5h-5M-10 5h-5M10-5h5M10 5h5" stroke-width="2" stroke-linecap="round"/><circle r="3" class="gfill" stroke="none"/>',
  satellite:
    '<rect x="-4" y="-4" width="8" height="8" rx="1" fill="none" stroke-width="2.4" transform="rotate(45)"/><path d="M-6-6l-4-4M6 6l4 4" stroke-width="2.2"/><rect x="-18" y="-18" width="9" height="9" fill="none" stroke-width="2" transform="rotate(45 -13.5 -13.5)"/><rect x="9" y="9" width="9" height="9" fill="none" stroke-width="2" transform="rotate(45 13.5 13.5)"/>',
  dish: '<path d="M-14-6a16 16 0 0 0 20 16z" fill="none" stroke-width="2.4" stroke-linejoin="round"/><path d="M-4 2l9-9M3 12l-3 5h10" fill="none" stroke-width="2.2" stroke-linecap="round"/><circle cx="7" cy="-9" r="2.4" class="gfill" stroke="none"/>',
  alarm:
    '<path d="M0-16l13 5v8c0 9-6 15-13 18-7-3-13-9-13-18v-8z" fill="none" stroke-width="2.4" stroke-linejoin="round"/><path d="M-5 1l4 4 7-8" fill="none" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"/>',
  poe: '<rect x="-13" y="-7" width="26" height="18" rx="3" fill="none" stroke-width="2.4"/><path d="M-6-7v-6M6-7v-6M1-2l-5 7h5l-2 5 6-8h-5z" fill="none" stroke-width="2" stroke-linejoin="round" stroke-linecap="round"/>',
  recorder:
    '<rect x="-17" y="-8" width="34" height="16" rx="3" fill="none" stroke-width="2.4"/><circle cx="-9" r="3" class="gfill" stroke="none"/><path d="M-2-2h12M-2 2h8" stroke-width="2" stroke-linecap="round"/>',
};
