// The page around the game: layout, its views, and how a phone's page should behave.
//
// Inlined into index.html before anything else runs, so the first paint already has the frame at
// its final size and the loading view in it (no layout shift when the game starts).
// - Layout: the game's 4:3 frame, as large as fits inside the screen's safe area, in whole CSS
//   pixels (a multiple of 4, so 4:3 is exact); the canvas's backing store is that size times the
//   device pixel ratio (the SDL backend sizes it from the CSS size), so the game draws at the
//   screen's own pixels.
// - Views: loading progress, the error view (plain words and a retry), the "loading a level" sign,
//   notices (scores not kept, a new version), the turn-your-phone view on phones held upright.
// - Full screen from its button, or from a double tap outside a level; in full screen the
//   landscape orientation is locked, and a wake lock is held while a level is in play.
// - The window losing the focus (another window) is the desktop's focus loss: a level in play
//   pauses. A hidden tab, or the turn view over the game, is also the trip to the background.
// - Android's back gesture is the game's back key (a history entry guards the page while the game
//   is past its title; on the title, back leaves the page as the game's back quits it).
// - Browsers keep sound off until the first touch, click or key: that opens the game's sound.
// The game tells the page what it shows through onGameState (web/pre.js); loader.js fetches and
// starts the game. Everything is reachable as window.skerrowPage, for the loader and for tests.
(function () {
  'use strict';
  const $ = (id) => document.getElementById(id);
  const frame = $('frame'), canvas = $('canvas'), stage = $('stage');
  const page = (window.skerrowPage = {
    site: JSON.parse($('site').textContent),
    game: { scene: '', level: -1, paused: false }, // level: -1 no level, 0 in play, 1 its board shows
    started: false,
  });

  // ---- layout ------------------------------------------------------------------------------------
  // The full-screen button sits in a black bar beside or below the game where one is wide enough,
  // else at the frame's top right, away from the game's own buttons (bottom left and bottom right).
  const button = $('fullscreen');
  function fit() {
    const w = Math.min(stage.clientWidth, (stage.clientHeight * 4) / 3);
    const cssW = Math.max(4, Math.floor(w / 4) * 4);
    frame.style.width = cssW + 'px';
    frame.style.height = (cssW * 3) / 4 + 'px';
    frame.style.fontSize = cssW / 100 + 'px';
    const room = 48 + 2 * 10;
    const barW = (stage.clientWidth - cssW) / 2, barH = (stage.clientHeight - (cssW * 3) / 4) / 2;
    button.classList.toggle('over-game', barW < room && barH < room);
  }
  page.fit = fit;
  // The SDL backend reads the canvas's size on the window's resize event: fit first (this listener
  // is older than the backend's).
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', () => {
    fit();
    window.dispatchEvent(new Event('resize')); // the backend's size follows on every browser
  });
  fit();

  // ---- views -------------------------------------------------------------------------------------
  const loading = $('loading');
  page.progress = function (received, total) {
    const share = total > 0 ? Math.min(1, received / total) : 0;
    const percent = Math.floor(share * 100);
    loading.querySelector('.bar > div').style.width = percent + '%';
    loading.querySelector('.bar span').textContent = percent + '%';
    loading.setAttribute('aria-valuenow', String(percent));
  };

  // The title is on the canvas: show it and let the loading view fade out.
  page.showGame = function () {
    performance.mark('skerrow-title'); // for tools/web-measure, and any field measurement
    document.body.classList.add('started');
    loading.classList.add('done');
    setTimeout(() => loading.remove(), 400);
  };

  const error = $('error');
  // what: a sentence for the player; detail: the technical reason, small; retry: what the button
  // does (default: load the page again); heading and label: the view's title and button.
  page.showError = function (what, detail, retry, heading = 'Skerrow could not start', label = 'Try again') {
    if (page.failed) return; // the first reason is the one to show
    page.failed = true;
    error.querySelector('h2').textContent = heading;
    error.querySelector('p').textContent = what;
    error.querySelector('small').textContent = detail || '';
    const button = error.querySelector('button');
    button.textContent = label;
    button.onclick = () => {
      error.hidden = true;
      page.failed = false;
      setFocus();
      if (retry) retry();
      else location.reload();
    };
    error.hidden = false;
    button.focus();
    setFocus();
  };
  page.errorShown = () => !error.hidden;

  const wait = $('wait');
  page.showWait = function (text) {
    wait.textContent = text;
    wait.hidden = false;
  };
  page.hideWait = () => (wait.hidden = true);

  const notice = $('notice');
  // A line for the player at the top of the screen, with an optional button (label, action).
  page.notify = function (text, label, action) {
    notice.querySelector('span').textContent = text;
    const button = $('notice-action');
    button.hidden = !label;
    button.textContent = label || '';
    button.onclick = action || null;
    notice.hidden = false;
  };
  page.notice = () => (notice.hidden ? '' : notice.querySelector('span').textContent);
  $('notice-close').addEventListener('click', () => (notice.hidden = true));

  // ---- what the game shows -----------------------------------------------------------------------
  const inLevel = () => page.game.level >= 0;
  const levelInPlay = () => page.game.level === 0 && !page.game.paused;
  const listeners = [];
  page.onGame = (fn) => listeners.push(fn);
  page.onGameState = function (scene, level, paused) {
    const before = page.game;
    page.game = { scene, level, paused: !!paused };
    for (const fn of listeners) fn(page.game, before);
  };

  // ---- full screen -------------------------------------------------------------------------------
  const fullScreenNow = () => !!(document.fullscreenElement || document.webkitFullscreenElement);
  function toggleFullScreen() {
    const el = document.documentElement;
    if (fullScreenNow()) {
      (document.exitFullscreen || document.webkitExitFullscreen || (() => {})).call(document);
      return;
    }
    const ask = el.requestFullscreen || el.webkitRequestFullscreen;
    if (!ask) return;
    Promise.resolve(ask.call(el, { navigationUI: 'hide' }))
      .then(() => screen.orientation && screen.orientation.lock && screen.orientation.lock('landscape'))
      .catch(() => {}); // a browser that cannot lock still plays in full screen
  }
  $('fullscreen').addEventListener('click', toggleFullScreen);
  // A browser without the Fullscreen API (an iPhone's Safari) gets no button that does nothing.
  page.canFullScreen = !!(document.fullscreenEnabled || document.webkitFullscreenEnabled);
  $('fullscreen').hidden = !page.canFullScreen;
  // A double tap toggles full screen, but never inside a level: there two quick taps are two boats.
  let lastTap = 0, lastX = 0, lastY = 0;
  stage.addEventListener('touchend', (e) => {
    const t = e.changedTouches[0];
    const now = e.timeStamp;
    const double = now - lastTap < 300 && Math.hypot(t.clientX - lastX, t.clientY - lastY) < 40;
    lastTap = double ? 0 : now;
    lastX = t.clientX;
    lastY = t.clientY;
    if (double && !inLevel() && page.started) toggleFullScreen();
  }, { passive: true });

  // While a level is in play in full screen (or installed full screen) the screen stays on.
  let wakeLock = null, wanting = false;
  const fullScreenDisplay = () => fullScreenNow() || matchMedia('(display-mode: fullscreen)').matches;
  function updateWakeLock() {
    wanting = levelInPlay() && fullScreenDisplay() && !document.hidden;
    if (wanting && !wakeLock && navigator.wakeLock) {
      wakeLock = 'asking';
      navigator.wakeLock.request('screen').then((lock) => {
        wakeLock = lock;
        lock.addEventListener('release', () => { if (wakeLock === lock) wakeLock = null; });
        if (!wanting) updateWakeLock();
      }, () => { wakeLock = null; });
    } else if (!wanting && wakeLock && wakeLock !== 'asking') {
      const lock = wakeLock;
      wakeLock = null;
      lock.release().catch(() => {});
    }
  }
  page.wakeLockHeld = () => !!wakeLock && wakeLock !== 'asking';
  page.onGame(updateWakeLock);
  document.addEventListener('fullscreenchange', updateWakeLock);
  document.addEventListener('visibilitychange', updateWakeLock);

  // ---- focus, visibility, the turn view ----------------------------------------------------------
  // The turn view hides the game as a hidden tab does: the game goes to the background (it stops
  // drawing and its music pauses) until the phone is turned back.
  page.uprightQuery = '(orientation: portrait) and (pointer: coarse) and (max-width: 600px)';
  const upright = matchMedia(page.uprightQuery);
  let sentVisible = true, sentFocused = true;
  function setFocus() {
    if (!page.started) return;
    const visible = !document.hidden && !upright.matches;
    const focused = visible && document.hasFocus() && !page.errorShown();
    if (visible === sentVisible && focused === sentFocused) return;
    sentVisible = visible;
    sentFocused = focused;
    Module._skerrow_web_window(visible ? 1 : 0, focused ? 1 : 0);
  }
  page.setFocus = setFocus;
  window.addEventListener('blur', setFocus);
  window.addEventListener('focus', setFocus);
  document.addEventListener('visibilitychange', setFocus);
  upright.addEventListener('change', setFocus);

  // ---- Android's back ----------------------------------------------------------------------------
  // Past the title a history entry of our own sits on top; back takes it off, the game gets its
  // back key, and the entry goes back on (at the next touch if the browser wants a gesture for it).
  // On the title there is none, so back leaves the page, as the game's back on its title quits.
  let guarded = false, dropping = false;
  function guard() {
    if (guarded || !page.started || page.game.scene === 'skerrow' || page.game.scene === '') return;
    history.pushState({ skerrow: 'game' }, '');
    guarded = true;
  }
  window.addEventListener('popstate', () => {
    if (dropping) { dropping = false; return; }
    if (!guarded) return;
    guarded = false;
    Module._skerrow_web_back();
    guard();
  });
  page.onGame((now) => {
    if (now.scene === 'skerrow' && guarded) {
      guarded = false;
      dropping = true;
      history.back();
    } else {
      guard();
    }
  });
  document.addEventListener('pointerdown', guard, true);

  // ---- sound -------------------------------------------------------------------------------------
  // The game's sound opens at the first gesture (its context is dear to make, and silent before).
  let gestured = false;
  function startSound() {
    gestured = true;
    if (!page.started) return; // the game opens it when it starts (gameStarted)
    Module._skerrow_web_open_sound();
    const ctx = Module.SDL2 && Module.SDL2.audioContext;
    if (ctx && ctx.state !== 'running') ctx.resume().catch(() => {});
    if (ctx && ctx.state === 'running') {
      for (const ev of ['touchend', 'mousedown', 'keydown']) document.removeEventListener(ev, startSound, true);
    }
  }
  for (const ev of ['touchend', 'mousedown', 'keydown']) document.addEventListener(ev, startSound, true);
  // A hidden tab plays nothing: the sound's context is suspended, and resumed on the way back only
  // if it ran (before the first touch it stays as the browser keeps it).
  let soundRan = false;
  document.addEventListener('visibilitychange', () => {
    const ctx = window.Module && Module.SDL2 && Module.SDL2.audioContext;
    if (!ctx) return;
    if (document.hidden) {
      soundRan = ctx.state === 'running';
      if (soundRan) ctx.suspend().catch(() => {});
    } else if (soundRan) {
      soundRan = false;
      ctx.resume().catch(() => {});
    }
  });

  // ---- the keyboard ------------------------------------------------------------------------------
  // The game listens on the whole window and keeps Tab for its own focus while the focus is on the
  // canvas (or nowhere); on a control of the page's own (a panel, a notice's button) Tab is the
  // browser's, moving between the page's controls.
  for (const ev of ['keydown', 'keyup']) {
    document.addEventListener(ev, (e) => {
      if (e.key === 'Tab' && e.target instanceof Element && e.target !== canvas && e.target !== document.body)
        e.stopPropagation();
    });
  }

  // ---- no browser menus over the game ------------------------------------------------------------
  const block = (e) => e.preventDefault();
  // A page panel that scrolls (class "scrolls", the world board) scrolls under a finger.
  document.addEventListener('touchmove', (e) => {
    if (!(e.target instanceof Element && e.target.closest('.scrolls'))) block(e);
  }, { passive: false });
  document.addEventListener('gesturestart', block);
  document.addEventListener('dblclick', block);
  document.addEventListener('contextmenu', block);

  // The game is running: its first frame is drawn.
  page.gameStarted = function () {
    page.started = true;
    sentVisible = sentFocused = true;
    setFocus();
    guard();
    if (gestured) startSound(); // a touch while it loaded
  };
})();
