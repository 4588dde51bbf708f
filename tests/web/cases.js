// A small runner for the web tests: named cases run one after another, each reported as it
// ends; the process then ends with status 1 when any failed. The module's threads would keep
// Node alive after the last case, so the runner ends the process itself.
'use strict';

const cases = [];

function test(name, body) {
    cases.push({ name, body });
}

async function run_cases() {
    let failed = 0;
    for (const { name, body } of cases) {
        const started = Date.now();
        try {
            await body();
            console.log(`ok      ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
        } catch (error) {
            failed++;
            console.log(`FAILED  ${name}\n${error && error.stack ? error.stack : error}`);
        }
    }
    console.log(`${cases.length - failed} of ${cases.length} cases passed`);
    process.exit(failed ? 1 : 0);
}

module.exports = { test, run_cases };
