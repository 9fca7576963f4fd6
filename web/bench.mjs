// Figures of the WebAssembly build in headless Chromium, from the page's own point of view:
//   node bench.mjs [--build DIR] [--bench 'ARGS'] ... [--loads N] [--stops N]
// --bench runs `corvanth-tools ARGS` in the page (repeatable, default 'bench'; for instance
// --bench 'bench 11 Threads=2'); --loads opens the page N times and times the first uciok;
// --stops stops N `go infinite` searches at random moments and times stop to bestmove. Also
// prints what the page weighs, as served (gzip). The built page (npm run build) must exist.
import { copyFileSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import { launchChromium, servePage, webDir } from './test/helpers.mjs';

const args = process.argv.slice(2);
const all = (name) => args.flatMap((a, i) => (a === name && i + 1 < args.length ? [args[i + 1]] : []));
const one = (name, fallback) => all(name).pop() ?? fallback;
const buildDir = resolve(one('--build', join(webDir, '..', 'build-wasm')));
const benches = all('--bench').length ? all('--bench') : ['bench'];
const loads = Number(one('--loads', 5));
const stops = Number(one('--stops', 10));
const dist = join(webDir, 'dist');

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// What a browser downloads for the page: every file of dist/ but the licence and the source
// archive, which only their links fetch, compressed as the server sends it.
let raw = 0;
let packed = 0;
for (const file of readdirSync(dist)) {
  if (file === 'COPYING' || file === 'corvanth-source.tar.gz') continue;
  const body = readFileSync(join(dist, file));
  raw += body.length;
  packed += Math.min(body.length, gzipSync(body, { level: 9 }).length);
}
console.log(`page download: ${(packed / 1024).toFixed(0)} KB gzip (${(raw / 1024).toFixed(0)} KB uncompressed)`);

// The tools and a bare page beside the engine's files, served like the page.
const root = mkdtempSync(join(tmpdir(), 'corvanth-webbench-'));
for (const file of readdirSync(dist)) copyFileSync(join(dist, file), join(root, file));
for (const file of ['corvanth-tools.js', 'corvanth-tools.wasm', 'corvanth-tools.worker.js'])
  copyFileSync(join(buildDir, file), join(root, file));
writeFileSync(join(root, 'tools.html'), `<!doctype html><meta charset="utf-8"><script>
var output = [];
var Module = { arguments: new URLSearchParams(location.search).getAll('arg'), print: (l) => output.push(l) };
</script><script src="corvanth-tools.js"></script>`);
writeFileSync(join(root, 'blank.html'), '<!doctype html><meta charset="utf-8"><title>blank</title>');

const served = await servePage(root);
const browser = await launchChromium();
try {
  const page = await browser.context.newPage();
  for (const bench of benches) {
    const query = bench.split(/\s+/).map((a) => `arg=${encodeURIComponent(a)}`).join('&');
    await page.goto(`${served.url}tools.html?${query}`);
    await page.waitForFunction(() => output.some((l) => l.startsWith('Nodes/second')), null, { timeout: 600_000 });
    const output = await page.evaluate(() => output);
    const pick = (key) => output.find((l) => l.startsWith(key)).split(':')[1].trim();
    console.log(`chromium: corvanth-tools ${bench}: nodes ${pick('Nodes searched')}, nodes/second ${pick('Nodes/second')}`);
  }

  const uciok = [];
  for (let i = 0; i < loads; i++) {
    await page.goto('about:blank');
    await page.goto(served.url);
    await page.waitForSelector('body[data-engine=ready]', { timeout: 60_000 });
    uciok.push(Number(await page.evaluate(() => document.body.dataset.uciokMs)));
  }
  if (loads) console.log(`page opened to first uciok: median ${median(uciok)} ms, worst ${Math.max(...uciok)} ms (${uciok.join(' ')})`);

  if (stops) {
    await page.goto(`${served.url}blank.html`);
    const times = await page.evaluate(async (tries) => {
      const engine = new Worker('corvanth.js');
      let waiting = null;
      engine.onmessage = (e) => { if (waiting && waiting.test(e.data)) { const w = waiting; waiting = null; w.done(performance.now()); } };
      const answer = (test) => new Promise((done) => { waiting = { test, done }; });
      const ok = answer((l) => l === 'uciok');
      engine.postMessage('uci');
      await ok;
      const result = [];
      for (let i = 0; i < tries; i++) {
        engine.postMessage('position startpos');
        engine.postMessage('go infinite');
        await new Promise((r) => setTimeout(r, 300 + Math.random() * 1200));
        const best = answer((l) => l.startsWith('bestmove'));
        const start = performance.now();
        engine.postMessage('stop');
        result.push((await best) - start);
      }
      engine.postMessage('quit');
      return result;
    }, stops);
    console.log(`stop during go infinite to bestmove: median ${median(times).toFixed(1)} ms, ` +
        `worst ${Math.max(...times).toFixed(1)} ms over ${stops}`);
  }
} finally {
  await browser.close();
  served.server.close();
  rmSync(root, { recursive: true, force: true });
}
