// The page's worker: holds the module and its one conversion job. The chosen archives are
// mounted as files of the module (WORKERFS reads them in slices, as the job asks, and never
// copies them whole); the databases are written into the module's memory and handed to the
// page once the job has ended.
'use strict';

const kEventNames = ['started', 'progress', 'status', 'message', 'finished'];
const kOutputs = ['qrv_sc.pdb', 'qrv_res.pdb'];
const kGame = '/game';
const kOut = '/out';
const kPreview = '/preview';

let module = null;
let app = 0;
let pending = [];  // presses that came before the module was ready

function report(kind, text, caption, number) {
    const type = kEventNames[kind];
    if (type === 'progress') postMessage({ type, text, bar: number });
    else postMessage({ type, text, caption });
    if (type === 'finished') setTimeout(hand_over_results, 0);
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
    const blobs = Object.entries(archives).map(([name, data]) => ({ name, data }));
    FS.mount(module.WORKERFS, { blobs }, kGame);
    remove_tree(kOut);
    FS.mkdir(kOut);
}

function press({ mode, files, archives }) {
    if (!module._morvick_busy(app)) mount_archives(archives || {});
    module.ccall('morvick_press', 'number',
        ['number', 'string', 'string', 'number', 'number', 'number'],
        [app, kGame + '/', kOut, mode, files, 0]);
}

// Once the job is idle: the databases this run wrote, then the contact sheet of the images.
function hand_over_results() {
    if (module._morvick_busy(app)) {
        setTimeout(hand_over_results, 5);
        return;
    }
    const FS = module.FS;
    for (const name of kOutputs) {
        const path = kOut + '/' + name;
        if (!FS.analyzePath(path).exists) continue;
        const bytes = FS.readFile(path);
        postMessage({ type: 'database', name, bytes }, [bytes.buffer]);
    }
    const images = kOut + '/qrv_res.pdb';
    if (FS.analyzePath(images).exists) {
        remove_tree(kPreview);
        if (module.ccall('morvick_contact_sheet', 'number', ['string', 'string', 'number'],
                         [images, kPreview, 0])) {
            const bytes = FS.readFile(kPreview + '/index.png');
            postMessage({ type: 'contact-sheet', bytes }, [bytes.buffer]);
        }
        remove_tree(kPreview);
    }
    postMessage({ type: 'idle' });
}

async function load(variant) {
    importScripts(`morvick-${variant}.js`);
    module = await createMorvick({ morvickEvent: report });
    app = module._morvick_create();
    module.FS.mkdir(kOut);
    for (const data of pending) press(data);
    pending = [];
    postMessage({ type: 'idle' });
}

onmessage = ({ data }) => {
    switch (data.type) {
        case 'load':
            load(data.variant);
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
