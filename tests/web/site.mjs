// The built site served on 127.0.0.1 and one browser for a whole test file, both closed when the
// file ends. site.base is the site's address once the file's tests run, site.log what the server
// sent (tests/web/serve.mjs), site.alter a change to what it sends (a function of the path, or
// null), and site.context(t) a private browser context for one test, closed when the test ends,
// passed or not (a page left running would slow every later test).
import { after, before } from 'node:test';
import { launch } from './browser.js';
import { siteDir } from './helpers.mjs';
import { serve } from './serve.mjs';

export function servedSite() {
  const site = { base: '', log: [], alter: null, server: null, browser: null };
  before(async () => {
    site.server = await serve(siteDir, { log: site.log, alter: (path) => (site.alter ? site.alter(path) : null) });
    site.base = `http://127.0.0.1:${site.server.address().port}/`;
    site.browser = await launch();
  });
  after(async () => {
    await site.browser?.close();
    site.server?.close();
  });
  site.context = async (t) => {
    const ctx = await site.browser.createBrowserContext();
    t.after(() => ctx.close().catch(() => {}));
    return ctx;
  };
  return site;
}
