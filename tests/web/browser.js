// How the web tests and the bench start the system's Chromium: headless, with a fresh empty
// profile, and nothing that would reach out to other sites on its own.
'use strict';
const fs = require('fs');
const path = require('path');

// CHROMIUM when set, else chromium (or chromium-browser) on the PATH.
function find_chromium() {
    if (process.env.CHROMIUM) return process.env.CHROMIUM;
    for (const folder of (process.env.PATH || '').split(path.delimiter)) {
        for (const name of ['chromium', 'chromium-browser']) {
            const candidate = path.join(folder, name);
            try {
                fs.accessSync(candidate, fs.constants.X_OK);
                return candidate;
            } catch {
                // not there, or not runnable: the next candidate
            }
        }
    }
    throw new Error('no chromium on the PATH; name it with CHROMIUM=/path/to/chromium');
}

// Options of chromium.launchPersistentContext. Run as root, Chromium's sandbox cannot start;
// Playwright then passes --no-sandbox itself.
function launch_options() {
    return {
        executablePath: find_chromium(),
        headless: true,
        args: [
            '--headless',
            '--disable-gpu',
            '--disable-quic',
            '--no-first-run',
            '--disable-background-networking',
            '--disable-component-update',
            '--disable-sync',
        ],
        chromiumSandbox: !(process.getuid && process.getuid() === 0),
        acceptDownloads: true,
        viewport: { width: 960, height: 900 },
    };
}

module.exports = { find_chromium, launch_options };
