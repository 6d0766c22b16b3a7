// The page's world board: a panel in the page's own HTML beside the canvas (never drawn into it).
//
// It lists each level's world board from the server the page came from (same origin: the server's
// --web), lets the player opt in to sending every game they finish, under a name, and watch the
// world's best. A page served without the board's API (a plain static server) shows no panel.
// Games are signed in the browser with an Ed25519 key made on the first send (WebCrypto), kept in
// this browser's storage; the signature covers the name and the record's SHA-256, as the desktop's.
// world_send.js sends them and follows each to its fate, which shows in the page's notice strip
// (outside the canvas and the panel) whether the panel is open or not.
// The keyboard: W opens the panel with the focus in it and Escape closes it, giving the focus back;
// Tab moves through the panel's controls, while the game keeps Tab when the focus is on the canvas.
(function () {
  'use strict';
  const api = (path, init) => fetch(path, Object.assign({ cache: 'no-store' }, init));
  const store = {
    get: (k) => { try { return localStorage.getItem(k); } catch (e) { return null; } },
    set: (k, v) => { try { localStorage.setItem(k, v); } catch (e) { /* private mode: for this visit */ } },
  };
  const el = (tag, props, ...kids) => {
    const e = document.createElement(tag);
    Object.assign(e, props || {});
    for (const k of kids) e.append(k);
    return e;
  };

  let level = Number(store.get('skerrow-world-level')) || 1;
  const list = el('ol', { id: 'world-list' });  // ranked rows: rank, name, score, watch
  const status = el('p', { id: 'world-status', role: 'status' });
  const name = el('input', { id: 'world-name', maxLength: 24, placeholder: 'your name', value: store.get('skerrow-world-name') || '' });
  const send = el('input', { id: 'world-send', type: 'checkbox', checked: store.get('skerrow-world-send') === 'on' });
  const levels = el('div', { className: 'world-levels' });
  for (let n = 1; n <= 5; ++n) {
    const b = el('button', { type: 'button', textContent: String(n), title: 'level ' + n });
    b.dataset.level = n;
    b.addEventListener('click', () => { level = n; store.set('skerrow-world-level', n); show(); });
    levels.append(b);
  }
  const back = el('a', { id: 'world-play', href: location.pathname, textContent: 'Back to playing', hidden: true });
  const panel = el('aside', { id: 'world', className: 'scrolls', hidden: true, ariaLabel: 'World board' },
    el('h2', { textContent: 'World board' }), levels, list,
    el('label', { className: 'world-opt' }, send, ' send my finished games as ', name), status, back);
  const toggle = el('button', { id: 'world-toggle', type: 'button', textContent: 'World', hidden: true,
    title: 'World board (W)', ariaExpanded: 'false' });
  toggle.setAttribute('aria-controls', 'world');
  // Keys typed into the panel or on its button are theirs: the game listens on the whole window.
  for (const target of [panel, toggle])
    for (const ev of ['keydown', 'keyup', 'keypress']) target.addEventListener(ev, (e) => e.stopPropagation());
  let opener = null; // where the focus was when the panel opened, to give it back
  function setOpen(open, focusInside) {
    if (open === !panel.hidden) return;
    panel.hidden = !open;
    toggle.setAttribute('aria-expanded', String(open));
    if (open) {
      opener = document.activeElement;
      show();
      if (focusInside) levels.children[level - 1].focus();
    } else if (panel.contains(document.activeElement)) {
      (opener && opener.isConnected ? opener : toggle).focus({ preventScroll: true });
      // An opener that takes no focus (the page's body) leaves it on a hidden control until the
      // browser's next frame drops it: drop it now, so a key typed at once goes to the game.
      if (panel.contains(document.activeElement)) document.activeElement.blur();
    }
  }
  toggle.addEventListener('click', () => setOpen(panel.hidden, false));
  panel.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') setOpen(false);
  });
  // W opens the board from the game (no key of the game's), with the focus on its level buttons.
  document.addEventListener('keydown', (e) => {
    if (toggle.hidden || e.ctrlKey || e.altKey || e.metaKey || (e.key !== 'w' && e.key !== 'W')) return;
    if (e.target !== document.body && e.target !== document.getElementById('canvas')) return;
    e.stopPropagation();
    setOpen(true, true);
  });
  const style = el('style', { textContent: `
    #world-toggle { position: fixed; top: calc(var(--safe-t) + 8px); left: calc(var(--safe-l) + 8px); z-index: 3; font: 600 14px system-ui, sans-serif;
      padding: 6px 12px; border-radius: 6px; border: 0; background: rgba(10, 40, 70, .75); color: #fff; }
    #world { position: fixed; top: calc(var(--safe-t) + 44px); left: calc(var(--safe-l) + 8px); z-index: 3;
      width: min(320px, calc(100vw - var(--safe-l) - var(--safe-r) - 16px)); box-sizing: border-box;
      max-height: calc(100vh - var(--safe-t) - var(--safe-b) - 52px); max-height: calc(100dvh - var(--safe-t) - var(--safe-b) - 52px);
      overflow: auto; touch-action: pan-y; overscroll-behavior: contain; -webkit-user-select: text; user-select: text; padding: 12px 16px; border-radius: 10px; background: rgba(8, 30, 52, .92); color: #eef;
      font: 14px/1.4 system-ui, sans-serif; box-shadow: 0 4px 16px rgba(0, 0, 0, .4); }
    #world h2 { margin: 0 0 8px; font-size: 16px; }
    #world ol { margin: 8px 0; padding: 0; list-style: none; }
    #world li .r { min-width: 2em; text-align: right; }
    #world li { display: flex; gap: 8px; align-items: baseline; }
    #world li .n { flex: 1; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
    #world li .s { font-variant-numeric: tabular-nums; }
    #world button { font: inherit; }
    .world-levels button { min-width: 32px; margin-right: 4px; border-radius: 4px; border: 1px solid #89a; background: #234; color: #fff; }
    .world-levels button[aria-pressed="true"] { background: #48a; }
    .world-opt { display: block; margin-top: 8px; }
    #world-name { width: 10em; }
    #world a { color: #9cf; }
    #world-play { display: block; margin-top: 8px; }
    #world-toggle:focus-visible, #world :focus-visible { outline: 3px solid #ffd84a; outline-offset: 2px; }` });

  async function show() {
    for (const b of levels.children) b.setAttribute('aria-pressed', String(Number(b.dataset.level) === level));
    try {
      const r = await api('/v1/levels/' + level + '/top?limit=10');
      const body = await r.json();
      list.replaceChildren();
      for (const g of body.games || []) {
        const watch = el('a', { href: '?watch=' + encodeURIComponent(g.id), textContent: 'watch' });
        watch.setAttribute('aria-label', `watch ${g.name}'s game, rank ${g.rank}, ${g.score} points`);
        list.append(el('li', {}, el('span', { className: 'r', textContent: g.rank + '.' }),
          el('span', { className: 'n', textContent: g.name }),
          el('span', { className: 's', textContent: String(g.score) }), watch));
      }
      if (!list.children.length) list.append(el('li', { textContent: 'no proven games yet' }));
    } catch (e) {
      status.textContent = 'The world board is not answering.';
    }
  }

  // ---- signing: Ed25519 through WebCrypto, the key kept in this browser -------------------------
  const b64 = (bytes) => btoa(String.fromCharCode(...new Uint8Array(bytes)));
  async function key() {
    const saved = store.get('skerrow-world-key');
    if (saved) {
      const jwk = JSON.parse(saved);
      const priv = await crypto.subtle.importKey('jwk', jwk, { name: 'Ed25519' }, false, ['sign']);
      const pub = Uint8Array.from(atob(jwk.x.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - jwk.x.length % 4) % 4)), (c) => c.charCodeAt(0));
      return { priv, pub };
    }
    const pair = await crypto.subtle.generateKey({ name: 'Ed25519' }, true, ['sign', 'verify']);
    const jwk = await crypto.subtle.exportKey('jwk', pair.privateKey);
    store.set('skerrow-world-key', JSON.stringify(jwk));
    return { priv: pair.privateKey, pub: new Uint8Array(await crypto.subtle.exportKey('raw', pair.publicKey)) };
  }
  async function signed(record, who) {
    const k = await key();
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', record));
    const domain = new TextEncoder().encode('skerrow world submission 1\0');
    const nameBytes = new TextEncoder().encode(who);
    const message = new Uint8Array(domain.length + nameBytes.length + 1 + digest.length);
    message.set(domain, 0);
    message.set(nameBytes, domain.length);
    message.set(digest, domain.length + nameBytes.length + 1);
    const signature = await crypto.subtle.sign({ name: 'Ed25519' }, k.priv, message);
    return { name: who, publicKey: b64(k.pub), signature: b64(signature), record: b64(record) };
  }

  // What became of a sent game: in the panel, and in the page's notice strip, which shows whether
  // the panel is open or not. A proven game's level is the one the panel then lists.
  function say(text, provenLevel = 0) {
    status.textContent = text;
    if (window.skerrowPage) skerrowPage.notify(text);
    if (provenLevel) {
      level = provenLevel;
      if (!panel.hidden) show();
    }
  }

  // A game the page kept (the program calls this after its board): sent when the player opted in.
  async function kept(record, claimedLevel, claimedScore) {
    const who = name.value.trim();
    if (!send.checked || !who) return;
    try {
      const body = await signed(record, who);
      body.claimedScore = claimedScore;
      await skerrowWorldSend.send(body, claimedLevel, claimedScore, say);
    } catch (e) {
      say('Not sent: this browser cannot sign the game (' + e.message + ').');
    }
  }

  // A world game to watch (?watch=ID): its record is fetched into the program's files before the
  // program starts, which then plays it in the canvas instead of a game of the player's own.
  const watchId = new URLSearchParams(location.search).get('watch');
  if (watchId && /^[0-9]{1,16}$/.test(watchId)) {
    Module.preRun = (Module.preRun || []).concat([function () {
      addRunDependency('world-watch');
      fetch('/v1/games/' + watchId + '/record', { cache: 'no-store' })
        .then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error('HTTP ' + r.status))))
        .then((b) => FS.writeFile('/watch.rec', new Uint8Array(b)))
        .catch((e) => { status.textContent = 'The world game ' + watchId + ' cannot be fetched: ' + e.message; })
        .finally(() => removeRunDependency('world-watch'));
    }]);
  }
  // The program says whether the watched game plays (an empty reason) or why not.
  function watching(reason) {
    status.textContent = reason || 'Watching world game ' + watchId + '.';
    back.hidden = false;
    if (window.skerrowPage) skerrowPage.notify(status.textContent, 'Play', () => location.assign(location.pathname));
    if (!toggle.hidden) setOpen(true, false);
  }

  name.addEventListener('change', () => store.set('skerrow-world-name', name.value.trim()));
  send.addEventListener('change', () => store.set('skerrow-world-send', send.checked ? 'on' : 'off'));
  window.skerrowWorld = { kept, show, signed, watching, waiting: () => skerrowWorldSend.waiting() };

  // Only where the page and the board share an origin: skerrow-server marks the page it serves (a
  // page from any other host, or from the offline cache of one, asks the network nothing).
  const nav = performance.getEntriesByType && performance.getEntriesByType('navigation')[0];
  if (!nav || !(nav.serverTiming || []).some((t) => t.name === 'skerrow-world')) return;
  document.head.append(style);
  document.body.append(toggle, panel);
  // Games an earlier visit could not send (or not see settled) go on their way now.
  skerrowWorldSend.resume(say);
  api('/v1/health').then((r) => r.ok ? r.json() : null).then((h) => {
    if (!h || !h.ok) return;
    toggle.hidden = false;
    if (!back.hidden) setOpen(true, false); // watching: the panel says which game, and the way back
  }).catch(() => {});
})();
