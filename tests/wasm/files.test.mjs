// A file written by the page's engine opens unaltered in the native build,
// and the other way round: both use the same key and the same text rules.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const require = createRequire(import.meta.url);
const createEngine = require(process.env.VELICORA_WASM_JS);
const tool = process.env.VELICORA_TOOL;

async function wasmApi() {
  const m = await createEngine();
  return (req) => JSON.parse(m.call(JSON.stringify(req)));
}

// Runs requests through the native `velicora api`, one line each.
function nativeApi(reqs) {
  const out = execFileSync(tool, ['api'], { input: reqs.map((r) => JSON.stringify(r)).join('\n') + '\n' });
  return out.toString().trim().split('\n').map((l) => JSON.parse(l));
}

const build = [
  { op: 'addDevice', type: 'r-cisco', x: 100, y: 100 },
  { op: 'addDevice', type: 'pc', x: 50, y: 250 },
  { op: 'connect', a: 1, pa: 'GigabitEthernet0/0', b: 2, pb: 'eth0' },
  { op: 'rename', id: 2, name: 'Postazione è 𝄞' },
];
const salvato = '2026-12-22T10:00:00.000Z';

test('wasm writes, native reads', async () => {
  const api = await wasmApi();
  for (const r of build) assert.equal(api(r).ok, true, JSON.stringify(r));
  const { text } = api({ op: 'fileText', kind: 'progetto', salvato });
  const dir = mkdtempSync(join(tmpdir(), 'velicora-'));
  const file = join(dir, 'dal browser.velicora');
  writeFileSync(file, text);
  const out = execFileSync(tool, ['check', file]).toString();
  assert.match(out, /: progetto, integro\n$/);
});

test('native writes, wasm reads, and both give the same text', async () => {
  const answers = nativeApi([...build, { op: 'fileText', kind: 'progetto', salvato }]);
  const text = answers.at(-1).text;
  const api = await wasmApi();
  const read = api({ op: 'read', text, name: 'nativo.velicora' });
  assert.equal(read.ok, true);
  assert.equal(read.altered, false);
  assert.equal(read.kind, 'progetto');
  for (const r of build) api(r);
  assert.equal(api({ op: 'fileText', kind: 'progetto', salvato }).text, text);
});
