// The page's worker: holds the module and its one conversion job. The chosen archives are
// mounted as files of the module (WORKERFS reads them in slices, as the job asks, and never
// copies them whole), and handed to the module's threads, which read slices of them
// themselves; the databases are written into the module's memory and handed to the
// page once the job has ended. The module's reports, start results and file names are those
// of the tables the module gives (frontend-tables.js).
'use strict';

importScripts('frontend-tables.js');
const tables = self.morvickTables;
const kGame = '/game';
const kOut = '/out';
const kPreview = '/preview';

let module = null;
let app = 0;
let pending = []; // presses that came before the module was ready

// Each report of the job goes to the page by its name.
function report(name, text, caption, number) {
    postMessage({ type: 'event', name, text, caption, number });
    if (name === 'finished') setTimeout(hand_over_results, 0);
}

// A step of the worker that failed, for the page to show by its name in the tables' texts.
function report_failure(what, error) {
    postMessage({
        type: 'failed',
        what,
        reason: error && error.message ? error.message : String(error),
    });
}

function remove_tree(path) {
    const FS = module.FS;
    if (!FS.analyzePath(path).exists) return;
    for (const name of FS.readdir(path)) {
        if (name === '.' || name === '..') continue;
        const inner = path + '/' + name;
        if (FS.isDir(FS.stat(inner).mode)) remove_tree(inner);
        else FS.unlink(inner);
    }
    FS.rmdir(path);
}

// The archives of a run, under their own names whatever their case on the user's disk.
function mount_archives(archives) {
    const FS = module.FS;
    if (FS.analyzePath(kGame).exists) {
        FS.unmount(kGame);
        FS.rmdir(kGame);
    }
    FS.mkdir(kGame);
    blocks.length = 0;
    const blobs = Object.entries(archives).map(([name, data]) => ({ name, data }));
    FS.mount(module.WORKERFS, { blobs }, kGame);
    hand_files_to_threads(archives);
    remove_tree(kOut);
    FS.mkdir(kOut);
}

// The module's threads, where there are any, read the chosen files themselves: each one takes
// them now, before it runs the job's next thread (a thread's messages come in order).
function hand_files_to_threads(archives) {
    const threads = module.PThread;
    if (!threads) return;
    const files = {};
    for (const [name, file] of Object.entries(archives)) files[kGame + '/' + name] = file;
    for (const worker of [...threads.unusedWorkers, ...threads.runningWorkers])
        worker.postMessage({ cmd: 'morvickChosenFiles', files });
}

function press({ mode, files, archives }) {
    if (!module._morvick_busy(app)) mount_archives(archives || {});
    const result = module.ccall(
        'morvick_press',
        'number',
        ['number', 'string', 'string', 'number', 'number', 'number'],
        [app, kGame + '/', kOut, mode, files, 0],
    );
    // A refused start (or a thread that could not be made) runs nothing: idle at once.
    const { started, cancel_requested } = tables.start_results;
    if (result !== started && result !== cancel_requested) postMessage({ type: 'idle' });
}

// The archives' reads through the file system, in blocks of 256 KiB kept for the next reads:
// the job reads a piece's chunk headers a few bytes at a time, and each read of a chosen file
// costs the browser a round trip of its own. A few blocks are kept, never the whole file. The
// module's threads read the chosen files themselves (hand_files_to_threads); these reads are
// those of the module without threads, and of a thread that was not given the files.
const kBlockSize = 1 << 18;
const kBlocksKept = 64;
const blocks = []; // { file, index, bytes }, the most recently used last

function block_of(file, index) {
    const at = blocks.findIndex(b => b.file === file && b.index === index);
    if (at >= 0) {
        const [block] = blocks.splice(at, 1);
        blocks.push(block);
        return block.bytes;
    }
    const start = index * kBlockSize;
    const slice = file.slice(start, Math.min(start + kBlockSize, file.size));
    const bytes = new Uint8Array(new FileReaderSync().readAsArrayBuffer(slice));
    blocks.push({ file, index, bytes });
    if (blocks.length > kBlocksKept) blocks.shift();
    return bytes;
}

function read_in_blocks(stream, buffer, offset, length, position) {
    const file = stream.node.contents;
    let done = 0;
    while (done < length && position + done < file.size) {
        const at = position + done;
        const index = Math.floor(at / kBlockSize);
        const bytes = block_of(file, index);
        const from = at - index * kBlockSize;
        const count = Math.min(length - done, bytes.length - from);
        buffer.set(bytes.subarray(from, from + count), offset + done);
        done += count;
    }
    return done;
}

// Once the job is idle: the databases this run wrote, then the contact sheet of the images.
function hand_over_results() {
    if (module._morvick_busy(app)) {
        setTimeout(hand_over_results, 5);
        return;
    }
    const FS = module.FS;
    for (const name of [tables.output_names.scenario, tables.output_names.images]) {
        const path = kOut + '/' + name;
        if (!FS.analyzePath(path).exists) continue;
        const bytes = FS.readFile(path);
        postMessage({ type: 'database', name, bytes }, [bytes.buffer]);
    }
    const images = kOut + '/' + tables.output_names.images;
    if (FS.analyzePath(images).exists) {
        postMessage({ type: 'sheet-pending' });
        try {
            hand_over_contact_sheet(images);
        } catch (error) {
            report_failure('failed_sheet', error);
        }
    }
    postMessage({ type: 'idle', heap: module._morvick_heap_top() });
}

function hand_over_contact_sheet(images) {
    const FS = module.FS;
    remove_tree(kPreview);
    const drawn = module.ccall(
        'morvick_contact_sheet',
        'number',
        ['string', 'string', 'number'],
        [images, kPreview, 0],
    );
    if (!drawn) throw new Error(images);
    const bytes = FS.readFile(kPreview + '/' + tables.contact_sheet_name);
    remove_tree(kPreview);
    postMessage({ type: 'contact-sheet', bytes }, [bytes.buffer]);
}

async function load(variant) {
    const script = new URL(`morvick-${variant}.js`, self.location.href).href;
    importScripts(script);
    // The module's threads load the same script, which a worker cannot find out by itself.
    module = await createMorvick({ morvickEvent: report, mainScriptUrlOrBlob: script });
    module.WORKERFS.stream_ops.read = read_in_blocks;
    app = module._morvick_create();
    module.FS.mkdir(kOut);
    postMessage({ type: 'loaded', features: module._morvick_build_features() });
    for (const data of pending) press(data);
    pending = [];
    postMessage({ type: 'idle' });
}

onmessage = ({ data }) => {
    switch (data.type) {
        case 'load':
            load(data.variant).catch(error => report_failure('failed_load', error));
            break;
        case 'press':
            if (module) press(data);
            else pending.push(data);
            break;
        case 'ok':
            if (module) module._morvick_message_ok(app);
            break;
    }
};
