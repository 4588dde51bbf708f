// The page in the system's headless Chromium, served on 127.0.0.1 as `make serve-web` serves
// it: the sample game through the page's own controls, compared with the Linux build's
// command line, and the page's refusals, failures, stop and a page without isolation; the page
// by keyboard alone, at the widths of a phone up to a wide screen, under axe-core's checks,
// offline after one visit and from a file:// address.
// usage: node page_test.js SITE_DIR LINUX_BIN_DIR [SCREENSHOT_PNG]
// With SCREENSHOT_PNG, the page after a run is saved there, and at a phone's width beside it
// (NAME-phone.png).
// CHROMIUM names the browser when it is not "chromium" on the PATH (see browser.js).
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const tools = require('../../web/tools.js');
const { chromium } = tools('playwright-core');
const { serve } = require('../../web/serve.js');
const { launch_options } = require('./browser.js');
const { test, run_cases } = require('./cases.js');
const { fresh_folder, make_sample_game, cli_convert } = require('./reference_runs.js');

const [site, bin] = process.argv.slice(2, 4).map(p => path.resolve(p));
const screenshot = process.argv[4] && path.resolve(process.argv[4]);
const tables = JSON.parse(fs.readFileSync(path.join(site, 'frontend-tables.json'), 'utf8'));
const accepted = tables.resolution_entries.filter(e => e.supported).map(e => e.value);
const refused = tables.resolution_entries.filter(e => !e.supported).map(e => e.value);
const kWait = 120000;

async function launch() {
    return chromium.launchPersistentContext(fresh_folder('profile'), launch_options());
}

// A page of the site, served with or without the isolation headers; every request that is
// not to the site's own address fails the test.
// The file choosers the page opens, in order. The browser is told to hand them over by the
// first listener, and that message may still be on its way when a key opens a chooser: a round
// trip to the page after it makes sure it has arrived.
async function catch_file_choosers(page) {
    const choosers = [];
    page.on('filechooser', chooser => choosers.push(chooser));
    await page.evaluate(() => true);
    return async () => {
        const give_up = Date.now() + kWait;
        while (choosers.length === 0) {
            if (Date.now() > give_up) throw new Error('no file chooser opened');
            await new Promise(resolve => setTimeout(resolve, 10));
        }
        return choosers.shift();
    };
}

async function open_page(context, origin) {
    const page = await context.newPage();
    const foreign = [];
    page.on('request', request => {
        const url = request.url();
        if (!url.startsWith(origin) && !url.startsWith('blob:') && !url.startsWith('data:'))
            foreign.push(url);
    });
    page.on('pageerror', error => console.log(`  page error: ${error.message}`));
    await page.goto(origin + '/');
    await page.waitForFunction(() => document.body.dataset.state === 'idle', null, {
        timeout: kWait,
    });
    page.foreign = foreign;
    return page;
}

// Chooses the archives with the file picker (or their folder with the folder picker), the
// format and the archives to convert, presses the start button and answers every message box
// with OK until the worker is idle again.
async function run_on_page(page, { files, folder, mode, selection, stop_at }) {
    if (folder) await page.setInputFiles('#game-folder', folder);
    else await page.setInputFiles('#game-files', files);
    await page.selectOption('#mode', String(mode));
    await page.selectOption('#files', String(selection));
    await page.evaluate(() => {
        document.body.dataset.state = 'running';
    });
    const before = await page.locator('#messages > li').count();
    await page.click('#start');
    let stopped = false;
    // One box at a time: each message is added to the list as its box opens, and the next
    // one can open only after the OK of this one.
    let answered = before;
    for (;;) {
        if (stop_at && !stopped) {
            // Once the status counts the pieces past stop_at.
            await page.waitForFunction(
                at => {
                    const status = document.getElementById('status').textContent;
                    return /^[0-9]+$/.test(status) && Number(status) >= at;
                },
                stop_at,
                { timeout: kWait, polling: 1 },
            );
            await page.click('#start');
            stopped = true;
        }
        const next = await page.waitForFunction(
            answered => {
                const box = document.getElementById('message-box');
                const shown = document.querySelectorAll('#messages > li').length;
                if (box.open && shown > answered) return 'box';
                if (!box.open && document.body.dataset.state === 'idle') return 'idle';
                return false;
            },
            answered,
            { timeout: kWait, polling: 20 },
        );
        if ((await next.jsonValue()) === 'idle') break;
        await page.click('#message-ok');
        answered++;
    }
    const messages = (await page.locator('#messages > li').allTextContents()).slice(before);
    return { messages };
}

// The bytes behind a download link, or null when the page offers none.
async function offered(page, name) {
    const id = 'download-' + name.replace(/\.pdb$/, '');
    return page
        .evaluate(async id => {
            const link = document.getElementById(id);
            if (!link) return null;
            const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
            return Array.from(bytes);
        }, id)
        .then(bytes => bytes && Buffer.from(bytes));
}

// The ids of the elements the keyboard's focus visits from the start button, Tab after Tab,
// until it comes to the first element after the panel's controls.
async function tab_order(page, count) {
    await page.focus('#start');
    const visited = ['start'];
    for (let i = 1; i < count; i++) {
        await page.keyboard.press('Tab');
        visited.push(await page.evaluate(() => document.activeElement.id));
    }
    return visited;
}

// The panel's tab stops that the page shows (the output folder's chooser needs a browser
// that lets a page write into a folder).
async function shown_tab_stops(page) {
    return page.evaluate(
        ids => ids.filter(id => !document.getElementById(id).hidden),
        tables.tab_stops,
    );
}

// What does not fit the viewport: sideways scroll, a control reaching past either side or
// smaller than 24 x 24 CSS px, a text cut short.
async function layout_faults(page) {
    return page.evaluate(() => {
        const faults = [];
        const root = document.documentElement;
        if (root.scrollWidth > root.clientWidth)
            faults.push(`the page scrolls sideways: ${root.scrollWidth} > ${root.clientWidth}`);
        const shown = element => element.getClientRects().length > 0;
        const controls = document.querySelectorAll('button, select, input:not([type=file]), a');
        for (const control of controls) {
            if (!shown(control)) continue;
            const box = control.getBoundingClientRect();
            if (box.left < 0 || box.right > root.clientWidth)
                faults.push(`#${control.id || control.textContent} lies outside the viewport`);
            if (control.type !== 'checkbox' && (box.width < 24 || box.height < 24))
                faults.push(
                    `#${control.id || control.textContent} is ${box.width} x ${box.height}`,
                );
        }
        const texts = document.querySelectorAll(
            'label, legend, button, select, span, p, h1, li, a',
        );
        for (const element of texts) {
            if (shown(element) && element.scrollWidth > element.clientWidth + 1)
                faults.push(`the text of ${element.id || element.tagName} is cut short`);
        }
        // A selector's entries, each in the selector's font, within the room it has for them
        // beside its arrow.
        for (const select of document.querySelectorAll('select')) {
            const probe = document.createElement('span');
            probe.style.font = getComputedStyle(select).font;
            probe.style.whiteSpace = 'nowrap';
            probe.style.position = 'absolute';
            document.body.append(probe);
            for (const option of select.options) {
                probe.textContent = option.text;
                if (probe.offsetWidth > select.clientWidth - 20)
                    faults.push(`"${option.text}" is cut short in #${select.id}`);
            }
            probe.remove();
        }
        return faults;
    });
}

// axe-core's violations of the WCAG 2.2 AA rules and its best practices on the page as it is.
const axe_source = fs.readFileSync(tools.resolve('axe-core/axe.min.js'), 'utf8');
async function accessibility_faults(page) {
    if (!(await page.evaluate(() => Boolean(self.axe)))) await page.evaluate(axe_source);
    const tags = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice'];
    const result = await page.evaluate(
        tags => self.axe.run(document, { runOnly: { type: 'tag', values: tags } }),
        tags,
    );
    assert.ok(result.passes.length > 10, 'axe-core checked next to nothing');
    return result.violations.map(
        v => `${v.id}: ${v.help} (${v.nodes.map(n => n.target.join(' ')).join(', ')})`,
    );
}

function cli_lines(messages) {
    return messages.map(text => 'morvick: ' + text.replace(/\n/g, ' '));
}

async function main() {
    const game = make_sample_game(bin);
    const archives = [path.join(game, 'sc.mip'), path.join(game, 'res.mip')];
    const isolated = await serve(site, 0, true);
    const open = await serve(site, 0, false);
    const origin_of = server => `http://127.0.0.1:${server.address().port}`;
    const context = await launch();
    let threaded_page;

    async function compare_run(page, mode, selection) {
        const reference = cli_convert(bin, game, mode, selection);
        const run = await run_on_page(page, { files: archives, mode, selection });
        assert.deepStrictEqual(cli_lines(run.messages), reference.messages);
        const names =
            selection === 0
                ? ['qrv_sc.pdb', 'qrv_res.pdb']
                : selection === 1
                  ? ['qrv_sc.pdb']
                  : ['qrv_res.pdb'];
        for (const name of ['qrv_sc.pdb', 'qrv_res.pdb']) {
            const bytes = await offered(page, name);
            if (!names.includes(name)) {
                assert.strictEqual(bytes, null, `${name} offered`);
                continue;
            }
            assert.ok(bytes, `${name} not offered`);
            assert.ok(
                bytes.equals(fs.readFileSync(path.join(reference.out, name))),
                `${name} differs from the Linux build's`,
            );
        }
        return reference;
    }

    test('the isolated page loads the build on threads and asks nothing of another site', async () => {
        threaded_page = await open_page(context, origin_of(isolated));
        assert.strictEqual(
            await threaded_page.evaluate(() => document.body.dataset.variant),
            'threaded',
        );
        const options = await threaded_page
            .locator('#mode option')
            .evaluateAll(list => list.map(o => [o.value, o.textContent]));
        assert.deepStrictEqual(
            options,
            tables.resolution_entries.map(e => [String(e.value), e.text]),
        );
        assert.strictEqual(await threaded_page.locator('#start').textContent(), tables.start_text);
    });

    accepted.forEach((mode, i) => {
        const selection = i === 0 ? 0 : 2;
        test(`threaded page, mode ${mode}, files ${selection}: the Linux build's bytes and messages`, async () => {
            const reference = await compare_run(threaded_page, mode, selection);
            if (i === 0) {
                // The contact sheet is the preview command's.
                const preview = fresh_folder('preview');
                require('child_process').execFileSync(
                    path.join(bin, 'morvick-cli'),
                    ['preview', path.join(reference.out, 'qrv_res.pdb'), preview],
                    { stdio: 'ignore' },
                );
                const sheet = await threaded_page.evaluate(async () => {
                    const image = document.getElementById('contact-sheet');
                    if (document.getElementById('contact-sheet-link').hidden) return null;
                    return Array.from(new Uint8Array(await (await fetch(image.src)).arrayBuffer()));
                });
                assert.ok(
                    sheet &&
                        Buffer.from(sheet).equals(fs.readFileSync(path.join(preview, 'index.png'))),
                    'contact sheet differs',
                );
                if (screenshot) {
                    await threaded_page.screenshot({ path: screenshot });
                    await threaded_page.setViewportSize({ width: 375, height: 812 });
                    await threaded_page.screenshot({
                        path: screenshot.replace(/\.png$/, '-phone.png'),
                    });
                    await threaded_page.setViewportSize(launch_options().viewport);
                }
            }
        });
    });

    test('refused formats show the refusal and start nothing', async () => {
        for (const mode of refused) {
            const reference = cli_convert(bin, game, mode, 0);
            const run = await run_on_page(threaded_page, { files: archives, mode, selection: 0 });
            assert.deepStrictEqual(cli_lines(run.messages), reference.messages);
            assert.strictEqual(
                await threaded_page.locator('#start').textContent(),
                tables.start_text,
            );
        }
    });

    test('a stop during the pictures offers no image database', async () => {
        const run = await run_on_page(threaded_page, {
            files: archives,
            mode: accepted[0],
            selection: 2,
            stop_at: 100,
        });
        assert.deepStrictEqual(run.messages, ['変換終了しました']);
        assert.strictEqual(await offered(threaded_page, 'qrv_res.pdb'), null);
        assert.strictEqual(await threaded_page.locator('#sheet-area').isHidden(), true);
    });

    test("a missing res.mip gives the command line's message", async () => {
        const only_scenario = fresh_folder('game');
        fs.copyFileSync(archives[0], path.join(only_scenario, 'sc.mip'));
        const reference = cli_convert(bin, only_scenario, accepted[0], 0);
        const run = await run_on_page(threaded_page, {
            files: [path.join(only_scenario, 'sc.mip')],
            mode: accepted[0],
            selection: 0,
        });
        assert.deepStrictEqual(cli_lines(run.messages), reference.messages);
        assert.ok(await offered(threaded_page, 'qrv_sc.pdb'));
        assert.strictEqual(await offered(threaded_page, 'qrv_res.pdb'), null);
    });

    test("a damaged picture gives the command line's messages and bytes", async () => {
        const damaged = fresh_folder('game');
        fs.copyFileSync(archives[0], path.join(damaged, 'sc.mip'));
        const res = fs.readFileSync(archives[1]);
        // Bytes in the middle of the archive: inside one of the pictures' image data.
        res.fill(0x5a, res.length >> 1, (res.length >> 1) + 4096);
        fs.writeFileSync(path.join(damaged, 'RES.MIP'), res);
        fs.renameSync(path.join(damaged, 'RES.MIP'), path.join(damaged, 'res.mip'));
        const reference = cli_convert(bin, damaged, accepted[0], 2);
        const run = await run_on_page(threaded_page, {
            files: [path.join(damaged, 'sc.mip'), path.join(damaged, 'res.mip')],
            mode: accepted[0],
            selection: 2,
        });
        assert.deepStrictEqual(cli_lines(run.messages), reference.messages);
        assert.ok(reference.messages.length > 1, 'the damage went unnoticed');
        const bytes = await offered(threaded_page, 'qrv_res.pdb');
        const expected = path.join(reference.out, 'qrv_res.pdb');
        if (fs.existsSync(expected)) assert.ok(bytes && bytes.equals(fs.readFileSync(expected)));
        else assert.strictEqual(bytes, null);
    });

    test('the folder picker finds the archives by name in any case', async () => {
        const folder = fresh_folder('game');
        fs.copyFileSync(archives[0], path.join(folder, 'SC.MIP'));
        fs.copyFileSync(archives[1], path.join(folder, 'Res.Mip'));
        fs.writeFileSync(path.join(folder, 'readme.txt'), 'not an archive\n');
        const reference = cli_convert(bin, game, accepted[0], 1);
        const run = await run_on_page(threaded_page, { folder, mode: accepted[0], selection: 1 });
        assert.deepStrictEqual(cli_lines(run.messages), reference.messages);
        const bytes = await offered(threaded_page, 'qrv_sc.pdb');
        assert.ok(bytes && bytes.equals(fs.readFileSync(path.join(reference.out, 'qrv_sc.pdb'))));
    });

    let plain_page;
    test('a page without isolation runs on one thread, with SIMD', async () => {
        plain_page = await open_page(context, origin_of(open));
        assert.strictEqual(await plain_page.evaluate(() => self.crossOriginIsolated), false);
        assert.strictEqual(
            await plain_page.evaluate(() => document.body.dataset.variant),
            'plain-simd',
        );
    });

    test('an isolated page in a browser without WebAssembly SIMD loads the build without threads', async () => {
        const page = await context.newPage();
        await page.addInitScript(() => {
            WebAssembly.validate = () => false;
        });
        await page.goto(origin_of(isolated) + '/');
        await page.waitForFunction(() => document.body.dataset.state === 'idle', null, {
            timeout: kWait,
        });
        assert.strictEqual(await page.evaluate(() => self.crossOriginIsolated), true);
        assert.strictEqual(await page.evaluate(() => document.body.dataset.variant), 'plain');
        await page.close();
    });

    accepted.forEach((mode, i) => {
        const selection = i === 0 ? 0 : 2;
        test(`plain page, mode ${mode}, files ${selection}: the Linux build's bytes and messages`, () =>
            compare_run(plain_page, mode, selection));
    });

    test('a stop on the page without threads offers no image database', async () => {
        const run = await run_on_page(plain_page, {
            files: archives,
            mode: accepted[0],
            selection: 2,
            stop_at: 100,
        });
        assert.deepStrictEqual(run.messages, ['変換終了しました']);
        assert.strictEqual(await offered(plain_page, 'qrv_res.pdb'), null);
    });

    test(
        "the keyboard alone: the windows' tab order, Enter starts and stops, the choosers " +
            'open their pickers',
        async () => {
            const page = await open_page(context, origin_of(isolated));
            assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'start');
            const stops = await shown_tab_stops(page);
            assert.deepStrictEqual(await tab_order(page, stops.length), stops);
            await page.keyboard.press('Tab');
            assert.ok(!stops.includes(await page.evaluate(() => document.activeElement.id)));

            // The folder's chooser by Enter, the two archives' by Space.
            const next_chooser = await catch_file_choosers(page);
            await page.focus('#game-browse');
            await page.keyboard.press('Enter');
            const folder_input = (await next_chooser()).element();
            assert.strictEqual(await folder_input.evaluate(input => input.id), 'game-folder');
            await page.focus('#game-files-browse');
            await page.keyboard.press('Space');
            const files_chooser = await next_chooser();
            assert.strictEqual(
                await files_chooser.element().evaluate(input => input.id),
                'game-files',
            );
            await files_chooser.setFiles(archives);
            assert.strictEqual(await page.inputValue('#game-field'), 'sc.mip, res.mip');

            // Enter on the screen-format selector starts; the focus goes to the start/stop button,
            // where Enter stops.
            await page.selectOption('#files', '2');
            await page.focus('#mode');
            await page.evaluate(() => {
                document.body.dataset.state = 'running';
            });
            await page.keyboard.press('Enter');
            await page.waitForFunction(
                () => /^[0-9]+$/.test(document.getElementById('status').textContent),
                null,
                { timeout: kWait, polling: 1 },
            );
            assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'start');
            for (const id of tables.run_locked)
                assert.ok(await page.locator('#' + id).isDisabled(), `#${id} is not locked`);
            await page.keyboard.press('Enter');
            await page.waitForFunction(() => document.getElementById('message-box').open, null, {
                timeout: kWait,
            });
            assert.strictEqual(await page.textContent('#message-text'), '変換終了しました');
            await page.keyboard.press('Enter');
            await page.waitForFunction(() => document.body.dataset.state === 'idle', null, {
                timeout: kWait,
            });
            assert.strictEqual(await offered(page, 'qrv_res.pdb'), null);
            for (const id of tables.run_locked)
                assert.ok(await page.locator('#' + id).isEnabled(), `#${id} is still locked`);
            await page.close();
        },
    );

    test('from 320 to 1920 px wide nothing scrolls sideways, is cut or is too small', async () => {
        const page = await open_page(context, origin_of(isolated));
        for (const width of [320, 375, 768, 1280, 1920]) {
            await page.setViewportSize({ width, height: 800 });
            assert.deepStrictEqual(await layout_faults(page), [], `at ${width} px`);
        }
        await page.close();
    });

    test("the menu bar opens the About box with the windows' texts", async () => {
        const page = await open_page(context, origin_of(isolated));
        assert.strictEqual(await page.title(), tables.window_title);
        await page.click('#menu-0');
        const home = await page.getAttribute('#menu-home_page', 'href');
        assert.strictEqual(home, tables.home_page_address || tables.readme);
        await page.click('#menu-about');
        assert.ok(await page.locator('#about-box').isVisible());
        assert.strictEqual(await page.textContent('#about-version'), tables.about.version_text);
        assert.strictEqual(await page.textContent('#about-caption'), tables.about.caption);
        // The build on threads is the one compiled for SIMD, which runs the SSE paths.
        assert.strictEqual(await page.isChecked('#about-sse'), true);
        await page.keyboard.press('Enter');
        assert.ok(await page.locator('#about-box').isHidden());
        await page.close();
    });

    test(
        'axe-core finds no fault idle, during a run, with a box open, in the About box and ' +
            'after a run',
        async () => {
            const page = await open_page(context, origin_of(open));
            assert.deepStrictEqual(await accessibility_faults(page), [], 'idle');
            await page.setInputFiles('#game-files', archives);
            await page.selectOption('#files', '2');
            await page.evaluate(() => {
                document.body.dataset.state = 'running';
            });
            await page.click('#start');
            await page.waitForFunction(
                () => /^[0-9]+$/.test(document.getElementById('status').textContent),
                null,
                { timeout: kWait, polling: 1 },
            );
            assert.deepStrictEqual(await accessibility_faults(page), [], 'during a run');
            await page.waitForFunction(() => document.getElementById('message-box').open, null, {
                timeout: kWait,
            });
            assert.deepStrictEqual(await accessibility_faults(page), [], 'with a message box');
            await page.click('#message-ok');
            await page.waitForFunction(() => document.body.dataset.state === 'idle', null, {
                timeout: kWait,
            });
            assert.deepStrictEqual(await accessibility_faults(page), [], 'after a run');
            await page.click('#menu-0');
            await page.click('#menu-about');
            assert.deepStrictEqual(await accessibility_faults(page), [], 'with the About box');
            await page.close();
        },
    );

    test('a page from a file:// address says how to serve its folder', async () => {
        const page = await context.newPage();
        await page.goto('file://' + path.join(site, 'index.html'));
        await page.waitForSelector('#file-note:not([hidden])');
        assert.strictEqual(await page.textContent('#file-note'), tables.page_texts.file_protocol);
        await page.close();
    });

    test('neither page asked anything of another address', async () => {
        assert.deepStrictEqual(threaded_page.foreign, []);
        assert.deepStrictEqual(plain_page.foreign, []);
    });

    test('after one visit the page opens and converts with the network cut', async () => {
        const server = await serve(site, 0, true);
        const offline = await launch();
        const page = await open_page(offline, origin_of(server));
        await page.waitForFunction(() => document.body.dataset.offline === 'ready', null, {
            timeout: kWait,
        });
        server.close();
        server.closeAllConnections();
        await offline.setOffline(true);
        await page.reload();
        await page.waitForFunction(() => document.body.dataset.state === 'idle', null, {
            timeout: kWait,
        });
        assert.strictEqual(await page.evaluate(() => document.body.dataset.variant), 'threaded');
        await compare_run(page, accepted[0], 0);
        await offline.close();
    });

    await run_cases();
}

main().catch(error => {
    console.error(error);
    process.exit(1);
});
