// The page's service worker: a visit keeps every file of the page in a cache named by the
// release and the files' contents (offline-files.js), so that the page opens and converts
// without the network; a new release's worker fills its own cache and, once it takes over,
// removes the caches of the releases before it. Requests are answered from the cache, the
// page's own files only; anything else goes to the network as it would without a worker.
'use strict';

importScripts('offline-files.js');
const { cache: kCacheName, files: kFiles } = self.morvickOffline;

self.addEventListener('install', event => {
    event.waitUntil(
        caches
            .open(kCacheName)
            .then(cache => cache.addAll(['./', ...kFiles]))
            .then(() => self.skipWaiting()),
    );
});

self.addEventListener('activate', event => {
    event.waitUntil(
        caches
            .keys()
            .then(names =>
                Promise.all(names.filter(name => name !== kCacheName).map(n => caches.delete(n))),
            )
            .then(() => self.clients.claim()),
    );
});

self.addEventListener('fetch', event => {
    const request = event.request;
    if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
    event.respondWith(
        caches
            .open(kCacheName)
            .then(cache => cache.match(request, { ignoreSearch: true }))
            .then(cached => cached || fetch(request)),
    );
});
