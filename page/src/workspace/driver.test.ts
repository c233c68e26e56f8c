import { describe, expect, test } from 'vitest';
import { infoText, nextGap, planRedraw, visibleRows, type EvRow } from './events';
import { readHandOff } from './start';
import { clockText, counterForms, eventTime } from '../fmt';
import { flightPoint, protoClass } from './table';

const row = (n: number, extra: Partial<EvRow> = {}): EvRow => ({
  n, t: n * 150, at: 'SW1', from: 'PC1', proto: 'ARP', info: 'Chi ha 10.0.0.1?', status: 'rx', note: '', ...extra,
});

describe('event list', () => {
  test.each([[0, 8], [100, 8], [200, 13], [236, 15]])('a panel of %i px shows %i rows', (h, n) => {
    expect(visibleRows(h)).toBe(n);
  });
  test('redraw pause is five times the redraw, between 90 (200 in a burst) and 500 ms', () => {
    expect(nextGap(1, false)).toBe(90);
    expect(nextGap(1, true)).toBe(200);
    expect(nextGap(50, false)).toBe(250);
    expect(nextGap(400, true)).toBe(500);
  });
  test('rows that continue the drawn ones are appended; a burst draws only the tail', () => {
    const rows = Array.from({ length: 30 }, (_, i) => row(i + 1));
    expect(planRedraw(null, rows, true, 15).kind).toBe('rebuild');
    expect(planRedraw({ first: 1, last: 25 }, rows, true, 15)).toEqual({ kind: 'append', from: 25 });
    expect(planRedraw({ first: 1, last: 10 }, rows, true, 15)).toEqual({ kind: 'burst', from: 15 });
    // paused: no burst form even with many new rows
    expect(planRedraw({ first: 1, last: 10 }, rows, false, 15)).toEqual({ kind: 'append', from: 10 });
    // the drawn rows fell off entirely: rebuild
    expect(planRedraw({ first: 1, last: 2 }, rows.slice(5), true, 15).kind).toBe('rebuild');
    expect(planRedraw({ first: 1, last: 30 }, rows, true, 15).kind).toBe('none');
    expect(planRedraw({ first: 1, last: 30 }, [], true, 15).kind).toBe('rebuild');
  });
  test('drops say why', () => {
    expect(infoText(row(1, { status: 'drop', note: 'troppi salti' }))).toBe('Chi ha 10.0.0.1? · scartato: troppi salti');
    expect(infoText(row(1, { note: 'inoltrato' }))).toBe('Chi ha 10.0.0.1? · inoltrato');
    expect(infoText(row(1))).toBe('Chi ha 10.0.0.1?');
  });
  test('counter forms, longest first, empty for an empty list', () => {
    expect(counterForms(12, 0)).toEqual(['']);
    expect(counterForms(200, 150)).toEqual([
      '200 frame ricevuti, ultimi 150 in elenco · clic su una riga per aprire la PDU',
      '200 frame ricevuti, ultimi 150 in elenco',
      '200 frame',
      '200',
    ]);
  });
});

describe('texts with JavaScript rounding', () => {
  test('clock and event times', () => {
    expect(clockText(0)).toBe('t = 0.0 s');
    expect(clockText(1250)).toBe('t = 1.3 s');
    expect(eventTime(125)).toBe('0.13 s');
    expect(eventTime(4500)).toBe('4.50 s');
  });
});

describe('launcher hand-off fragment', () => {
  test.each([
    ['#exe&apri=apri-123456.js', 'apri-123456.js', '#exe'],
    ['#apri=apri-1766364577123.js', 'apri-1766364577123.js', '#'],
    ['#exe&apri=apri-12345678901234567890.js', 'apri-12345678901234567890.js', '#exe'],
  ])('%s opens %s and leaves %s', (hash, script, restore) => {
    expect(readHandOff(hash)).toEqual({ script, restore });
  });
  test.each([
    '#exe&apri=apri-12345.js', // too few digits
    '#exe&apri=apri-123456789012345678901.js', // too many
    '#exe&apri=../apri-123456.js',
    '#exe&apri=apri-123456.js&x',
    '#exe&apri=apri-123456.jsx',
    '#exe&apri=http://x/apri-123456.js',
    '#esempio',
    '#exe',
    '',
  ])('%s is not a hand-off', (hash) => {
    expect(readHandOff(hash)).toBeNull();
  });
});

describe('envelopes', () => {
  test('leave just outside the sender and stop just before the receiver', () => {
    expect(flightPoint(0, 0, 100, 0, 0, 0, 150)).toEqual({ x: 13, y: 0 });
    expect(flightPoint(0, 0, 100, 0, 150, 0, 150).x).toBeCloseTo(87);
    expect(flightPoint(0, 0, 100, 0, 999, 0, 150).x).toBeCloseTo(87);
    expect(flightPoint(0, 0, 0, 100, 75, 0, 150).y).toBeCloseTo(50);
  });
  test('protocol labels become style classes', () => {
    expect(protoClass('ICMP')).toBe('p-icmp');
    expect(protoClass('DHCPv6')).toBe('p-dhcpv6');
    expect(protoClass('IPv6 / TCP')).toBe('p-ipv6tcp');
  });
});
