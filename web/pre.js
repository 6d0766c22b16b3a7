// The page's side of the engine: the data folder on IndexedDB, the trace device, start-up hooks.
//
// The data folder (/data) is an IDBFS mount, read in before main runs. After each store write the
// program calls Module.storeWritten(); the folder is then copied to IndexedDB once the current
// frame is over (writes that arrive during a copy are taken by one more copy right after it).
// Module.storeSyncs counts the finished copies, for tests. The engine's trace goes to the device
// /dev/skerrow-trace: its lines collect in Module.trace (the last 20000) for tests and debugging.
Module.trace = [];
Module.storeSyncs = 0;
Module.started = false;
Module.canvas = document.getElementById('canvas');
Module.preRun = (Module.preRun || []).concat([function () {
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

  FS.mkdir('/data');
  FS.mount(IDBFS, {}, '/data');
  addRunDependency('data-folder');
  FS.syncfs(true, function (err) {
    if (err) console.warn('skerrow: cannot read the saved data (' + err + '); starting afresh');
    removeRunDependency('data-folder');
  });
}]);

(function () {
  let pending = false, syncing = false;
  function copyOut() {
    pending = false;
    syncing = true;
    FS.syncfs(false, function (err) {
      if (err) console.warn('skerrow: cannot save the data folder: ' + err);
      Module.storeSyncs++;
      syncing = false;
      if (pending) copyOut();
    });
  }
  Module.storeWritten = function () {
    if (pending) return;
    pending = true;
    if (!syncing) setTimeout(copyOut, 0);
  };
})();

Module.gameStarted = function () {
  Module.started = true;
  document.dispatchEvent(new Event('skerrow-started'));
};
