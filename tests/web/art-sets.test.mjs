// Which art set a screen gets, in chromium: for each screen of the table, the set the page fetches
// (web/loader.js) and the set the engine draws from (engine/texture.cpp, running in that page) are
// both the one written in the table. The page takes its rule from the build, so the two can only
// disagree through a fault in one of them, and the table says which.
//   node --test tests/web/art-sets.test.mjs       (needs build-web/site from ./run web)
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PHONE, PHONE_UA, started } from './helpers.mjs';
import { servedSite } from './site.mjs';

const served = servedSite();
const { log } = served;

// The game's view is 1024x768; its frame fills the window's height or width, keeping 4:3.
const DESKTOP = { width: 1024, height: 768 };
const SCREENS = [
  { what: 'a desktop at 1x', viewport: DESKTOP, dpr: 1, set: 1 },
  { what: 'a desktop at 1.5x', viewport: DESKTOP, dpr: 1.5, set: 2 },
  { what: 'a desktop at 2x', viewport: DESKTOP, dpr: 2, set: 2 },
  { what: 'a desktop at 2.5x', viewport: DESKTOP, dpr: 2.5, set: 3 },
  { what: 'a desktop at 3x', viewport: DESKTOP, dpr: 3, set: 3 },
  // 844x390 in landscape: a frame 520 CSS pixels wide, 1.02 and 1.52 device pixels a view pixel.
  { what: 'a phone at 2x', viewport: PHONE, dpr: 2, set: 2 },
  { what: 'a phone at 3x', viewport: PHONE, dpr: 3, set: 2 },
];

test('each screen gets the art set of the table, from the page and from the engine', async (t) => {
  for (const screen of SCREENS) {
    const ctx = await served.context(t);
    const page = await ctx.newPage();
    const mobile = screen.viewport === PHONE;
    await page.emulate({
      viewport: { ...screen.viewport, deviceScaleFactor: screen.dpr },
      userAgent: mobile ? PHONE_UA : await served.browser.userAgent(),
    });
    log.length = 0;
    await page.goto(served.base, { waitUntil: 'load' });
    await started(page);
    const seen = await page.evaluate(() => ({
      page: skerrowPage.artScale, scales: skerrowPage.site.scales,
      scale: document.getElementById('canvas').width / 1024,
    }));
    const where = `${screen.what} (canvas at ${seen.scale.toFixed(3)}x)`;
    assert.deepEqual(seen.scales, [1, 2, 3], 'the build lacks an art set');
    assert.equal(seen.page, screen.set, `the page chose art set ${seen.page} on ${where}`);
    // The engine settles on its set a few frames after the output's scale stops changing.
    const settled = await page.waitForFunction((want) => Module._skerrow_web_art_set() === want,
      { timeout: 10000, polling: 50 }, screen.set).catch(() => null);
    const engine = await page.evaluate(() => Module._skerrow_web_art_set());
    assert.ok(settled, `the engine draws from art set ${engine} on ${where}`);
    // Only that set's packs are fetched (a sharper set starts from the 1x title).
    const first = screen.set === 1 ? '/title.1x.' : `/title-sharp.${screen.set}x.`;
    await page.waitForFunction((name) => performance.getEntriesByType('resource').some((r) => r.name.includes(name)),
      { timeout: 10000, polling: 50 }, first).catch(() => null);
    const packs = log.filter((l) => l.path.startsWith('/packs/')).map((l) => l.path);
    assert.ok(packs.some((p) => p.includes(first)), `no ${first} pack on ${where}: ${packs}`);
    assert.ok(packs.every((p) => p.includes(`.${screen.set}x.`) || p.includes('/title.1x.')),
      `other art sets fetched on ${where}: ${packs}`);
    await ctx.close();
  }
});
