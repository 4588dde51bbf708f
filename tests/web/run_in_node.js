// Runs the web build's module under Node: one press of the start button with the given
// settings, every message box answered with OK at once. The game folder is the host's (NODEFS);
// the databases are written into the module's memory and copied out when the job ends.
'use strict';
const fs = require('fs');
const path = require('path');

// Emscripten's loader of this version reaches for fetch whenever it exists, which Node's
// cannot do for a file path; without it the loader reads the file.
globalThis.fetch = undefined;
// Each module instance listens for the process's errors; a test makes many.
process.setMaxListeners(0);

// { site, variant, game, mode, files, threads, out } -> { start, messages, events, written },
// with the reports and file names of the module's own tables.
async function run_in_node(options) {
    const createMorvick = require(path.resolve(options.site, `morvick-${options.variant}.js`));
    const events = [];
    let app = 0;
    let finished;
    const done = new Promise(resolve => {
        finished = resolve;
    });
    const module = await createMorvick({
        morvickEvent(name, text, caption, number) {
            events.push({ name, text, caption, number });
            // The box is answered once the call that opened it has returned.
            if (name === 'message' && app) setTimeout(() => module._morvick_message_ok(app), 0);
            if (name === 'finished') finished();
        },
        print: () => {},
        printErr: text => process.stderr.write(text + '\n'),
    });
    const tables = JSON.parse(module.UTF8ToString(module._morvick_frontend_tables()));
    const FS = module.FS;
    FS.mkdir('/game');
    FS.mount(module.NODEFS, { root: path.resolve(options.game) }, '/game');
    FS.mkdir('/out');
    app = module._morvick_create();
    const start = module.ccall(
        'morvick_press',
        'number',
        ['number', 'string', 'string', 'number', 'number', 'number'],
        [app, '/game/', '/out', options.mode, options.files, options.threads || 0],
    );
    if (start === tables.start_results.started) {
        await done;
        while (module._morvick_busy(app)) await new Promise(r => setTimeout(r, 5));
    }
    const written = [];
    for (const name of [tables.output_names.scenario, tables.output_names.images]) {
        if (!FS.analyzePath('/out/' + name).exists) continue;
        fs.writeFileSync(path.join(options.out, name), FS.readFile('/out/' + name));
        written.push(name);
    }
    const messages = events.filter(e => e.name === 'message');
    return { start, events, messages, written, module };
}

// A message as the command line prints it.
function terminal_line(message) {
    const head = message.caption === 'morvick' ? 'morvick: ' : `morvick: ${message.caption}: `;
    return head + message.text.replace(/\n/g, ' ');
}

module.exports = { run_in_node, terminal_line };
