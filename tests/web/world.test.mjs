// The page's world board, on the real server: skerrow-server --web build-web serves the page and
// the API on one origin (127.0.0.1; the page's folder is build-web/site). The panel lists the board in
// the page's HTML, a game played on the page is sent when the player opted in and proven by the
// server's replay, and ?watch=ID plays the world's best in the canvas. What becomes of a sent game
// (proven with its rank, refused with the board's reason, not sent yet) shows in the page's notice
// strip with the panel closed; a game finished while the server is down, or the browser offline, is
// kept and arrives once the board is back. Skipped when build/skerrow-server is not built.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { crc32, deflateSync, inflateSync } from 'node:zlib';
import { launch } from './browser.js';

const here = fileURLToPath(new URL('.', import.meta.url));
const buildWeb = resolve(process.env.SKERROW_WEB_BUILD || join(here, '../../build-web'));
const serverBin = resolve(process.env.SKERROW_SERVER || join(here, '../../build/skerrow-server'));
const shots = resolve(process.env.SKERROW_WEB_SHOTS || join(buildWeb, 'test-shots'));
mkdirSync(shots, { recursive: true });
const VIEW = { w: 1024, h: 768 };
const PLAY = [512, 460.8], LEVEL1 = [216, 381];
const TAB = 9; // the game's key code for Tab, as its trace writes it

let server, browser, base, folder, port = 0;
let db = 'world.db'; // the board's file in `folder`: a test that needs a board of its own names another
const skip = existsSync(serverBin) ? false : `${serverBin} is not built (./run build)`;

// Starts the server (on the port it had before, once it has one) and waits until it listens.
async function startServer(workers = 1) {
  server = spawn(serverBin, ['--listen', `127.0.0.1:${port}`, '--db', `sqlite:${folder}/${db}`, '--workers', String(workers),
    '--web', join(buildWeb, 'site')], { stdio: ['ignore', 'pipe', 'inherit'], env: serverEnv() });
  base = await new Promise((ok, fail) => {
    let out = '';
    server.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/listening on (http:\/\/127\.0\.0\.1:(\d+))/);
      if (m) ok(m[1] + '/');
    });
    server.on('exit', (code) => fail(new Error(`skerrow-server stopped (${code})`)));
  });
  port = Number(new URL(base).port);
}
const serverEnv = () => ({ ...process.env, LANG: 'C.UTF-8', TMPDIR: folder });
async function stopServer() {
  const gone = new Promise((ok) => server.once('exit', ok));
  server.kill('SIGTERM');
  await gone;
  server = null;
}

before(async () => {
  if (skip) return;
  folder = mkdtempSync(join(tmpdir(), 'skerrow-world-page-'));
  await startServer();
  browser = await launch();
});
after(async () => {
  await browser?.close();
  server?.kill();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const trace = (page) => page.evaluate(() => Module.trace.map((l) => JSON.parse(l)));
async function waitForTrace(page, match, what, timeout = 20000) {
  const ok = await page.waitForFunction((m) => window.Module && Module.trace && Module.trace.some((l) => {
    const e = JSON.parse(l);
    return Object.entries(m).every(([k, v]) => e[k] === v);
  }), { timeout, polling: 50 }, match).catch(() => null);
  assert.ok(ok, `no trace line like ${JSON.stringify(match)} (${what})`);
}
async function click(page, [x, y]) {
  const r = await page.evaluate(() => document.getElementById('canvas').getBoundingClientRect().toJSON());
  await page.mouse.click(r.left + (x * r.width) / VIEW.w, r.top + (y * r.height) / VIEW.h);
}
const notice = (page) => page.evaluate(() => skerrowPage.notice());
async function waitForNotice(page, pattern, what, timeout = 60000) {
  const ok = await page.waitForFunction((p) => new RegExp(p).test(skerrowPage.notice()), { timeout, polling: 100 },
    pattern.source).catch(() => null);
  assert.ok(ok, `${what}: the notice says ${JSON.stringify(await notice(page))}`);
  assert.equal(await page.$eval('#world', (e) => e.hidden), true, `${what}: shown with the panel open`);
}

// A page of a fresh browser context (its own key and storage), opted in to send as `who`, with the
// panel closed again.
async function optedIn(who) {
  const ctx = await browser.createBrowserContext();
  const page = await ctx.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(base, { waitUntil: 'load' });
  await page.waitForFunction(() => window.Module && Module.started, { timeout: 30000 });
  await page.waitForSelector('#world-toggle:not([hidden])', { timeout: 10000 });
  // Every pack in before a test takes the server away (the service worker is registered once the
  // last is in): a level whose pack is not in waits for it, with the server down for ever.
  await page.waitForFunction(() => skerrowPage.swRegistered, { timeout: 30000 });
  await page.click('#world-toggle');
  await page.type('#world-name', who);
  await page.$eval('#world-name', (e) => e.dispatchEvent(new Event('change')));
  await page.click('#world-send');
  await page.click('#world-toggle'); // out of the way of the canvas
  return { ctx, page };
}

// Plays level 1 on the page: left alone, it crashes in a few seconds and shows its board, and the
// page keeps the game (its record is kept in window.__records as it is handed to the panel).
async function playLevel1(page) {
  await page.evaluate(() => {
    window.__records = window.__records || [];
    const kept = skerrowWorld.kept;
    if (!kept.wrapped) skerrowWorld.kept = Object.assign((r, ...rest) => { __records.push(Array.from(r)); return kept(r, ...rest); }, { wrapped: true });
  });
  await click(page, PLAY);
  await waitForTrace(page, { ev: 'scene', name: 'levelHome' }, 'the level select');
  await new Promise((r) => setTimeout(r, 1000));
  await click(page, LEVEL1);
  await waitForTrace(page, { ev: 'scene', name: 'level1' }, 'level 1');
}

// A kept record's script, changed by edit, packed again as the page packs it (SKRC, format, CRC-32
// and length of the script, zlib).
function repacked(bytes, edit) {
  const b = Buffer.from(bytes);
  const script = Buffer.from(edit(inflateSync(b.subarray(13)).toString('utf8')), 'utf8');
  const head = Buffer.alloc(13);
  b.copy(head, 0, 0, 5);
  head.writeUInt32LE(crc32(script), 5);
  head.writeUInt32LE(script.length, 9);
  return Array.from(Buffer.concat([head, deflateSync(script, { level: 9 })]));
}

test('a game played on the page is sent, proven (the rank shown outside the panel), listed and watched', { skip }, async () => {
  const { ctx, page } = await optedIn('Pia');
  await playLevel1(page);
  await waitForNotice(page, /^Proven: 0 points, world rank 1 on level 1\.$/, 'the proven game');
  assert.match(await page.$eval('#world-status', (e) => e.textContent), /^Proven: 0 points, world rank 1 on level 1\./);
  await page.click('#world-toggle');
  await page.waitForFunction(() => document.querySelectorAll('#world-list li a').length === 1, { timeout: 10000 });
  const row = await page.$eval('#world-list li', (e) => e.textContent);
  assert.match(row, /^1\.Pia0watch$/);
  assert.equal(await page.$eval('#world-list li a', (a) => a.getAttribute('aria-label')), "watch Pia's game, rank 1, 0 points");
  const played = (await trace(page)).filter((e) => e.ev === 'touch').length;
  await page.screenshot({ path: join(shots, 'world-panel.png') });

  // The world's best, watched in the canvas: the same inputs at the same steps, from the title on
  // (where that game began), to the same board.
  const href = await page.$eval('#world-list li a', (a) => a.getAttribute('href'));
  await page.goto(base + href, { waitUntil: 'load' });
  await page.waitForFunction(() => window.Module && Module.started, { timeout: 30000 });
  await waitForTrace(page, { ev: 'scene', name: 'level1' }, 'the watched game');
  await page.waitForFunction(() => /Watching world game/.test(document.getElementById('world-status')?.textContent || ''),
    { timeout: 10000 });
  await waitForTrace(page, { ev: 'sfx', file: 'iPad/bg.mp3' }, 'the watched game\'s board', 30000);
  const watched = (await trace(page)).filter((e) => e.ev === 'touch').length;
  assert.equal(watched, played, 'the watched game had other touches');
  // The way back to playing: the notice's button (and the panel's link) open the page without ?watch.
  assert.match(await notice(page), /^Watching world game \d+\.$/);
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#notice-action')]);
  assert.equal(new URL(page.url()).search, '', 'still watching');
  await page.waitForSelector('#world-toggle:not([hidden])', { timeout: 30000 });
  assert.equal(await page.$eval('#world-play', (a) => a.hidden), true, 'the way back shows while playing');
  await ctx.close();
});

test('a refused game shows the board\'s reason outside the panel, at intake and after its replay', { skip }, async () => {
  const { ctx, page } = await optedIn('Ro');
  await playLevel1(page);
  await waitForNotice(page, /^Proven: /, 'the game played');
  const record = (await page.evaluate(() => __records))[0];
  const cases = [
    { what: 'a game not played by a person', edit: (s) => s.replace('played-by player', 'played-by script'),
      says: /^The world board refused your level 1 game: the game was played by "?script"?, not by a person\.$/ },
    { what: 'a record that stops before its board', says: /^The world board refused your level 1 game: the record ends before its game's board\.$/,
      edit: (s) => {
        const lines = s.trimEnd().split('\n');
        const last = lines.slice(0, -1).filter((l) => l.startsWith('at ')).pop();
        const frame = Math.round(Number(last.split(' ')[1]) * 60) + 60; // a second after the level's tap
        return lines.slice(0, -1).join('\n') + `\nat ${(frame / 60).toFixed(6)} quit\n`;
      } },
  ];
  for (const c of cases) {
    await page.evaluate((r) => skerrowWorld.kept(new Uint8Array(r), 1, 0), repacked(record, c.edit));
    await waitForNotice(page, c.says, c.what);
  }
  assert.deepEqual(await page.evaluate(() => skerrowWorld.waiting()), [], 'a refused game waits to be sent');
  await ctx.close();
});

test('a game finished while the server is down, or the browser offline, is kept and arrives once it is back', { skip }, async () => {
  const cases = [
    { what: 'the server down', who: 'Dee', down: () => stopServer(), back: () => startServer(), says: /the world board is not answering/ },
    { what: 'the browser offline', who: 'Oli', says: /this browser is offline/,
      down: (page) => page.setOfflineMode(true), back: (page) => page.setOfflineMode(false) },
  ];
  for (const c of cases) {
    const { ctx, page } = await optedIn(c.who);
    await c.down(page);
    await playLevel1(page);
    await waitForNotice(page, /^Not sent yet: /, c.what, 30000);
    assert.match(await notice(page), c.says, c.what);
    // Kept in this browser's IndexedDB, not only in the page's memory.
    const kept = await page.evaluate(() => new Promise((done) => {
      const ask = indexedDB.open('skerrow-world');
      ask.onsuccess = () => {
        const all = ask.result.transaction('outbox').objectStore('outbox').getAll();
        all.onsuccess = () => done(all.result.map((g) => [g.level, g.id]));
      };
    }));
    assert.deepEqual(kept, [[1, 0]], `${c.what}: the outbox`);
    await c.back(page);
    await waitForNotice(page, /^Proven: 0 points, world rank \d+ on level 1\.$/, `${c.what}: once back`, 60000);
    assert.deepEqual(await page.evaluate(() => skerrowWorld.waiting()), [], `${c.what}: still waiting`);
    await ctx.close();
  }
});

test('a queued game is followed until its replay is done, however long it waits', { skip }, async () => {
  // No verifier until the page has waited what would be a long while: its clock runs 20 times as
  // fast (long waits only), so a minute and a half of waiting passes in a few seconds.
  // A board of its own: the board takes the same inputs as the same game, so a level 1 game left
  // alone, as the other tests play it, would be one it has already proven and nothing would wait.
  await stopServer();
  db = 'queued.db';
  await startServer(0);
  const { ctx, page } = await optedIn('Quin');
  await page.evaluate(() => {
    const real = window.setTimeout;
    window.setTimeout = (fn, ms, ...rest) => real(fn, ms >= 500 ? ms / 20 : ms, ...rest);
  });
  await playLevel1(page);
  await waitForNotice(page, /^Your level 1 game was sent; its replay decides the score/, 'the queued game', 30000);
  const asked = () => page.evaluate(() => performance.getEntriesByType('resource').filter((e) => /\/v1\/games\/\d+$/.test(e.name)).length);
  await new Promise((r) => setTimeout(r, 5000));
  const early = await asked();
  await new Promise((r) => setTimeout(r, 2000));
  assert.ok((await asked()) > early, 'the page stopped asking about its queued game');
  const verifier = spawn(serverBin, ['--verify-only', '--db', `sqlite:${folder}/${db}`, '--workers', '1'],
    { stdio: 'ignore', env: serverEnv() });
  try {
    await waitForNotice(page, /^Proven: 0 points, world rank \d+ on level 1\.$/, 'the game once replayed', 60000);
  } finally {
    verifier.kill();
    await ctx.close();
    await stopServer();
    db = 'world.db';
    await startServer();
  }
});

test('the panel: W and Escape, Tab inside it while the canvas keeps Tab for the game, aria-expanded, the safe area, touch scrolling', { skip }, async () => {
  const ctx = await browser.createBrowserContext();
  const page = await ctx.newPage();
  await page.setViewport({ width: 844, height: 390, hasTouch: true, isMobile: true, deviceScaleFactor: 1 });
  const client = await page.createCDPSession();
  await client.send('Emulation.setSafeAreaInsetsOverride', { insets: { left: 48, right: 48, top: 10, bottom: 21 } });
  await page.goto(base, { waitUntil: 'load' });
  await page.waitForFunction(() => window.Module && Module.started, { timeout: 30000 });
  await page.waitForSelector('#world-toggle:not([hidden])', { timeout: 10000 });
  await waitForTrace(page, { ev: 'scene', name: 'skerrow' }, 'the title');
  const expanded = () => page.$eval('#world-toggle', (b) => b.getAttribute('aria-expanded'));
  const focusIn = () => page.evaluate(() => document.activeElement.closest('#world') ? 'panel' : document.activeElement.id || document.activeElement.tagName);
  const tabs = async () => (await trace(page)).filter((e) => e.ev === 'key' && e.code === TAB).length;
  assert.equal(await expanded(), 'false');

  await page.keyboard.press('w');
  await page.waitForFunction(() => !document.getElementById('world').hidden, { timeout: 3000 });
  assert.equal(await expanded(), 'true');
  assert.equal(await focusIn(), 'panel', 'W left the focus outside the panel');
  const first = await page.evaluate(() => document.activeElement.textContent);
  await page.keyboard.press('Tab');
  assert.equal(await focusIn(), 'panel', 'Tab left the panel');
  assert.notEqual(await page.evaluate(() => document.activeElement.textContent), first, 'Tab did not move the focus');
  assert.equal(await tabs(), 0, 'the game got the panel\'s Tab');

  const box = await page.evaluate(() => {
    const r = document.getElementById('world').getBoundingClientRect(), t = document.getElementById('world-toggle').getBoundingClientRect();
    return { panel: [r.left, r.top, r.right, r.bottom], toggle: [t.left, t.top], w: innerWidth, h: innerHeight };
  });
  assert.ok(box.panel[0] >= 48 && box.toggle[0] >= 48 && box.toggle[1] >= 10 && box.panel[2] <= box.w - 48 &&
    box.panel[3] <= box.h - 21, `outside the safe area: ${JSON.stringify(box)}`);
  // A finger's move scrolls the panel (the page blocks it everywhere else).
  const blocked = (selector) => page.evaluate((s) => {
    const target = document.querySelector(s);
    const touch = new Touch({ identifier: 1, target, clientX: 100, clientY: 100 });
    const e = new TouchEvent('touchmove', { cancelable: true, bubbles: true, touches: [touch], targetTouches: [touch] });
    target.dispatchEvent(e);
    return e.defaultPrevented;
  }, selector);
  assert.equal(await blocked('#world-list'), false, 'a touch cannot scroll the panel');
  assert.equal(await blocked('#canvas'), true, 'a touch on the game scrolls the page');
  assert.equal(await page.$eval('#world', (e) => getComputedStyle(e).overflowY), 'auto');

  await page.keyboard.press('Escape');
  await page.waitForFunction(() => document.getElementById('world').hidden, { timeout: 3000 });
  assert.equal(await expanded(), 'false');
  assert.notEqual(await focusIn(), 'panel', 'the focus stayed in the closed panel');
  await new Promise((r) => setTimeout(r, 300));
  // On the title the game's Escape quits: it must not have had this one.
  assert.equal(await page.$eval('#error', (e) => e.hidden), true, 'Escape reached the game');

  // On another control of the page's own (the full-screen button) Tab is the browser's too.
  await page.focus('#fullscreen');
  await page.keyboard.press('Tab');
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(await tabs(), 0, 'the game got Tab from the full-screen button');

  // The focus on the canvas: Tab is the game's.
  await page.focus('#canvas');
  await page.keyboard.press('Tab');
  await waitForTrace(page, { ev: 'key', code: TAB }, 'the game\'s Tab');
  assert.equal(await focusIn(), 'canvas', 'Tab took the focus off the canvas');
  await ctx.close();
});
