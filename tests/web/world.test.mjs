// The page's world board, on the real server: skerrow-server --web build-web serves the page and
// the API on one origin (127.0.0.1; the page's folder is build-web/site). The panel lists the board in the page's HTML, a game played on
// the page is sent when the player opted in and proven by the server's replay, and ?watch=ID plays
// the world's best in the canvas. Skipped when build/skerrow-server is not built.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launch } from './browser.js';

const here = fileURLToPath(new URL('.', import.meta.url));
const buildWeb = resolve(process.env.SKERROW_WEB_BUILD || join(here, '../../build-web'));
const serverBin = resolve(process.env.SKERROW_SERVER || join(here, '../../build/skerrow-server'));
const shots = resolve(process.env.SKERROW_WEB_SHOTS || join(buildWeb, 'test-shots'));
mkdirSync(shots, { recursive: true });
const VIEW = { w: 1024, h: 768 };
const PLAY = [512, 460.8], LEVEL1 = [216, 381];

let server, browser, base, folder;
const skip = existsSync(serverBin) ? false : `${serverBin} is not built (./run build)`;

before(async () => {
  if (skip) return;
  folder = mkdtempSync(join(tmpdir(), 'skerrow-world-page-'));
  server = spawn(serverBin, ['--listen', '127.0.0.1:0', '--db', `sqlite:${folder}/world.db`, '--workers', '1',
    '--web', join(buildWeb, 'site')], { stdio: ['ignore', 'pipe', 'inherit'] });
  base = await new Promise((ok, fail) => {
    let out = '';
    server.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/listening on (http:\/\/127\.0\.0\.1:\d+)/);
      if (m) ok(m[1] + '/');
    });
    server.on('exit', (code) => fail(new Error(`skerrow-server stopped (${code})`)));
  });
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

test('a game played on the page is sent, proven, listed and watched', { skip }, async () => {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(base, { waitUntil: 'load' });
  await page.waitForFunction(() => window.Module && Module.started, { timeout: 30000 });
  await page.waitForSelector('#world-toggle:not([hidden])', { timeout: 10000 });
  await page.click('#world-toggle');
  await page.type('#world-name', 'Pia');
  await page.$eval('#world-name', (e) => e.dispatchEvent(new Event('change')));
  await page.click('#world-send');
  await page.click('#world-toggle'); // out of the way of the canvas

  await click(page, PLAY);
  await waitForTrace(page, { ev: 'scene', name: 'levelHome' }, 'the level select');
  await new Promise((r) => setTimeout(r, 1000));
  await click(page, LEVEL1);
  await waitForTrace(page, { ev: 'scene', name: 'level1' }, 'level 1');
  // Left alone, level 1 crashes in a few seconds and shows its board: the page keeps the game and
  // the panel sends it; the server's replay decides the score.
  await page.waitForFunction(() => /Proven|Refused|Not sent/.test(document.getElementById('world-status').textContent),
    { timeout: 60000, polling: 100 });
  const said = await page.$eval('#world-status', (e) => e.textContent);
  assert.match(said, /^Proven: 0 points, rank 1 on level 1\./);
  await page.click('#world-toggle');
  await page.waitForFunction(() => document.querySelectorAll('#world-list li a').length === 1, { timeout: 10000 });
  const row = await page.$eval('#world-list li', (e) => e.textContent);
  assert.match(row, /^1\.Pia0watch$/);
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
  await page.close();
});
