// The WebAssembly engine answers the same operations as the native core.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const createEngine = require(process.env.VELICORA_WASM_JS);

async function engine() {
  const m = await createEngine();
  return (req) => JSON.parse(m.call(JSON.stringify(req)));
}

test('catalogue and addDevice', async () => {
  const api = await engine();
  const cat = api({ op: 'catalogue' });
  assert.equal(cat.ok, true);
  assert.equal(cat.types.length, 131);
  assert.equal(cat.types.find((t) => t.key === 'r-cisco').ttl, 255);

  const r1 = api({ op: 'addDevice', type: 'r-cisco', x: 10, y: 20 });
  const r2 = api({ op: 'addDevice', type: 'r-cisco', x: 30, y: 20 });
  assert.deepEqual([r1.hostname, r2.hostname], ['R1', 'R2']);
  const d = api({ op: 'device', id: r1.id });
  assert.equal(d.macs['GigabitEthernet0/0'], '02:00:5e:00:01:00');
});

test('refusals come back in Italian, never as a crash', async () => {
  const api = await engine();
  assert.deepEqual(api({ op: 'addDevice', type: 'astronave', x: 0, y: 0 }),
    { ok: false, error: 'tipo di dispositivo sconosciuto: astronave' });
  const pc = api({ op: 'addDevice', type: 'pc', x: 0, y: 0 });
  const res = api({ op: 'connect', a: pc.id, pa: 'eth0', b: pc.id, pb: 'eth0' });
  assert.equal(res.error, 'i due capi sono sullo stesso dispositivo');
  const m = await createEngine();
  assert.equal(JSON.parse(m.call('{not json')).ok, false);
});
