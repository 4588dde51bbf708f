// The page's conversion time against the native command line's on the same machine, with
// the sample game in one screen format: the page without isolation (the build without
// threads, one thread) against `morvick-cli --threads 1`, and the isolated page (as many
// threads as the browser reports processors) against the command line's default; with the
// top of the worker's WebAssembly heap after the run and the command line's peak memory.
// The time is from the press of the start button to the completion message's box; the
// command line's is its whole run. Each is taken --repeat times, keeping the fastest.
//
//   node page_bench.js SITE_DIR LINUX_BIN_DIR [--mode N] [--repeat N]
'use strict';
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { chromium } = require('../../web/tools.js')('playwright-core');
const { serve } = require('../../web/serve.js');
const { fresh_folder, make_sample_game } = require('../../tests/web/reference_runs.js');
const { launch_options } = require('../../tests/web/browser.js');

const args = process.argv.slice(2);
const [site, bin] = args.slice(0, 2).map(p => path.resolve(p));
const option = (name, fallback) => {
    const at = args.indexOf(name);
    return at >= 0 ? Number(args[at + 1]) : fallback;
};
const mode = option('--mode', 16);
const repeat = option('--repeat', 3);

// Seconds of one command-line run, with its peak resident kilobytes when GNU time is there to
// tell them.
const kTime = '/usr/bin/time';
function native_run(game, threads) {
    const out = fresh_folder('bench');
    const cli = [
        path.join(bin, 'morvick-cli'),
        'convert',
        '--game',
        game,
        '--out',
        out,
        '--mode',
        String(mode),
        '--files',
        'images',
        '--threads',
        String(threads),
    ];
    const timed = fs.existsSync(kTime);
    const started = process.hrtime.bigint();
    const run = timed
        ? spawnSync(kTime, ['-f', '%M', ...cli], { encoding: 'utf8' })
        : spawnSync(cli[0], cli.slice(1), { encoding: 'utf8' });
    const seconds = Number(process.hrtime.bigint() - started) / 1e9;
    if (run.status !== 0) throw new Error('morvick-cli failed: ' + run.stderr);
    const peak = timed ? Number(run.stderr.trim().split('\n').pop()) : NaN;
    return { seconds, peak_kb: peak };
}

async function page_run(page, archives) {
    await page.setInputFiles('#game-files', archives);
    await page.selectOption('#mode', String(mode));
    await page.selectOption('#files', '2');
    await page.evaluate(() => {
        document.body.dataset.state = 'running';
        const box = document.getElementById('message-box');
        window.bench = { started: 0, ended: 0 };
        new MutationObserver(() => {
            if (box.open && !window.bench.ended) window.bench.ended = performance.now();
        }).observe(box, { attributes: true });
        document.getElementById('start').addEventListener(
            'click',
            () => {
                window.bench.started = performance.now();
            },
            { capture: true, once: true },
        );
    });
    await page.click('#start');
    await page.waitForFunction(() => window.bench.ended, null, { timeout: 600000, polling: 20 });
    const seconds = await page.evaluate(() => (window.bench.ended - window.bench.started) / 1000);
    await page.click('#message-ok');
    await page.waitForFunction(() => document.body.dataset.state === 'idle', null, {
        timeout: 600000,
    });
    const heap = Number(await page.evaluate(() => document.body.dataset.heap));
    return { seconds, heap_mb: heap / (1 << 20) };
}

async function main() {
    const game = make_sample_game(bin);
    const archives = [path.join(game, 'sc.mip'), path.join(game, 'res.mip')];
    const isolated = await serve(site, 0, true);
    const open = await serve(site, 0, false);
    const context = await chromium.launchPersistentContext(
        fresh_folder('profile'),
        launch_options(),
    );
    const rows = [];
    for (const [label, server, threads] of [
        ['1 thread', open, 1],
        ['all threads', isolated, 0],
    ]) {
        const page = await context.newPage();
        await page.goto(`http://127.0.0.1:${server.address().port}/`);
        await page.waitForFunction(() => document.body.dataset.state === 'idle');
        const cores = await page.evaluate(() => navigator.hardwareConcurrency);
        let best_page = null,
            best_native = null;
        for (let k = 0; k < repeat; ++k) {
            const web = await page_run(page, archives);
            if (!best_page || web.seconds < best_page.seconds) best_page = web;
            const native = native_run(game, threads || Math.min(cores, 16));
            if (!best_native || native.seconds < best_native.seconds) best_native = native;
        }
        rows.push({ label, cores, best_page, best_native });
        await page.close();
    }
    console.log(
        `page against command line, res.mip of the sample game in mode ${mode}, ` +
            `fastest of ${repeat}`,
    );
    console.log(
        '| threads | page (s) | native (s) | page / native | worker heap (MiB) | native peak (MiB) |',
    );
    console.log('|---|---|---|---|---|---|');
    for (const { label, cores, best_page, best_native } of rows) {
        const shown = label === 'all threads' ? `all (${Math.min(cores, 16)})` : '1';
        console.log(
            `| ${shown} | ${best_page.seconds.toFixed(2)} | ${best_native.seconds.toFixed(2)} | ` +
                `${(best_page.seconds / best_native.seconds).toFixed(2)}x | ` +
                `${best_page.heap_mb.toFixed(0)} | ` +
                `${Number.isNaN(best_native.peak_kb) ? '-' : (best_native.peak_kb / 1024).toFixed(0)} |`,
        );
    }
    process.exit(0);
}

main().catch(error => {
    console.error(error);
    process.exit(1);
});
