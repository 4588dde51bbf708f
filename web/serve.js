// Serves a folder on 127.0.0.1 with the two headers that make a page cross-origin isolated
// (so that the build on threads can run), or without them when --no-isolation is given.
// Every answer carries the page's Content-Security-Policy, as its index.html states it, with
// the framing rule that only a header can give. Only files inside the folder are served;
// nothing is listed.
// usage: node serve.js FOLDER PORT [--no-isolation]
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

const kTypes = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.json': 'application/json; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.wasm': 'application/wasm',
    '.png': 'image/png',
    '.svg': 'image/svg+xml',
    '.webmanifest': 'application/manifest+json',
    '.txt': 'text/plain; charset=utf-8',
    '.md': 'text/plain; charset=utf-8',
    '': 'text/plain; charset=utf-8', // LICENSE
};

// The policy of the page's meta element, which a header then applies to its workers too.
function content_policy(root) {
    const page = fs.readFileSync(path.join(root, 'index.html'), 'utf8');
    const found = /http-equiv="Content-Security-Policy" content="([^"]*)"/.exec(page);
    if (!found) throw new Error(`${root}/index.html states no Content-Security-Policy`);
    return found[1] + "; frame-ancestors 'none'";
}

function serve(folder, port, isolated) {
    const root = fs.realpathSync(folder);
    const policy = content_policy(root);
    const server = http.createServer((request, response) => {
        const headers = {
            'Cache-Control': 'no-store',
            'X-Content-Type-Options': 'nosniff',
            'Content-Security-Policy': policy,
        };
        if (isolated) {
            headers['Cross-Origin-Opener-Policy'] = 'same-origin';
            headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
            headers['Cross-Origin-Resource-Policy'] = 'same-origin';
        }
        let wanted;
        try {
            wanted = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
        } catch {
            response.writeHead(400, headers).end();
            return;
        }
        if (wanted.endsWith('/')) wanted += 'index.html';
        const file = path.join(root, path.normalize(wanted));
        const type = kTypes[path.extname(file)];
        if (
            (request.method !== 'GET' && request.method !== 'HEAD') ||
            !type ||
            !file.startsWith(root + path.sep)
        ) {
            response.writeHead(404, headers).end();
            return;
        }
        fs.readFile(file, (error, bytes) => {
            if (error) {
                response.writeHead(404, headers).end();
                return;
            }
            response.writeHead(200, { ...headers, 'Content-Type': type });
            response.end(request.method === 'HEAD' ? undefined : bytes);
        });
    });
    return new Promise((resolve, reject) => {
        server.on('error', reject);
        server.listen(port, '127.0.0.1', () => resolve(server));
    });
}

if (require.main === module) {
    const [folder, port, flag] = process.argv.slice(2);
    if (!folder || !port) {
        console.error('usage: node serve.js FOLDER PORT [--no-isolation]');
        process.exit(2);
    }
    serve(folder, Number(port), flag !== '--no-isolation').then(
        server => {
            console.log(`serving ${folder} on http://127.0.0.1:${server.address().port}/`);
        },
        error => {
            console.error(`cannot serve on 127.0.0.1:${port}: ${error.message}`);
            process.exit(1);
        },
    );
}

module.exports = { serve };
