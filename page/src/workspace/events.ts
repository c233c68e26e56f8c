// The event list: the newest 150 frames, drawn incrementally and paced so
// that dense traffic does not cost the display frames.
import { call } from '../api';
import { counterForms, eventTime } from '../fmt';
import { UI } from '../state';
import { showPdu } from './pdu';

export const EVMAX = 150;
export const EVBURST = 8;
export const ROW_PX = 20;
export const BURST_QUIET = 350;

export interface EvRow {
  n: number;
  t: number;
  at: string;
  from: string;
  proto: string;
  info: string;
  status: string;
  note: string;
}

// How many rows a panel of that height shows.
export function visibleRows(heightPx: number): number {
  return Math.max(8, Math.ceil(heightPx / ROW_PX) + 3);
}

// The next pause between two redraws, from how long the last one took.
export function nextGap(redrawMs: number, burst: boolean): number {
  return Math.min(500, Math.max(burst ? 200 : 90, 5 * redrawMs));
}

export function infoText(e: EvRow): string {
  if (e.status === 'drop') return e.info + ' · scartato: ' + e.note;
  return e.note ? e.info + ' · ' + e.note : e.info;
}

// What a redraw must do, given what is drawn and what is there now.
export function planRedraw(drawn: { first: number; last: number } | null, rows: EvRow[], running: boolean, fit: number):
  { kind: 'none' | 'rebuild' | 'append' | 'burst'; from: number } {
  if (!rows.length) return { kind: drawn ? 'rebuild' : 'none', from: 0 };
  const last = rows[rows.length - 1].n;
  if (drawn && drawn.last === last && drawn.first === rows[0].n) return { kind: 'none', from: 0 };
  const continues = drawn !== null && rows.some((r) => r.n === drawn.last) && last > drawn.last;
  if (!continues) return { kind: 'rebuild', from: 0 };
  const fresh = rows.filter((r) => r.n > drawn!.last).length;
  if (running && fresh > EVBURST && rows.length > fit) return { kind: 'burst', from: rows.length - fit };
  return { kind: 'append', from: rows.findIndex((r) => r.n > drawn!.last) };
}

export class EventList {
  rows: EvRow[] = [];
  lastN = 0;
  total = 0;
  private drawn: { first: number; last: number } | null = null;
  private burst = false;
  private lastNewAt = 0;
  private lastDraw = -1e9;
  private gap = 90;
  private pending = true;
  private counterText = '';

  constructor(private body: HTMLElement, private counter: HTMLElement, private scroller: HTMLElement, private empty: HTMLElement) {
    body.addEventListener('click', (e) => {
      const tr = (e.target as HTMLElement).closest('tr');
      if (tr?.dataset.n) showPdu({ n: Number(tr.dataset.n) });
    });
  }

  visible(): boolean {
    return !UI.evHidden.value && this.scroller.offsetParent !== null;
  }

  // Takes the engine's new events; called when the event hook fired.
  fetch(now: number) {
    const a = call('events', { since: this.lastN });
    if (!a.ok) return;
    const list = a.events as EvRow[];
    this.total = a.last ?? this.total;
    if (!list.length) return;
    this.lastN = list[list.length - 1].n;
    this.rows.push(...list);
    if (this.rows.length > EVMAX) this.rows.splice(0, this.rows.length - EVMAX);
    this.lastNewAt = now;
    this.pending = true;
  }

  clear() {
    this.rows = [];
    this.pending = true;
  }

  reset() {
    this.rows = [];
    this.lastN = 0;
    this.total = 0;
    this.pending = true;
  }

  private setCounter() {
    const forms = counterForms(this.total, this.rows.length);
    const width = this.counter.clientWidth || 600;
    const fits = forms.find((f) => f.length * 6.6 <= width) ?? forms[forms.length - 1];
    if (fits !== this.counterText) {
      this.counterText = fits;
      this.counter.textContent = fits;
      this.counter.title = forms[0];
    }
  }

  // Once per display frame.
  tick(now: number) {
    if (this.burst && now - this.lastNewAt > BURST_QUIET) {
      this.burst = false;
      this.pending = true;
      this.drawn = null; // back to the full list
    }
    if (!this.pending) return;
    this.setCounter();
    if (!this.visible()) return;
    if (now - this.lastDraw < this.gap) return;
    const t0 = performance.now();
    this.redraw();
    const took = performance.now() - t0;
    this.lastDraw = now;
    this.gap = nextGap(took, this.burst);
    this.pending = false;
  }

  private row(e: EvRow): HTMLTableRowElement {
    const tr = document.createElement('tr');
    tr.dataset.n = String(e.n);
    if (e.status === 'drop') tr.className = 'drop';
    const cells = [String(e.n), eventTime(e.t), e.from, e.at];
    for (const c of cells) {
      const td = document.createElement('td');
      td.textContent = c;
      tr.appendChild(td);
    }
    const chip = document.createElement('td');
    const span = document.createElement('span');
    span.className = 'chip p-' + e.proto.toLowerCase().replace(/[^a-z0-9]+/g, '');
    span.textContent = e.proto;
    chip.appendChild(span);
    tr.appendChild(chip);
    const info = document.createElement('td');
    info.className = 'info';
    info.textContent = infoText(e);
    tr.appendChild(info);
    return tr;
  }

  private redraw() {
    const fit = visibleRows(this.scroller.clientHeight);
    const plan = planRedraw(this.drawn, this.rows, UI.running.value, fit);
    this.empty.hidden = this.rows.length > 0;
    if (plan.kind === 'none') return;
    if (plan.kind === 'rebuild' || plan.kind === 'burst') {
      this.burst = plan.kind === 'burst';
      const frag = document.createDocumentFragment();
      for (const e of this.rows.slice(plan.from)) frag.appendChild(this.row(e));
      this.body.replaceChildren(frag);
    } else {
      const keepFrom = this.rows[0].n;
      while (this.body.firstElementChild && Number((this.body.firstElementChild as HTMLElement).dataset.n) < keepFrom)
        this.body.firstElementChild.remove();
      const frag = document.createDocumentFragment();
      for (const e of this.rows.slice(plan.from)) frag.appendChild(this.row(e));
      this.body.appendChild(frag);
    }
    const first = this.body.firstElementChild as HTMLElement | null;
    this.drawn = this.rows.length ? { first: first ? Number(first.dataset.n) : this.rows[0].n, last: this.rows[this.rows.length - 1].n } : null;
    if (this.drawn && !this.burst) this.drawn.first = this.rows[0].n;
    this.scroller.scrollTop = this.scroller.scrollHeight;
  }
}
