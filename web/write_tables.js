// Writes, into the page's folder, what the page and its service worker read before the
// module has loaded, all from the tables the module gives: the tables as JSON (for the
// tests) and as a script (for the page, its worker and its service worker, which load them
// even where a fetch cannot, as from a file:// address), the web app manifest, and the list
// of the folder's files that a visit keeps for use offline, under a cache named by the
// release and the files' contents.
// usage: node write_tables.js MODULE_JS SITE_DIR
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

globalThis.fetch = undefined; // the loader then reads the module's file itself

function manifest(tables) {
    return {
        name: tables.window_title,
        short_name: tables.about.program_name,
        lang: 'ja',
        start_url: './',
        scope: './',
        display: 'standalone',
        background_color: '#f0f0f0',
        theme_color: '#f0f0f0',
        icons: [
            { src: 'morvick.svg', sizes: 'any', type: 'image/svg+xml' },
            { src: 'icon-48.png', sizes: '48x48', type: 'image/png' },
            { src: 'icon-256.png', sizes: '256x256', type: 'image/png' },
        ],
    };
}

// The folder's files, but the service worker's own scripts, which the browser keeps itself.
function offline_files(site, version) {
    const hash = crypto.createHash('sha256');
    const files = fs
        .readdirSync(site)
        .filter(name => !['service-worker.js', 'offline-files.js'].includes(name))
        .sort();
    for (const name of files) hash.update(name).update(fs.readFileSync(path.join(site, name)));
    return { cache: `morvick-${version}-${hash.digest('hex').slice(0, 16)}`, files };
}

async function main() {
    const [moduleJs, site] = process.argv.slice(2);
    const module = await require(path.resolve(moduleJs))({ print: () => {} });
    const tables = JSON.parse(module.UTF8ToString(module._morvick_frontend_tables()));
    const write = (name, text) => fs.writeFileSync(path.join(site, name), text);
    write('frontend-tables.json', JSON.stringify(tables, null, 1) + '\n');
    write('frontend-tables.js', `self.morvickTables = ${JSON.stringify(tables)};\n`);
    write('manifest.webmanifest', JSON.stringify(manifest(tables), null, 1) + '\n');
    const offline = offline_files(site, tables.version);
    write('offline-files.js', `self.morvickOffline = ${JSON.stringify(offline)};\n`);
}

main().catch(error => {
    console.error(`write_tables.js: ${error.message}`);
    process.exit(1);
});
