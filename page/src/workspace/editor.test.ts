import { describe, expect, test } from 'vitest';
import { paletteSpot } from './editor';

describe('palette placement', () => {
  test('successive devices spread around the centre in a cycle of seven', () => {
    const spots = Array.from({ length: 8 }, (_, n) => paletteSpot(500, 300, n));
    expect(spots[0]).toEqual({ x: 500 - 102, y: 300 - 60 });
    expect(spots[3]).toEqual({ x: 500, y: 300 + 2 * 30 });
    expect(new Set(spots.slice(0, 7).map((p) => `${p.x},${p.y}`)).size).toBe(7);
    expect(spots[7]).toEqual(spots[0]);
  });
});
