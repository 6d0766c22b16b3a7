// The game in Debian's chromium, played: the page at desktop size with the mouse, then on a
// phone-sized touch screen: a tapped boat scores, a crash brings the board (and the page asks the
// browser to keep its storage), share and the more link reach the browser, a second tab cannot
// lower the high score, the best survives a reload, a hidden tab pauses the level, a damaged store
// starts with defaults. Screenshots go to $SKERROW_WEB_SHOTS (default build-web/test-shots).
//   node --test tests/web/           (needs build-web/ from ./run web)
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  MORE, PHONE, PHONE_UA, PLAY, SHARE, SOUND, click, doubleTap, dump, open, reload, scoreInLevel1, started, shot, siteDir, sleep,
  toLevel1, touch, trace, waitForTrace,
} from './helpers.mjs';
import { servedSite } from './site.mjs';

const served = servedSite();

const phonePage = async (ctx) => {
  const page = await ctx.newPage();
  await page.emulate({ viewport: PHONE, userAgent: PHONE_UA });
  return page;
};
const bestShown = async (page) => (await dump(page)).nodes.filter((n) => n.type === 'label').map((n) => n.text);

test('the title shows; the mouse plays level 1; the page keeps 4:3', async (t) => {
  const page = await served.browser.newPage();
  t.after(() => page.close().catch(() => {}));
  await page.setViewport({ width: 1280, height: 720 });
  await open(page, served.base);
  await sleep(300);
  await shot(page, 'title-desktop.png');
  const box = await page.evaluate(() => document.getElementById('canvas').getBoundingClientRect().toJSON());
  assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, `canvas ${box.width}x${box.height} is not 4:3`);
  assert.ok(Math.abs(box.height - 720) < 4 && Math.abs(box.left - (1280 - box.width) / 2) < 1, 'canvas not centred');
  // The full-screen button asks the browser for full screen (headless has none to give: observed).
  await page.evaluate(() => {
    window.__fullscreen = 0;
    document.documentElement.requestFullscreen = () => { window.__fullscreen++; return Promise.resolve(); };
  });
  await page.click('#fullscreen');
  assert.equal(await page.evaluate(() => window.__fullscreen), 1, 'the button did not ask for full screen');
  assert.equal((await trace(page)).filter((e) => e.ev === 'touch').length, 0, 'the button reached the game');
  // In a window of the game's own shape there is no bar: the button keeps off the game's buttons
  // (the level's along the bottom).
  await page.setViewport({ width: 1024, height: 768 });
  await sleep(200);
  const spot = await page.evaluate(() => document.getElementById('fullscreen').getBoundingClientRect().toJSON());
  assert.ok(spot.bottom < 768 * 0.2, `the full-screen button lies over the game's buttons: ${JSON.stringify(spot)}`);
  await toLevel1(page, click);
});

test('on a phone: score, board, share, more; a second tab cannot lower the best; a reload keeps it', async (t) => {
  const ctx = await served.context(t);
  const page = await phonePage(ctx);
  await page.evaluateOnNewDocument(() => {
    window.__persist = [];
    if (navigator.storage) {
      navigator.storage.persisted = async () => false;
      navigator.storage.persist = async () => { window.__persist.push(skerrowPage.game.level); return true; };
    }
  });
  await open(page, served.base);
  assert.equal(await page.evaluate(() => Module.storeMode), 'kept');
  // A second tab, open before the first scores: it reads the saved data, but it may not write it.
  const other = await phonePage(ctx);
  await open(other, served.base);
  assert.equal(await other.evaluate(() => Module.storeMode), 'other-tab');
  assert.match(await other.evaluate(() => skerrowPage.notice()), /another tab.*not be kept/);
  await page.bringToFront();

  await shot(page, 'title-phone.png');
  await toLevel1(page);
  assert.ok(await scoreInLevel1(page), 'no boat tap raised the score');
  await shot(page, 'level1-phone.png');
  const touches = (await trace(page)).filter((e) => e.ev === 'touch' && e.phase === 'began').length;
  const ends = (await trace(page)).filter((e) => e.ev === 'touch' && e.phase === 'ended').length;
  assert.equal(touches, ends, 'a tap reached the game as more than one touch');
  assert.deepEqual(await page.evaluate(() => window.__persist), [], 'storage was asked to persist before a game ended');

  // Left alone, the boats meet: the board comes up, and the page asks to keep its storage.
  await page.waitForFunction(() => skerrowPage.game.level === 1, { timeout: 30000, polling: 200 });
  await sleep(300);
  await shot(page, 'board-phone.png');
  assert.deepEqual(await page.evaluate(() => window.__persist), [1], 'persist() was not asked once the game ended');
  const best = Math.max(...(await trace(page)).filter((e) => e.key === 'highscoreL1').map((e) => e.value));
  await page.waitForFunction(() => Module.storeSyncs > 0, { timeout: 5000 });

  // The second tab plays level 1 with its old copy (no best) and writes the sound setting.
  await other.bringToFront();
  await toLevel1(other);
  await sleep(1000); // the fade blocks input
  await touch(other, SOUND);
  await waitForTrace(other, { ev: 'store', key: 'sound', value: true }, 'sound switched off in the second tab');
  await sleep(500);
  assert.equal(await other.evaluate(() => Module.storeSyncs), 0, 'the second tab wrote the saved data');
  await other.close();
  await page.bringToFront();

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
  assert.equal(await Promise.race([download, sleep(5000).then(() => 'none')]), 'skerrow.jpg');

  // Reload: the best score comes back from IndexedDB.
  await reload(page);
  await toLevel1(page);
  await sleep(1200);
  const labels = await bestShown(page);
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
});

test('a second tab takes the writing over when asked', async (t) => {
  const ctx = await served.context(t);
  const first = await phonePage(ctx);
  await open(first, served.base);
  const second = await phonePage(ctx);
  await open(second, served.base);
  assert.equal(await second.evaluate(() => Module.storeMode), 'other-tab');
  await second.click('#notice-action');
  await second.waitForNavigation({ waitUntil: 'load' });
  await started(second);
  assert.equal(await second.evaluate(() => Module.storeMode), 'kept', 'the second tab did not take over');
  assert.equal(await first.evaluate(() => Module.storeMode), 'other-tab', 'the first tab still writes');
  assert.match(await first.evaluate(() => skerrowPage.notice()), /another tab/);
});

test('a double tap goes full screen on the title; the sound setting survives a reload', async (t) => {
  const ctx = await served.context(t);
  const page = await phonePage(ctx);
  await open(page, served.base);
  const soundIcon = async () => (await dump(page)).nodes.find((n) => /soundo(n|ff)icon/.test(n.file || ''))?.file;
  // A double tap asks for full screen; a single tap does not.
  await page.evaluate(() => {
    window.__fullscreen = 0;
    document.documentElement.requestFullscreen = () => { window.__fullscreen++; return Promise.resolve(); };
  });
  await touch(page, [100, 100]);
  await sleep(500);
  assert.equal(await page.evaluate(() => window.__fullscreen), 0, 'one tap went full screen');
  await doubleTap(page, [100, 100]);
  assert.equal(await page.evaluate(() => window.__fullscreen), 1, 'a double tap did not go full screen');
  for (const [round, expected] of [[1, 'iPad/soundonicon-ipad.png'], [2, 'iPad/soundofficon-ipad.png']]) {
    if (round === 2) {
      await reload(page);
    }
    await toLevel1(page);
    await sleep(1000);
    assert.equal(await soundIcon(), expected, `round ${round}`);
    if (round === 1) {
      await touch(page, SOUND);
      await waitForTrace(page, { ev: 'store', key: 'sound', value: true }, 'sound switched off');
      await page.waitForFunction(() => Module.storeSyncs > 0, { timeout: 5000 });
    }
  }
});

test('the more link opens in a new tab; a damaged store starts with defaults', async (t) => {
  const ctx = await served.context(t);
  const page = await phonePage(ctx);
  await open(page, served.base);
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
  await reload(page);
  await touch(page, PLAY);
  await waitForTrace(page, { ev: 'scene', name: 'levelHome' }, 'the level select');
  const lines = (await trace(page)).filter((e) => e.ev === 'log' && /not a usable database/.test(e.text));
  assert.equal(lines.length, 1, 'the damaged store was not moved aside with one line');
  const files = await page.evaluate(() => Module.FS.readdir('/data'));
  assert.ok(files.some((f) => f.startsWith('settings.db.corrupt-')), `no corrupt copy kept: ${files}`);
});
