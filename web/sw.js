// digitloom's service worker: keeps the page's files so that a visit
// without a network opens the player. The build writes this file from
// web/sw.js with the cache's name, made from a hash of the files' contents,
// and their list (web/service_worker.cmake): a new build is a new worker,
// which fetches the new files whole into a cache of its own in the
// background and takes over once no tab shows the old build (the visit
// after), deleting the old cache; a page is never served a mix of the two.
'use strict';

const CACHE = '@CACHE_NAME@';
const FILES = [@KEPT_FILES@];

// From the server itself, not the browser's HTTP cache, which may still
// hold a file of the old build.
self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) =>
    cache.addAll(FILES.map((file) => new Request(file, { cache: 'reload' })))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(
    names.filter((name) => name.startsWith('digitloom-') && name !== CACHE).map((name) => caches.delete(name)))));
});

// The page's own files from this build's cache, a visit's address with
// any moment in it (?frame=N) as the page itself; anything else from the
// network.
self.addEventListener('fetch', (event) => {
  const { request } = event;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  const navigation = request.mode === 'navigate';
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(navigation ? './' : request, { ignoreSearch: navigation }))
    .then((kept) => kept ?? fetch(request)));
});
