// The conversion page: the controls of the conversion dialog, built from the dialog's own
// tables (frontend-tables.json, written from the module), and a worker that runs the job.
// The page decides nothing about a run: each press of the start button goes to the job's
// start rule in the worker, which starts, refuses or stops; the page shows what it reports.
'use strict';

const kArchiveNames = ['sc.mip', 'res.mip'];
const $ = id => document.getElementById(id);

const page = {
    tables: null,
    worker: null,
    archives: {},      // 'sc.mip' / 'res.mip' -> File
    outputFolder: null, // a folder handle of the File System Access API, when chosen
    links: [],         // object URLs of the offered databases and the sheet
};

// The smallest module that uses a WebAssembly SIMD instruction (i8x16.splat): a browser that
// validates it runs a build compiled for SIMD.
const kSimdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1,
                                   0, 10, 8, 1, 6, 0, 65, 0, 253, 15, 11]);

// The build on threads needs shared memory, which a cross-origin isolated page has, and SIMD;
// without shared memory, the build without threads for SIMD where the browser has it.
function variant() {
    const shared = self.crossOriginIsolated && typeof SharedArrayBuffer === 'function';
    const simd = WebAssembly.validate(kSimdProbe);
    if (shared && simd) return 'threaded';
    return simd ? 'plain-simd' : 'plain';
}

function fill_selector(select, entries, initial) {
    select.replaceChildren(...entries.map(entry => new Option(entry.text, String(entry.value))));
    select.selectedIndex = initial;
}

function lay_out(tables) {
    for (const element of document.querySelectorAll('[data-text]'))
        element.textContent = tables[element.dataset.text];
    fill_selector($('mode'), tables.resolution_entries, tables.initial_resolution_index);
    fill_selector($('files'), tables.file_entries, tables.initial_file_index);
    // Until a folder is chosen (or where none can be), the databases are downloads.
    $('output-field').textContent = 'downloads';
    if (!self.showDirectoryPicker) $('output-folder').hidden = true;
}

// The controls a run locks, like the dialog's folder fields, browse buttons and selectors.
function lock_inputs(locked) {
    for (const id of ['game-folder', 'game-files', 'output-folder', 'mode', 'files'])
        $(id).disabled = locked;
    document.body.classList.toggle('running', locked);
}

// Keeps, of the files given, the two archives by name in any case; of several with the same
// name, the one nearest the top of the chosen folder.
function take_archives(files) {
    const found = {};
    const depth = file => (file.webkitRelativePath || file.name).split('/').length;
    for (const file of files) {
        const name = file.name.toLowerCase();
        if (!kArchiveNames.includes(name)) continue;
        if (!found[name] || depth(file) < depth(found[name])) found[name] = file;
    }
    page.archives = found;
    const shown = kArchiveNames.filter(name => found[name]).map(name => found[name].name);
    const first = files[0] && files[0].webkitRelativePath;
    const folder = first ? first.split('/')[0] + '/' : '';
    $('game-field').textContent = shown.length ? folder + shown.join(', ') : folder;
}

// The files of dropped items: a dropped folder gives the files directly inside it.
async function dropped_files(items) {
    const entries = [...items].map(item => item.webkitGetAsEntry && item.webkitGetAsEntry())
        .filter(Boolean);
    const files = [];
    const file_of = entry => new Promise((resolve, reject) => entry.file(resolve, reject));
    for (const entry of entries) {
        if (entry.isFile) {
            files.push(await file_of(entry));
            continue;
        }
        const reader = entry.createReader();
        for (;;) {
            const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
            if (!batch.length) break;
            for (const inner of batch) if (inner.isFile) files.push(await file_of(inner));
        }
    }
    return files;
}

function clear_offers() {
    for (const url of page.links) URL.revokeObjectURL(url);
    page.links = [];
    $('downloads').replaceChildren();
    $('contact-sheet').hidden = true;
    $('contact-sheet').removeAttribute('src');
}

async function offer_database(name, bytes) {
    const blob = new Blob([bytes], { type: 'application/octet-stream' });
    const url = URL.createObjectURL(blob);
    page.links.push(url);
    const link = document.createElement('a');
    link.id = 'download-' + name.replace(/\.pdb$/, '');
    link.href = url;
    link.download = name;
    link.textContent = name;
    $('downloads').append(link);
    if (page.outputFolder) {
        const handle = await page.outputFolder.getFileHandle(name, { create: true });
        const writable = await handle.createWritable();
        await writable.write(blob);
        await writable.close();
    }
}

function show_contact_sheet(bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
    page.links.push(url);
    $('contact-sheet').src = url;
    $('contact-sheet').hidden = false;
}

// One modal box at a time: the job waits for its OK before it reports anything further.
function show_message(text, caption) {
    const item = document.createElement('li');
    item.textContent = text;
    $('messages').append(item);
    $('message-caption').textContent = caption;
    $('message-text').textContent = text;
    $('message-box').showModal();
    $('message-ok').focus();
}

function on_worker_message({ data }) {
    switch (data.type) {
        case 'started':
            clear_offers();
            lock_inputs(true);
            $('start').textContent = page.tables.stop_text;
            break;
        case 'progress':
            $('progress').value = data.bar;
            $('percent').textContent = data.text;
            break;
        case 'status':
            $('status').textContent = data.text;
            break;
        case 'message':
            show_message(data.text, data.caption);
            break;
        case 'finished':
            lock_inputs(false);
            $('start').textContent = page.tables.start_text;
            break;
        case 'database':
            offer_database(data.name, data.bytes);
            break;
        case 'contact-sheet':
            show_contact_sheet(data.bytes);
            break;
        case 'idle':
            document.body.dataset.state = 'idle';
            if (data.heap) document.body.dataset.heap = String(data.heap);
            break;
    }
}

function press_start() {
    page.worker.postMessage({
        type: 'press',
        mode: Number($('mode').value),
        files: Number($('files').value),
        archives: page.archives,
    });
}

async function choose_output_folder() {
    try {
        page.outputFolder = await self.showDirectoryPicker({ mode: 'readwrite' });
        $('output-field').textContent = page.outputFolder.name;
    } catch (error) {
        // Cancelled: the folder stays as it was.
    }
}

async function start_page() {
    page.tables = await (await fetch('frontend-tables.json')).json();
    lay_out(page.tables);
    page.worker = new Worker('worker.js');
    page.worker.onmessage = on_worker_message;
    page.worker.postMessage({ type: 'load', variant: variant() });
    document.body.dataset.variant = variant();

    $('start').addEventListener('click', press_start);
    $('game-folder').addEventListener('change', e => take_archives([...e.target.files]));
    $('game-files').addEventListener('change', e => take_archives([...e.target.files]));
    $('output-folder').addEventListener('click', choose_output_folder);
    $('message-box').addEventListener('close', () => page.worker.postMessage({ type: 'ok' }));
    document.addEventListener('dragover', event => {
        event.preventDefault();
        document.body.classList.add('dropping');
    });
    document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
    document.addEventListener('drop', async event => {
        event.preventDefault();
        document.body.classList.remove('dropping');
        if (!$('mode').disabled) take_archives(await dropped_files(event.dataTransfer.items));
    });
}

start_page();
