// ESLint's recommended rules for the web page's scripts in the browser and for the web build's,
// tests' and bench's scripts under Node: `make test-web` runs it on web/, tests/web/ and
// bench/web/ with the tools of web/package.json.
'use strict';
const tools = require('./web/tools.js');
const js = tools('@eslint/js');
const globals = tools('globals');

module.exports = [
    { ignores: ['**/node_modules/**', 'build*/**'] },
    js.configs.recommended,
    {
        files: ['eslint.config.js', 'web/*.js', 'tests/web/*.js', 'bench/web/*.js'],
        ignores: ['platform/thread_files_web.js'],
        languageOptions: { sourceType: 'commonjs', globals: { ...globals.node } },
    },
    {
        // The tests and the bench hand functions to the page, which run there.
        files: ['tests/web/*.js', 'bench/web/*.js'],
        languageOptions: {
            globals: {
                document: 'readonly',
                self: 'readonly',
                window: 'readonly',
                performance: 'readonly',
                getComputedStyle: 'readonly',
                MutationObserver: 'readonly',
            },
        },
    },
    {
        files: ['web/page/page.js', 'web/page/service-worker.js', 'web/page/worker.js'],
        languageOptions: { sourceType: 'script', globals: { ...globals.browser } },
    },
    {
        files: ['web/page/worker.js'],
        languageOptions: {
            globals: { ...globals.worker, createMorvick: 'readonly', FileReaderSync: 'readonly' },
        },
    },
    {
        files: ['web/page/service-worker.js'],
        languageOptions: { globals: { ...globals.serviceworker } },
    },
    {
        // Run in each of the module's threads, inside the module's own script.
        files: ['platform/thread_files_web.js'],
        languageOptions: {
            sourceType: 'script',
            globals: { ...globals.worker, Module: 'readonly', HEAPU8: 'readonly' },
        },
        rules: {
            'no-unused-vars': ['error', { varsIgnorePattern: '^morvick', caughtErrors: 'none' }],
        },
    },
];
