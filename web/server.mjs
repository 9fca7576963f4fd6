// Serves the built page (dist/) on the loopback address, cross-origin isolated: the engine's
// threads share memory, which a browser allows only to a page sent with these two headers.
// Compresses with gzip when the browser takes it.
//   node server.mjs [--port N] [--root DIR]
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.gz': 'application/gzip',
};
// Files without an extension (COPYING) are shown as text rather than downloaded.
const typeOf = (path) => TYPES[extname(path)] || (extname(path) ? 'application/octet-stream' : 'text/plain; charset=utf-8');

export function isolationHeaders() {
  return {
    'Cross-Origin-Opener-Policy': 'same-origin',
    'Cross-Origin-Embedder-Policy': 'require-corp',
    'Cross-Origin-Resource-Policy': 'same-origin',
  };
}

// Starts serving root; resolves to the server once it listens (port 0: any free port).
// isolate: false serves as a plain server would, without the isolation headers.
export function serve(root, port = 8080, host = '127.0.0.1', { isolate = true } = {}) {
  const base = resolve(root);
  const cache = new Map();  // path -> { body, gzip, mtime }
  const server = createServer(async (req, res) => {
    const headers = { ...(isolate ? isolationHeaders() : {}), 'Cache-Control': 'no-cache' };
    try {
      const url = new URL(req.url, 'http://localhost');
      let path = normalize(join(base, decodeURIComponent(url.pathname)));
      if (path !== base && !path.startsWith(base + sep)) throw Object.assign(new Error(), { code: 'ENOENT' });
      if ((await stat(path)).isDirectory()) path = join(path, 'index.html');
      const info = await stat(path);
      let entry = cache.get(path);
      if (!entry || entry.mtime !== info.mtimeMs) {
        const body = await readFile(path);
        entry = { body, gzip: gzipSync(body, { level: 9 }), mtime: info.mtimeMs };
        cache.set(path, entry);
      }
      headers['Content-Type'] = typeOf(path);
      headers['Vary'] = 'Accept-Encoding';
      let body = entry.body;
      if (/\bgzip\b/.test(req.headers['accept-encoding'] || '') && entry.gzip.length < body.length) {
        body = entry.gzip;
        headers['Content-Encoding'] = 'gzip';
      }
      headers['Content-Length'] = body.length;
      res.writeHead(200, headers);
      res.end(req.method === 'HEAD' ? undefined : body);
    } catch (e) {
      const missing = e.code === 'ENOENT' || e.code === 'ENOTDIR';
      res.writeHead(missing ? 404 : 500, { ...headers, 'Content-Type': 'text/plain' });
      res.end(missing ? 'not found\n' : 'error\n');
    }
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, host, () => done(server));
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const option = (name, fallback) => {
    const i = args.indexOf(name);
    return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
  };
  const root = option('--root', join(fileURLToPath(new URL('.', import.meta.url)), 'dist'));
  const port = Number(option('--port', process.env.PORT || 8080));
  const server = await serve(root, port);
  console.log(`Corvanth: http://127.0.0.1:${server.address().port}/ (serving ${root}; Ctrl-C ends)`);
}
