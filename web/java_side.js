// The Java side of the game, in the page: what the bridge's static calls do in a browser.
//
// share: the game calls it just before it writes the screenshot (the file is written after the next
// drawn frame), so the picture is awaited: a new file at the path, at most two seconds. It then goes
// out with the link through the Web Share API where the browser can share files (phones), else it
// is downloaded as skerrow.jpg. openURL opens the "more" page in a new tab; online is
// navigator.onLine. Module.javaSide.calls records what was done, for tests.
Module.javaSide = {
  calls: [],
  share(path, url) {
    const before = FS.analyzePath(path).object;
    const started = Date.now();
    const self = this;
    (function wait() {
      const now = FS.analyzePath(path).object;
      if (now && now !== before) return self.sendPicture(FS.readFile(path), url);
      if (Date.now() - started > 2000) {
        console.warn('skerrow: no screenshot at ' + path + ' to share');
        self.calls.push({ method: 'share', path, url, result: 'no picture' });
        return;
      }
      setTimeout(wait, 16);
    })();
  },
  sendPicture(bytes, url) {
    const file = new File([bytes], 'skerrow.jpg', { type: 'image/jpeg' });
    const data = { files: [file], title: 'Skerrow', text: url, url };
    if (navigator.canShare && navigator.share && navigator.canShare({ files: [file] })) {
      this.calls.push({ method: 'share', url, bytes: bytes.length, result: 'web share' });
      navigator.share(data).catch((e) => console.log('skerrow: share ended: ' + e));
      return;
    }
    this.calls.push({ method: 'share', url, bytes: bytes.length, result: 'download' });
    const link = document.createElement('a');
    link.href = URL.createObjectURL(file);
    link.download = 'skerrow.jpg';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  },
  openURL(url) {
    if (!/^https?:\/\//.test(url)) return; // the more page is a web page, nothing else
    this.calls.push({ method: 'openURL', url });
    window.open(url, '_blank', 'noopener');
  },
  online() {
    return navigator.onLine;
  },
};
