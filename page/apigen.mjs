// Writes page/src/api.gen.ts, the TypeScript types of every operation's
// request and answer, from the op table's own metadata (the op `describe`).
//   node page/apigen.mjs --engine velicora-engine.js --out page/src/api.gen.ts
//   velicora api --describe | node page/apigen.mjs --out page/src/api.gen.ts --check
// --check writes nothing and fails when the file differs.
import { readFileSync, writeFileSync, existsSync } from 'node:fs';
import { createRequire } from 'node:module';

const argv = process.argv.slice(2);
const opt = (name) => {
  const i = argv.indexOf(name);
  return i >= 0 ? argv[i + 1] : undefined;
};
const out = opt('--out');
const engineJs = opt('--engine');
const check = argv.includes('--check');
if (!out) {
  console.error('uso: node page/apigen.mjs (--engine ENGINE.js | < describe.json) --out FILE [--check]');
  process.exit(2);
}

async function describe() {
  if (engineJs) {
    const createEngine = createRequire(import.meta.url)(engineJs);
    const m = await createEngine();
    return JSON.parse(m.call(JSON.stringify({ op: 'describe' })));
  }
  return JSON.parse(readFileSync(0, 'utf8'));
}

const prim = { int: 'number', num: 'number', str: 'string', bool: 'boolean', null: 'null', any: 'any' };
const key = (k) => (/^[A-Za-z_$][\w$]*$/.test(k) ? k : JSON.stringify(k));

function ts(t, indent) {
  if (typeof t === 'string') return prim[t];
  if (t.lit !== undefined) return `'${t.lit.replace(/\\/g, '\\\\').replace(/'/g, "\\'")}'`;
  if (t.ref) return t.ref;
  if (t.list) {
    const e = ts(t.list, indent);
    return (t.list.alt ? `(${e})` : e) + '[]';
  }
  if (t.tuple) return `[${t.tuple.map((x) => ts(x, indent)).join(', ')}]`;
  if (t.alt) return t.alt.map((x) => ts(x, indent)).join(' | ');
  const inner = indent + '  ';
  const lines = t.obj.map((f) => `${inner}${key(f.key)}${f.opt ? '?' : ''}: ${ts(f.ty, inner)};`);
  if (t.rest) lines.push(`${inner}[k: string]: ${ts(t.rest, inner)};`);
  const own = lines.length ? `{\n${lines.join('\n')}\n${indent}}` : '{}';
  return t.spread ? [...t.spread, ...(lines.length ? [own] : [])].join(' & ') : own;
}

const d = await describe();
if (d.ok === false) {
  console.error(d.error);
  process.exit(1);
}
let text = '// Generated from the op table (api/api.cpp) by page/apigen.mjs: do not edit.\n\n';
for (const [name, t] of Object.entries(d.shapes)) text += `export type ${name} = ${ts(t, '')};\n\n`;
for (const [what, field] of [['Requests', 'args'], ['Answers', 'answer']]) {
  text += `export interface ${what} {\n`;
  for (const op of d.ops) text += `  ${key(op.name)}: ${ts(op[field], '  ')};\n`;
  text += '}\n\n';
}
text += 'export type OpName = keyof Requests;\n\n';
text += '// What each operation does to the project.\n';
text += `export const opFx: { [K in OpName]: 'none' | 'edit' | 'sim' | 'replace' | 'history' } = {\n`;
for (const op of d.ops) text += `  ${key(op.name)}: '${op.fx}',\n`;
text += '};\n';

const now = existsSync(out) ? readFileSync(out, 'utf8') : '';
if (check) {
  if (now !== text) {
    console.error(`${out} non corrisponde alla tabella delle operazioni: rigeneralo con make wasm`);
    process.exit(1);
  }
} else if (now !== text) {
  writeFileSync(out, text);
}
