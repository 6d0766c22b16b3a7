// Installing and playing offline, in Debian's chromium: a first visit downloads each file once
// (the service worker keeps what the page fetched), the game then starts without a network, an
// update that cannot get its files leaves the old version as it was, and a good one waits for the
// player and then replaces the old version whole. The manifest has what an install sheet shows.
//   node --test tests/web/offline.test.mjs       (needs build-web/site from ./run web)
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join, relative } from 'node:path';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';
import { test } from 'node:test';
import { open, siteDir, started, waitForTrace } from './helpers.mjs';
import { servedSite } from './site.mjs';

const served = servedSite();
const { log } = served;

const activeWorker = (page) => page.waitForFunction(async () => {
  const reg = await navigator.serviceWorker.getRegistration();
  return !!(reg && reg.active && navigator.serviceWorker.controller);
}, { timeout: 20000, polling: 200 });
const cacheNames = (page) => page.evaluate(() => caches.keys());

// Another version of the site: its page and its service worker (the same program and packs), or
// one whose worker lists a file with another sum than the server has.
function otherVersion(version, damage) {
  const html = Buffer.from(readFileSync(join(siteDir, 'index.html'), 'utf8')
    .replace(/"version":"[0-9a-f]+"/, `"version":"${version}"`)
    .replace(/<meta name="skerrow-version" content="[^"]*">/, `<meta name="skerrow-version" content="${version}">`));
  let sw = readFileSync(join(siteDir, 'sw.js'), 'utf8');
  sw = sw.replace(/const VERSION = '[^']*';/, `const VERSION = '${version}';`)
    .replace(/"page":\{"url":"\.\/","size":\d+,"sha256":"[0-9a-f]+"\}/,
      `"page":{"url":"./","size":${html.length},"sha256":"${createHash('sha256').update(html).digest('hex')}"}`);
  if (damage) sw = sw.replace(/("url":"packs\/title[^"]*","size":\d+,"sha256":")[0-9a-f]/, '$1x');
  const files = { '/sw.js': Buffer.from(sw), '/': html, '/index.html': html };
  return (p) => (files[p] ? { body: files[p] } : null);
}

test('a first visit downloads each file once; the game then starts offline; updates switch whole', async (t) => {
  const ctx = await served.context(t);
  const page = await ctx.newPage();
  await page.setViewport({ width: 1024, height: 768 });
  log.length = 0;
  // The program and the packs come with "no-store": the browser's own cache cannot hand them to
  // the service worker, only what the page kept can.
  served.alter = (p) => (/\.[0-9a-f]{10}\./.test(p) ? { noStore: true } : null);
  await open(page, served.base);
  await activeWorker(page);
  served.alter = null;
  const downloads = new Map();
  for (const l of log) if (l.status === 200) downloads.set(l.path, (downloads.get(l.path) || 0) + 1);
  const twice = [...downloads].filter(([, n]) => n > 1);
  assert.deepEqual(twice, [], 'files downloaded twice on the first visit');
  // Every file that has a .br (those it makes smaller) is sent as it.
  const plain = log.filter((l) => l.status === 200 && l.encoding !== 'br')
    .map((l) => l.path).filter((p) => existsSync(join(siteDir, p === '/' ? 'index.html' : p) + '.br'));
  assert.deepEqual(plain, [], 'files sent without their .br');
  const version = await page.evaluate(() => skerrowPage.site.version);
  assert.deepEqual(await cacheNames(page), ['skerrow-' + version]);

  // Offline: the whole game from the cache, nothing from the server.
  log.length = 0;
  await page.setOfflineMode(true);
  await page.reload({ waitUntil: 'load' });
  await started(page);
  await waitForTrace(page, { ev: 'scene', name: 'skerrow' }, 'the title while offline');
  assert.deepEqual(log, [], 'the offline start asked the server');
  await page.setOfflineMode(false);
  // The page registers its worker (which looks for a new version) once its packs are in: the
  // updates below come after that, as a player's would, not in the middle of it.
  await page.waitForFunction(() => skerrowPage.swRegistered === true, { timeout: 20000 });

  // An update whose files do not check out never takes over, and leaves no cache behind.
  served.alter = otherVersion('test-broken', true);
  const failed = await page.evaluate(async () => {
    const reg = await navigator.serviceWorker.getRegistration();
    await reg.update().catch(() => {});
    for (let i = 0; i < 100 && (reg.installing || reg.waiting); ++i) await new Promise((r) => setTimeout(r, 50));
    return { waiting: !!reg.waiting, caches: await caches.keys() };
  });
  assert.deepEqual(failed, { waiting: false, caches: ['skerrow-' + version] }, 'a broken update got in');

  // A good one waits while the old page is open, says so, and on the player's word replaces it.
  served.alter = otherVersion('test-next', false);
  await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
  await page.waitForFunction(() => /new version/.test(skerrowPage.notice()), { timeout: 10000 });
  assert.deepEqual((await cacheNames(page)).sort(), ['skerrow-' + version, 'skerrow-test-next'].sort(),
    'the old version lost its cache while its page was open');
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#notice-action')]);
  await started(page);
  assert.equal(await page.evaluate(() => skerrowPage.site.version), 'test-next', 'the new version did not take over');
  await page.waitForFunction(async () => (await caches.keys()).join() === 'skerrow-test-next', { timeout: 10000 });
  served.alter = null;
});

test('the manifest: an id, screenshots of the game, a maskable icon drawn for the safe circle', async (t) => {
  const page = await served.browser.newPage();
  t.after(() => page.close().catch(() => {}));
  await page.setViewport({ width: 1024, height: 768 });
  await open(page, served.base);
  const client = await page.createCDPSession();
  const { installabilityErrors } = await client.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, [], 'not installable');
  const manifest = await page.evaluate(async () => (await fetch('manifest.webmanifest')).json());
  assert.equal(manifest.id, './');
  assert.ok(manifest.screenshots.some((s) => s.form_factor === 'wide') && manifest.screenshots.some((s) => !s.form_factor),
    'screenshots for both install sheets');
  for (const s of manifest.screenshots) {
    const size = await page.evaluate(async (src) => {
      const img = new Image();
      img.src = src;
      await img.decode();
      return `${img.naturalWidth}x${img.naturalHeight}`;
    }, s.src);
    assert.equal(size, s.sizes, s.src);
  }
  // The maskable icon: water to every corner, and the boat (its red hull) inside the safe circle.
  const icon = manifest.icons.find((i) => i.purpose === 'maskable');
  const report = await page.evaluate(async (src) => {
    const img = new Image();
    img.src = src;
    await img.decode();
    const n = img.naturalWidth;
    const c = new OffscreenCanvas(n, n);
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const px = g.getImageData(0, 0, n, n).data;
    let far = 0, red = 0, clearCorners = 0;
    for (const [x, y] of [[1, 1], [n - 2, 1], [1, n - 2], [n - 2, n - 2]]) if (px[(y * n + x) * 4 + 3] < 250) clearCorners++;
    for (let y = 0; y < n; ++y) for (let x = 0; x < n; ++x) {
      const i = (y * n + x) * 4;
      if (px[i] > 170 && px[i + 1] < 90 && px[i + 2] < 90) {
        red++;
        far = Math.max(far, Math.hypot(x + 0.5 - n / 2, y + 0.5 - n / 2) / n);
      }
    }
    return { far, red, clearCorners };
  }, icon.src);
  assert.equal(report.clearCorners, 0, 'the maskable icon does not fill its square');
  assert.ok(report.red > 1000, 'no boat on the maskable icon');
  assert.ok(report.far <= 0.4, `the boat reaches ${report.far.toFixed(3)} of the side from the centre (safe: 0.4)`);
});

// Brotli and gzip make the program, the page and the text files smaller; PNG and MP3 packs are
// compressed already, and a copy of one may come out larger: a host would then send more.
test('a .br and .gz lie beside each file they make smaller, and only there, with the same bytes inside', () => {
  const walk = (dir) => readdirSync(dir, { withFileTypes: true })
    .flatMap((e) => (e.isDirectory() ? walk(join(dir, e.name)) : [join(dir, e.name)]));
  const files = walk(siteDir).filter((f) => !/\.(br|gz)$/.test(f));
  assert.ok(files.length > 10, 'an empty site');
  const texts = /(^index\.html|^sw\.js|^manifest\.webmanifest|^skerrow\.[0-9a-f]+\.(js|wasm))$/;
  let dropped = 0;
  for (const f of files) {
    const name = relative(siteDir, f);
    const bytes = readFileSync(f);
    for (const [ext, unpack] of [['.br', brotliDecompressSync], ['.gz', gunzipSync]]) {
      if (!existsSync(f + ext)) {
        assert.doesNotMatch(name, texts, `${name} has no ${ext}`);
        dropped++;
        continue;
      }
      const packed = readFileSync(f + ext);
      assert.ok(packed.length < bytes.length, `${name}${ext} is ${packed.length} bytes, its file ${bytes.length}`);
      assert.ok(unpack(packed).equals(bytes), `${name}${ext} holds other bytes`);
    }
  }
  assert.ok(files.filter((f) => texts.test(relative(siteDir, f))).length >= 5, 'the program or the page is missing');
  assert.ok(dropped > 0, 'no copy was left out: the pictures\' packs should have none');
});
