import { describe, expect, test } from 'vitest';
import { glyphOf, groupOf, paletteGroups, searchTypes, typeName } from './catalog';
import type { TypeRec } from '../state';

const t = (key: string, kind: string, extra: Partial<TypeRec> = {}): TypeRec => ({ key, kind, ports: [], ...extra });

describe('palette', () => {
  test.each([
    [t('r-cisco', 'router', { brand: 'Cisco' }), 'rete', 'Router Cisco', 'router'],
    [t('s-zyxel', 'switch', { brand: 'Zyxel' }), 'rete', 'Switch Zyxel', 'switch'],
    [t('h-3com', 'switch', { brand: '3Com', hub: true }), 'rete', 'Hub 3Com', 'hub'],
    [t('ap', 'switch', { brand: 'Access point' }), 'accesso', 'Access point', 'ap'],
    [t('server', 'host', { brand: 'Server DHCP', server: true }), 'server', 'Server DHCP', 'server'],
    [t('pc', 'host', { brand: 'PC' }), 'pc', 'PC', 'pc'],
    [t('tablet', 'host', { brand: 'Tablet', mobile: true }), 'pc', 'Tablet', 'tablet'],
    [t('s-poe', 'switch', { brand: 'Switch PoE' }), 'poe', 'Switch PoE', 'switch'],
    [t('cam-coax', 'host', { brand: 'Telecamera analogica', acam: 'box' }), 'video', 'Telecamera analogica', 'camera'],
    [t('iot-lamp', 'host', { brand: 'Lampada', iot: 'lamp' }), 'iot', 'Lampada', 'iot'],
    [t('sat', 'switch', { brand: 'Satellite', sat: 'orbit' }), 'sat', 'Satellite', 'satellite'],
  ])('%o goes to %s as %s', (type, group, name, glyph) => {
    expect(groupOf(type)).toBe(group);
    expect(typeName(type)).toBe(name);
    expect(glyphOf(type)).toBe(glyph);
  });

  test('every type lands in exactly one non-empty group, in catalogue order', () => {
    const types = [t('pc', 'host'), t('r-cisco', 'router'), t('ws', 'host'), t('iot-x', 'host', { iot: 'x' })];
    const groups = paletteGroups(types);
    expect(groups.map((g) => g.key)).toEqual(['rete', 'pc', 'iot']);
    expect(groups.flatMap((g) => g.types).length).toBe(types.length);
    expect(groups[1].types.map((x) => x.key)).toEqual(['pc', 'ws']);
  });

  test('search matches names and keys ignoring case', () => {
    const types = [t('r-cisco', 'router', { brand: 'Cisco', os: 'IOS' }), t('pc', 'host', { brand: 'PC' })];
    expect(searchTypes(types, 'ROUTER').map((x) => x.key)).toEqual(['r-cisco']);
    expect(searchTypes(types, ' ios ').map((x) => x.key)).toEqual(['r-cisco']);
    expect(searchTypes(types, '')).toHaveLength(2);
  });
});
