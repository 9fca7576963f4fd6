// Builds the page into dist/: the bundled script and styles, the HTML, the engine's files
// from the WebAssembly build folder, the licence and the source archive the page links to.
//   node build.mjs [ENGINE_DIR]   (default ../build-wasm)
import { build } from 'esbuild';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, rmSync } from 'node:fs';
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
copyFileSync(join(here, '..', 'COPYING'), join(dist, 'COPYING'));

// The licence asks that the source goes with the program: the repository as built, local
// changes to tracked files included (a stash commit leaves the work tree as it is).
const archive = join(dist, 'corvanth-source.tar.gz');
rmSync(archive, { force: true });
try {
  const git = (...args) => execFileSync('git', ['-C', join(here, '..'), ...args], { encoding: 'utf8' }).trim();
  const tree = git('stash', 'create') || 'HEAD';
  git('archive', '--format=tar.gz', '--prefix=corvanth/', '-o', archive, tree);
} catch {
  console.warn('build.mjs: not a git checkout, so no corvanth-source.tar.gz: the page\'s source link is dead');
}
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
