// The page around the canvas: fit, full screen, touch, sound, the tab's visibility, offline use.
//
// The canvas keeps the game's 4:3 inside the window (bars where the shapes differ), sized in whole
// device pixels so the browser scales it once, smoothly. Full screen comes from the button or a
// double tap. Scrolling, pinch zoom and the long-press menu are off, so a finger is only a tap.
// Browsers keep sound off until the player touches the page: the first touch, click or key starts
// it. A hidden tab pauses a level that is playing (the program decides what that means).
(function () {
  const canvas = document.getElementById('canvas');
  const stage = document.getElementById('stage');

  function fit() {
    const dpr = window.devicePixelRatio || 1;
    const w = Math.min(window.innerWidth, (window.innerHeight * 4) / 3);
    const devW = Math.max(4, Math.floor(w * dpr / 4) * 4); // a multiple of 4 keeps 4:3 exact
    canvas.style.width = devW / dpr + 'px';
    canvas.style.height = (devW * 3) / 4 / dpr + 'px';
  }
  window.addEventListener('resize', fit);
  window.addEventListener('orientationchange', fit);
  document.addEventListener('fullscreenchange', fit);
  document.addEventListener('skerrow-started', fit); // SDL sets its own size when it opens
  fit();

  function toggleFullScreen() {
    const el = document.documentElement;
    if (document.fullscreenElement) document.exitFullscreen && document.exitFullscreen();
    else if (el.requestFullscreen) el.requestFullscreen().catch(() => {});
    else if (el.webkitRequestFullscreen) el.webkitRequestFullscreen();
  }
  document.getElementById('fullscreen').addEventListener('click', toggleFullScreen);
  let lastTap = 0, lastX = 0, lastY = 0;
  stage.addEventListener('touchend', (e) => {
    const t = e.changedTouches[0];
    const now = Date.now();
    if (now - lastTap < 300 && Math.hypot(t.clientX - lastX, t.clientY - lastY) < 40) {
      lastTap = 0;
      toggleFullScreen();
      return;
    }
    lastTap = now;
    lastX = t.clientX;
    lastY = t.clientY;
  }, { passive: true });

  const block = (e) => e.preventDefault();
  document.addEventListener('touchmove', block, { passive: false });
  document.addEventListener('gesturestart', block);
  document.addEventListener('dblclick', block);
  document.addEventListener('contextmenu', block);

  function startSound() {
    const ctx = Module.SDL2 && Module.SDL2.audioContext;
    if (ctx && ctx.state !== 'running') ctx.resume();
    if (ctx && ctx.state === 'running') {
      for (const ev of ['touchend', 'mousedown', 'keydown']) document.removeEventListener(ev, startSound, true);
    }
  }
  for (const ev of ['touchend', 'mousedown', 'keydown']) document.addEventListener(ev, startSound, true);

  document.addEventListener('visibilitychange', () => {
    if (Module.started) Module._skerrow_web_visibility(document.hidden ? 1 : 0);
  });

  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    window.addEventListener('load', () => navigator.serviceWorker.register('sw.js').catch(() => {}));
  }
})();
