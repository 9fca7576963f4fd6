// Builds the page into dist/: the bundled script and styles, the HTML, and the engine's files
// from the WebAssembly build folder.
//   node build.mjs [ENGINE_DIR]   (default ../build-wasm)
import { build } from 'esbuild';
import { copyFileSync, existsSync, mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
const engineDir = resolve(process.argv[2] || process.env.CORVANTH_WASM_DIR || join(here, '..', 'build-wasm'));
const dist = join(here, 'dist');
mkdirSync(dist, { recursive: true });

const engineFiles = ['corvanth.js', 'corvanth.wasm', 'corvanth.worker.js'];
for (const file of engineFiles) {
  const from = join(engineDir, file);
  if (!existsSync(from)) {
    console.error(`build.mjs: ${from} is missing: build the engine with emscripten first (see the README)`);
    process.exit(1);
  }
  copyFileSync(from, join(dist, file));
}
copyFileSync(join(here, 'src', 'index.html'), join(dist, 'index.html'));
await build({
  entryPoints: [join(here, 'src', 'app.js')],
  bundle: true,
  minify: true,
  format: 'iife',
  target: ['es2020'],
  outfile: join(dist, 'app.js'),
  loader: { '.svg': 'dataurl' },
  logLevel: 'warning',
});
console.log(`page built in ${dist} (engine from ${engineDir})`);
