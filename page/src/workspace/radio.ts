// Radio on the table: the coverage circle of every transmitter (view
// «Copertura radio») and the signal badge beside every station. What is in
// range and how strong is the api's `coverage`; this only draws it.
import { call } from '../api';
import { dirty, UI, W } from '../state';
import type { MenuItem } from '../panels/overlay';
import './radio.css';

const NS = 'http://www.w3.org/2000/svg';

function el(tag: string, attrs: Record<string, string | number>, parent: Element) {
  const e = document.createElementNS(NS, tag);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, String(v));
  parent.appendChild(e);
  return e;
}

interface Tx { id: number; x: number; y: number; r: number; kind: string; on: boolean }
interface Sta { id: number; ifn: string; kind: string; on: boolean; assoc: number | null; steps?: number; dbm: boolean; dbmVal?: number; tech?: string }

let cov: SVGGElement | null = null;
let badges: SVGGElement | null = null;

// The two layers: circles under the cables, badges over the devices.
export function radioLayers(view: SVGGElement, links: SVGGElement, devs: SVGGElement) {
  cov = document.createElementNS(NS, 'g') as SVGGElement;
  cov.setAttribute('class', 'coverage');
  view.insertBefore(cov, links);
  badges = document.createElementNS(NS, 'g') as SVGGElement;
  badges.setAttribute('class', 'radioBadges');
  devs.after(badges);
}

// A typographic minus for the dBm estimate.
export function dbmText(v: number) {
  return (v < 0 ? '\u2212' + String(-v) : String(v)) + ' dBm';
}

function badge(s: Sta, x: number, y: number, parent: Element) {
  const wifi = s.kind === 'wifi';
  const g = el('g', {
    class: 'rb ' + (wifi ? 'rb-wifi' : 'rb-cell') + (s.assoc ? ' on' : ' off'),
    'data-badge': s.id, 'data-ifn': s.ifn, 'data-steps': s.steps ?? 0,
    transform: `translate(${x + (wifi ? 26 : 26)} ${y + (wifi ? -30 : -14)})`,
  }, parent);
  const steps = wifi ? 3 : 4;
  el('rect', { x: -3, y: -13, width: steps * 5 + 5 + (s.tech ? 18 : 0), height: 16, rx: 4, class: 'rbBg' }, g);
  for (let i = 0; i < steps; i++) {
    const h = 4 + i * (wifi ? 4 : 3);
    el('rect', { x: i * 5, y: -h, width: 3.4, height: h, rx: 1, class: 'rbBar' + (s.steps && i < s.steps ? ' lit' : '') }, g);
  }
  if (s.tech) {
    const t = el('text', { x: steps * 5 + 2, y: -2, class: 'rbTech' }, g);
    t.textContent = s.tech;
  }
  if (s.dbm && s.dbmVal !== undefined && s.assoc) {
    const t = el('text', { x: 0, y: 13, class: 'rbDbm' }, g);
    t.textContent = dbmText(s.dbmVal);
  }
  const title = document.createElementNS(NS, 'title');
  title.textContent = s.assoc
    ? `${s.ifn}: agganciato a ${W.byId.get(s.assoc)?.hostname ?? ''}`
    : s.on ? `${s.ifn}: nessuna rete agganciata` : `${s.ifn}: radio spenta`;
  g.appendChild(title);
}

// Redraws circles and badges from the engine's positions and attachments.
export function radioRefresh() {
  if (!cov || !badges) return;
  const a = call('coverage');
  cov.replaceChildren();
  badges.replaceChildren();
  if (!a.ok) return;
  if (UI.cover.value)
    for (const t of a.tx as Tx[]) {
      const d = W.byId.get(t.id);
      const x = d?.x ?? t.x, y = d?.y ?? t.y;
      el('circle', { cx: x, cy: y, r: t.r, class: 'covCircle ' + t.kind + (t.on ? '' : ' off'), 'data-cov': t.id }, cov);
    }
  // One badge per station: WiFi first, mobile data under it.
  for (const s of a.sta as Sta[]) {
    const d = W.byId.get(s.id);
    if (!d) continue;
    badge(s, d.x, d.y, badges);
  }
}

// The badge options of a station's context menu.
export function radioBadgeItems(id: number): MenuItem[] {
  const a = call('radioInfo', { id });
  if (!a.ok || !a.radios?.length) return [];
  const on = !!a.rb?.dbm;
  return [{
    label: 'Segnale in dBm accanto al terminale', checked: on,
    action: () => { call('radioBadge', { id, dbm: !on }); dirty.topo = true; radioRefresh(); },
  }];
}
