// The page's world board: a panel in the page's own HTML beside the canvas (never drawn into it).
//
// It lists each level's world board from the server the page came from (same origin: the server's
// --web), lets the player opt in to sending every game they finish, under a name, and watch the
// world's best. A page served without the board's API (a plain static server) shows no panel.
// Games are signed in the browser with an Ed25519 key made on the first send (WebCrypto), kept in
// this browser's storage; the signature covers the name and the record's SHA-256, as the desktop's.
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
  const panel = el('aside', { id: 'world', hidden: true, ariaLabel: 'World board' },
    el('h2', { textContent: 'World board' }), levels, list,
    el('label', { className: 'world-opt' }, send, ' send my finished games as ', name), status);
  // Keys typed into the panel are the panel's: the game listens on the whole window.
  for (const ev of ['keydown', 'keyup', 'keypress']) panel.addEventListener(ev, (e) => e.stopPropagation());
  const toggle = el('button', { id: 'world-toggle', type: 'button', textContent: 'World', hidden: true });
  toggle.addEventListener('click', () => { panel.hidden = !panel.hidden; if (!panel.hidden) show(); });
  const style = el('style', { textContent: `
    #world-toggle { position: fixed; top: 8px; left: 8px; z-index: 3; font: 600 14px system-ui, sans-serif;
      padding: 6px 12px; border-radius: 6px; border: 0; background: rgba(10, 40, 70, .75); color: #fff; }
    #world { position: fixed; top: 44px; left: 8px; z-index: 3; width: min(320px, 90vw); max-height: 80vh;
      overflow: auto; padding: 12px 16px; border-radius: 10px; background: rgba(8, 30, 52, .92); color: #eef;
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
    #world a { color: #9cf; }` });

  async function show() {
    for (const b of levels.children) b.setAttribute('aria-pressed', String(Number(b.dataset.level) === level));
    try {
      const r = await api('/v1/levels/' + level + '/top?limit=10');
      const body = await r.json();
      list.replaceChildren();
      for (const g of body.games || []) {
        const watch = el('a', { href: '?watch=' + encodeURIComponent(g.id), textContent: 'watch', title: 'watch this game' });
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

  // A game the page kept (the program calls this after its board): sent when the player opted in.
  async function kept(record, claimedLevel, claimedScore) {
    const who = name.value.trim();
    if (!send.checked || !who) return;
    try {
      const body = await signed(record, who);
      body.claimedScore = claimedScore;
      const r = await api('/v1/games', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
      const answer = await r.json();
      if (r.status !== 202) { status.textContent = 'Not sent: ' + (answer.detail || r.status); return; }
      status.textContent = 'Sent; its replay decides the score…';
      for (let i = 0; i < 100; ++i) {
        await new Promise((ok) => setTimeout(ok, 600));
        const g = await (await api('/v1/games/' + answer.id)).json();
        if (g.state === 'proven') {
          status.textContent = 'Proven: ' + g.score + ' points' + (g.rank ? ', rank ' + g.rank : '') + ' on level ' + g.level + '.';
          level = g.level;
          show();
          return;
        }
        if (g.state === 'refused') { status.textContent = 'Refused: ' + g.reason; return; }
      }
    } catch (e) {
      status.textContent = 'Not sent: ' + e.message;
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
    status.textContent = reason || 'Watching world game ' + watchId + '. Reload without ?watch to play.';
    panel.hidden = false;
  }

  name.addEventListener('change', () => store.set('skerrow-world-name', name.value.trim()));
  send.addEventListener('change', () => store.set('skerrow-world-send', send.checked ? 'on' : 'off'));
  window.skerrowWorld = { kept, show, signed, watching };

  // Only where the page and the board share an origin: skerrow-server marks the page it serves (a
  // page from any other host, or from the offline cache of one, asks the network nothing).
  const nav = performance.getEntriesByType && performance.getEntriesByType('navigation')[0];
  if (!nav || !(nav.serverTiming || []).some((t) => t.name === 'skerrow-world')) return;
  api('/v1/health').then((r) => r.ok ? r.json() : null).then((h) => {
    if (!h || !h.ok) return;
    document.head.append(style);
    document.body.append(toggle, panel);
    toggle.hidden = false;
  }).catch(() => {});
})();
