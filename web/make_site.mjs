// Makes the page's folder (build-web/site/): everything a static host serves, and nothing else.
//   node web/make_site.mjs --build build-web --src . [--rsvg rsvg-convert] [--node-program build-web/skerrow-node.js]
//
// - The program: skerrow.js and skerrow.wasm from the link, renamed with their content hash
//   (skerrow.<hash>.js), so a new version never mixes with files of an old one, in any cache.
// - The packs: the game's pictures and sounds (build-web/assets) in a few files, one set per art
//   scale the build has (1x from iPad/, 2x and 3x from 2x/iPad and 3x/iPad where tools/make-assets
//   rendered them): "title" (the title's pictures and sounds, what the first paint of the game
//   needs), "select" (the level select), "play" (what every level shares: boats, controls, the
//   board, sounds, the font) and one per level's harbour. Each is named by its hash. A sharper
//   set has no title pack of its own: the title comes up from the 1x one, and "title-sharp" (its
//   pictures in that set) follows first.
// - index.html: web/shell.html with the list of all of that inlined (#site: names, sizes, SHA-256,
//   each pack's files with their place and picture size, the engine's limits for picking an art
//   set) and web/page.js and web/loader.js.
// - The icons (from assets/src/icon.svg; the maskable one from web/icon-maskable.svg, drawn for
//   the safe circle), the manifest with screenshots the game took of itself (the node program,
//   headless), and sw.js, the service worker with this version's list.
// - Next to every file that brotli or gzip makes smaller its .br and .gz, for a static host that
//   serves them (see the README).
// Files are rewritten only when their content changes, so an unchanged build is quick.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, readdirSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const args = Object.fromEntries(process.argv.slice(2).reduce((out, a, i, all) => {
  if (a.startsWith('--')) out.push([a.slice(2), all[i + 1]]);
  return out;
}, []));
const build = resolve(args.build || 'build-web');
const src = resolve(args.src || '.');
const site = join(build, 'site');
const assets = join(build, 'assets');
const rsvg = args.rsvg || 'rsvg-convert';
const nodeProgram = args['node-program'] || join(build, 'skerrow-node.js');

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const written = new Set(); // every file of the site, relative to it

// Writes a file of the site when its content differs (keeps the time stamp of an unchanged one).
function put(name, bytes) {
  const path = join(site, name);
  written.add(name);
  if (existsSync(path) && readFileSync(path).equals(bytes)) return;
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path + '.tmp', bytes);
  renameSync(path + '.tmp', path);
}

// A file named by its content: name.<hash>.ext.
function putHashed(base, ext, bytes) {
  const sum = sha256(bytes);
  const url = `${base}.${sum.slice(0, 10)}.${ext}`;
  put(url, bytes);
  return { url, size: bytes.length, sha256: sum };
}

// ---- the program ------------------------------------------------------------------------------
const js = putHashed('skerrow', 'js', readFileSync(join(build, 'skerrow.js')));
const wasm = putHashed('skerrow', 'wasm', readFileSync(join(build, 'skerrow.wasm')));

// ---- the packs --------------------------------------------------------------------------------
function walk(dir) {
  const out = [];
  for (const e of readdirSync(dir, { withFileTypes: true })) {
    const p = join(dir, e.name);
    if (e.isDirectory()) out.push(...walk(p));
    else if (!e.name.startsWith('.')) out.push(p);
  }
  return out;
}

// Which pack a file of the 1x set belongs to (by its name inside iPad/ or the resource root).
const TITLE = ['bg-ipad.png', 'skerrow-box-ipad.png', 'skerrow-ipad.png', 'Play-ipad.png', 'more-ipad.png',
  'screen.mp3', 'button.mp3'];
const SELECT = ['levelbg-1-ipad.png', 'blackScreen-ipad.png', 'Home-ipad.png', 'levels-box-ipad.png',
  'levels-ipad.png', 'Level1.png', 'Level2.png', 'Level3.png', 'Level4.png', 'Level5.png'];
function packOf(rel) {
  if (rel.startsWith('icons/')) return null; // the desktop window's icon: a page has its own
  const name = rel.slice(rel.lastIndexOf('/') + 1);
  if (rel.startsWith('iPad/') && TITLE.includes(name)) return 'title';
  if (rel.startsWith('iPad/') && SELECT.includes(name)) return 'select';
  const level = /^levelbg-([2-5])-ipad\.png$/.exec(name);
  if (rel.startsWith('iPad/') && level) return 'level' + level[1];
  return 'play';
}
const NEEDS = { select: ['play'], level2: ['play'], level3: ['play'], level4: ['play'], level5: ['play'] };
// What every level shares first: a pack is only of use once the packs it needs are in.
const ORDER = ['play', 'select', 'level2', 'level3', 'level4', 'level5'];
// With a sharper set, the title comes up with its 1x pack (the first visit's bytes stay few) and
// sharpens as soon as its pictures in that set are in; the rest of the set follows.
const SHARP_ORDER = ['title-sharp', ...ORDER];

function pngSize(bytes) {
  if (bytes.length < 24 || bytes.toString('latin1', 12, 16) !== 'IHDR') return [0, 0];
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

// A JPEG's size from its frame header (SOF0 to SOF15 but DHT, JPG and DAC), [0, 0] if none.
function jpegSize(bytes) {
  let at = 2;
  while (at + 9 <= bytes.length && bytes[at] === 0xff) {
    const marker = bytes[at + 1];
    if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker))
      return [bytes.readUInt16BE(at + 7), bytes.readUInt16BE(at + 5)];
    at += 2 + bytes.readUInt16BE(at + 2);
  }
  return [0, 0];
}

function pictureSize(rel, bytes) {
  if (rel.endsWith('.png')) return pngSize(bytes);
  return rel.endsWith('.jpg') ? jpegSize(bytes) : [0, 0];
}

// Where a sharper set keeps a picture: under its own name, or as a JPEG for an opaque painting (the
// engine looks for both, in that order); the 1x picture where the set has neither.
function inSet(scale, rel) {
  const scaled = `${scale}x/${rel}`;
  const candidates = [scaled, scaled.replace(/\.png$/, '.jpg')];
  return candidates.find((c) => existsSync(join(assets, c))) || rel;
}

// The art scales the build has: 1, and 2 or 3 where a set of that scale is in the assets.
const scales = [1, 2, 3].filter((s) => s === 1 || existsSync(join(assets, `${s}x`, 'iPad')));
const baseFiles = walk(assets).map((p) => relative(assets, p)).filter((r) => !/^[0-9]x\//.test(r)).sort();
const packs = [];
for (const scale of scales) {
  const groups = new Map();
  for (const rel of baseFiles) {
    let pack = packOf(rel);
    if (!pack) continue;
    // A picture of a sharper set replaces the 1x one where the set has it; the engine finds it by
    // the same path as on the desktop. The title's own sounds stay in its 1x pack.
    const picture = rel.endsWith('.png');
    if (scale > 1 && pack === 'title') {
      if (!picture) continue;
      pack = 'title-sharp';
    }
    const use = scale > 1 && picture ? inSet(scale, rel) : rel;
    if (!groups.has(pack)) groups.set(pack, []);
    groups.get(pack).push(use);
  }
  for (const [name, files] of groups) {
    const parts = [], index = [];
    let at = 0;
    for (const rel of files) {
      const bytes = readFileSync(join(assets, rel));
      const [w, h] = pictureSize(rel, bytes);
      index.push(w ? ['/assets/' + rel, at, bytes.length, w, h] : ['/assets/' + rel, at, bytes.length]);
      parts.push(bytes);
      at += bytes.length;
    }
    const entry = putHashed(`packs/${name}.${scale}x`, 'pack', Buffer.concat(parts));
    packs.push({ name, scale, ...entry, needs: NEEDS[name] || [], files: index });
  }
}
const order = Object.fromEntries(scales.map((s) => [s, s > 1 ? SHARP_ORDER : ORDER]));

// Which art set the page fetches for its canvas's scale: the engine's own limits (kArtSetLimits in
// engine/texture.h), read from there so that the page and the engine cannot pick differently.
function artSetLimits() {
  const header = readFileSync(join(src, 'engine/texture.h'), 'utf8');
  const line = /\bkArtSetLimits\[\]\s*=\s*\{([^}]*)\}/.exec(header);
  const limits = line ? line[1].split(',').map((v) => Number(v.trim().replace(/f$/, ''))) : [];
  const rising = limits.every((v, i) => Number.isFinite(v) && v > (i ? limits[i - 1] : 0));
  if (limits.length !== 2 || !rising) throw new Error('make_site: no kArtSetLimits of two rising scales in engine/texture.h');
  return limits;
}
const artLimits = artSetLimits();

// ---- icons, screenshots, manifest ----------------------------------------------------------
function render(svg, size, name) {
  const out = join(site, name);
  mkdirSync(dirname(out), { recursive: true });
  execFileSync(rsvg, ['-w', String(size), '-h', String(size), '-o', out + '.tmp.png', svg]);
  const bytes = readFileSync(out + '.tmp.png');
  rmSync(out + '.tmp.png');
  put(name, bytes);
}
const iconSvg = join(src, 'assets/src/icon.svg');
const maskableSvg = join(src, 'web/icon-maskable.svg');
for (const size of [48, 192, 512]) render(iconSvg, size, `icons/icon-${size}.png`);
// The home-screen icons that the phone cuts to its own shape fill the square.
render(maskableSvg, 512, 'icons/icon-maskable-512.png');
render(maskableSvg, 180, 'icons/icon-180.png');

// Pictures the game takes of itself, headless (the program under node): the title and two levels.
// They are taken again only when the program or the pictures changed.
const shots = [];
const shotKey = sha256(Buffer.concat([readFileSync(nodeProgram.replace(/\.js$/, '.wasm')),
  Buffer.from(packs.map((p) => p.sha256).join())]));
const shotDir = join(build, 'screenshots');
const fresh = existsSync(join(shotDir, 'key')) && readFileSync(join(shotDir, 'key'), 'utf8') === shotKey;
if (!fresh) rmSync(shotDir, { recursive: true, force: true });
mkdirSync(shotDir, { recursive: true });
function screenshot(name, argv, label) {
  const kept = join(shotDir, name + '.png');
  if (!existsSync(kept)) {
    const tmp = join(shotDir, 'work');
    rmSync(tmp, { recursive: true, force: true });
    mkdirSync(tmp, { recursive: true });
    execFileSync(process.execPath, ['--no-experimental-fetch', nodeProgram, '--headless', '--no-java',
      '--data-dir', join(tmp, 'data'), '--screenshot', join(tmp, 'shot.png'), ...argv], { cwd: tmp, stdio: 'pipe' });
    renameSync(join(tmp, 'shot.png'), kept);
    rmSync(tmp, { recursive: true, force: true });
  }
  const file = `screenshots/${name}.png`;
  put(file, readFileSync(kept));
  shots.push({ src: file, sizes: '1024x768', type: 'image/png', label });
}
screenshot('title', ['--frames', '40'], 'The harbour at sunset: the title');
screenshot('level3', ['--autoplay', '--level', '3', '--seconds', '14'], 'Level 3: boats crossing the lanes');
screenshot('level5', ['--autoplay', '--level', '5', '--seconds', '18'], 'Level 5: the busiest harbour');
writeFileSync(join(shotDir, 'key'), shotKey);

const manifest = JSON.parse(readFileSync(join(src, 'web/manifest.webmanifest'), 'utf8'));
// Landscape pictures serve both install sheets: "wide" ones for desktops, the rest for phones.
manifest.screenshots = [...shots.map((s) => ({ ...s, form_factor: 'wide' })), ...shots];
put('manifest.webmanifest', Buffer.from(JSON.stringify(manifest, null, 2) + '\n'));

// ---- index.html and the service worker -------------------------------------------------------
const small = ['manifest.webmanifest', 'icons/icon-48.png', 'icons/icon-192.png', 'icons/icon-512.png', 'icons/icon-maskable-512.png',
  'icons/icon-180.png'].map((name) => {
  const bytes = readFileSync(join(site, name));
  return { url: name, size: bytes.length, sha256: sha256(bytes) };
});
const version = sha256(JSON.stringify([js, wasm, packs.map((p) => p.sha256), small.map((f) => f.sha256), artLimits,
  readFileSync(join(src, 'web/shell.html'), 'utf8'), readFileSync(join(src, 'web/page.js'), 'utf8'),
  readFileSync(join(src, 'web/loader.js'), 'utf8'), readFileSync(join(src, 'web/sw.js'), 'utf8')])).slice(0, 12);

const listing = { version, js, wasm, scales, artLimits, order, packs };
// Inside a <script> element the only thing that could end it early is "</": JSON allows "<\/".
const inline = (text) => text.replace(/<\//g, '<\\/');
let html = readFileSync(join(src, 'web/shell.html'), 'utf8');
const pageJs = readFileSync(join(src, 'web/page.js'), 'utf8') + '\n' + readFileSync(join(src, 'web/loader.js'), 'utf8');
html = html.replace('@VERSION@', version).replace('@SITE@', () => inline(JSON.stringify(listing)))
  .replace('@PAGE_JS@', () => inline(pageJs));
const htmlBytes = Buffer.from(html);
put('index.html', htmlBytes);

const page = { url: './', size: htmlBytes.length, sha256: sha256(htmlBytes) };
const packsFor = (s) => packs.filter((p) => p.scale === s || (s > 1 && p.scale === 1 && p.name === 'title'));
const byScale = Object.fromEntries(scales.map((s) => [s, packsFor(s)
  .map(({ url, size, sha256: sum }) => ({ url, size, sha256: sum }))]));
const sw = readFileSync(join(src, 'web/sw.js'), 'utf8').replace('@VERSION@', version)
  .replace('@FILES@', () => JSON.stringify({ page, common: [js, wasm, ...small].map(({ url, size, sha256: sum }) =>
    ({ url, size, sha256: sum })), art: byScale }));
put('sw.js', Buffer.from(sw));

// ---- .br and .gz beside the files they make smaller ---------------------------------------------
// The packs are mostly PNG and MP3, compressed already: there brotli and gzip add bytes, and a host
// serving the copy would send more, so a copy is kept only where it is smaller than its file.
// Brotli's best takes a second a megabyte: a file that neither gzip nor a quick brotli makes any
// smaller is not given it (on these packs it never did better than both). What each file's copies
// came to is remembered by its name and content, so an unchanged file is not packed again.
const seenPath = join(build, 'precompressed.json');
const seen = existsSync(seenPath) ? JSON.parse(readFileSync(seenPath, 'utf8')) : {};
const brotli = (quality) => (b) => brotliCompressSync(b, { params: { [constants.BROTLI_PARAM_QUALITY]: quality,
  [constants.BROTLI_PARAM_SIZE_HINT]: b.length } });
const gzip = (b) => gzipSync(b, { level: 9 });
function packed(bytes) { // -> { '.gz': bytes or null, '.br': bytes or null }, null where not smaller
  const smaller = (b) => (b.length < bytes.length ? b : null);
  const gz = smaller(gzip(bytes));
  const worth = gz || smaller(brotli(5)(bytes));
  return { '.gz': gz, '.br': worth ? smaller(brotli(11)(bytes)) : null };
}
const seenNow = {};
for (const name of [...written].sort()) {
  const path = join(site, name);
  const bytes = readFileSync(path);
  const key = `${name} ${sha256(bytes)}`;
  const before = seen[key];
  const exts = ['.br', '.gz'];
  const fresh = before && exts.every((ext) => before[ext] === false || existsSync(path + ext));
  const copies = fresh ? null : packed(bytes);
  seenNow[key] = fresh ? before : Object.fromEntries(exts.map((ext) => [ext, copies[ext] !== null]));
  for (const ext of exts) {
    if (!seenNow[key][ext]) continue;
    written.add(name + ext);
    if (fresh) continue;
    writeFileSync(path + ext + '.tmp', copies[ext]);
    renameSync(path + ext + '.tmp', path + ext);
  }
}
writeFileSync(seenPath, JSON.stringify(seenNow, null, 1) + '\n');

// Files of older builds go: the folder holds exactly this version.
for (const path of walk(site)) {
  if (!written.has(relative(site, path))) rmSync(path);
}
console.log(`site: ${relative(process.cwd(), site) || '.'} version ${version}, art ${scales.join('x, ')}x`);
