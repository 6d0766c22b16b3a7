// The page's side of the engine: the data folder, the trace device, and what the program tells
// the page (web/page.js, web/loader.js) as it runs.
//
// The data folder (/data) is read from IndexedDB before main runs and copied back after each store
// write (the program calls Module.storeWritten(); the copy runs once the frame is over, and writes
// that arrive during a copy are taken by one more copy right after it). One tab writes: the first
// to take the "skerrow-data" lock. Another tab reads the saved scores and plays, but keeps what it
// changes in memory, and says so (a button hands the writing over to it). Without IndexedDB, or
// with one that fails, the game plays in memory and the page says that scores will not be kept.
// Module.storeMode is "kept", "other-tab" or "memory"; Module.storeSyncs counts finished copies.
// After the first finished game the page asks the browser to keep its storage (persist()).
// The engine's trace goes to /dev/skerrow-trace: its lines collect in Module.trace (the last 20000).
Module.trace = [];
Module.storeSyncs = 0;
Module.storeMode = 'memory';
Module.started = false;
Module.canvas = document.getElementById('canvas');

(function () {
  const page = window.skerrowPage;
  const LOCK = 'skerrow-data';
  const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(LOCK) : null;
  let releaseLock = null;

  function traceDevice() {
    const decoder = new TextDecoder();
    let partial = '';
    const device = FS.makedev(64, 0);
    FS.registerDevice(device, {
      open() {},
      close() {},
      read() { return 0; },
      write(stream, buffer, offset, length) {
        partial += decoder.decode(buffer.subarray(offset, offset + length));
        let nl;
        while ((nl = partial.indexOf('\n')) >= 0) {
          Module.trace.push(partial.slice(0, nl));
          partial = partial.slice(nl + 1);
        }
        if (Module.trace.length > 20000) Module.trace.splice(0, Module.trace.length - 20000);
        return length;
      },
    });
    FS.mkdev('/dev/skerrow-trace', device);
  }

  function inMemory(why) {
    Module.storeMode = why === 'other-tab' ? 'other-tab' : 'memory';
    if (why === 'other-tab') {
      page.notify('Skerrow is open in another tab: scores from this tab will not be kept.', 'Keep them here',
        takeOver);
    } else {
      page.notify('Scores will not be kept: this browser does not let the page store them.');
    }
  }

  // Reads the saved folder from IndexedDB; calls done(error) (null when it read).
  function readSaved(done) {
    let finished = false;
    const finish = (err) => {
      if (finished) return;
      finished = true;
      done(err);
    };
    // A browser that never answers (a broken profile) must not keep the game from starting.
    const timer = setTimeout(() => finish(new Error('IndexedDB did not answer')), 8000);
    try {
      FS.syncfs(true, (err) => {
        clearTimeout(timer);
        finish(err || null);
      });
    } catch (e) {
      clearTimeout(timer);
      finish(e);
    }
  }

  function dataFolder() {
    FS.mkdir('/data');
    let idb = null;
    try {
      idb = window.indexedDB || null;
    } catch (e) {
      idb = null; // a browser that throws on merely reading the property
    }
    if (!idb) {
      inMemory('no IndexedDB');
      return; // /data stays an ordinary in-memory folder
    }
    FS.mount(IDBFS, {}, '/data');
    addRunDependency('data-folder');
    const begin = (writer) => readSaved((err) => {
      if (err) {
        console.warn('skerrow: cannot read the saved data (' + err + '); playing without keeping scores');
        if (writer) releaseLock && releaseLock();
        inMemory('failed');
      } else if (writer) {
        Module.storeMode = 'kept';
      } else {
        inMemory('other-tab');
      }
      removeRunDependency('data-folder');
    });
    if (!(navigator.locks && navigator.locks.request)) return begin(true); // an old browser: as before
    // A tab that has just taken over waits a moment for the lock its old self is letting go of.
    let takingOver = false;
    try {
      takingOver = sessionStorage.getItem(LOCK) === 'take-over';
      sessionStorage.removeItem(LOCK);
    } catch (e) {}
    const options = takingOver && typeof AbortSignal.timeout === 'function'
      ? { signal: AbortSignal.timeout(3000) } : { ifAvailable: true };
    navigator.locks.request(LOCK, options, (lock) => {
      if (!lock) {
        begin(false);
        return undefined;
      }
      begin(true);
      return new Promise((release) => { releaseLock = release; }); // held for the page's life
    }).catch((e) => begin(e && e.name !== 'AbortError'));
  }

  // This tab asks the writing tab to let go, then starts again as the writer.
  function takeOver() {
    page.notify('Taking over from the other tab\u2026');
    if (channel) channel.postMessage('hand-over');
    navigator.locks.request(LOCK, () => {
      try {
        sessionStorage.setItem(LOCK, 'take-over');
      } catch (e) {}
      location.reload(); // the lock goes with this page; the new one waits for it
      return new Promise(() => {});
    });
  }
  if (channel) {
    channel.onmessage = (e) => {
      if (e.data !== 'hand-over' || Module.storeMode !== 'kept') return;
      const letGo = () => {
        Module.storeMode = 'other-tab';
        page.notify('Skerrow is now kept in another tab: scores from this tab will not be kept.');
        releaseLock && releaseLock();
      };
      if (syncing || pending) afterCopy = letGo;
      else letGo();
    };
  }

  Module.preRun = (Module.preRun || []).concat([traceDevice, dataFolder]);

  let pending = false, syncing = false, afterCopy = null;
  function copyOut() {
    pending = false;
    syncing = true;
    FS.syncfs(false, function (err) {
      if (err) console.warn('skerrow: cannot save the data folder: ' + err);
      Module.storeSyncs++;
      syncing = false;
      if (pending) return copyOut();
      if (afterCopy) {
        afterCopy();
        afterCopy = null;
      }
    });
  }
  Module.storeWritten = function () {
    if (Module.storeMode !== 'kept' || pending) return;
    pending = true;
    if (!syncing) setTimeout(copyOut, 0);
  };

  // After the first game that reached its board, ask that the browser never evicts the scores.
  let askedToPersist = false;
  page.onGame((now, before) => {
    if (askedToPersist || now.level !== 1 || before.level === 1 || Module.storeMode !== 'kept') return;
    askedToPersist = true;
    const storage = navigator.storage;
    if (!storage || !storage.persist) return;
    Promise.resolve(storage.persisted ? storage.persisted() : false)
      .then((yes) => yes || storage.persist())
      .catch(() => {});
  });

  Module.gameStarted = function () {
    Module.started = true;
  };
  Module.firstFrame = function () {
    if (Module.titleShown) Module.titleShown();
    else page.showGame(), page.gameStarted();
  };
  Module.gameState = (scene, level, paused) => page.onGameState(UTF8ToString(scene), level, paused);
  Module.cannotStart = (what) => page.showError('Skerrow could not start in this browser.', what);
  Module.gameExited = function () {
    page.showError('Skerrow has closed.', '', () => location.reload(), 'See you soon', 'Play again');
  };
})();
