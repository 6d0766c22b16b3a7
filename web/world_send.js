// Sending the page's games to the world board, and following each one until the board settles it.
//
// A signed game is put in this browser's IndexedDB ("skerrow-world", store "outbox") before it is
// sent, and stays there until the board has settled it: a game finished while the server is down,
// or the browser offline, is sent once the board answers again (at once on the browser's "online"
// event, else by a retry whose wait doubles from 2 s to 5 min), also after the page was closed and
// opened again. A game the board took (202) is asked about with a wait doubling from 1 s to 30 s
// until it is proven or refused, however long its replay waits in the queue. What becomes of each
// game is said through say(text), which the panel shows outside itself. Without IndexedDB the games
// wait in memory for this visit. Every answer is untrusted: only known fields, bounded, as text.
(function () {
  'use strict';
  const DB = 'skerrow-world', STORE = 'outbox';
  const SEND_WAIT = [2000, 300000], ASK_WAIT = [1000, 30000]; // first and longest wait, ms
  const api = (path, init) => fetch(path, Object.assign({ cache: 'no-store' }, init));
  const words = (v, most = 200) => String(v == null ? '' : v).replace(/[\u0000-\u001f\u007f]/g, ' ').slice(0, most);
  const whole = (v) => (Number.isSafeInteger(v) && v >= 0 ? v : null);

  // ---- the outbox: IndexedDB, or memory where the browser has none -------------------------------
  const inMemory = new Map();
  let nextKey = 1, opening = null;
  function database() {
    opening = opening || new Promise((done) => {
      try {
        const ask = indexedDB.open(DB, 1);
        ask.onupgradeneeded = () => ask.result.createObjectStore(STORE, { keyPath: 'key', autoIncrement: true });
        ask.onsuccess = () => done(ask.result);
        ask.onerror = ask.onblocked = () => done(null);
      } catch (e) {
        done(null); // no IndexedDB, or one that throws: the games wait in memory
      }
    });
    return opening;
  }
  async function inStore(mode, work) {
    const db = await database();
    if (!db) return undefined;
    return new Promise((done) => {
      try {
        const t = db.transaction(STORE, mode);
        const request = work(t.objectStore(STORE));
        t.oncomplete = () => done(request.result);
        t.onerror = t.onabort = () => done(undefined);
      } catch (e) {
        done(undefined);
      }
    });
  }
  const outbox = {
    async put(game) {
      const key = await inStore('readwrite', (s) => s.put(game));
      if (key !== undefined) return (game.key = key);
      if (!game.key) game.key = 'm' + nextKey++;
      inMemory.set(game.key, game);
      return game.key;
    },
    async remove(game) {
      inMemory.delete(game.key);
      if (typeof game.key === 'number') await inStore('readwrite', (s) => s.delete(game.key));
    },
    async all() {
      const kept = (await inStore('readonly', (s) => s.getAll())) || [];
      return kept.concat([...inMemory.values()]);
    },
  };

  // ---- waiting: a doubling wait that the browser coming back online cuts short --------------------
  let wake = null, woken = new Promise((r) => { wake = r; });
  window.addEventListener('online', () => {
    wake();
    woken = new Promise((r) => { wake = r; });
  });
  const pause = (ms) => Promise.race([new Promise((r) => setTimeout(r, ms)), woken]);
  const longer = (ms, [, most]) => Math.min(most, ms * 2);

  // ---- one game's way to the board ---------------------------------------------------------------
  // One attempt: { id } taken, { refused } with the board's words, or { later, why } to try again.
  async function post(game) {
    if (navigator.onLine === false) return { why: 'this browser is offline' };
    let r;
    try {
      r = await api('/v1/games', { method: 'POST', headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(game.body) });
    } catch (e) {
      return { why: 'the world board is not answering' };
    }
    const answer = await r.json().catch(() => ({}));
    const taken = /^\/v1\/games\/([0-9]{1,16})$/.exec(r.headers.get('Location') || '');
    if (r.status === 202 && whole(answer.id)) return { id: answer.id };
    if (r.status === 409 && taken) return { id: Number(taken[1]) }; // sent before: follow that one
    const retry = Math.min(3600, Math.max(1, Number(r.headers.get('Retry-After')) || 0)) * 1000;
    if (r.status === 429 || r.status >= 500)
      return { why: words(answer.detail, 120) || 'the world board is busy', later: r.headers.has('Retry-After') ? retry : 0 };
    return { refused: words(answer.detail) || 'HTTP ' + r.status };
  }

  // The game's state on the board, or null when the board does not answer.
  async function ask(id) {
    try {
      const r = await api('/v1/games/' + id);
      if (r.status === 404) return { state: 'gone' };
      return r.ok ? await r.json() : null;
    } catch (e) {
      return null;
    }
  }

  function fate(g, game) {
    const level = whole(g.level) || game.level;
    if (g.state === 'proven') {
      const rank = whole(g.rank);
      return { text: `Proven: ${whole(g.score)} points, ` + (rank ? `world rank ${rank}` : 'not among the world\u2019s best') +
        ` on level ${level}.`, level };
    }
    if (g.state === 'refused') return { text: `The world board refused your level ${level} game: ${words(g.reason)}.`, level };
    if (g.state === 'gone') return { text: `The world board no longer has your level ${level} game.`, level };
    return null;
  }

  const following = new Set(); // keys of games on their way (one task a game)
  async function settle(game, say) {
    if (following.has(game.key)) return;
    following.add(game.key);
    try {
      for (let wait = SEND_WAIT[0], told = false; !game.id; wait = longer(wait, SEND_WAIT)) {
        const r = await post(game);
        if (r.refused) return await say(`The world board refused your level ${game.level} game: ${r.refused}.`, game, true);
        if (r.id) {
          game.id = r.id;
          await outbox.put(game);
          say(`Your level ${game.level} game was sent; its replay decides the score\u2026`, game);
          break;
        }
        if (!told) say(`Not sent yet: ${r.why}. Your level ${game.level} game is kept here and sent when the board is back.`, game);
        told = true;
        await pause(r.later || wait);
      }
      for (let wait = ASK_WAIT[0]; ; wait = longer(wait, ASK_WAIT)) {
        const g = await ask(game.id);
        const said = g && fate(g, game);
        if (said) return await say(said.text, game, true, g.state === 'proven' ? said.level : 0);
        await pause(wait);
      }
    } finally {
      following.delete(game.key);
    }
  }

  // say(text, game, settled, level): a settled game leaves the outbox before the player is told;
  // level is the one a proven game was proven on.
  function telling(say) {
    return async (text, game, settled = false, level = 0) => {
      if (settled) await outbox.remove(game);
      say(text, level);
    };
  }

  window.skerrowWorldSend = {
    // Keeps the signed body (see world.js) and sends it; level and score are the game's as played.
    async send(body, level, score, say) {
      const game = { body, level, score, id: 0, made: Date.now() };
      await outbox.put(game);
      settle(game, telling(say));
    },
    // Sends and follows what an earlier visit left in the outbox.
    async resume(say) {
      for (const game of await outbox.all()) settle(game, telling(say));
    },
    // The games not settled yet (for the panel and the tests).
    waiting: async () => (await outbox.all()).map((g) => ({ level: g.level, score: g.score, id: g.id })),
  };
})();
