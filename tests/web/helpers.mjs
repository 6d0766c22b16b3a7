// What the browser tests share: where the page's folder is, a served copy of it, and ways to see
// and touch the game on a page (its trace, its scene graph, view points on the canvas).
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
export const buildWeb = resolve(process.env.SKERROW_WEB_BUILD || join(here, '../../build-web'));
export const siteDir = join(buildWeb, 'site');
export const shots = resolve(process.env.SKERROW_WEB_SHOTS || join(buildWeb, 'test-shots'));
mkdirSync(shots, { recursive: true });

export const VIEW = { w: 1024, h: 768 };
// View points (game pixels, top-left origin) of the buttons the tests press.
export const PLAY = [512, 460.8], LEVEL1 = [216, 381], MORE = [512, 560.64], SHARE = [890.88, 674.9];
export const SOUND = [999, 739], HOME = [512, 736];
// A phone in landscape (what the page asks for). At 2 device pixels a CSS pixel, which costs half
// of 3 in software rendering; the layout test checks 3.
export const PHONE = { width: 844, height: 390, deviceScaleFactor: 2, isMobile: true, hasTouch: true, isLandscape: true };
export const PHONE_UA = 'Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36 (KHTML, like Gecko) Mobile Safari/537.36';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
export const trace = (page) => page.evaluate(() => Module.trace.map((l) => JSON.parse(l)));
export const gameTime = (page) => page.evaluate(() => Module._skerrow_web_time());
export const dump = (page) => page.evaluate(() => JSON.parse(Module.ccall('skerrow_web_dump', 'string', [], [])));

export async function waitForTrace(page, match, what, timeout = 15000) {
  const handle = await page.waitForFunction((m) => window.Module && Module.trace && Module.trace.some((l) => {
    const e = JSON.parse(l);
    return Object.entries(m).every(([k, v]) => e[k] === v);
  }), { timeout, polling: 50 }, match).catch(() => null);
  assert.ok(handle, `no trace line like ${JSON.stringify(match)} (${what})`);
}

// Waits for the game to run on a page just loaded; says what the page shows if it does not.
export async function started(page) {
  const ok = await page.waitForFunction(() => window.Module && Module.started, { timeout: 20000 }).catch(() => null);
  if (ok) return;
  const state = await page.evaluate(() => JSON.stringify({
    module: !!window.Module, error: document.querySelector('#error')?.innerText,
    notice: window.skerrowPage?.notice(), packs: window.skerrowPage?.packsLoaded, store: window.Module?.storeMode,
    controlled: !!navigator.serviceWorker?.controller, progress: document.querySelector('#loading')?.getAttribute('aria-valuenow'),
  })).catch((e) => e.message);
  assert.fail(`the game did not start: ${state}`);
}

export async function reload(page) {
  await page.reload({ waitUntil: 'load' });
  await started(page);
}

// Opens the page and waits for the title.
export async function open(page, base) {
  await page.goto(base, { waitUntil: 'load' });
  await started(page);
  await waitForTrace(page, { ev: 'scene', name: 'skerrow' }, 'the title');
}

// Where a view point is on the page.
export async function pagePoint(page, [x, y]) {
  const r = await page.evaluate(() => {
    const b = document.getElementById('canvas').getBoundingClientRect();
    return { left: b.left, top: b.top, width: b.width, height: b.height };
  });
  return [r.left + (x * r.width) / VIEW.w, r.top + (y * r.height) / VIEW.h];
}

export async function touch(page, point) {
  const [x, y] = await pagePoint(page, point);
  await page.touchscreen.tap(x, y);
}

// Two taps 120 ms apart, as the page sees them (the events carry their own times, so a busy machine
// cannot stretch them past a double tap's 300 ms).
export async function doubleTap(page, point) {
  const [x, y] = await pagePoint(page, point);
  const client = await page.createCDPSession();
  const t0 = Date.now() / 1000;
  const at = [['touchStart', 0], ['touchEnd', 0.03], ['touchStart', 0.12], ['touchEnd', 0.15]];
  for (const [type, dt] of at) {
    await client.send('Input.dispatchTouchEvent', { type, timestamp: t0 + dt,
      touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 1 }] });
  }
  await client.detach();
}

export async function click(page, point) {
  const [x, y] = await pagePoint(page, point);
  await page.mouse.click(x, y);
}

// Title -> Play -> level select -> level 1, by touch or by mouse.
export async function toLevel1(page, press = touch) {
  await press(page, PLAY);
  await waitForTrace(page, { ev: 'scene', name: 'levelHome' }, 'the level select');
  await sleep(1000); // the fade blocks input
  await press(page, LEVEL1);
  await waitForTrace(page, { ev: 'scene', name: 'level1' }, 'level 1');
  await page.waitForFunction(() => skerrowPage.game.level === 0, { timeout: 5000 });
}

// A vertical boat on its crossing that will be well inside the view in `lead` seconds, and where.
export async function boatToTap(page, lead) {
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

// Taps boats until one scores in level 1.
export async function scoreInLevel1(page) {
  for (let i = 0; i < 40; ++i) {
    const target = await boatToTap(page, 0.12);
    if (target) await touch(page, target);
    await sleep(250);
    if ((await trace(page)).some((e) => e.ev === 'store' && e.key === 'highscoreL1' && e.value >= 100)) return true;
  }
  return false;
}

// Makes page.requestFullscreen and exitFullscreen count what they are asked and act as a browser
// would (headless has no full screen to give).
export async function fakeFullScreen(page) {
  await page.evaluate(() => {
    window.__fullscreen = { enter: 0, exit: 0, element: null };
    Object.defineProperty(document, 'fullscreenElement', { configurable: true, get: () => window.__fullscreen.element });
    document.documentElement.requestFullscreen = () => {
      window.__fullscreen.enter++;
      window.__fullscreen.element = document.documentElement;
      document.dispatchEvent(new Event('fullscreenchange'));
      return Promise.resolve();
    };
    document.exitFullscreen = () => {
      window.__fullscreen.exit++;
      window.__fullscreen.element = null;
      document.dispatchEvent(new Event('fullscreenchange'));
      return Promise.resolve();
    };
  });
}

export const shot = (page, name) => page.screenshot({ path: join(shots, name) });
