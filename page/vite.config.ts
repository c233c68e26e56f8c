// One self-contained page: program, styles and fonts inlined by the
// single-file plugin; the program is then moved into the inert element
// `app` and the engine travels gzip-compressed beside it.
import { defineConfig, type Plugin } from 'vite';
import { viteSingleFile } from 'vite-plugin-singlefile';
import { readFileSync, existsSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { resolve } from 'node:path';

const root = __dirname;
const engineJs = process.env.VELICORA_ENGINE_JS ?? resolve(root, '../build/wasm/page/wasm/velicora-engine.js');

function inertProgram(): Plugin {
  return {
    name: 'velicora-inert-program',
    enforce: 'post',
    // Runs before the single-file plugin inlines what is left (styles, fonts).
    generateBundle(_opts, bundle) {
      const entry = Object.values(bundle).find((f) => f.type === 'chunk' && f.isEntry);
      const page = Object.values(bundle).find((f) => f.type === 'asset' && f.fileName.endsWith('.html'));
      if (!entry || entry.type !== 'chunk' || !page || page.type !== 'asset') throw new Error('page or program missing');
      let html = String(page.source);
      const tag = new RegExp(`<script[^>]*src="[^"]*${entry.fileName.split('/').pop()!.replace(/[.]/g, '\\.')}"[^>]*></script>\\s*`);
      if (!tag.test(html)) throw new Error('program script tag not found in the page');
      html = html.replace(tag, '');
      delete bundle[entry.fileName];
      // Inert text the loader starts; "</script" must not end the element early.
      const program = entry.code.replace(/<\/script/gi, '<\\/script');
      if (!existsSync(engineJs)) throw new Error(`engine not built: ${engineJs} (make wasm)`);
      const engine = gzipSync(readFileSync(engineJs), { level: 9 }).toString('base64');
      // A function, not a string: "$&" and "$'" in the program are code, not patterns.
      html = html.replace('<!--app-->', () =>
        `<script type="text/x-velicora" id="app">${program}</script>\n` +
        `<script type="application/x-velicora-engine" id="engine" data-enc="gzip+base64">${engine}</script>`);
      page.source = html;
    },
  };
}

export default defineConfig({
  root,
  base: './',
  plugins: [viteSingleFile({ removeViteModuleLoader: true }), inertProgram()],
  build: {
    outDir: process.env.VELICORA_PAGE_OUT ?? resolve(root, '../build/page'),
    emptyOutDir: true,
    assetsInlineLimit: 100_000_000,
    cssCodeSplit: false,
    modulePreload: false,
    target: 'es2022',
    rollupOptions: {
      input: resolve(root, 'Velicora.html'),
      output: { format: 'iife', inlineDynamicImports: true },
    },
  },
  esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
  test: {
    include: ['src/**/*.test.ts'],
    environment: 'node',
  },
} as any);
