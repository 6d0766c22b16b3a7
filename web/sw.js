// The service worker: the game plays without a network once a visit has fetched it.
//
// The build writes this version and its files (each with its size and SHA-256) below. Everything
// lives in one cache per version, "skerrow-<version>", which the page fills itself as it fetches
// (web/loader.js), so on a first visit installing finds every file there and downloads nothing a
// second time; what the browser fetched itself (the page's HTML, the manifest, the icons) comes
// from its HTTP cache when that still holds it.
// A file missing from the cache (an update) is fetched past the HTTP cache and checked before it
// is kept, so a version never mixes with another's files; an install that cannot complete its
// cache fails and the old version stays. A new version waits until no page of the old one is open
// (or the page's "Reload" asks it to go on), then drops the old caches: an open page never loses
// a file it may still load. The page registers "sw.js?art=N": N is the art set it uses.
const VERSION = '@VERSION@';
const FILES = @FILES@;
const CACHE = 'skerrow-' + VERSION;
const ART = new URL(self.location.href).searchParams.get('art') || '1';
const SCOPE = new URL('./', self.location.href).href;

// "&lean=1": a page saving data, which fetches each level when it is chosen; installing keeps what
// it started with (the title's pack), and the page puts each later pack into the cache itself.
const LEAN = new URL(self.location.href).searchParams.get('lean') === '1';
const artFiles = () => (FILES.art[ART] || FILES.art['1'] || []).filter((f) => !LEAN || /packs\/title\.\d/.test(f.url));
const wanted = () => [FILES.page, ...FILES.common, ...artFiles()];
const absolute = (url) => new URL(url, SCOPE).href;

async function sha256(buffer) {
  const sum = new Uint8Array(await crypto.subtle.digest('SHA-256', buffer));
  return Array.from(sum, (b) => b.toString(16).padStart(2, '0')).join('');
}

async function good(file, response) {
  if (!response || !response.ok) return false;
  const buffer = await response.clone().arrayBuffer();
  return buffer.byteLength === file.size && (await sha256(buffer)) === file.sha256;
}

async function fill() {
  const cache = await caches.open(CACHE);
  for (const file of wanted()) {
    const key = absolute(file.url);
    if (await good(file, await cache.match(key))) continue;
    // What the browser fetched for the page without it (the page itself, the manifest, the icon)
    // is most likely still in its HTTP cache; else, or if that copy is another version's, the
    // network past the cache.
    let response = await fetch(key, { cache: 'force-cache' }).catch(() => null);
    if (!(await good(file, response))) response = await fetch(key, { cache: 'reload' });
    if (!(await good(file, response))) throw new Error('skerrow: ' + file.url + ' is not the file of ' + VERSION);
    await cache.put(key, response);
  }
}

self.addEventListener('install', (event) => {
  event.waitUntil(fill().then(async () => {
    // The first version has no old page to wait for.
    if (!self.registration.active) await self.skipWaiting();
  }, async (e) => {
    await caches.delete(CACHE); // a half-filled cache is of no use to anyone
    throw e;
  }));
});

self.addEventListener('message', (event) => {
  if (event.data === 'activate') self.skipWaiting();
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('skerrow-') && n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// This version's files come from its cache; the page is the scope's own address whatever its query.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const bare = request.url.split(/[?#]/)[0];
  const key = request.mode === 'navigate' && (bare === SCOPE || bare === SCOPE + 'index.html') ? SCOPE : request.url;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(key))
    .then((hit) => hit || fetch(request)));
});
