// The desktop program under node: its resource root is the folder beside the program, which it
// finds through /proc/self/exe. Under node that names node itself, so the program is told the
// folder of this script instead, as a loader would for a real executable.
(function () {
  const fs = require('fs');
  const readlink = fs.readlinkSync;
  fs.readlinkSync = function (path, ...rest) {
    return path === '/proc/self/exe' ? __filename : readlink.call(fs, path, ...rest);
  };
})();
