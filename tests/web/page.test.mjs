// The page around the game, in Debian's chromium: what a player sees while it loads and when
// loading fails, its layout on a phone, and how it behaves with touches, the focus, the back
// gesture, full screen, sound, and storage it cannot use.
//   node --test tests/web/page.test.mjs       (needs build-web/site from ./run web)
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, test } from 'node:test';
import {
  HOME, LEVEL1, PHONE, PHONE_UA, PLAY, doubleTap, fakeFullScreen, gameTime, open, pagePoint, shot, siteDir, sleep,
  started, toLevel1, touch, trace, waitForTrace,
} from './helpers.mjs';
import { servedSite } from './site.mjs';

const served = servedSite();
const { log } = served;

const site = JSON.parse(/<script type="application\/json" id="site">(.*?)<\/script>/s
  .exec(readFileSync(join(siteDir, 'index.html'), 'utf8'))[1].replace(/<\\\//g, '</'));
const title1x = site.packs.find((p) => p.name === 'title' && p.scale === 1);

async function phone(ctx, setup, viewport = PHONE) {
  const page = await ctx.newPage();
  await page.emulate({ viewport, userAgent: PHONE_UA });
  if (setup) await page.evaluateOnNewDocument(setup);
  return page;
}

// The colours of some points of a screenshot (page pixels), read by the page's own canvas.
async function colours(page, png, points) {
  return page.evaluate(async (b64, pts, dpr) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = new OffscreenCanvas(img.width, img.height);
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    return pts.map(([x, y]) => Array.from(g.getImageData(Math.round(x * dpr), Math.round(y * dpr), 1, 1).data.slice(0, 3)));
  }, png.toString('base64'), points, await page.evaluate(() => devicePixelRatio));
}

// The mean absolute Laplacian of the canvas's pixels on screen (grey levels), read by the page.
async function canvasSharpness(page) {
  const r = await page.evaluate(() => document.getElementById('canvas').getBoundingClientRect().toJSON());
  const png = await page.screenshot({ clip: { x: r.x, y: r.y, width: r.width, height: r.height } });
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const w = img.width, h = img.height;
    const g = new OffscreenCanvas(w, h).getContext('2d');
    g.drawImage(img, 0, 0);
    const px = g.getImageData(0, 0, w, h).data;
    const grey = new Float32Array(w * h);
    for (let i = 0; i < w * h; ++i) grey[i] = 0.299 * px[4 * i] + 0.587 * px[4 * i + 1] + 0.114 * px[4 * i + 2];
    let sum = 0;
    for (let y = 1; y < h - 1; ++y) for (let x = 1; x < w - 1; ++x) {
      const i = y * w + x;
      sum += Math.abs(4 * grey[i] - grey[i - 1] - grey[i + 1] - grey[i - w] - grey[i + w]);
    }
    return sum / ((w - 2) * (h - 2));
  }, png.toString('base64'));
}

test('a slow first visit shows the loading view from the first paint, then the title, without a layout shift', async (t) => {
  const ctx = await served.context(t);
  const page = await phone(ctx, () => {
    window.__shifts = 0;
    window.__progress = [];
    // Whether the game had started when the page first painted, noted at that moment (a slow
    // machine may start the game while the test is still looking at the loading view).
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) {
        if (e.name === 'first-contentful-paint') window.__paintedBeforeStart = window.Module?.started !== true;
      }
    }).observe({ type: 'paint', buffered: true });
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) if (!e.hadRecentInput) window.__shifts += e.value;
    }).observe({ type: 'layout-shift', buffered: true });
    document.addEventListener('readystatechange', () => {
      const bar = document.getElementById('loading');
      if (!bar || window.__watching) return;
      window.__watching = true;
      new MutationObserver(() => window.__progress.push(Number(bar.getAttribute('aria-valuenow'))))
        .observe(bar, { attributes: true, attributeFilter: ['aria-valuenow'] });
    });
  }, { ...PHONE, deviceScaleFactor: 3 });
  let releaseSharp;
  const sharpGate = new Promise((ok) => { releaseSharp = ok; });
  t.after(() => { releaseSharp(); served.alter = null; });
  served.alter = (p) => (p.includes('/title-sharp.') ? { wait: sharpGate } : null);
  const client = await page.createCDPSession();
  // 5 Mbit/s with 40 ms: a slow home line, slow enough that the loading view is still up while the
  // test looks at it on a busy two-core machine, quick enough for a test (about 3 s to the title).
  await client.send('Network.enable');
  await client.send('Network.emulateNetworkConditions', { offline: false, latency: 40,
    downloadThroughput: 5e6 / 8, uploadThroughput: 2e6 / 8 });
  log.length = 0;
  await page.goto(served.base, { waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => Number(document.getElementById('loading').getAttribute('aria-valuenow')) > 20,
    { polling: 20, timeout: 20000 });
  const loadingShot = await page.screenshot();
  await shot(page, 'loading-phone.png');
  const [plaque, bar, sky] = await colours(page, loadingShot, await Promise.all([[512, 350], [420, 461], [512, 30]]
    .map((p) => pagePoint(page, p))));
  const early = await page.evaluate(() => ({
    fcp: performance.getEntriesByName('first-contentful-paint')[0]?.startTime,
    wasm: performance.getEntriesByType('resource').find((r) => r.name.endsWith('.wasm'))?.responseEnd,
    paintedBeforeStart: window.__paintedBeforeStart,
  }));
  assert.ok(early.fcp !== undefined && early.paintedBeforeStart === true, 'nothing painted before the game started');
  assert.ok(early.wasm === undefined || early.fcp < early.wasm, `first paint ${early.fcp} ms, after the program ${early.wasm} ms`);
  await started(page);
  await waitForTrace(page, { ev: 'scene', name: 'skerrow' }, 'the title');
  await page.waitForFunction(() => !document.getElementById('loading'), { timeout: 5000 });
  await client.send('Network.emulateNetworkConditions', { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  // The title comes up with the 1x pictures; once its pictures of the sharper set are in (held at
  // the server until now), it is drawn with them.
  await sleep(300);
  const blurred = await canvasSharpness(page);
  releaseSharp();
  await page.waitForFunction(() => skerrowPage.packsLoaded.includes('title-sharp'), { timeout: 10000 });
  await sleep(300);
  const sharp = await canvasSharpness(page);
  await shot(page, 'title-sharp-phone.png');
  assert.ok(sharp > blurred * 1.15, `the title did not sharpen with its 2x pictures: ${blurred.toFixed(2)} -> ${sharp.toFixed(2)}`);
  // The sky and the sunset show through the clear corners of the plaque's and Play's pictures while
  // their sharp copies are made and after (a frame left on screen that drew them unblended showed
  // black boxes there for a second).
  for (const wait of [0, 2000]) {
    await sleep(wait);
    const corners = await colours(page, await page.screenshot(), await Promise.all([[196, 145], [385, 424]]
      .map((p) => pagePoint(page, p))));
    for (const c of corners) assert.ok(Math.max(...c) > 60, `a picture's clear corner shows black (${c}), ${wait} ms on`);
  }
  const seen = await page.evaluate(() => window.__progress);
  assert.ok(seen.length >= 3 && seen.some((p) => p > 0 && p < 100), `the bar did not move with the bytes: ${seen}`);
  assert.deepEqual(seen, [...seen].sort((a, b) => a - b), 'the bar went back');

  const layout = await page.evaluate(() => {
    const c = document.getElementById('canvas').getBoundingClientRect();
    return {
      shifts: window.__shifts, title: document.title,
      viewport: document.querySelector('meta[name=viewport]').content,
      touchAction: getComputedStyle(document.body).touchAction,
      css: [c.width, c.height], backing: [document.getElementById('canvas').width, document.getElementById('canvas').height],
      dpr: devicePixelRatio, scale: skerrowPage.artScale, scales: skerrowPage.site.scales,
    };
  });
  assert.ok(layout.shifts < 0.1, `layout shift ${layout.shifts}`);
  assert.ok(plaque[2] > 80 && plaque[2] > plaque[0], `the plaque is not the title's blue: ${plaque}`);
  assert.ok(sky.some((c) => c > 20), `the loading view is black: ${sky}`);
  assert.ok(bar.some((c) => c > 20), `no progress bar: ${bar}`);
  assert.equal(layout.title, 'Skerrow');
  assert.doesNotMatch(layout.viewport, /user-scalable|maximum-scale/, 'zoom is blocked by the viewport');
  assert.equal(layout.touchAction, 'none', 'the page leaves pinch zoom on');
  // The canvas has the screen's own pixels, and the art set is the one for its scale.
  assert.deepEqual(layout.backing, layout.css.map((v) => Math.round(v * layout.dpr)), 'the canvas is not at device pixels');
  // A 520x390 frame at 3x is 1.52 device pixels a view pixel: the 2x set (art-sets.test.mjs holds
  // the page and the engine to a table of screens).
  const out = layout.backing[0] / 1024;
  const expected = 2;
  assert.ok(layout.scales.includes(2) && layout.scales.includes(3), `the build has no 2x and 3x sets: ${layout.scales}`);
  assert.equal(layout.scale, expected, `art set ${layout.scale} for a canvas at ${out.toFixed(2)}x`);
  const packs = log.filter((l) => l.path.startsWith('/packs/')).map((l) => l.path);
  assert.ok(packs.length > 0 && packs.every((p) => p.includes(`.${expected}x.`) || p.includes('/title.1x.')),
    `other art sets fetched: ${packs}`);
  // The title needed its own pack only; the others came after it.
  const titleAt = await page.evaluate(() => performance.timeOrigin + performance.getEntriesByName('skerrow-title')[0].startTime);
  const beforeTitle = log.filter((l) => l.path.startsWith('/packs/') && l.at <= titleAt).map((l) => l.path.split('/')[2].split('.')[0]);
  assert.deepEqual(beforeTitle, ['title'], 'the title waited for more than its pack');
  assert.ok(packs.length > 1, 'no pack followed the title');
});

test('each way loading can fail shows the error view in plain words, and its retry', async (t) => {
  const wasm = site.wasm.url, js = site.js.url;
  const damaged = Buffer.from(readFileSync(join(siteDir, title1x.url)));
  damaged[damaged.length >> 1] ^= 0xff;
  const cases = [
    { what: 'a truncated program', alter: (p) => (p.endsWith(wasm) ? { truncate: 1000 } : null), text: /damaged or cut short/ },
    { what: 'a missing script', alter: (p) => (p.endsWith(js) ? { status: 404 } : null), text: /missing on the server/ },
    { what: 'a damaged title pack', alter: (p) => (p.endsWith(title1x.url) ? { body: damaged } : null), text: /arrived damaged/ },
    { what: 'a dropped connection', alter: (p) => (p.endsWith(wasm) ? { hangup: true } : null), text: /could not be downloaded|stopped half-way/,
      every: true }, // the browser tries a dropped request again once by itself
    { what: 'no WebAssembly', setup: () => { delete window.WebAssembly; }, text: /needs WebAssembly/ },
    { what: 'a failed compile', setup: () => { WebAssembly.compile = () => Promise.reject(new WebAssembly.CompileError('bad code')); },
      text: /could not start the game/ },
    { what: 'no memory', setup: () => {
      WebAssembly.instantiate = () => Promise.reject(new RangeError('WebAssembly.Instance(): Out of memory'));
    }, text: /ran out of memory/ },
  ];
  for (const c of cases) {
    const ctx = await served.context(t);
    const page = await phone(ctx, c.setup);
    let failures = 0;
    served.alter = c.alter ? (p) => {
      const change = c.alter(p);
      if (change) failures++;
      return c.every || failures === 1 ? change : null;
    } : null;
    await page.goto(served.base, { waitUntil: 'load' });
    const shown = await page.waitForFunction(() => !document.getElementById('error').hidden, { timeout: 15000 }).catch(() => null);
    assert.ok(shown, `${c.what}: no error view`);
    const text = await page.evaluate(() => document.querySelector('#error p').textContent);
    assert.match(text, c.text, `${c.what}: ${text}`);
    assert.equal(await page.evaluate(() => window.Module?.started === true), false, `${c.what}: the game started anyway`);
    if (c.what === 'a truncated program') {
      await shot(page, 'error-phone.png');
      await page.click('#error button'); // the server sends the whole file this time
      await started(page);
      await waitForTrace(page, { ev: 'scene', name: 'skerrow' }, 'the title after the retry');
    }
    served.alter = null;
    await ctx.close();
  }
});

test('a level asked for before its pictures are in: the game holds, drops taps, then goes on', async (t) => {
  let release;
  const gate = new Promise((ok) => { release = ok; });
  served.alter = (p) => (p.startsWith('/packs/') && !p.includes('/title.') ? { wait: gate } : null);
  const ctx = await served.context(t);
  after(() => { release(); served.alter = null; });
  const page = await phone(ctx);
  await open(page, served.base);
  await touch(page, PLAY);
  await page.waitForFunction(() => !document.getElementById('wait').hidden, { timeout: 5000 });
  const t0 = await gameTime(page);
  await touch(page, LEVEL1); // the level select is not there yet: this tap must not reach the game
  await sleep(600);
  assert.equal(await gameTime(page), t0, 'the game ran on while its pictures were missing');
  const taps = (await trace(page)).filter((e) => e.ev === 'touch' && e.phase === 'began').length;
  assert.equal(taps, 1, 'a tap reached the game while it waited');
  release();
  served.alter = null;
  await page.waitForFunction(() => document.getElementById('wait').hidden, { timeout: 10000 });
  await sleep(1200);
  assert.ok((await gameTime(page)) > t0 + 0.5, 'the game did not go on');
  // The level select's harbour came late but shows.
  const [sea] = await colours(page, await page.screenshot(), [await pagePoint(page, [900, 600])]);
  assert.ok(sea.some((c) => c > 30), `the level select is black: ${sea}`);
  await shot(page, 'levelselect-late-phone.png');
  await touch(page, LEVEL1);
  await waitForTrace(page, { ev: 'scene', name: 'level1' }, 'level 1 after the wait');
});

test('a connection saving data fetches only the level asked for, and the notice says which are ready offline', async (t) => {
  const ctx = await served.context(t);
  const page = await phone(ctx, () => Object.defineProperty(navigator, 'connection',
    { get: () => ({ saveData: true, effectiveType: '4g', addEventListener() {} }) }));
  log.length = 0;
  await open(page, served.base);
  await sleep(1500); // what a full connection would fetch in the background by now
  const packsSent = () => log.filter((l) => l.status === 200 && l.path.startsWith('/packs/'))
    .map((l) => l.path.split('/')[2].split('.')[0]);
  assert.deepEqual(packsSent(), ['title'], 'packs fetched before the player asked for them');
  assert.match(await page.evaluate(() => skerrowPage.notice()), /Ready offline: none yet\./);
  await toLevel1(page);
  assert.deepEqual(packsSent().sort(), ['play', 'select', 'title'], 'more than level 1 and what it needs');
  assert.match(await page.evaluate(() => skerrowPage.notice()), /Ready offline: level 1\./);
  assert.deepEqual(await page.evaluate(() => skerrowPage.levelsReady()), [1]);
});

test('sound starts with the first touch, not before', async (t) => {
  const ctx = await served.context(t);
  // Headless chromium lets sound play at once; a phone's browser does not until a gesture.
  const page = await phone(ctx, () => {
    const Real = window.AudioContext;
    window.AudioContext = window.webkitAudioContext = class extends Real {
      constructor(...args) {
        super(...args);
        super.suspend();
      }
      resume() {
        return navigator.userActivation.hasBeenActive ? super.resume() : new Promise(() => {});
      }
    };
  });
  await open(page, served.base);
  await sleep(300);
  const state = () => page.evaluate(() => Module.SDL2?.audioContext?.state ?? 'none');
  assert.notEqual(await state(), 'running', 'sound is on before any touch');
  await touch(page, [60, 60]);
  await page.waitForFunction(() => Module.SDL2.audioContext.state === 'running', { timeout: 3000 }).catch(() => null);
  assert.equal(await state(), 'running', 'the first touch did not start the sound');
});

test('in a level: two quick taps keep full screen as it was, a blur pauses, full screen locks landscape and keeps the screen on', async (t) => {
  const ctx = await served.context(t);
  const page = await phone(ctx, () => {
    window.__locks = [];
    window.__wake = 0;
    screen.orientation.lock = (o) => { window.__locks.push(o); return Promise.resolve(); };
    navigator.wakeLock.request = () => {
      window.__wake++;
      const lock = new EventTarget();
      lock.release = () => { window.__wake--; lock.dispatchEvent(new Event('release')); return Promise.resolve(); };
      return Promise.resolve(lock);
    };
  });
  await open(page, served.base);
  await fakeFullScreen(page);
  // Quickly, before the boats meet: a level in play.
  await toLevel1(page);
  await page.evaluate(() => document.getElementById('fullscreen').click());
  await page.waitForFunction(() => window.__wake === 1, { timeout: 3000 }).catch(() => null);
  assert.equal(await page.evaluate(() => window.__fullscreen.enter), 1, 'the button did not go full screen');
  assert.deepEqual(await page.evaluate(() => window.__locks), ['landscape'], 'full screen did not lock landscape');
  assert.equal(await page.evaluate(() => window.__wake), 1, 'no wake lock while the level is in play');
  await doubleTap(page, [300, 120]);
  await sleep(100);
  assert.equal(await page.evaluate(() => window.__fullscreen.exit), 0, 'two taps in a level left full screen');

  // The window loses the focus while the tab stays visible: the level pauses, as on the desktop.
  await page.evaluate(() => {
    document.hasFocus = () => false;
    window.dispatchEvent(new Event('blur'));
  });
  await waitForTrace(page, { ev: 'director', paused: true }, 'the level paused on blur');
  await page.waitForFunction(() => skerrowPage.game.paused, { timeout: 2000 });
  assert.equal(await page.evaluate(() => window.__wake), 0, 'the wake lock stays on a paused level');
  assert.equal((await trace(page)).filter((e) => e.ev === 'director' && e.animating === false).length, 0,
    'a blur sent the game to the background');
});

test("Android's back is the game's back key; on the title it leaves the page", async (t) => {
  const ctx = await served.context(t);
  const page = await phone(ctx);
  await page.goto('about:blank');
  await open(page, served.base);
  await touch(page, PLAY);
  await waitForTrace(page, { ev: 'scene', name: 'levelHome' }, 'the level select');
  await sleep(1000);
  const backs = async () => (await trace(page)).filter((e) => e.ev === 'key' && e.code === 6 && e.phase === 'released').length;
  for (const n of [1, 2]) {
    await page.goBack();
    await page.waitForFunction((k) => Module.trace.filter((l) => l.includes('"ev":"key"') && l.includes('"code":6')).length >= 2 * k,
      { timeout: 3000 }, n).catch(() => null);
    assert.equal(await backs(), n, `back ${n} did not reach the game`);
    assert.equal(page.url(), served.base, 'back left the page past the title');
  }
  // Home to the title: there back leaves the page, as the game's back quits it there.
  await touch(page, HOME);
  await page.waitForFunction(() => skerrowPage.game.scene === 'skerrow', { timeout: 5000 });
  await sleep(300);
  await page.goBack();
  await page.waitForFunction(() => location.href === 'about:blank', { timeout: 5000 }).catch(() => null);
  assert.equal(page.url(), 'about:blank', 'back on the title did not leave the page');
});

test('a phone held upright asks to be turned: the game starts once it is, and pauses when turned back; the controls keep to the safe area', async (t) => {
  const ctx = await served.context(t);
  const upright = { ...PHONE, width: PHONE.height, height: PHONE.width, isLandscape: false };
  const page = await phone(ctx, null, upright);
  const client = await page.createCDPSession();
  await client.send('Emulation.setSafeAreaInsetsOverride', { insets: { left: 48, right: 48, top: 0, bottom: 21 } });
  const turnShown = () => page.evaluate(() => getComputedStyle(document.getElementById('turn')).display !== 'none');
  await page.goto(served.base, { waitUntil: 'load' });
  await page.waitForFunction(() => skerrowPage.packsLoaded !== undefined && document.getElementById('loading'), { timeout: 5000 });
  await sleep(1500); // time enough to fetch and start, were it to start
  assert.equal(await turnShown(), true, 'no turn view on a phone held upright');
  assert.equal(await page.evaluate(() => window.Module?.started === true), false, 'the game started behind the turn view');
  await page.emulate({ viewport: PHONE, userAgent: PHONE_UA });
  await started(page);
  await waitForTrace(page, { ev: 'scene', name: 'skerrow' }, 'the title once the phone is turned');
  assert.equal(await turnShown(), false, 'the turn view shows in landscape');
  const inside = await page.evaluate(() => {
    const b = document.getElementById('fullscreen').getBoundingClientRect();
    const c = document.getElementById('canvas').getBoundingClientRect();
    return { button: [b.left, b.right, b.bottom], canvas: [c.left, c.right, c.bottom], w: innerWidth, h: innerHeight };
  });
  assert.ok(inside.button[1] <= inside.w - 48 && inside.button[2] <= inside.h - 21, `button outside the safe area: ${JSON.stringify(inside)}`);
  assert.ok(inside.canvas[0] >= 48 && inside.canvas[1] <= inside.w - 48 && inside.canvas[2] <= inside.h - 21,
    `canvas outside the safe area: ${JSON.stringify(inside)}`);
  await toLevel1(page);
  await sleep(300);
  await page.emulate({ viewport: upright, userAgent: PHONE_UA });
  await sleep(300);
  assert.equal(await turnShown(), true, 'no turn view when the phone is turned upright');
  await shot(page, 'turn-phone.png');
  await waitForTrace(page, { ev: 'director', paused: true }, 'the level paused when the phone was turned upright');
  await waitForTrace(page, { ev: 'director', animating: false }, 'the game went to the background behind the turn view');
  await page.emulate({ viewport: PHONE, userAgent: PHONE_UA });
  await sleep(300);
  assert.equal(await turnShown(), false, 'the turn view stays in landscape');
});

test('without IndexedDB, or with one that fails, the game plays in memory and says scores will not be kept', async (t) => {
  const cases = [
    ['no IndexedDB', () => { delete window.indexedDB; }],
    ['an IndexedDB that throws', () => {
      Object.defineProperty(window, 'indexedDB', { configurable: true, get() { throw new DOMException('denied', 'SecurityError'); } });
    }],
    ['an IndexedDB that cannot open', () => {
      const idb = window.indexedDB;
      idb.open = () => { throw new DOMException('The user denied permission', 'InvalidStateError'); };
    }],
  ];
  for (const [what, setup] of cases) {
    const ctx = await served.context(t);
    const page = await phone(ctx, setup);
    await open(page, served.base);
    assert.equal(await page.evaluate(() => Module.storeMode), 'memory', what);
    assert.match(await page.evaluate(() => skerrowPage.notice()), /will not be kept/, what);
    await touch(page, PLAY);
    await waitForTrace(page, { ev: 'scene', name: 'levelHome' }, `${what}: the game plays`);
    await ctx.close();
  }
});

test("the game's own end (Escape on the title) stops its frames and offers to play again", async (t) => {
  const ctx = await served.context(t);
  const page = await ctx.newPage();
  await page.setViewport({ width: 1024, height: 768 });
  await open(page, served.base);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.getElementById('error').hidden, { timeout: 5000 }).catch(() => null);
  assert.equal(await page.evaluate(() => document.querySelector('#error h2').textContent), 'See you soon');
  const t0 = await gameTime(page);
  await sleep(300);
  assert.equal(await gameTime(page), t0, 'the game ran on after it ended');
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#error button')]);
  await started(page);
});

test('a level whose pictures fail once the game runs: its own error view, no start error, no loading sign, and a retry', async (t) => {
  const level2 = site.packs.find((p) => p.name === 'level2' && p.scale === 1);
  const play = site.packs.find((p) => p.name === 'play' && p.scale === 1);
  let release, plays = 0;
  const gate = new Promise((ok) => { release = ok; });
  // The background's fetch of the shared pack fails, so the level's demand fetches both; the level's
  // own pack fails while the shared one is still arriving.
  served.alter = (p) => {
    if (p.endsWith(play.url)) return ++plays === 1 ? { status: 500 } : { wait: gate };
    return p.endsWith(level2.url) ? { status: 404 } : null;
  };
  t.after(() => { release(); served.alter = null; });
  const ctx = await served.context(t);
  const page = await ctx.newPage();
  await page.setViewport({ width: 1024, height: 768 });
  await open(page, served.base);
  await page.waitForFunction(() => performance.getEntriesByType('resource').some((e) => /\/packs\/play\./.test(e.name)), { timeout: 10000 });
  await sleep(300);
  await page.evaluate((file) => skerrowPage.assetPending(file, true), level2.files[0][0]);
  await page.waitForFunction(() => !document.getElementById('error').hidden, { timeout: 10000 });
  const view = () => page.evaluate(() => ({ heading: document.querySelector('#error h2').textContent,
    wait: !document.getElementById('wait').hidden, loading: !!document.getElementById('loading') }));
  release();
  await page.waitForFunction(() => performance.getEntriesByType('resource').filter((e) => /\/packs\/play\./.test(e.name)).length >= 2,
    { timeout: 10000 });
  await sleep(500);
  assert.deepEqual(await view(), { heading: 'Level 2 could not be loaded', wait: false, loading: false });
  served.alter = null;
  await page.click('#error button');
  await page.waitForFunction((n) => skerrowPage.packsLoaded.includes(n), { timeout: 10000 }, 'level2');
  assert.deepEqual(await view(), { heading: 'Level 2 could not be loaded', wait: false, loading: false });
  assert.equal(await page.evaluate(() => skerrowPage.errorShown()), false, 'the error view stayed after the retry');
});

test('the full-screen button shows only where the Fullscreen API is', async (t) => {
  const cases = [
    ['no Fullscreen API (an iPhone)', () => {
      for (const k of ['fullscreenEnabled', 'webkitFullscreenEnabled'])
        Object.defineProperty(Document.prototype, k, { configurable: true, get: () => undefined });
    }, false],
    ['only the webkit one', () => {
      Object.defineProperty(Document.prototype, 'fullscreenEnabled', { configurable: true, get: () => undefined });
      Object.defineProperty(Document.prototype, 'webkitFullscreenEnabled', { configurable: true, get: () => true });
    }, true],
    ['the standard one', null, true],
  ];
  for (const [what, setup, shown] of cases) {
    const ctx = await served.context(t);
    const page = await phone(ctx, setup);
    await open(page, served.base);
    assert.equal(await page.$eval('#fullscreen', (b) => getComputedStyle(b).display !== 'none'), shown, what);
    await ctx.close();
  }
});

test('a hidden tab suspends the sound and the tab shown again resumes it', async (t) => {
  const ctx = await served.context(t);
  const page = await phone(ctx);
  await open(page, served.base);
  await touch(page, [60, 60]); // the first touch starts the sound
  const state = () => page.evaluate(() => Module.SDL2.audioContext.state);
  await page.waitForFunction(() => Module.SDL2.audioContext.state === 'running', { timeout: 3000 }).catch(() => null);
  assert.equal(await state(), 'running', 'no sound to suspend');
  const show = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await show(true);
  await page.waitForFunction(() => Module.SDL2.audioContext.state === 'suspended', { timeout: 3000 }).catch(() => null);
  assert.equal(await state(), 'suspended', 'the hidden tab plays on');
  await show(false);
  await page.waitForFunction(() => Module.SDL2.audioContext.state === 'running', { timeout: 3000 }).catch(() => null);
  assert.equal(await state(), 'running', 'the tab shown again stays silent');
});

test('the program runs from its hashed URL, checked by the browser, its functions named in a symbol map; the sound context comes at the first gesture', async (t) => {
  const ctx = await served.context(t);
  const page = await phone(ctx, () => {
    const Real = window.AudioContext;
    window.__contextsMade = [];
    window.AudioContext = window.webkitAudioContext = class extends Real {
      constructor(...args) {
        super(...args);
        window.__contextsMade.push(document.readyState);
      }
    };
  });
  await open(page, served.base);
  const scripts = await page.evaluate(() => [...document.scripts].filter((s) => s.src).map((s) => [s.src, s.integrity]));
  const program = scripts.find(([src]) => src.endsWith(site.js.url.replace(/^\.\//, '')));
  assert.ok(program, `the program's script is not loaded from ${site.js.url}: ${JSON.stringify(scripts)}`);
  assert.match(program[1], /^sha256-[A-Za-z0-9+/]+=*$/, 'the browser does not check the program against its sum');
  // Its context is dear to make: none until the player's first gesture, then one.
  assert.deepEqual(await page.evaluate(() => window.__contextsMade), [], 'a sound context before any gesture');
  await touch(page, [60, 60]);
  await page.waitForFunction(() => window.__contextsMade.length > 0, { timeout: 3000 }).catch(() => null);
  assert.equal((await page.evaluate(() => window.__contextsMade)).length, 1, 'not one sound context after the first touch');
  // The symbol map beside the build names the program's functions (not sent: the title's bytes).
  const symbols = readFileSync(join(siteDir, '..', 'skerrow.js.symbols'), 'utf8');
  assert.match(symbols, /^\d+:eng::Director::getInstance\\28\\29$/m, 'no symbol map of the program\'s functions');
  assert.equal(existsSync(join(siteDir, 'skerrow.js.symbols')), false, 'the symbol map is sent to players');
});

test('the title starts in short tasks: its sharp copies come from the decoded pictures, never read back from WebGL, asked for off the canvas', async (t) => {
  const ctx = await served.context(t);
  const page = await phone(ctx);
  await open(page, served.base);
  // The sharper title pictures come in the background and are copied to the canvas's size too.
  await page.waitForFunction(() => skerrowPage.packsLoaded.includes('title-sharp'), { timeout: 20000, polling: 50 });
  const frames = await page.evaluate(() => Module._skerrow_web_time());
  await page.waitForFunction((t0) => Module._skerrow_web_time() > t0 + 1.5, { timeout: 20000, polling: 50 }, frames);
  assert.equal(await page.evaluate(() => Module._skerrow_web_read_backs()), 0, 'pictures read back from WebGL for their copies');
  // The frame after the first asks for the copies of its sizes without being drawn on the canvas again.
  assert.ok(await page.evaluate(() => Module._skerrow_web_rehearsed()) > 0, 'the title drawn again to ask for its copies');
  // The page lists the title's pictures, which the program loads one a task before its first scene.
  const pictures = await page.evaluate(() => Module.titlePictures);
  assert.ok(pictures.length >= 4 && pictures.every((p) => /^iPad\/.+\.png$/.test(p)), `the title's pictures: ${pictures}`);
});
