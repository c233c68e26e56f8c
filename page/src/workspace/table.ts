// The table drawn in SVG: devices, cables, annotations and, on a layer of
// their own, the frames in flight. Drawing only: every rule is the api's.
import { eng } from '../api';
import { pull } from '../store';
import { UI, W, type DevSummary, type LinkRec, type Note } from '../state';
import { GLYPH_COLOR, GLYPH_SVG, glyphOf } from './catalog';
import { radioLayers, radioRefresh } from './radio';

const NS = 'http://www.w3.org/2000/svg';

export const NOTE_FILL: Record<string, string> = {
  giallo: '#fff3b0', azzurro: '#d6ecfb', verde: '#d9f2dc', rosa: '#fbdbe6', arancio: '#ffe1c2',
  viola: '#e7dcf7', grigio: '#e6eaee',
};
export const NOTE_STROKE: Record<string, string> = {
  giallo: '#d9b81f', azzurro: '#5b9fd6', verde: '#4fae62', rosa: '#d9668d', arancio: '#e08a32',
  viola: '#8d6cc9', grigio: '#8e9aa6',
};

function el<K extends keyof SVGElementTagNameMap>(tag: K, attrs: Record<string, string | number> = {}, parent?: Element) {
  const e = document.createElementNS(NS, tag);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, String(v));
  if (parent) parent.appendChild(e);
  return e;
}

export function protoClass(proto: string): string {
  return 'p-' + proto.toLowerCase().replace(/[^a-z0-9]+/g, '');
}

// Where an envelope stands: just outside the sender, just before the receiver.
export function flightPoint(ax: number, ay: number, bx: number, by: number, t: number, t0: number, t1: number) {
  const p = t1 > t0 ? Math.min(1, Math.max(0, (t - t0) / (t1 - t0))) : 1;
  const f = 0.13 + 0.74 * p;
  return { x: ax + (bx - ax) * f, y: ay + (by - ay) * f };
}

export class Table {
  svg: SVGSVGElement;
  view: SVGGElement;
  grid: SVGRectElement;
  back: SVGGElement;
  links: SVGGElement;
  devs: SVGGElement;
  front: SVGGElement;
  overlay: SVGGElement;
  flights: SVGGElement;
  labelW = new Map<number, number>();
  private devEls = new Map<number, SVGGElement>();
  private envEls = new Map<number, SVGGElement>();
  private lastFlightKey = '';

  constructor(host: HTMLElement) {
    this.svg = el('svg', { class: 'table', tabindex: 0 }) as SVGSVGElement;
    const defs = el('defs', {}, this.svg);
    const pat = el('pattern', { id: 'gridDots', width: 28, height: 28, patternUnits: 'userSpaceOnUse' }, defs);
    el('circle', { cx: 1, cy: 1, r: 1.1, fill: '#c9d4dc' }, pat);
    const sh = el('filter', { id: 'tileShadow', x: '-30%', y: '-30%', width: '160%', height: '170%' }, defs);
    el('feDropShadow', { dx: 0, dy: 2, stdDeviation: 1.6, 'flood-color': '#1b2a36', 'flood-opacity': 0.22 }, sh);
    this.view = el('g', { class: 'view' }, this.svg) as SVGGElement;
    this.grid = el('rect', { x: -20000, y: -20000, width: 40000, height: 40000, fill: 'url(#gridDots)', class: 'grid' }, this.view);
    this.back = el('g', { class: 'back' }, this.view);
    this.links = el('g', { class: 'links' }, this.view);
    this.devs = el('g', { class: 'devs' }, this.view);
    this.front = el('g', { class: 'front' }, this.view);
    this.overlay = el('g', { class: 'overlay' }, this.view);
    this.flights = el('g', { class: 'flights' }, this.view);
    radioLayers(this.view, this.links, this.devs);
    host.appendChild(this.svg);
    this.applyView();
  }

  applyView() {
    const { x, y } = UI.pan.value;
    this.view.setAttribute('transform', `translate(${x} ${y}) scale(${UI.zoom.value})`);
    this.lastFlightKey = '';
  }

  toWorld(clientX: number, clientY: number) {
    const r = this.svg.getBoundingClientRect();
    const z = UI.zoom.value;
    return { x: (clientX - r.left - UI.pan.value.x) / z, y: (clientY - r.top - UI.pan.value.y) / z };
  }

  // Brings the store up to date with the engine's notifications and draws
  // devices, cables and notes from it.
  rebuild() {
    pull();
    this.draw();
    UI.topoRev.value++;
  }

  draw() {
    this.back.replaceChildren();
    this.links.replaceChildren();
    this.devs.replaceChildren();
    this.front.replaceChildren();
    this.devEls.clear();
    for (const n of W.notes) this.drawNote(n);
    for (const lk of W.links) this.drawLink(lk);
    for (const dv of W.devs) this.drawDev(dv);
    radioRefresh();
    this.measureLabels();
    this.fitTabs(this.view);
    this.lastFlightKey = '';
    UI.revision.value++;
  }

  private drawLink(lk: LinkRec) {
    const a = W.byId.get(lk.a.dev);
    const b = W.byId.get(lk.b.dev);
    if (!a || !b) return;
    const g = el('g', { class: 'link', 'data-link': lk.id }, this.links);
    const cls = ['cable', lk.media ? 'm-' + lk.media : 'm-copper'];
    if (lk.cross) cls.push('cross');
    if (UI.selLink.value === lk.id) g.classList.add('sel');
    if (!a.powered || !b.powered) g.classList.add('off');
    el('line', { x1: a.x, y1: a.y, x2: b.x, y2: b.y, class: 'hit' }, g);
    el('line', { x1: a.x, y1: a.y, x2: b.x, y2: b.y, class: cls.join(' ') }, g);
    const names = lk.show ? [lk.show.a, lk.show.b] : [lk.a.port, lk.b.port];
    const lamps = lk.show ? [lk.show.aUp, lk.show.bUp] : [a.powered, b.powered];
    if (!lamps[0] || !lamps[1]) g.classList.add('down');
    for (const [end, other, port, up] of [[a, b, names[0], lamps[0]], [b, a, names[1], lamps[1]]] as const) {
      const f = Math.min(0.42, 40 / Math.max(1, Math.hypot(other.x - end.x, other.y - end.y)));
      const px = end.x + (other.x - end.x) * f;
      const py = end.y + (other.y - end.y) * f;
      el('circle', { cx: px, cy: py, r: 3.2, class: 'lamp' + (up ? ' on' : '') }, g);
      if (UI.labels.value) {
        const t = el('text', { x: px, y: py - 7, class: 'portName' }, g);
        t.textContent = port;
      }
    }
  }

  drawDev(dv: DevSummary) {
    const t = W.typeByKey.get(dv.type);
    const glyph = glyphOf(t);
    const g = el('g', { class: 'dev', 'data-dev': dv.id, transform: `translate(${dv.x} ${dv.y})` }) as SVGGElement;
    if (!dv.powered) g.classList.add('off');
    if (UI.selDevs.value.has(dv.id)) g.classList.add('sel');
    el('rect', { x: -27, y: -27, width: 54, height: 54, rx: 16, class: 'ring' }, g);
    const tile = el('g', { class: 'tile' }, g);
    el('rect', { x: -22, y: -22, width: 44, height: 44, rx: 12, fill: GLYPH_COLOR[glyph], class: 'tileBg', filter: 'url(#tileShadow)' }, tile);
    const gl = el('g', { class: 'glyph', stroke: '#fff' }, tile);
    gl.innerHTML = GLYPH_SVG[glyph];
    if (!dv.powered) el('circle', { cx: 17, cy: -17, r: 6, class: 'offDot' }, g);
    // the status lamp: the engine's diagnosis, handed with the table's records
    const lamp = el('circle', { cx: -18, cy: -18, r: 5, class: 'devLamp l-' + (dv.lamp ?? (dv.powered ? 'ok' : 'off')) }, g);
    el('title', {}, lamp).textContent = dv.tip ?? '';
    const lab = el('g', { class: 'lab' }, g);
    const bg = el('rect', { class: 'labBg', y: 29, height: 32, rx: 7 }, lab);
    const name = el('text', { class: 'labName', y: 42.5 }, lab);
    name.textContent = dv.hostname;
    const ip = dv.ip ?? '';
    const sub = el('text', { class: 'labSub', y: 56 }, lab);
    sub.textContent = ip || (t?.brand ?? '');
    (bg as any).__texts = [name, sub];
    const old = this.devEls.get(dv.id);
    if (old && old.parentNode) old.replaceWith(g);
    else this.devs.appendChild(g);
    this.devEls.set(dv.id, g);
  }

  // The width of each label background as drawn, for the arrangement.
  private measureLabels() {
    this.labelW.clear();
    for (const [id, g] of this.devEls) {
      const bg = g.querySelector('.labBg') as SVGRectElement;
      const texts = (bg as any).__texts as SVGTextElement[];
      let w = 0;
      for (const t of texts) {
        try {
          w = Math.max(w, t.getComputedTextLength());
        } catch {
          w = Math.max(w, (t.textContent ?? '').length * 6.5);
        }
      }
      const L = Math.ceil(w + 14);
      bg.setAttribute('x', String(-L / 2));
      bg.setAttribute('width', String(L));
      this.labelW.set(id, L);
    }
  }

  // One device again, from the store (its record was just replaced).
  redrawDev(id: number) {
    const dv = W.byId.get(id);
    if (!dv) return;
    this.drawDev(dv);
    this.measureLabels();
  }

  // Moves drawn items while a drag is in progress, without a rebuild.
  moveDev(id: number, x: number, y: number) {
    const g = this.devEls.get(id);
    const dv = W.byId.get(id);
    if (!g || !dv) return;
    dv.x = x;
    dv.y = y;
    g.setAttribute('transform', `translate(${x} ${y})`);
  }
  relayLinks() {
    this.links.replaceChildren();
    for (const lk of W.links) this.drawLink(lk);
    this.lastFlightKey = '';
  }
  moveNote(id: number, x: number, y: number) {
    const n = W.notes.find((q) => q.id === id);
    if (!n) return;
    n.x = x;
    n.y = y;
    this.redrawNote(n);
  }
  redrawNote(n: Note) {
    const old = this.view.querySelector(`[data-note="${n.id}"]`);
    const g = this.noteEl(n);
    if (old) old.replaceWith(g);
    else (n.front ? this.front : this.back).appendChild(g);
    this.fitTabs(g);
  }

  // Group name tabs as wide as their names, once the names are laid out.
  private fitTabs(root: Element) {
    for (const tab of root.querySelectorAll<SVGGElement>('.groupTab')) {
      const t = tab.querySelector('text') as SVGTextElement;
      const r = tab.querySelector('rect') as SVGRectElement;
      try {
        r.setAttribute('width', String(Math.ceil(t.getComputedTextLength() + 22)));
      } catch {}
    }
  }

  private drawNote(n: Note) {
    (n.front ? this.front : this.back).appendChild(this.noteEl(n));
  }

  private noteEl(n: Note): SVGGElement {
    const g = el('g', { class: 'note k-' + n.kind, 'data-note': n.id }) as SVGGElement;
    const sel = UI.selNotes.value.has(n.id);
    if (sel) g.classList.add('sel');
    const fill = NOTE_FILL[n.color] ?? NOTE_FILL.giallo;
    const stroke = NOTE_STROKE[n.color] ?? NOTE_STROKE.giallo;
    if (n.kind === 'label') {
      const t = el('text', { x: n.x, y: n.y, class: 'noteLabel' }, g);
      t.textContent = n.text;
      if (n.bg) {
        // the background follows the text once it is laid out
        queueMicrotask(() => {
          let w = 60;
          try {
            w = t.getComputedTextLength();
          } catch {}
          const r = el('rect', { x: n.x - w / 2 - 8, y: n.y - 15, width: w + 16, height: 26, rx: 6, fill: NOTE_FILL[n.bg!] ?? fill, stroke: NOTE_STROKE[n.bg!] ?? stroke, class: 'labelBg' });
          g.insertBefore(r, t);
        });
      }
      if (sel) el('circle', { cx: n.x, cy: n.y, r: 3, class: 'anchor' }, g);
      return g;
    }
    if (n.kind === 'box') {
      el('rect', { x: n.x, y: n.y, width: n.w, height: n.h, rx: 8, fill, stroke, class: 'boxBg' }, g);
      const fo = el('foreignObject', { x: n.x + 8, y: n.y + 6, width: Math.max(0, n.w - 16), height: Math.max(0, n.h - 12) }, g);
      const div = document.createElement('div');
      div.className = 'boxText';
      div.textContent = n.text;
      fo.appendChild(div);
      if (sel) el('rect', { x: n.x + n.w - 7, y: n.y + n.h - 7, width: 14, height: 14, rx: 3, class: 'handle h-se', 'data-handle': 'se' }, g);
      return g;
    }
    // shapes and groups
    const cx = n.x + n.w / 2;
    const cy = n.y + n.h / 2;
    const body = el('g', { transform: `rotate(${n.rot ?? 0} ${cx} ${cy})` }, g);
    const attrs = { fill, stroke, class: 'shapeBody' + (n.group ? ' group' : '') };
    const { x, y, w, h } = n;
    switch (n.shape) {
      case 'circle':
        el('ellipse', { cx, cy, rx: w / 2, ry: h / 2, ...attrs }, body);
        break;
      case 'triangle':
        el('path', { d: `M${cx} ${y}L${x + w} ${y + h}L${x} ${y + h}Z`, ...attrs }, body);
        break;
      case 'trapezoid':
        el('path', { d: `M${x + w * 0.2} ${y}H${x + w * 0.8}L${x + w} ${y + h}H${x}Z`, ...attrs }, body);
        break;
      case 'cloud':
      case 'cloudw':
        el('path', { d: cloudPath(x, y, w, h), ...attrs }, body);
        break;
      default:
        el('rect', { x, y, width: w, height: h, rx: n.group ? 14 : 6, ...attrs }, body);
    }
    if (n.group) {
      const tab = el('g', { class: 'groupTab', 'data-tab': n.id }, g);
      const t = el('text', { x: x + 14, y: y + 20, class: 'groupName' });
      t.textContent = n.text;
      const w2 = Math.max(60, n.text.length * 7.4 + 22);
      el('rect', { x: x + 4, y: y + 4, width: w2, height: 24, rx: 8, fill: stroke, class: 'groupTabBg' }, tab);
      tab.appendChild(t);
    }
    if (sel) {
      const hs: [string, number, number][] = [
        ['n', cx, y], ['s', cx, y + h], ['w', x, cy], ['e', x + w, cy],
      ];
      for (const [k, hx, hy] of hs) el('rect', { x: hx - 6, y: hy - 6, width: 12, height: 12, rx: 3, class: 'handle h-' + k, 'data-handle': k }, body);
      el('line', { x1: cx, y1: y, x2: cx, y2: y - 28, class: 'rotStem' }, body);
      el('circle', { cx, cy: y - 34, r: 7, class: 'handle h-rot', 'data-handle': 'rot' }, body);
    }
    return g;
  }

  // Envelopes of the frames in flight; touched only when something moved.
  drawFlights(force = false) {
    const e = eng();
    const t = e.clock();
    const n = e.flightCount();
    const key = `${t}|${n}|${UI.revision.value}`;
    if (!force && key === this.lastFlightKey) return;
    this.lastFlightKey = key;
    const { nums, protos } = e.flights();
    const seen = new Set<number>();
    for (let i = 0, k = 0; i + 5 < nums.length; i += 6, k++) {
      const id = nums[i];
      const a = W.byId.get(nums[i + 1]);
      const b = W.byId.get(nums[i + 2]);
      if (!a || !b) continue;
      seen.add(id);
      let g = this.envEls.get(id);
      if (!g) {
        g = el('g', { class: 'env ' + protoClass(protos[k]), 'data-flight': id }) as SVGGElement;
        el('rect', { x: -8, y: -5.5, width: 16, height: 11, rx: 2.2, class: 'envBody' }, g);
        el('path', { d: 'M-7.2-4.6L0 1.2L7.2-4.6', class: 'envFlap' }, g);
        const title = el('title', {}, g);
        title.textContent = protos[k];
        this.flights.appendChild(g);
        this.envEls.set(id, g);
      }
      if (nums[i + 5]) g.classList.add('coll');
      const p = flightPoint(a.x, a.y, b.x, b.y, t, nums[i + 3], nums[i + 4]);
      g.setAttribute('transform', `translate(${p.x.toFixed(1)} ${p.y.toFixed(1)})`);
    }
    for (const [id, g] of this.envEls)
      if (!seen.has(id)) {
        g.remove();
        this.envEls.delete(id);
      }
  }

  clearFlights() {
    this.flights.replaceChildren();
    this.envEls.clear();
    this.lastFlightKey = '';
  }

  // Bounds of everything on the table, in table units.
  bounds() {
    let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    const add = (ax: number, ay: number, bx: number, by: number) => {
      x0 = Math.min(x0, ax); y0 = Math.min(y0, ay); x1 = Math.max(x1, bx); y1 = Math.max(y1, by);
    };
    for (const d of W.devs) add(d.x - 40, d.y - 36, d.x + 40, d.y + 64);
    for (const n of W.notes) {
      if (n.kind === 'label') add(n.x - 60, n.y - 20, n.x + 60, n.y + 12);
      else add(n.x, n.y - (n.kind === 'shape' ? 40 : 0), n.x + n.w, n.y + n.h);
    }
    return isFinite(x0) ? { x0, y0, x1, y1 } : null;
  }

  fit() {
    const b = this.bounds();
    const r = this.svg.getBoundingClientRect();
    if (!b || r.width < 10) {
      UI.zoom.value = 1;
      UI.pan.value = { x: r.width / 2, y: r.height / 2 };
    } else {
      const pad = 40;
      const z = Math.min(1.2, Math.max(0.2, Math.min((r.width - pad * 2) / (b.x1 - b.x0), (r.height - pad * 2) / (b.y1 - b.y0))));
      UI.zoom.value = z;
      UI.pan.value = { x: r.width / 2 - ((b.x0 + b.x1) / 2) * z, y: r.height / 2 - ((b.y0 + b.y1) / 2) * z };
    }
    this.applyView();
  }

  zoomAt(factor: number, clientX?: number, clientY?: number) {
    const r = this.svg.getBoundingClientRect();
    const cx = clientX === undefined ? r.width / 2 : clientX - r.left;
    const cy = clientY === undefined ? r.height / 2 : clientY - r.top;
    const z0 = UI.zoom.value;
    const z = Math.min(4, Math.max(0.15, z0 * factor));
    const p = UI.pan.value;
    UI.zoom.value = z;
    UI.pan.value = { x: cx - ((cx - p.x) / z0) * z, y: cy - ((cy - p.y) / z0) * z };
    this.applyView();
  }

  centre() {
    const r = this.svg.getBoundingClientRect();
    return this.toWorld(r.left + r.width / 2, r.top + r.height / 2);
  }
}

function cloudPath(x: number, y: number, w: number, h: number): string {
  const X = (f: number) => (x + f * w).toFixed(1);
  const Y = (f: number) => (y + f * h).toFixed(1);
  const R = (fx: number, fy: number) => `${(fx * w).toFixed(1)} ${(fy * h).toFixed(1)}`;
  return `M${X(0.2)} ${Y(1)}A${R(0.2, 0.23)} 0 0 1 ${X(0.1)} ${Y(0.56)}` +
    `A${R(0.2, 0.26)} 0 0 1 ${X(0.33)} ${Y(0.26)}A${R(0.22, 0.3)} 0 0 1 ${X(0.7)} ${Y(0.2)}` +
    `A${R(0.18, 0.26)} 0 0 1 ${X(0.9)} ${Y(0.55)}A${R(0.17, 0.22)} 0 0 1 ${X(0.8)} ${Y(1)}Z`;
}
