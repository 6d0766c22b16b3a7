// The service worker: keeps every file of the game, so it plays without a network after the first
// visit. The build writes the file list and a version made from the files' contents; a new build
// is a new cache, and the old one is dropped once the new one is complete.
const VERSION = '@VERSION@';
const FILES = [@FILES@];
const CACHE = 'skerrow-' + VERSION;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((n) => n.startsWith('skerrow-') && n !== CACHE).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
});

// Cache first: the files of one version never change. Anything else goes to the network.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(
    caches.open(CACHE)
      .then((cache) => cache.match(event.request, { ignoreSearch: event.request.mode === 'navigate' }))
      .then((hit) => hit || fetch(event.request)));
});
