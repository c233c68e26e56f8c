// The palette: every catalogue type, grouped, with the cable types on top.
import { signal } from '@preact/signals';
import { UI, W } from '../state';
import { paletteGroups, searchTypes, typeName } from '../workspace/catalog';
import { addFromPalette, cableKinds, insertAt, PALETTE_DRAG_PX, setTool, TypeIcon } from '../workspace/editor';
import type { Table } from '../workspace/table';

const query = signal('');
const closed = signal<Set<string>>(new Set(['iot', 'sat', 'poe', 'voce']));
let table: Table;

export function paletteInit(t: Table) {
  table = t;
}

const CABLE_ICON: Record<string, string> = {
  dritto: 'M4 12h16', incrociato: 'M4 8l16 8M4 16l16-8', fibra: 'M4 12h16', coax: 'M4 12h16', allarme: 'M4 12h16',
  rs485: 'M4 10h16M4 14h16', tel: 'M4 12c4-6 12 6 16 0', sat: 'M5 19L19 5M15 5h4v4',
};

function startDrag(e: PointerEvent, type: string) {
  if (e.pointerType !== 'mouse' || e.button !== 0) return;
  const x0 = e.clientX, y0 = e.clientY;
  let ghost: HTMLElement | null = null;
  const src = e.currentTarget as HTMLElement;
  const move = (m: PointerEvent) => {
    if (!ghost && Math.abs(m.clientX - x0) + Math.abs(m.clientY - y0) > PALETTE_DRAG_PX) {
      ghost = src.querySelector('svg')!.cloneNode(true) as HTMLElement;
      ghost.classList.add('ghost');
      document.body.appendChild(ghost);
    }
    if (ghost) {
      ghost.style.left = m.clientX - 22 + 'px';
      ghost.style.top = m.clientY - 22 + 'px';
    }
  };
  const up = (u: PointerEvent) => {
    window.removeEventListener('pointermove', move);
    window.removeEventListener('pointerup', up, true);
    if (!ghost) return;
    ghost.remove();
    const r = table.svg.getBoundingClientRect();
    if (u.clientX >= r.left && u.clientX <= r.right && u.clientY >= r.top && u.clientY <= r.bottom) {
      const p = table.toWorld(u.clientX, u.clientY);
      insertAt(type, p.x, p.y);
    }
    // the click that follows a drag must not place a second device
    const stop = (c: Event) => {
      c.stopPropagation();
      c.preventDefault();
    };
    src.addEventListener('click', stop, { capture: true, once: true });
    window.setTimeout(() => src.removeEventListener('click', stop, { capture: true }), 0);
  };
  window.addEventListener('pointermove', move);
  window.addEventListener('pointerup', up, true);
}

export function Palette() {
  const types = searchTypes(W.types, query.value);
  const groups = paletteGroups(types, W.groups);
  const searching = query.value.trim() !== '';
  return (
    <aside class="palette" aria-label="Tavolozza">
      <div class="palSearch">
        <input type="search" placeholder="Cerca un dispositivo…" value={query.value} aria-label="Cerca un dispositivo"
          onInput={(e) => (query.value = (e.target as HTMLInputElement).value)} />
      </div>
      <div class="palScroll">
        {!searching && (
          <section class="palGroup">
            <h3>Cavi</h3>
            <div class="cableList">
              {cableKinds().map((c) => (
                <button key={c.key} class={'cableItem c-' + c.key + (UI.tool.value === 'cable' && UI.cableKind.value === c.key ? ' on' : '')}
                  title={c.name} onClick={() => setTool('cable', c.key)}>
                  <svg viewBox="0 0 24 24" width="22" height="22" aria-hidden="true"><path d={CABLE_ICON[c.key] ?? 'M4 12h16'} /></svg>
                  <span>{c.name}</span>
                </button>
              ))}
            </div>
          </section>
        )}
        {groups.map((g) => {
          const open = searching || !closed.value.has(g.key);
          return (
            <section key={g.key} class={'palGroup' + (open ? '' : ' shut')}>
              <h3>
                <button class="palToggle" aria-expanded={open} onClick={() => {
                  const s = new Set(closed.value);
                  if (s.has(g.key)) s.delete(g.key);
                  else s.add(g.key);
                  closed.value = s;
                }}>
                  <span class="chev">{open ? '▾' : '▸'}</span>{g.name}<span class="count">{g.types.length}</span>
                </button>
              </h3>
              {open && (
                <div class="palGrid">
                  {g.types.map((t) => (
                    <button key={t.key} class="palItem" data-type={t.key} title={typeName(t) + (t.os ? ' · ' + t.os : '')}
                      onPointerDown={(e) => startDrag(e as PointerEvent, t.key)}
                      onClick={() => addFromPalette(t.key)}>
                      <TypeIcon type={t.key} />
                      <span>{typeName(t)}</span>
                    </button>
                  ))}
                </div>
              )}
            </section>
          );
        })}
      </div>
    </aside>
  );
}
