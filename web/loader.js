// Fetching and starting the game: what the page downloads, in which order, and what it says when
// something goes wrong.
//
// index.html carries the list of the build's files (#site: names with their content hash, sizes,
// SHA-256 sums, and the packs of pictures and sounds with each file's place and picture size).
// 1. The program (skerrow.<hash>.js and .wasm) and the title's pack for the screen's art set are
//    fetched at once; the bar counts the bytes received. Each file is checked (size, then SHA-256)
//    before use, so a missing or damaged file, a failed compile, a browser without WebAssembly and
//    a device out of memory each get the error view in plain words, with a retry.
// 2. The title's files are written into the program's file system before main runs (once the phone
//    is held sideways); the title comes up; the other packs follow in the background, in the order
//    a player needs them. A pack the game asks for before it is in (a level's button pressed
//    early) is fetched first, and the game holds (web/web_platform.cpp) until it is.
// 3. Every file fetched goes into the Cache Storage of this version ("skerrow-<version>"), so the
//    service worker (sw.js, registered once the last pack is in) finds them there and downloads
//    nothing a second time; a visit with the cache filled downloads nothing at all.
// 4. Where the connection says to save data (navigator.connection.saveData, or a 3g or slower
//    effectiveType), nothing follows in the background: each pack comes when the game asks for it,
//    and the notice says which levels are ready offline.
// The art set is the one nearest above the canvas's scale (its device pixels over the game's
// 1024x768), among the sets the build has; only that set is fetched.
(function () {
  'use strict';
  const page = window.skerrowPage;
  const site = page.site;
  const CACHE = 'skerrow-' + site.version;
  const VIEW_W = 1024;

  // The sound's context is dear to make (tens of milliseconds on a phone, more without a sound
  // device): the game opens its sound at the player's first gesture (page.js), not at its start.
  window.Module = window.Module || {};

  // ---- the art set -------------------------------------------------------------------------------
  // As the engine picks it (artSetFor in engine/texture.cpp), by the engine's own limits, which the
  // build put in the listing: one set up for each limit the output's pixels a view pixel are above
  // (in single precision, as there); then the nearest set the build has.
  function artScale() {
    const px = parseFloat(getComputedStyle(document.getElementById('frame')).width) * (window.devicePixelRatio || 1);
    const out = Math.fround(px / VIEW_W);
    const want = 1 + site.artLimits.filter((limit) => out > Math.fround(limit)).length;
    const sets = [...site.scales].sort((a, b) => a - b);
    return sets.find((s) => s >= want) || sets[sets.length - 1];
  }
  const scale = artScale();
  // The set's packs, and with a sharper set the 1x title pack it starts from.
  const packs = site.packs.filter((p) => p.scale === scale || (scale > 1 && p.scale === 1 && p.name === 'title'));
  const packByName = new Map(packs.map((p) => [p.name, p]));
  const packOfFile = new Map();
  for (const p of packs) for (const f of p.files) packOfFile.set(f[0], { pack: p, file: f });
  page.artScale = scale;

  // ---- fetching ----------------------------------------------------------------------------------
  class LoadError extends Error {
    constructor(what, detail) {
      super(detail);
      this.what = what;
    }
  }
  const cacheStore = typeof caches !== 'undefined' ? caches.open(CACHE).catch(() => null) : Promise.resolve(null);

  async function sha256(bytes) {
    if (!(window.crypto && crypto.subtle)) return null; // not a secure context: the size check stays
    const sum = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    return Array.from(sum, (b) => b.toString(16).padStart(2, '0')).join('');
  }

  async function checked(entry, bytes) {
    if (bytes.byteLength !== entry.size)
      throw new LoadError('Part of the game arrived damaged or cut short.',
        `${entry.url}: ${bytes.byteLength} bytes, ${entry.size} expected`);
    const sum = await sha256(bytes);
    if (sum && sum !== entry.sha256)
      throw new LoadError('Part of the game arrived damaged.', `${entry.url}: its checksum does not match`);
    return bytes;
  }

  // The file's bytes, from this version's cache or the network (then kept in the cache);
  // onBytes(n), if given, reports bytes as they arrive.
  async function fetchFile(entry, onBytes, mode = 'default') {
    const cache = await cacheStore;
    const kept = cache && (await cache.match(entry.url).catch(() => null));
    if (kept) {
      try {
        const bytes = await checked(entry, new Uint8Array(await kept.arrayBuffer()));
        if (onBytes) onBytes(bytes.byteLength);
        return bytes;
      } catch (e) {
        cache.delete(entry.url).catch(() => {}); // damaged in the cache: fetch it again
      }
    }
    let response;
    try {
      response = await fetch(entry.url, { cache: mode });
    } catch (e) {
      throw new LoadError(navigator.onLine === false ? 'You are offline, and the game is not saved on this device yet.'
        : 'The game could not be downloaded. Check your connection.', `${entry.url}: ${e.message}`);
    }
    if (!response.ok)
      throw new LoadError('Part of the game is missing on the server.', `${entry.url}: HTTP ${response.status}`);
    let bytes, at = 0;
    try {
      if (!onBytes) {
        // Nobody watches this one (a pack in the background): the browser reads it whole, with no
        // script to run per piece.
        bytes = new Uint8Array(await response.arrayBuffer());
        at = bytes.byteLength;
      } else {
        bytes = new Uint8Array(entry.size);
        const reader = response.body.getReader();
        // Pieces already received are handed over at once, one after another in the same task:
        // past every 256 KB the loop lets the browser have a task of its own (paint, input).
        let sinceYield = 0;
        for (;;) {
          const { done, value } = await reader.read();
          if (done) break;
          if (at + value.byteLength > entry.size)
            throw new LoadError('Part of the game arrived damaged.', `${entry.url}: longer than ${entry.size} bytes`);
          bytes.set(value, at);
          at += value.byteLength;
          onBytes(value.byteLength);
          sinceYield += value.byteLength;
          if (sinceYield > 256 * 1024) {
            sinceYield = 0;
            await new Promise((r) => setTimeout(r, 0));
          }
        }
      }
    } catch (e) {
      if (e instanceof LoadError) throw e;
      throw new LoadError('The download stopped half-way. Check your connection.', `${entry.url}: ${e.message}`);
    }
    await checked(entry, bytes.subarray(0, at));
    entry.unkept = /no-store/i.test(response.headers.get('Cache-Control') || '');
    if (cache) {
      const type = response.headers.get('Content-Type') || 'application/octet-stream';
      cache.put(entry.url, new Response(bytes, { headers: { 'Content-Type': type } })).catch(() => {});
    }
    return bytes;
  }

  // ---- packs -------------------------------------------------------------------------------------
  const packState = new Map(); // name -> promise of the pack's bytes
  page.packsLoaded = [];
  function fetchPack(pack, onBytes = null) {
    let state = packState.get(pack.name);
    if (!state) {
      state = fetchFile(pack, onBytes, pack.failed ? 'reload' : 'default');
      packState.set(pack.name, state);
      state.catch(() => { // a later request tries again, past the HTTP cache
        packState.delete(pack.name);
        pack.failed = true;
      });
    }
    return state;
  }

  // Writes a pack's files into the program's file system (all at once: the game waits for them).
  function install(pack, bytes) {
    for (const [path, offset, size] of pack.files) {
      Module.FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
      Module.FS.writeFile(path, bytes.subarray(offset, offset + size));
    }
    page.packsLoaded.push(pack.name);
  }

  // The same in the background, a few files per task, so that the game's frames go on between.
  async function installSlowly(pack, bytes) {
    let written = 0;
    for (const [path, offset, size] of pack.files) {
      if (page.packsLoaded.includes(pack.name)) return; // the game asked for it meanwhile
      Module.FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
      Module.FS.writeFile(path, bytes.subarray(offset, offset + size));
      written += size;
      if (written > 256 * 1024) {
        written = 0;
        await new Promise((r) => setTimeout(r, 0));
      }
    }
    if (!page.packsLoaded.includes(pack.name)) page.packsLoaded.push(pack.name);
  }

  // Whether a file is still to come (web/web_platform.cpp asks before it reads one): [width,
  // height] for a picture, [0, 0] for another file, null when it is in or no pack has it. bring:
  // the game needs it now; its pack is fetched first, and the game holds until it is in.
  let waiting = null;
  page.assetPending = function (path, bring) {
    const known = packOfFile.get(path);
    if (!known || page.packsLoaded.includes(known.pack.name)) return null;
    if (bring) demand(known.pack);
    return [known.file[3] || 0, known.file[4] || 0];
  };

  // Until its pack is in, a picture is a stand-in in the file system: the PNG signature and header
  // only, so that whoever reads a picture's size from its file finds it.
  function standIns() {
    for (const pack of packs) {
      if (page.packsLoaded.includes(pack.name)) continue;
      for (const [path, , , w, h] of pack.files) {
        if (!w) continue;
        const head = new Uint8Array(24);
        head.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
        new DataView(head.buffer).setUint32(16, w);
        new DataView(head.buffer).setUint32(20, h);
        Module.FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
        Module.FS.writeFile(path, head);
      }
    }
  }
  // A pack and the packs it needs (a level's pictures need the font and boats all levels share).
  function demand(pack) {
    if (waiting === pack) return;
    waiting = pack;
    const all = [pack, ...pack.needs.map((n) => packByName.get(n))].filter((p) => p && !page.packsLoaded.includes(p.name));
    const total = all.reduce((n, p) => n + p.size, 0);
    let got = 0, settled = false;
    page.showWait('Loading\u2026');
    Promise.all(all.map((p) => fetchPack(p, (n) => {
      got += n;
      // The other packs' bytes go on arriving after one failed: the sign stays gone.
      if (!settled) page.showWait(`Loading\u2026 ${Math.floor((100 * got) / total)}%`);
    }).then((bytes) => [p, bytes]))).then((list) => {
      settled = true;
      for (const [p, bytes] of list) if (!page.packsLoaded.includes(p.name)) install(p, bytes);
      if (waiting === pack) waiting = null;
      page.hideWait();
      if (lean()) sayLevelsReady();
      Module._skerrow_web_assets_arrived();
    }, (e) => {
      settled = true;
      if (waiting === pack) waiting = null;
      page.hideWait();
      // The game runs: this is no failure to start, but a part the game asked for that did not come.
      const level = /^level([2-5])$/.exec(pack.name);
      const heading = level ? `Level ${level[1]} could not be loaded` : 'Part of the game could not be loaded';
      page.showError(e.what || 'The next part of the game could not be loaded.', e.message, () => demand(pack), heading);
    });
  }

  // A connection that asks to save data (or is slow) gets only what the player asks for: a level's
  // pack when its button is pressed, and the notice says which levels are ready offline.
  function lean() {
    const c = navigator.connection;
    return !!c && (c.saveData === true || ['slow-2g', '2g', '3g'].includes(c.effectiveType));
  }
  // Level n is ready offline once its pack (level 1's is the level select's) and what it needs are in.
  function levelsReady() {
    const ready = [];
    for (let n = 1; n <= 5; ++n) {
      const pack = packByName.get(n === 1 ? 'select' : 'level' + n);
      if (pack && [pack.name, ...pack.needs].every((p) => page.packsLoaded.includes(p))) ready.push(n);
    }
    return ready;
  }
  function sayLevelsReady() {
    const ready = levelsReady();
    const which = ready.length === 0 ? 'none yet'
      : ready.length === 1 ? 'level ' + ready[0]
        : 'levels ' + ready.slice(0, -1).join(', ') + ' and ' + ready[ready.length - 1];
    page.notify(`Saving data: each level downloads when you choose it. Ready offline: ${which}.`);
  }
  page.levelsReady = levelsReady;

  // After the title: every other pack, one at a time, in the order of site.order for the set.
  async function background() {
    if (lean()) {
      sayLevelsReady();
      registerServiceWorker(); // what is fetched stays for offline play; the rest is asked for
      return;
    }
    for (const name of site.order[scale]) {
      const pack = packByName.get(name);
      if (!pack || page.packsLoaded.includes(name)) continue;
      // A pack whose needs are not in would let the game start a level without its font.
      if (!pack.needs.every((n) => page.packsLoaded.includes(n))) continue;
      try {
        const bytes = await fetchPack(pack);
        if (!page.packsLoaded.includes(name)) await installSlowly(pack, bytes);
        if (waiting === pack) continue; // demand() tells the game
        Module._skerrow_web_assets_arrived();
      } catch (e) {
        return; // offline or failing: the game asks again when it needs the pack
      }
    }
    registerServiceWorker();
  }

  // ---- the service worker ------------------------------------------------------------------------
  function registerServiceWorker() {
    if (!('serviceWorker' in navigator) || location.protocol === 'file:') return;
    navigator.serviceWorker.register('sw.js?art=' + scale + (lean() ? '&lean=1' : '')).then((reg) => {
      page.swRegistered = true; // for the tests: the page's own check for a new version is done
      const offer = () => page.notify('A new version of Skerrow is ready.', 'Reload', () => {
        page.swActivated = true; // the page reloads once the new version has taken over
        reg.waiting && reg.waiting.postMessage('activate');
      });
      if (reg.waiting && navigator.serviceWorker.controller) offer();
      reg.addEventListener('updatefound', () => {
        const next = reg.installing;
        next && next.addEventListener('statechange', () => {
          if (next.state === 'installed' && navigator.serviceWorker.controller) offer();
        });
      });
    }).catch(() => {});
    let reloading = false;
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      if (page.swActivated && !reloading) {
        reloading = true;
        location.reload();
      }
    });
  }
  page.registerServiceWorker = registerServiceWorker;

  // ---- start -------------------------------------------------------------------------------------
  function fail(e) {
    if (e instanceof LoadError) return page.showError(e.what, e.message, start);
    if (e instanceof RangeError || /memory/i.test(String(e && e.message)))
      return page.showError('Your device ran out of memory for the game. Close other tabs or apps and try again.',
        String(e && e.message));
    if (typeof WebAssembly !== 'undefined' && e instanceof WebAssembly.CompileError)
      return page.showError('This browser could not start the game\u2019s program.', String(e.message), start);
    page.showError('Skerrow stopped because of an error.', String((e && e.message) || e));
  }
  page.fail = fail;

  let wasmModule = null, scriptText = null, titleBytes = null, fresh = false;
  async function start() {
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
      page.showError('This browser cannot run Skerrow: it needs WebAssembly, which is turned off or missing. ' +
        'A current Chrome, Firefox, Safari or Edge runs it.', 'no WebAssembly', start);
      return;
    }
    const title = packByName.get('title');
    const total = site.js.size + site.wasm.size + title.size;
    const got = { js: scriptText ? site.js.size : 0, wasm: wasmModule ? site.wasm.size : 0,
      title: titleBytes ? title.size : 0 };
    const count = (k) => (n) => {
      got[k] += n;
      page.progress(got.js + got.wasm + got.title, total);
    };
    page.progress(got.js + got.wasm + got.title, total);
    const mode = fresh ? 'reload' : 'default'; // after a failure, past anything the HTTP cache kept
    try {
      const [js, wasm, titlePack] = await Promise.all([
        scriptText || fetchFile(site.js, count('js'), mode).then((b) => new TextDecoder().decode(b)),
        wasmModule || fetchFile(site.wasm, count('wasm'), mode).then((b) => WebAssembly.compile(b)),
        titleBytes || fetchFile(title, count('title'), mode),
      ]);
      scriptText = js;
      wasmModule = wasm;
      titleBytes = titlePack;
    } catch (e) {
      fresh = true;
      return fail(e);
    }
    run();
  }

  function run() {
    const title = packByName.get('title');
    const M = window.Module;
    M.canvas = document.getElementById('canvas');
    M.artScale = scale;
    M.assetPending = page.assetPending;
    M.instantiateWasm = (imports, done) => {
      WebAssembly.instantiate(wasmModule, imports).then((instance) => done(instance, wasmModule), fail);
      return {};
    };
    M.preRun = (M.preRun || []).concat([() => install(title, titleBytes), standIns]);
    // The title's pictures, which the program decodes one a task before its first scene asks.
    M.titlePictures = title.files.filter((f) => f[3]).map((f) => f[0].replace(/^\/assets\//, ''));
    M.onAbort = (what) => fail(new Error(/OOM|memory/i.test(String(what)) ? 'out of memory: ' + what : String(what)));
    M.titleShown = () => {
      page.showGame();
      page.gameStarted();
      titleBytes = null;
      background();
    };
    window.addEventListener('error', (e) => { if (!page.started) fail(e.error || new Error(e.message)); });
    window.addEventListener('unhandledrejection', (e) => { if (!page.started) fail(e.reason); });
    // The program's script from its own hashed URL, which the HTTP cache (or the service worker) now
    // holds, so that profiles name its tasks; the browser checks it against the listing's sum. A
    // host that forbids keeping files would send it a second time: there it runs from the bytes
    // already checked.
    const script = document.createElement('script');
    if (site.js.unkept) {
      script.src = URL.createObjectURL(new Blob([scriptText], { type: 'text/javascript' }));
    } else {
      script.src = site.js.url;
      script.integrity = 'sha256-' + btoa(String.fromCharCode(...site.js.sha256.match(/../g).map((h) => parseInt(h, 16))));
    }
    // A phone held upright shows the turn view over the game: the game starts once it is turned,
    // rather than starting (and drawing, and playing its music) where nobody can see it.
    const upright = matchMedia(page.uprightQuery);
    const go = () => {
      if (upright.matches) return;
      upright.removeEventListener('change', go);
      document.body.appendChild(script);
    };
    upright.addEventListener('change', go);
    go();
  }

  start();
})();
