// The browser build in Debian's chromium: the page at desktop size with the mouse, then on a
// phone-sized touch screen: a tapped boat scores, a crash brings the board, the high score survives
// a reload, share and the more link reach the browser, a hidden tab pauses the level, a damaged
// store starts with defaults. Screenshots go to $SKERROW_WEB_SHOTS (default build-web/test-shots).
//   node --test tests/web/           (needs build-web/ from ./run web)
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launch } from './browser.js';
import { serve } from './serve.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const buildWeb = resolve(process.env.SKERROW_WEB_BUILD || join(here, '../../build-web'));
const shots = resolve(process.env.SKERROW_WEB_SHOTS || join(buildWeb, 'test-shots'));
mkdirSync(shots, { recursive: true });

const VIEW = { w: 1024, h: 768 };
const PLAY = [512, 460.8], LEVEL1 = [216, 381], MORE = [512, 560.64], SHARE = [890.88, 674.9];
const SOUND = [999, 739];
const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

let server, browser, base;
before(async () => {
  server = await serve(buildWeb);
  base = `http://127.0.0.1:${server.address().port}/`;
  browser = await launch();
});
after(async () => {
  await browser?.close();
  server?.close();
});

// ---- helpers -------------------------------------------------------------------------------------
const trace = (page) => page.evaluate(() => Module.trace.map((l) => JSON.parse(l)));
const gameTime = (page) => page.evaluate(() => Module._skerrow_web_time());
const dump = (page) => page.evaluate(() => JSON.parse(Module.ccall('skerrow_web_dump', 'string', [], [])));

async function waitForTrace(page, match, what, timeout = 15000) {
  const handle = await page.waitForFunction((m) => Module.trace.some((l) => {
    const e = JSON.parse(l);
    return Object.entries(m).every(([k, v]) => e[k] === v);
  }), { timeout, polling: 50 }, match).catch(() => null);
  assert.ok(handle, `no trace line like ${JSON.stringify(match)} (${what})`);
}

async function open(page) {
  await page.goto(base, { waitUntil: 'load' });
  await page.waitForFunction(() => Module.started, { timeout: 20000 });
  await waitForTrace(page, { ev: 'scene', name: 'skerrow' }, 'the title');
}

// Where a view point (game pixels, top-left origin) is on the page.
async function pagePoint(page, [x, y]) {
  const r = await page.evaluate(() => {
    const b = document.getElementById('canvas').getBoundingClientRect();
    return { left: b.left, top: b.top, width: b.width, height: b.height };
  });
  return [r.left + (x * r.width) / VIEW.w, r.top + (y * r.height) / VIEW.h];
}

async function touch(page, point) {
  const [x, y] = await pagePoint(page, point);
  await page.touchscreen.tap(x, y);
}

async function click(page, point) {
  const [x, y] = await pagePoint(page, point);
  await page.mouse.click(x, y);
}

// A vertical boat on its crossing that will be well inside the view in `lead` seconds, and where.
async function boatToTap(page, lead) {
  const now = await gameTime(page);
  const spawns = (await trace(page)).filter((e) => e.ev === 'spawn' && e.to && (e.tag === 3 || e.tag === 4));
  for (const s of spawns.reverse()) {
    const k = (now + lead - s.t) / s.duration;
    if (k <= 0 || k >= 1) continue;
    const x = s.from[0] + (s.to[0] - s.from[0]) * k, y = s.from[1] + (s.to[1] - s.from[1]) * k;
    if (y > 150 && y < 650) return [x, VIEW.h - y];
  }
  return null;
}

const shot = (page, name) => page.screenshot({ path: join(shots, name) });

// ---- the tests -----------------------------------------------------------------------------------
test('the title shows; the mouse plays level 1; the page keeps 4:3', async () => {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 720 });
  await open(page);
  await new Promise((r) => setTimeout(r, 300));
  await shot(page, 'title-desktop.png');
  const box = await page.evaluate(() => document.getElementById('canvas').getBoundingClientRect().toJSON());
  assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, `canvas ${box.width}x${box.height} is not 4:3`);
  assert.ok(Math.abs(box.height - 720) < 1 && Math.abs(box.left - (1280 - box.width) / 2) < 1, 'canvas not centred');
  // The full-screen button asks the browser for full screen (headless has none to give: observed).
  await page.evaluate(() => {
    window.__fullscreen = 0;
    document.documentElement.requestFullscreen = () => { window.__fullscreen++; return Promise.resolve(); };
  });
  await page.click('#fullscreen');
  assert.equal(await page.evaluate(() => window.__fullscreen), 1, 'the button did not ask for full screen');
  assert.equal((await trace(page)).filter((e) => e.ev === 'touch').length, 0, 'the button reached the game');
  await click(page, PLAY);
  await waitForTrace(page, { ev: 'scene', name: 'levelHome' }, 'the level select after Play');
  await new Promise((r) => setTimeout(r, 1000)); // the fade blocks input
  await click(page, LEVEL1);
  await waitForTrace(page, { ev: 'scene', name: 'level1' }, 'level 1 after its button');
  await page.close();
});

test('on a phone: tap a boat, score, crash, board, share, more, reload keeps the best', async () => {
  const ctx = await browser.createBrowserContext();
  const page = await ctx.newPage();
  await page.emulate({ viewport: PHONE, userAgent: 'Mozilla/5.0 (Linux; Android 14) Mobile' });
  await open(page);
  await shot(page, 'title-phone.png');
  await touch(page, PLAY);
  await waitForTrace(page, { ev: 'scene', name: 'levelHome' }, 'the level select');
  await new Promise((r) => setTimeout(r, 1000));
  await touch(page, LEVEL1);
  await waitForTrace(page, { ev: 'scene', name: 'level1' }, 'level 1');
  const sound = await page.evaluate(() => Module.SDL2?.audioContext?.state ?? 'none');
  assert.notEqual(sound, 'suspended', 'sound did not start on the first touch');

  // Tap boats until one scores (each aim leads the boat by the time a tap takes to arrive).
  let scored = false;
  for (let i = 0; i < 40 && !scored; ++i) {
    const target = await boatToTap(page, 0.12);
    if (target) await touch(page, target);
    await new Promise((r) => setTimeout(r, 250));
    scored = (await trace(page)).some((e) => e.ev === 'store' && e.key === 'highscoreL1' && e.value >= 100);
  }
  await shot(page, 'level1-phone.png');
  assert.ok(scored, 'no boat tap raised the score');
  const touches = (await trace(page)).filter((e) => e.ev === 'touch' && e.phase === 'began').length;
  const ends = (await trace(page)).filter((e) => e.ev === 'touch' && e.phase === 'ended').length;
  assert.equal(touches, ends, 'a tap reached the game as more than one touch');

  // Left alone, the boats meet: the board comes up.
  await page.waitForFunction(() => {
    const d = JSON.parse(Module.ccall('skerrow_web_dump', 'string', [], []));
    return d.nodes.some((n) => n.file === 'iPad/score-board-ipad.png' && n.visible);
  }, { timeout: 30000, polling: 200 });
  await new Promise((r) => setTimeout(r, 300));
  await shot(page, 'board-phone.png');
  const best = Math.max(...(await trace(page)).filter((e) => e.key === 'highscoreL1').map((e) => e.value));

  // Share: the Web Share API where the browser can share files (stubbed: headless has none).
  await page.evaluate(() => {
    window.__shared = [];
    navigator.canShare = () => true;
    navigator.share = async (data) => { window.__shared.push({ files: data.files.map((f) => [f.name, f.type, f.size]), url: data.url }); };
  });
  await touch(page, SHARE);
  await page.waitForFunction(() => window.__shared.length > 0, { timeout: 5000 });
  const shared = await page.evaluate(() => window.__shared[0]);
  assert.equal(shared.files[0][1], 'image/jpeg');
  assert.ok(shared.files[0][2] > 10000, 'the shared picture is too small to be a screenshot');
  assert.match(shared.url, /^https:\/\//);
  await waitForTrace(page, { ev: 'java', method: 'shareURL' }, 'the bridge reached the JavaScript side');
  // The bridge took its way through a VM that knows the thread, as with the desktop's Java VM.
  const logs = (await trace(page)).filter((e) => e.ev === 'log').map((e) => e.text);
  const from = logs.indexOf('Static Share URL');
  assert.deepEqual(logs.slice(from, from + 3), ['Static Share URL', 'helloWorld Status: 0', 'shareURL Done ']);
  // Without the API the picture is downloaded.
  await page.evaluate(() => { navigator.canShare = undefined; });
  const client = await page.createCDPSession();
  await client.send('Browser.setDownloadBehavior', { behavior: 'deny', eventsEnabled: true });
  const download = new Promise((ok) => client.on('Browser.downloadWillBegin', (e) => ok(e.suggestedFilename)));
  await touch(page, SHARE);
  assert.equal(await Promise.race([download, new Promise((r) => setTimeout(() => r('none'), 5000))]), 'skerrow.jpg');

  // Reload: the best score comes back from IndexedDB and the title's More opens a new tab.
  await page.waitForFunction(() => Module.storeSyncs > 0, { timeout: 5000 });
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => Module.started, { timeout: 20000 });
  await touch(page, PLAY);
  await waitForTrace(page, { ev: 'scene', name: 'levelHome' }, 'the level select after the reload');
  await new Promise((r) => setTimeout(r, 1000));
  await touch(page, LEVEL1);
  await waitForTrace(page, { ev: 'scene', name: 'level1' }, 'level 1 after the reload');
  await new Promise((r) => setTimeout(r, 1200));
  const labels = (await dump(page)).nodes.filter((n) => n.type === 'label').map((n) => n.text);
  assert.ok(labels.some((t) => t && t.includes(String(best))), `best ${best} not shown after reload: ${labels}`);

  // A hidden tab pauses the level as its pause button does, without the click.
  const clicks = (await trace(page)).filter((e) => e.file === 'iPad/button.mp3').length;
  await page.evaluate(() => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await waitForTrace(page, { ev: 'director', paused: true }, 'the level paused when the tab was hidden');
  await waitForTrace(page, { ev: 'director', animating: false }, 'the game went to the background');
  await page.evaluate(() => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => false });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await waitForTrace(page, { ev: 'director', animating: true }, 'the game came back');
  assert.equal((await trace(page)).filter((e) => e.file === 'iPad/button.mp3').length, clicks, 'the pause clicked');
  assert.ok((await dump(page)).nodes.some((n) => n.file === 'iPad/playicon-ipad.png'), 'no play button: not paused');
  await ctx.close();
});

test('a double tap goes full screen; the sound setting survives a reload', async () => {
  const ctx = await browser.createBrowserContext();
  const page = await ctx.newPage();
  await page.emulate({ viewport: PHONE, userAgent: 'Mozilla/5.0 (Linux; Android 14) Mobile' });
  await open(page);
  const soundIcon = async () => (await dump(page)).nodes.find((n) => /soundo(n|ff)icon/.test(n.file || ''))?.file;
  // A double tap asks for full screen; a single tap does not.
  await page.evaluate(() => {
    window.__fullscreen = 0;
    document.documentElement.requestFullscreen = () => { window.__fullscreen++; return Promise.resolve(); };
  });
  await touch(page, [100, 100]);
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(await page.evaluate(() => window.__fullscreen), 0, 'one tap went full screen');
  await touch(page, [100, 100]);
  await touch(page, [100, 100]);
  assert.equal(await page.evaluate(() => window.__fullscreen), 1, 'a double tap did not go full screen');
  for (const [round, expected] of [[1, 'iPad/soundonicon-ipad.png'], [2, 'iPad/soundofficon-ipad.png']]) {
    if (round === 2) {
      await page.reload({ waitUntil: 'load' });
      await page.waitForFunction(() => Module.started, { timeout: 20000 });
    }
    await touch(page, PLAY);
    await waitForTrace(page, { ev: 'scene', name: 'levelHome' }, 'the level select');
    await new Promise((r) => setTimeout(r, 1000));
    await touch(page, LEVEL1);
    await waitForTrace(page, { ev: 'scene', name: 'level1' }, 'level 1');
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal(await soundIcon(), expected, `round ${round}`);
    if (round === 1) {
      await touch(page, SOUND);
      await waitForTrace(page, { ev: 'store', key: 'sound', value: true }, 'sound switched off');
      await page.waitForFunction(() => Module.storeSyncs > 0, { timeout: 5000 });
    }
  }
  await ctx.close();
});

test('the more link opens in a new tab; a damaged store starts with defaults', async () => {
  const ctx = await browser.createBrowserContext();
  const page = await ctx.newPage();
  await page.emulate({ viewport: PHONE, userAgent: 'Mozilla/5.0 (Linux; Android 14) Mobile' });
  await open(page);
  await page.evaluate(() => {
    window.__opened = [];
    window.open = (url, target, features) => { window.__opened.push([url, target, features]); return null; };
  });
  await touch(page, MORE);
  await page.waitForFunction(() => window.__opened.length > 0, { timeout: 5000 });
  const [url, target] = await page.evaluate(() => window.__opened[0]);
  assert.match(url, /^https:\/\//);
  assert.equal(target, '_blank');
  await waitForTrace(page, { ev: 'java', method: 'openURL' }, 'openURL through the bridge');

  // Write garbage over the store, let it reach IndexedDB, reload: defaults, and a clear line.
  await page.evaluate(() => new Promise((ok) => {
    Module.FS.writeFile('/data/settings.db', 'this is not a database, it only looks like one'.repeat(200));
    for (const side of ['-wal', '-shm']) try { Module.FS.unlink('/data/settings.db' + side); } catch {}
    Module.FS.syncfs(false, ok);
  }));
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => Module.started, { timeout: 20000 });
  await touch(page, PLAY);
  await waitForTrace(page, { ev: 'scene', name: 'levelHome' }, 'the level select');
  const lines = (await trace(page)).filter((e) => e.ev === 'log' && /not a usable database/.test(e.text));
  assert.equal(lines.length, 1, 'the damaged store was not moved aside with one line');
  const files = await page.evaluate(() => Module.FS.readdir('/data'));
  assert.ok(files.some((f) => f.startsWith('settings.db.corrupt-')), `no corrupt copy kept: ${files}`);
  await ctx.close();
});

test('offline after the first visit: the service worker keeps every file', async () => {
  const ctx = await browser.createBrowserContext();
  const page = await ctx.newPage();
  await page.setViewport({ width: 800, height: 600 });
  await open(page);
  await page.waitForFunction(async () => {
    const reg = await navigator.serviceWorker.getRegistration();
    return !!(reg && reg.active);
  }, { timeout: 20000, polling: 200 });
  const manifest = await page.evaluate(async () => (await fetch('manifest.webmanifest')).json());
  assert.ok(manifest.icons.some((i) => i.sizes === '512x512'));
  await page.setOfflineMode(true);
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => Module.started, { timeout: 20000 });
  await waitForTrace(page, { ev: 'scene', name: 'skerrow' }, 'the title while offline');
  await ctx.close();
});
