// The page's figures, each next to its goal (tools/web-measure runs this; it is not a test):
// - bytes a first visit downloads until the title is up, as a host serving the .br files sends
//   them (and as gzip and uncompressed would), and the whole first visit;
// - time to the first paint of the loading view and to the title, on a phone in headless chromium,
//   at 1.6 Mbit/s with 150 ms round trips (slow 4G) and at 10 Mbit/s with 40 ms;
// - Lighthouse's mobile scores (version 11.7.1, the last with the installable-app category;
//   installed once into the user's cache): PWA, accessibility, best practices, performance, at the
//   default 4x slowdown and sideways at the slowdown calibrated to this machine's benchmark index,
//   with the largest main-thread tasks of the median run;
// - sharpness on a phone at device pixel ratio 3: the mean absolute Laplacian of the title on the
//   page's canvas, against the 1024x768 frame scaled up to the same pixels and against the desktop
//   program drawing the title at that size in a real window (Xvfb), when build/skerrow is there.
//   tools/web-measure [--runs N] [--skip lighthouse,default,calibrated,sharpness,timing]
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { homedir, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromiumPath, launch } from './browser.js';
import { serve } from './serve.mjs';

const root = resolve(fileURLToPath(new URL('../..', import.meta.url)));
const site = join(process.env.SKERROW_WEB_BUILD || join(root, 'build-web'), 'site');
const argv = process.argv.slice(2);
const option = (name, dflt) => (argv.includes('--' + name) ? argv[argv.indexOf('--' + name) + 1] : dflt);
const runs = Number(option('runs', 3));
const skip = new Set(String(option('skip', '')).split(',').filter(Boolean));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mb = (n) => (n / 1e6).toFixed(2) + ' MB';
const PHONE = { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true };
const UA = 'Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36 (KHTML, like Gecko) Mobile Safari/537.36';

if (!existsSync(join(site, 'index.html'))) {
  console.error(`web-measure: no ${site}/index.html (./run web builds it)`);
  process.exit(1);
}
const log = [];
const server = await serve(site, { log });
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await launch();

// A first visit on a phone: a fresh profile, the network as given; resolves when the title is up.
async function firstVisit(network, viewport = PHONE) {
  const ctx = await browser.createBrowserContext();
  const page = await ctx.newPage();
  await page.emulate({ viewport, userAgent: UA });
  const client = await page.createCDPSession();
  await client.send('Network.enable');
  if (network) await client.send('Network.emulateNetworkConditions', { offline: false, ...network });
  log.length = 0;
  await page.goto(base, { waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => performance.getEntriesByName('skerrow-title').length > 0, { timeout: 180000, polling: 50 });
  const times = await page.evaluate(() => ({
    paint: performance.getEntriesByName('first-contentful-paint')[0].startTime,
    title: performance.getEntriesByName('skerrow-title')[0].startTime,
    origin: performance.timeOrigin,
  }));
  // What was asked for before the title showed (the background packs start right after it).
  const toTitle = log.filter((l) => l.at <= times.origin + times.title);
  return { ctx, page, times, toTitle };
}

// ---- bytes ---------------------------------------------------------------------------------------
{
  const { ctx, page, toTitle } = await firstVisit(null);
  const size = (path, ext) => {
    const file = join(site, path === '/' ? 'index.html' : decodeURIComponent(path));
    return existsSync(file + ext) ? statSync(file + ext).size : statSync(file).size;
  };
  const seen = [...new Set(toTitle.filter((l) => l.status === 200).map((l) => l.path))];
  console.log('A first visit, up to the title (what the browser fetched):');
  console.log('file                                        raw        gzip     brotli');
  let raw = 0, gz = 0, br = 0;
  for (const p of seen) {
    const [r, g, b] = [size(p, ''), size(p, '.gz'), size(p, '.br')];
    raw += r, gz += g, br += b;
    console.log(`${p.padEnd(40)} ${mb(r).padStart(10)} ${mb(g).padStart(10)} ${mb(b).padStart(10)}`);
  }
  console.log(`${'total'.padEnd(40)} ${mb(raw).padStart(10)} ${mb(gz).padStart(10)} ${mb(br).padStart(10)}` +
    `   (goal: at most 1.50 MB compressed)`);
  const sent = toTitle.reduce((n, l) => n + l.bytes, 0);
  console.log(`bytes the server sent up to the title (brotli where accepted): ${mb(sent)}`);
  await page.waitForFunction(async () => !!(await navigator.serviceWorker.getRegistration())?.active, { timeout: 60000 });
  const all = log.reduce((n, l) => n + l.bytes, 0);
  const twice = Object.entries(log.filter((l) => l.status === 200).reduce((m, l) => ({ ...m, [l.path]: (m[l.path] || 0) + 1 }), {}))
    .filter(([, n]) => n > 1).map(([p]) => p);
  const set = await page.evaluate(() => skerrowPage.artScale);
  console.log(`the whole first visit (art set ${set}x), every pack and the service worker: ${mb(all)}; files downloaded twice: ` +
    `${twice.length ? twice.join(', ') : 'none'}`);
  await ctx.close();
}

// The same on a screen of each art set: to the title and the whole first visit, as sent (brotli).
{
  const screens = [
    ['1x: a 1024x768 window', { width: 1024, height: 768, deviceScaleFactor: 1 }],
    ['2x: the phone above (844x390 at 3x)', PHONE],
    ['3x: a 1024x768 tablet at 3x', { width: 1024, height: 768, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true }],
  ];
  console.log('screen                                      art set   to the title   whole first visit');
  for (const [name, viewport] of screens) {
    const { ctx, page, toTitle } = await firstVisit(null, viewport);
    await page.waitForFunction(async () => !!(await navigator.serviceWorker.getRegistration())?.active, { timeout: 60000 });
    const title = toTitle.reduce((n, l) => n + l.bytes, 0), all = log.reduce((n, l) => n + l.bytes, 0);
    const set = await page.evaluate(() => skerrowPage.artScale);
    console.log(`${name.padEnd(44)} ${(set + 'x').padStart(7)} ${mb(title).padStart(14)} ${mb(all).padStart(19)}`);
    await ctx.close();
  }
  console.log('(goals: at most 1.50 MB to the title, at most 6 MB for the whole first visit)');
}

// ---- time to the loading view and to the title ------------------------------------------------
if (!skip.has('timing')) {
  console.log('\nA first visit on a phone (844x390 at 3x), median of ' + runs + ' runs:');
  for (const [name, network] of [
    ['1.6 Mbit/s, 150 ms', { latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8 }],
    ['10 Mbit/s, 40 ms', { latency: 40, downloadThroughput: 10e6 / 8, uploadThroughput: 5e6 / 8 }],
  ]) {
    const paints = [], titles = [];
    for (let i = 0; i < runs; ++i) {
      const { ctx, times } = await firstVisit(network);
      paints.push(times.paint);
      titles.push(times.title);
      await ctx.close();
    }
    console.log(`  ${name.padEnd(20)} loading view painted ${(median(paints) / 1000).toFixed(2)} s, title ` +
      `${(median(titles) / 1000).toFixed(2)} s   (titles: ${titles.map((t) => (t / 1000).toFixed(2)).join(', ')} s)`);
  }
}

// ---- Lighthouse --------------------------------------------------------------------------------
if (!skip.has('lighthouse')) {
  const prefix = join(process.env.XDG_CACHE_HOME || join(homedir(), '.cache'), 'skerrow-web', 'lighthouse-11.7.1');
  const cli = join(prefix, 'node_modules/.bin/lighthouse');
  if (!existsSync(cli)) {
    console.log('\nInstalling Lighthouse 11.7.1 into ' + prefix + ' (once)');
    execFileSync('npm', ['install', '--prefix', prefix, '--no-audit', '--no-fund', '--loglevel=error', 'lighthouse@11.7.1'],
      { stdio: 'inherit' });
  }
  const flags = ['--headless=new', '--no-sandbox', '--disable-gpu', '--enable-unsafe-swiftshader'];
  const lighthouse = async (extra) => {
    const out = mkdtempSync(join(tmpdir(), 'skerrow-lighthouse-'));
    try {
      await new Promise((ok, fail) => {
        const child = spawn(cli, [base, '--quiet', '--form-factor=mobile', '--output=json', `--output-path=${join(out, 'lh.json')}`,
          '--only-categories=performance,accessibility,best-practices,pwa', `--chrome-flags=${flags.join(' ')}`, ...extra],
        { env: { ...process.env, CHROME_PATH: chromiumPath() }, stdio: ['ignore', 'ignore', 'inherit'] });
        child.on('exit', (code) => (code === 0 ? ok() : fail(new Error('lighthouse exited ' + code))));
      });
      return JSON.parse(readFileSync(join(out, 'lh.json'), 'utf8'));
    } catch (e) {
      console.log('\nLighthouse: ' + e.message);
      return null;
    } finally {
      rmSync(out, { recursive: true, force: true });
    }
  };
  // Lighthouse's default 4x slowdown stands for a mid-range phone only on the machine it was tuned
  // on: its throttling guide reads the machine's benchmark index (measured before each run, without
  // throttling) and gives the multiplier that makes this machine as slow as that phone. One run
  // reads the index; the calibrated runs use its multiplier.
  const sideways = ['--screenEmulation.width=823', '--screenEmulation.height=412'];
  let calibrated = null;
  if (!skip.has('calibrated')) {
    const probe = await lighthouse([...sideways, '--only-categories=performance']);
    if (probe) {
      const index = probe.environment.benchmarkIndex;
      calibrated = { index, multiplier: cpuMultiplier(index) };
    }
  }
  // Lighthouse's phone is held upright, where the page asks to be turned and the game waits in the
  // background; the game is played sideways, so the same phone in landscape is measured too.
  // Scores move from run to run on a shared machine: each is the median of the runs.
  const cases = [];
  if (!skip.has('default')) {
    cases.push(['mobile (its phone upright), 4x slowdown', []]);
    cases.push(['mobile, the same phone sideways, 4x slowdown', sideways]);
  }
  if (calibrated) {
    const m = calibrated.multiplier.toFixed(2);
    cases.push([`mobile sideways, slowdown calibrated to this machine (benchmark index ${Math.round(calibrated.index)}: ${m}x)`,
      [...sideways, `--throttling.cpuSlowdownMultiplier=${m}`]]);
  }
  for (const [label, extra] of cases) {
    const reports = [];
    for (let i = 0; i < runs; ++i) {
      const report = await lighthouse(extra);
      if (report) reports.push(report);
    }
    if (!reports.length) continue;
    console.log(`\nLighthouse ${reports[0].lighthouseVersion}, ${label}, median of ${reports.length}:`);
    const goals = { pwa: 100, accessibility: 95, 'best-practices': 100, performance: 90 };
    let mid = reports[0];
    for (const [id, goal] of Object.entries(goals)) {
      const scores = reports.map((r) => Math.round(r.categories[id].score * 100));
      const midOf = reports[scores.indexOf(median(scores))];
      if (id === 'performance') mid = midOf;
      const cat = midOf.categories[id];
      const misses = cat.auditRefs.map((r) => midOf.audits[r.id])
        .filter((a) => a && a.score !== null && a.score < 1 && a.scoreDisplayMode !== 'informative' && a.scoreDisplayMode !== 'manual')
        .map((a) => a.id);
      console.log(`  ${cat.title.padEnd(16)} ${String(median(scores)).padStart(3)}   (${scores.join(', ')}; goal: ` +
        `${id === 'pwa' || id === 'best-practices' ? '' : 'at least '}${goal})${misses.length ? '   below 1: ' + misses.join(', ') : ''}`);
    }
    const pick = (id) => median(reports.map((r) => r.audits[id].numericValue));
    console.log(`  first contentful paint ${(pick('first-contentful-paint') / 1000).toFixed(1)} s, largest ` +
      `${(pick('largest-contentful-paint') / 1000).toFixed(1)} s, total blocking ${Math.round(pick('total-blocking-time'))} ms, ` +
      `layout shift ${pick('cumulative-layout-shift').toFixed(3)}`);
    largestTasks(mid);
  }
}

// The longest main-thread tasks of a run (its median performance score's), each with what ran in
// it: the script Lighthouse attributes it to, and that script's own time by kind.
function largestTasks(report) {
  const tasks = (report.audits['long-tasks']?.details?.items || []).slice().sort((a, b) => b.duration - a.duration);
  if (!tasks.length) return console.log('  no main-thread task of 50 ms or more');
  const name = (url) => (url === base ? 'the page (index.html, its inline script)' : url.startsWith(base) ? url.slice(base.length) : url);
  console.log('  the largest main-thread tasks (throttled times):');
  for (const t of tasks.slice(0, 6))
    console.log(`    ${String(Math.round(t.duration)).padStart(5)} ms at ${String(Math.round(t.startTime)).padStart(5)} ms  ${name(t.url)}`);
  const boot = (report.audits['bootup-time']?.details?.items || []).slice(0, 4);
  if (boot.length)
    console.log('  script time: ' + boot.map((b) => `${name(b.url)} ${Math.round(b.scripting)} ms running, ` +
      `${Math.round(b.scriptParseCompile)} ms compiling`).join('; '));
}

// The multiplier for a benchmark index, from Lighthouse's CPU throttling guide (docs/throttling.md,
// its calculator): 150 is 1x, 800 is 2x, 1300 is 3x, and every 233 above 1300 one more; a machine
// slower than the reference phone gets no slowdown.
function cpuMultiplier(index) {
  if (index >= 1300) return 3 + (index - 1300) / 233;
  if (index >= 800) return 2 + (index - 800) / 500;
  if (index >= 150) return 1 + (index - 150) / 650;
  return 1;
}

// ---- sharpness at 3x ----------------------------------------------------------------------------
// Measured as tools/picture-figures measures the window's: the mean absolute Laplacian of the grey
// picture (tools/picture-figures.py, Debian's python3 with pygame and numpy), against the title
// drawn straight from its SVG sources at the same scale, the sharpest it can be.
const helper = join(root, 'tools/picture-figures.py');
const py = (...args) => execFileSync('/usr/bin/python3', [helper, ...args], { env: { ...process.env, PYGAME_HIDE_SUPPORT_PROMPT: '1' } })
  .toString().trim();
function sharpness(png) {
  const [w, h] = execFileSync('convert', [png, '-format', '%w %h', 'info:']).toString().split(' ').map(Number);
  return { value: Number(py('sharpness', png)), w, h };
}

async function titleOnCanvas(viewport, file) {
  const ctx = await browser.createBrowserContext();
  const page = await ctx.newPage();
  await page.emulate({ viewport, userAgent: UA });
  await page.goto(base, { waitUntil: 'load' });
  // The title once its pictures of the page's art set are in (a sharper set follows the 1x title).
  await page.waitForFunction(() => performance.getEntriesByName('skerrow-title').length > 0 &&
    !document.getElementById('loading') && (skerrowPage.artScale === 1 || skerrowPage.packsLoaded.includes('title-sharp')),
  { timeout: 60000 });
  await new Promise((r) => setTimeout(r, 500));
  const r = await page.evaluate(() => document.getElementById('canvas').getBoundingClientRect().toJSON());
  await page.screenshot({ path: file, clip: { x: r.x, y: r.y, width: r.width, height: r.height } });
  await ctx.close();
}

// The desktop program's title in a real full-screen window of w x h under Xvfb and openbox.
async function nativeTitle(w, h, file) {
  const bin = join(root, 'build/skerrow');
  for (const tool of ['Xvfb', 'openbox', 'xdotool', 'import']) {
    try { execFileSync('sh', ['-c', `command -v ${tool}`], { stdio: 'ignore' }); } catch { return `no ${tool}`; }
  }
  if (!existsSync(bin)) return 'no build/skerrow (./run build)';
  const tmp = mkdtempSync(join(tmpdir(), 'skerrow-native-'));
  const kids = [];
  try {
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${w}x${h}x24`, '-nolisten', 'tcp'],
      { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    kids.push(xvfb);
    const display = ':' + (await new Promise((ok) => xvfb.stdio[3].once('data', (d) => ok(String(d).trim()))));
    const env = { ...process.env, DISPLAY: display, SDL_AUDIODRIVER: 'dummy' };
    kids.push(spawn('openbox', [], { env, stdio: 'ignore' }));
    await new Promise((r) => setTimeout(r, 500));
    kids.push(spawn(bin, ['--no-java', '--data-dir', join(tmp, 'data')], { env, stdio: 'ignore' }));
    await new Promise((r) => setTimeout(r, 2500));
    execFileSync('xdotool', ['search', '--sync', '--name', 'Skerrow', 'windowactivate', '--sync', 'key', 'F11'], { env });
    await new Promise((r) => setTimeout(r, 2000));
    execFileSync('import', ['-window', 'root', file], { env });
    return null;
  } catch (e) {
    return 'the window could not be captured: ' + e.message.split('\n')[0];
  } finally {
    for (const k of kids.reverse()) k.kill();
    rmSync(tmp, { recursive: true, force: true });
  }
}

if (!skip.has('sharpness')) {
  const dir = mkdtempSync(join(tmpdir(), 'skerrow-sharp-'));
  try {
    const pagePng = join(dir, 'page.png'), framePng = join(dir, 'frame.png'), upPng = join(dir, 'up.png');
    await titleOnCanvas(PHONE, pagePng);
    const page = sharpness(pagePng);
    await titleOnCanvas({ width: 1024, height: 768, deviceScaleFactor: 1 }, framePng);
    py('upscale', framePng, String(page.w), String(page.h), upPng);
    const up = sharpness(upPng);
    const svgPng = join(dir, 'svg.png');
    py('native-title', join(root, 'assets/src/svg'), String(page.w / 1024), svgPng);
    const svg = sharpness(svgPng);
    console.log(`\nSharpness of the title on a phone at 3x (canvas ${page.w}x${page.h}, art set ` +
      `${await artSetOf(PHONE)}x): mean absolute Laplacian ${page.value.toFixed(2)}`);
    console.log(`  against the 1024x768 frame scaled up: ${up.value.toFixed(2)}, ratio ${(page.value / up.value).toFixed(2)} ` +
      '(goal: at least 1.2)');
    console.log(`  against the title drawn from its sources at ${page.w}x${page.h}: ${svg.value.toFixed(2)}, ` +
      `${(100 * (page.value / svg.value - 1)).toFixed(1)}% (goal: within 5%)`);
    const nativePng = join(dir, 'native.png');
    const why = await nativeTitle(page.w, page.h, nativePng);
    if (why) console.log(`  against the desktop program at ${page.w}x${page.h}: not measured (${why})`);
    else {
      const native = sharpness(nativePng);
      console.log(`  against the desktop program's window at ${native.w}x${native.h}: ${native.value.toFixed(2)}, ` +
        `${(100 * (page.value / native.value - 1)).toFixed(1)}%`);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

async function artSetOf(viewport) {
  const ctx = await browser.createBrowserContext();
  const page = await ctx.newPage();
  await page.emulate({ viewport, userAgent: UA });
  await page.goto(base, { waitUntil: 'domcontentloaded' });
  const scale = await page.evaluate(() => window.skerrowPage?.artScale);
  await ctx.close();
  return scale;
}

await browser.close();
server.close();
