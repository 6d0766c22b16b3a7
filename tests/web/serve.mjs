// A small static server for the page's folder on 127.0.0.1 (the page does not run from file://).
//   node tests/web/serve.mjs [folder] [port]     (default build-web/site, port 0: any free one)
// It serves the folder the way the README asks a static host to: the .br or .gz beside a file when
// the browser accepts it, content-hashed names as immutable, everything else revalidated (ETag).
// The browser tests and tools/web-measure also use it to count what the page fetches (log) and to
// damage what it serves (alter).
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.pack': 'application/octet-stream', '.webmanifest': 'application/manifest+json', '.png': 'image/png',
  '.svg': 'image/svg+xml', '.json': 'application/json',
};
const HASHED = /\.[0-9a-f]{10}\.[a-z]+$/;

// log: an array that gets { path, status, bytes, encoding, at } per request (at: when it came, ms).
// alter(path): null to serve as usual, or a change: { status } answers with that status,
// { truncate: n } sends the first n bytes of the file (uncompressed), { body } sends those bytes,
// { hangup: true } drops the connection, { wait: promise } serves as usual once it settles,
// { noStore: true } serves it with "Cache-Control: no-store" (a host that forbids keeping it).
export function serve(folder, { port = 0, log = null, alter = null } = {}) {
  const root = resolve(folder);
  const server = createServer(async (req, res) => {
    let path = '', status = 200, sent = 0, encoding = '';
    const at = Date.now();
    try {
      path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
      let file = normalize(join(root, path));
      if (file !== root && !file.startsWith(root + '/')) throw new Error('outside');
      if ((await stat(file)).isDirectory()) file = join(file, 'index.html');
      const change = alter ? alter(path) : null;
      if (change && change.wait) await change.wait;
      if (change && change.hangup) {
        status = 0;
        req.socket.destroy();
        return;
      }
      if (change && change.status) {
        status = change.status;
        res.writeHead(status);
        res.end();
        return;
      }
      let body = await readFile(file);
      const headers = { 'Content-Type': TYPES[extname(file)] || 'application/octet-stream', Vary: 'Accept-Encoding' };
      if (change && change.truncate !== undefined) {
        body = body.subarray(0, change.truncate);
      } else if (change && change.body) {
        body = change.body;
      } else {
        const accepts = String(req.headers['accept-encoding'] || '');
        for (const [token, ext] of [['br', '.br'], ['gzip', '.gz']]) {
          if (!accepts.includes(token)) continue;
          const packed = await readFile(file + ext).catch(() => null);
          if (!packed) continue;
          body = packed;
          encoding = token;
          headers['Content-Encoding'] = token;
          break;
        }
      }
      if (change && change.noStore) {
        headers['Cache-Control'] = 'no-store';
      } else if (HASHED.test(file)) {
        headers['Cache-Control'] = 'public, max-age=31536000, immutable';
      } else {
        headers['Cache-Control'] = 'no-cache';
        headers.ETag = '"' + createHash('sha1').update(body).digest('hex').slice(0, 16) + '"';
        if (req.headers['if-none-match'] === headers.ETag) {
          status = 304;
          res.writeHead(304, headers);
          res.end();
          return;
        }
      }
      headers['Content-Length'] = body.length;
      res.writeHead(200, headers);
      res.end(body);
      sent = body.length;
    } catch {
      status = 404;
      res.writeHead(404);
      res.end('not found');
    } finally {
      if (log) log.push({ path, status, bytes: sent, encoding, at });
    }
  });
  return new Promise((ok) => server.listen(port, '127.0.0.1', () => ok(server)));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const server = await serve(process.argv[2] || 'build-web/site', { port: Number(process.argv[3] || 8080) });
  console.log(`serving on http://127.0.0.1:${server.address().port}/`);
}
