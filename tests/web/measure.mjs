// The browser build's budget: what the page transfers (gzip-compressed, as a server would send it)
// and the time from navigation to the title's first drawn frame in headless chromium, next to the
// native program's start (`build/skerrow --headless --no-java --frames 1`). Prints a small table.
//   tools/web-measure [runs]        (default 5 runs each; the median is reported)
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { launch } from './browser.js';
import { serve } from './serve.mjs';

const root = resolve(fileURLToPath(new URL('../..', import.meta.url)));
const buildWeb = join(root, 'build-web');
const runs = Number(process.argv[2] || 5);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mb = (n) => (n / 1e6).toFixed(2) + ' MB';

// What a first visit loads: the page, its script, the program, the packed assets, manifest, icon.
const files = ['index.html', 'index.js', 'index.wasm', 'index.data', 'manifest.webmanifest', 'icons/icon-192.png'];
let raw = 0, packed = 0;
console.log('file                     raw        gzip -9');
for (const f of files) {
  const body = readFileSync(join(buildWeb, f));
  const gz = gzipSync(body, { level: 9 }).length;
  raw += body.length;
  packed += gz;
  console.log(`${f.padEnd(24)} ${mb(body.length).padStart(9)} ${mb(gz).padStart(10)}`);
}
console.log(`${'total'.padEnd(24)} ${mb(raw).padStart(9)} ${mb(packed).padStart(10)}   (goal: at most 6 MB compressed)`);

const server = await serve(buildWeb);
const url = `http://127.0.0.1:${server.address().port}/`;
const browser = await launch();
const times = [];
for (let i = 0; i < runs; ++i) {
  const ctx = await browser.createBrowserContext(); // a first visit each time: nothing cached
  const page = await ctx.newPage();
  await page.setViewport({ width: 1024, height: 768 });
  await page.goto(url, { waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => Module.trace.some((l) => l.includes('"scene","name":"skerrow"')), { polling: 'raf', timeout: 30000 });
  // The title is on screen once the frame after its scene started has been drawn.
  times.push(await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(() => ok(performance.now()))))));
  await ctx.close();
}
await browser.close();
server.close();

const native = join(root, 'build/skerrow');
const nativeTimes = [];
if (existsSync(native)) {
  for (let i = 0; i < runs; ++i) {
    const t0 = process.hrtime.bigint();
    execFileSync(native, ['--headless', '--no-java', '--frames', '1'], { stdio: 'ignore' });
    nativeTimes.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
}
console.log(`\nload to title in headless chromium: ${median(times).toFixed(0)} ms median of ${runs} ` +
  `(${times.map((t) => t.toFixed(0)).join(', ')}; goal: within 2000 ms)`);
if (nativeTimes.length)
  console.log(`native start to first frame (build/skerrow --headless --no-java --frames 1): ` +
    `${median(nativeTimes).toFixed(0)} ms median (${nativeTimes.map((t) => t.toFixed(0)).join(', ')})`);
else console.log('native start: no build/skerrow (./run build)');
