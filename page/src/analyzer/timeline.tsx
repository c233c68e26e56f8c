// "Andamento nel tempo": the bars of the buckets the engine counted, on the
// vertical scale it chose. Only the drawing is here.
import { useState } from 'preact/hooks';

interface Bucket { n: number; bytes: number; vol: string; a: string; b: string; tip: string; label?: string }
export interface TimelineAns { sub: string; none?: string; buckets: Bucket[]; ystep: number; top: number; caption: string }

const HEIGHT = 190;
const LEFT = 40; // the frame counts of the grid lines
const BOTTOM = 22; // the time labels
const TOP = 8;

export function Timeline({ tl }: { tl: TimelineAns }) {
  const [at, setAt] = useState<number | null>(null);
  const width = Math.min(1100, Math.max(520, window.innerWidth - 64));
  const body = () => {
    if (tl.none) return <p class="anTlNone">{tl.none}</p>;
    const plotW = width - LEFT;
    const plotH = HEIGHT - TOP - BOTTOM;
    const slot = plotW / tl.buckets.length;
    const bar = Math.max(2, Math.min(24, slot * 0.7));
    const y = (v: number) => TOP + plotH - (v / tl.top) * plotH;
    const grid = [];
    for (let v = 0; v <= tl.top; v += tl.ystep) grid.push(v);
    const hover = at === null ? null : tl.buckets[at];
    return (
      <>
        <svg class="anTl" width={width} height={HEIGHT} role="img" aria-label={tl.caption}>
          {grid.map((v) => (
            <g key={v}>
              <line class="anTlGrid" x1={LEFT} x2={width} y1={y(v)} y2={y(v)} />
              <text class="anTlY" x={LEFT - 6} y={y(v) + 4} text-anchor="end">{v}</text>
            </g>
          ))}
          {tl.buckets.map((b, i) => {
            const cx = LEFT + slot * (i + 0.5);
            const x0 = cx - bar / 2;
            const top = y(b.n);
            const r = Math.min(bar / 2, 4, (TOP + plotH - top) / 2);
            // A bar with rounded top corners.
            const d = b.n ? `M${x0},${TOP + plotH}V${top + r}Q${x0},${top} ${x0 + r},${top}H${x0 + bar - r}Q${x0 + bar},${top} ${x0 + bar},${top + r}V${TOP + plotH}Z` : '';
            return (
              <g key={i} class={'anTlBucket' + (at === i ? ' on' : '')} data-i={i} tabIndex={0}
                onMouseEnter={() => setAt(i)} onMouseLeave={() => setAt(null)} onFocus={() => setAt(i)} onBlur={() => setAt(null)}>
                <rect class="anTlHit" x={LEFT + slot * i} y={TOP} width={slot} height={plotH} fill="transparent" />
                {d && <path class="anTlBar" d={d} />}
                {b.label && <text class="anTlX" x={cx} y={HEIGHT - 6} text-anchor="middle">{b.label}</text>}
              </g>
            );
          })}
        </svg>
        <div class="anTlTip" aria-live="polite">{hover ? hover.tip : ''}</div>
        <p class="anTlCaption">{tl.caption}</p>
        <details class="anTlTable">
          <summary>Vedi come tabella</summary>
          <table>
            <thead><tr><th>Da (s)</th><th>A (s)</th><th>Frame</th><th>Byte</th></tr></thead>
            <tbody>{tl.buckets.map((b, i) => <tr key={i}><td>{b.a}</td><td>{b.b}</td><td>{b.n}</td><td>{b.bytes}</td></tr>)}</tbody>
          </table>
        </details>
      </>
    );
  };
  return (
    <section class="anTimeline">
      <h3>Andamento nel tempo</h3>
      <p>{tl.sub}</p>
      {body()}
    </section>
  );
}
