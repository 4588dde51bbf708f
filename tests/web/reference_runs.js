// The Linux build's command line on the same game and settings: its databases and its
// messages, which the web build must match.
'use strict';
const { execFileSync, spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

// Every folder made here goes when the process ends.
const made = [];
process.on('exit', () => {
    for (const folder of made) fs.rmSync(folder, { recursive: true, force: true });
});

// A fresh empty folder under the system's temporary folder.
function fresh_folder(name) {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), `morvick-web-${name}-`));
    made.push(folder);
    return folder;
}

// Makes the sample game into a fresh folder with the Linux build's generator.
function make_sample_game(bin) {
    const folder = fresh_folder('game');
    execFileSync(path.join(bin, 'morvick-sample-game'), [folder], { stdio: 'ignore' });
    return folder;
}

// Runs morvick-cli convert, the file selection given by its value; returns { out, messages }
// where messages are its "morvick: " lines.
function cli_convert(bin, game, mode, files) {
    const out = fresh_folder('cli');
    const run = spawnSync(
        path.join(bin, 'morvick-cli'),
        ['convert', '--game', game, '--out', out, '--mode', String(mode), '--files', String(files)],
        { encoding: 'utf8' },
    );
    if (run.error) throw run.error;
    const messages = run.stderr.split('\n').filter(line => line.startsWith('morvick: '));
    return { out, messages, status: run.status };
}

module.exports = { fresh_folder, make_sample_game, cli_convert };
