import { describe, expect, test } from 'vitest';
import { glyphOf, paletteGroups, searchTypes } from './catalog';
import type { TypeRec } from '../state';

const t = (key: string, kind: string, extra: Partial<TypeRec> = {}): TypeRec => ({ key, kind, ports: [], ...extra });

describe('palette', () => {
  test.each([
    [t('r-cisco', 'router', { brand: 'Cisco' }), 'router'],
    [t('s-zyxel', 'switch', { brand: 'Zyxel' }), 'switch'],
    [t('h-3com', 'switch', { brand: '3Com', hub: true }), 'hub'],
    [t('ap', 'switch', { brand: 'Access point' }), 'ap'],
    [t('server', 'host', { brand: 'Server DHCP', server: true }), 'server'],
    [t('pc', 'host', { brand: 'PC' }), 'pc'],
    [t('tablet', 'host', { brand: 'Tablet', mobile: true }), 'tablet'],
    [t('s-poe', 'switch', { brand: 'Switch PoE' }), 'switch'],
    [t('cam-coax', 'host', { brand: 'Telecamera analogica', acam: 'box' }), 'camera'],
    [t('iot-lamp', 'host', { brand: 'Lampada', iot: 'lamp' }), 'iot'],
    [t('sat', 'switch', { brand: 'Satellite', sat: 'orbit' }), 'satellite'],
  ])('%o is drawn as %s', (type, glyph) => {
    expect(glyphOf(type)).toBe(glyph);
  });

  test('the engine\'s groups, in its order, with their types; empty groups left out', () => {
    const groups = [{ key: 'rete', name: 'Router e switch' }, { key: 'accesso', name: 'Accesso e radio' }, { key: 'pc', name: 'Computer e mobili' }, { key: 'iot', name: 'Oggetti connessi' }];
    const types = [t('pc', 'host', { group: 'pc' }), t('r-cisco', 'router', { group: 'rete' }), t('ws', 'host', { group: 'pc' }), t('iot-x', 'host', { group: 'iot' })];
    const out = paletteGroups(types, groups);
    expect(out.map((g) => g.key)).toEqual(['rete', 'pc', 'iot']);
    expect(out.flatMap((g) => g.types).length).toBe(types.length);
    expect(out[1].types.map((x) => x.key)).toEqual(['pc', 'ws']);
  });

  test('search matches names and keys ignoring case', () => {
    const types = [t('r-cisco', 'router', { brand: 'Cisco', os: 'IOS', name: 'Router Cisco' }), t('pc', 'host', { brand: 'PC', name: 'PC' })];
    expect(searchTypes(types, 'ROUTER').map((x) => x.key)).toEqual(['r-cisco']);
    expect(searchTypes(types, ' ios ').map((x) => x.key)).toEqual(['r-cisco']);
    expect(searchTypes(types, '')).toHaveLength(2);
  });
});
