// The game offline: a cache per build. The page asks for a build's files with ?v=<version>; those
// of this worker's build come from its cache (each kept the first time it is fetched, so only the
// texture bucket a device uses is ever downloaded); the page's own small files come from the
// network while there is one. A new build is a new worker: it replaces the old cache.
'use strict';
const VERSION = '@VERSION@';
const CACHE = `vantorelle-${VERSION}`;
const SHELL = @SHELL@;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(SHELL)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('vantorelle-') && name !== CACHE)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

async function fromCacheFirst(request) {
  const cache = await caches.open(CACHE);
  const kept = await cache.match(request);
  if (kept) return kept;
  const response = await fetch(request);
  if (response.ok) await cache.put(request, response.clone());
  return response;
}

async function fromNetworkFirst(request) {
  const cache = await caches.open(CACHE);
  try {
    const response = await fetch(request, { cache: 'no-store' });
    if (response.ok) await cache.put(request, response.clone());
    return response;
  } catch (error) {
    const kept = await cache.match(request, { ignoreSearch: true });
    if (kept) return kept;
    throw error;
  }
}

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== self.location.origin) return;
  const version = url.searchParams.get('v');
  // Another build's file goes to the network untouched: it is never mixed into this cache.
  if (version && version !== VERSION) return;
  event.respondWith(version ? fromCacheFirst(event.request) : fromNetworkFirst(event.request));
});
