// Radio on the table: the coverage circle of every transmitter (view
// «Copertura radio») and the signal badge beside every station. What is in
// range and how strong is the engine's (its radio view); this only draws it.
import { call, eng } from '../api';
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

interface Sta { id: number; ifn: string; wifi: boolean; on: boolean; assoc: number; steps: number; dbm: boolean; dbmVal: number; tech: string }

let cov: SVGGElement | null = null;
let badges: SVGGElement | null = null;
// Drawn badges and circles by key, with what they showed: a drag only moves them.
const badgeEls = new Map<string, { g: SVGGElement; look: string }>();
const circleEls = new Map<number, { c: SVGCircleElement; look: string }>();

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

function badge(s: Sta): SVGGElement {
  const g = document.createElementNS(NS, 'g') as SVGGElement;
  g.setAttribute('class', 'rb ' + (s.wifi ? 'rb-wifi' : 'rb-cell') + (s.assoc ? ' on' : ' off'));
  g.setAttribute('data-badge', String(s.id));
  g.setAttribute('data-ifn', s.ifn);
  g.setAttribute('data-steps', String(s.steps));
  const steps = s.wifi ? 3 : 4;
  el('rect', { x: -3, y: -13, width: steps * 5 + 5 + (s.tech ? 18 : 0), height: 16, rx: 4, class: 'rbBg' }, g);
  for (let i = 0; i < steps; i++) {
    const h = 4 + i * (s.wifi ? 4 : 3);
    el('rect', { x: i * 5, y: -h, width: 3.4, height: h, rx: 1, class: 'rbBar' + (i < s.steps ? ' lit' : '') }, g);
  }
  if (s.tech) el('text', { x: steps * 5 + 2, y: -2, class: 'rbTech' }, g).textContent = s.tech;
  if (s.dbm && s.assoc) el('text', { x: 0, y: 13, class: 'rbDbm' }, g).textContent = dbmText(s.dbmVal);
  const title = document.createElementNS(NS, 'title');
  title.textContent = s.assoc
    ? `${s.ifn}: agganciato a ${W.byId.get(s.assoc)?.hostname ?? ''}`
    : s.on ? `${s.ifn}: nessuna rete agganciata` : `${s.ifn}: radio spenta`;
  g.appendChild(title);
  return g;
}

// Redraws circles and badges from the engine's positions and attachments;
// only what changed is built again.
export function radioRefresh() {
  if (!cov || !badges) return;
  const v = eng().radioView();
  const seenC = new Set<number>();
  if (UI.cover.value)
    for (let i = 0; i + 3 < v.tx.length; i += 4) {
      const id = v.tx[i];
      const d = W.byId.get(id);
      if (!d) continue;
      seenC.add(id);
      const look = `${v.tx[i + 1]}|${v.tx[i + 2]}|${v.tx[i + 3]}`;
      let c = circleEls.get(id);
      if (!c || c.look !== look) {
        c?.c.remove();
        const e = el('circle', { r: v.tx[i + 1], class: 'covCircle ' + (v.tx[i + 2] === 1 ? 'wifi' : 'cell') + (v.tx[i + 3] ? '' : ' off'), 'data-cov': id }, cov) as SVGCircleElement;
        c = { c: e, look };
        circleEls.set(id, c);
      }
      c.c.setAttribute('cx', String(d.x));
      c.c.setAttribute('cy', String(d.y));
    }
  for (const [id, c] of circleEls)
    if (!seenC.has(id)) {
      c.c.remove();
      circleEls.delete(id);
    }
  const seenB = new Set<string>();
  for (let i = 0, k = 0; i + 6 < v.sta.length; i += 7, k++) {
    const s: Sta = {
      id: v.sta[i], wifi: v.sta[i + 1] === 1, on: !!v.sta[i + 2], assoc: v.sta[i + 3], steps: v.sta[i + 4],
      dbm: !!v.sta[i + 5], dbmVal: v.sta[i + 6], ifn: v.ifn[k], tech: v.tech[k],
    };
    const d = W.byId.get(s.id);
    if (!d) continue;
    const key = s.id + '|' + s.ifn;
    seenB.add(key);
    const look = `${s.on}|${s.assoc}|${s.steps}|${s.dbm}|${s.dbmVal}|${s.tech}|${W.byId.get(s.assoc)?.hostname ?? ''}`;
    let b = badgeEls.get(key);
    if (!b || b.look !== look) {
      const g = badge(s);
      if (b) b.g.replaceWith(g);
      else badges.appendChild(g);
      b = { g, look };
      badgeEls.set(key, b);
    }
    // WiFi above, mobile data under it.
    b.g.setAttribute('transform', `translate(${d.x + 26} ${d.y + (s.wifi ? -30 : -14)})`);
  }
  for (const [key, b] of badgeEls)
    if (!seenB.has(key)) {
      b.g.remove();
      badgeEls.delete(key);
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
