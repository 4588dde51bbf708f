// The web build's module under Node, both variants: the sample game in every accepted screen
// format gives the databases and the messages of the Linux build's command line.
// usage: node module_bytes_test.js SITE_DIR LINUX_BIN_DIR
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const { test, run_cases } = require('./cases.js');
const { run_in_node, terminal_line } = require('./run_in_node.js');
const { fresh_folder, make_sample_game, cli_convert } = require('./reference_runs.js');
const { make_sparse_archive } = require('./sparse_archive.js');

const [site, bin] = process.argv.slice(2).map(p => path.resolve(p));
const game = make_sample_game(bin);
const tables = JSON.parse(fs.readFileSync(path.join(site, 'frontend-tables.json'), 'utf8'));
const accepted = tables.resolution_entries.filter(e => e.supported).map(e => e.value);

function same_bytes(a, b, name) {
    const left = fs.readFileSync(path.join(a, name));
    const right = fs.readFileSync(path.join(b, name));
    assert.ok(left.equals(right), `${name} differs from the Linux build's`);
}

// The scenario is the same in every format: the first format converts both archives, the
// others the images alone.
for (const variant of ['threaded', 'plain-simd', 'plain']) {
    accepted.forEach((mode, i) => {
        const files = i === 0 ? 0 : 2;
        test(`${variant} module, mode ${mode}, files ${files}`, async () => {
            const reference = cli_convert(bin, game, mode, files);
            const out = fresh_folder('node');
            const run = await run_in_node({ site, variant, game, mode, files, out });
            assert.strictEqual(run.start, tables.start_results.started);
            const { scenario, images } = tables.output_names;
            const expected = files === 0 ? [scenario, images] : [images];
            assert.deepStrictEqual(run.written, expected);
            for (const name of expected) same_bytes(out, reference.out, name);
            assert.deepStrictEqual(run.messages.map(terminal_line), reference.messages);
        });
    });
}

test('refused formats start nothing and say so as the command line does', async () => {
    for (const entry of tables.resolution_entries.filter(e => !e.supported)) {
        const reference = cli_convert(bin, game, entry.value, 0);
        const out = fresh_folder('node');
        const run = await run_in_node({
            site,
            variant: 'plain',
            game,
            mode: entry.value,
            files: 0,
            out,
        });
        assert.strictEqual(run.start, tables.start_results.refused);
        assert.deepStrictEqual(run.written, []);
        assert.deepStrictEqual(run.messages.map(terminal_line), reference.messages);
        assert.ok(!run.events.some(e => e.name === 'started'));
    }
});

// Reads past 2^31 and 2^32 bytes: the walk jumps over the two long chunks and the second
// picture is decoded from beyond 4 GiB. One thread each, so that the walk does not search the
// holes for pictures on stretches of its own.
for (const variant of ['threaded', 'plain']) {
    test(`${variant} module, an archive past 4 GiB`, async () => {
        const sparse = fresh_folder('sparse');
        assert.ok(make_sparse_archive(sparse) > 2 ** 32);
        const reference = cli_convert(bin, sparse, 0, 2);
        assert.strictEqual(reference.status, 0);
        const out = fresh_folder('node');
        const run = await run_in_node({
            site,
            variant,
            game: sparse,
            mode: 0,
            files: 2,
            threads: 1,
            out,
        });
        assert.deepStrictEqual(run.messages.map(terminal_line), reference.messages);
        assert.deepStrictEqual(run.written, ['qrv_res.pdb']);
        same_bytes(out, reference.out, 'qrv_res.pdb');
    });
}

run_cases();
