// The conversion page: the controls of the conversion dialog, the window's menu and About box,
// all built from the windows' own tables (frontend-tables.js, written from the module), and a
// worker that runs the job. The page decides nothing about a run: each press of the start
// button goes to the job's start rule in the worker, which starts, refuses or stops; the
// page shows what it reports.
'use strict';

const $ = id => document.getElementById(id);

const page = {
    tables: null,
    worker: null,
    archives: {}, // 'sc.mip' / 'res.mip' -> File
    outputFolder: null, // a folder handle of the File System Access API, when chosen
    links: [], // object URLs of the offered databases and the sheet
    running: false,
    features: 0, // the processor features of the module's build, for the About box
    boxes: [], // the message boxes to show, the open one first
};

const kArchiveNames = ['sc.mip', 'res.mip'];

// The smallest module that uses a WebAssembly SIMD instruction (i8x16.splat): a browser that
// validates it runs a build compiled for SIMD.
const kSimdProbe = new Uint8Array([
    0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 8, 1, 6, 0, 65, 0, 253, 15,
    11,
]);

// The build on threads needs shared memory, which a cross-origin isolated page has, and SIMD;
// without shared memory, the build without threads for SIMD where the browser has it.
function variant() {
    const shared = self.crossOriginIsolated && typeof SharedArrayBuffer === 'function';
    const simd = WebAssembly.validate(kSimdProbe);
    if (shared && simd) return 'threaded';
    return simd ? 'plain-simd' : 'plain';
}

const format = (template, value) => template.replace('%s', value);

// A text of the page with the language it is in: the tables' Japanese, or the English of the
// selector entries, stage texts, file names and the window's menu.
function set_text(element, text) {
    element.textContent = text;
    element.lang = /[\u3000-\u30ff\u3400-\u9fff\uff00-\uffef]/.test(text) ? 'ja' : 'en';
}

function fill_selector(select, entries, initial) {
    select.replaceChildren(
        ...entries.map(entry => {
            const option = new Option(entry.text, String(entry.value));
            set_text(option, entry.text);
            return option;
        }),
    );
    select.selectedIndex = initial;
}

function lay_out_controls(tables) {
    for (const control of tables.controls) {
        const element = $(control.id);
        if (control.shows_text) set_text(element, control.text);
        if (control.labelled_by.length)
            element.setAttribute('aria-labelledby', control.labelled_by.join(' '));
        if (control.described_by.length)
            element.setAttribute('aria-describedby', control.described_by.join(' '));
    }
    fill_selector($('mode'), tables.resolution_entries, tables.initial_resolution_index);
    fill_selector($('files'), tables.file_entries, tables.initial_file_index);
    const texts = tables.page_texts;
    set_text($('drop-hint'), texts.drop_hint);
    set_text($('message-ok'), texts.message_ok);
    set_text($('sheet-drawing'), texts.sheet_drawing);
    $('contact-sheet').alt = texts.sheet_alt;
    $('contact-sheet-link').title = texts.sheet_caption;
    // Until a folder is chosen (or where none can be), the databases are downloads.
    $('output-field').value = texts.downloads_field;
    if (!self.showDirectoryPicker) $('output-folder').hidden = true;
}

// The window's menu as a bar of pop-ups, each a button that shows its entries.
function lay_out_menu(tables) {
    const bar = $('menu-bar');
    tables.menu.forEach((popup, index) => {
        const title = document.createElement('button');
        title.type = 'button';
        title.className = 'menu-title';
        title.id = `menu-${index}`;
        title.textContent = popup.text;
        title.setAttribute('aria-expanded', 'false');
        title.setAttribute('aria-controls', `menu-${index}-list`);
        const list = document.createElement('ul');
        list.id = `menu-${index}-list`;
        list.className = 'menu-list';
        list.hidden = true;
        for (const entry of popup.entries) list.append(menu_item(entry));
        title.addEventListener('click', () => show_menu(title, list.hidden));
        const menu = document.createElement('div');
        menu.className = 'menu';
        menu.append(title, list);
        bar.append(menu);
    });
    document.addEventListener('click', event => {
        if (!bar.contains(event.target)) close_menus();
    });
    bar.addEventListener('keydown', event => {
        if (event.key !== 'Escape') return;
        const open = bar.querySelector('.menu-title[aria-expanded="true"]');
        close_menus();
        if (open) open.focus();
    });
}

function menu_item(entry) {
    const item = document.createElement('li');
    if (!entry.command) {
        item.className = 'separator';
        item.append(document.createElement('hr'));
        return item;
    }
    let control;
    if (entry.command === 'home_page') {
        control = document.createElement('a');
        control.href = page.tables.home_page_address || page.tables.readme;
        control.target = '_blank';
        control.rel = 'noopener';
        control.addEventListener('click', close_menus);
    } else {
        control = document.createElement('button');
        control.type = 'button';
        control.addEventListener('click', () => {
            close_menus();
            show_about();
        });
    }
    control.id = `menu-${entry.command}`;
    control.textContent = entry.text;
    item.append(control);
    return item;
}

function show_menu(title, shown) {
    close_menus();
    title.setAttribute('aria-expanded', String(shown));
    $(title.getAttribute('aria-controls')).hidden = !shown;
}

function close_menus() {
    for (const title of document.querySelectorAll('.menu-title')) {
        title.setAttribute('aria-expanded', 'false');
        $(title.getAttribute('aria-controls')).hidden = true;
    }
}

function lay_out_about(about) {
    set_text($('about-caption'), about.caption);
    set_text($('about-name'), about.program_name);
    set_text($('about-version'), about.version_text);
    set_text($('about-credit'), about.credit_line);
    set_text($('about-mmx-text'), about.mmx_text);
    set_text($('about-3dnow-text'), about.three_d_now_text);
    set_text($('about-sse-text'), about.sse_text);
    set_text($('about-ok'), about.ok_text);
}

// The About box, with the processor features the loaded build of the module uses.
function show_about() {
    $('about-mmx').checked = Boolean(page.features & 1);
    $('about-3dnow').checked = Boolean(page.features & 2);
    $('about-sse').checked = Boolean(page.features & 4);
    $('about-box').showModal();
    $('about-ok').focus();
}

// The controls a run locks, from the windows' list; the focus on one of them goes to the
// start/stop button, as in the windows.
function lock_inputs(locked) {
    const focused = document.activeElement;
    page.running = locked;
    for (const id of page.tables.run_locked) $(id).disabled = locked;
    document.body.classList.toggle('running', locked);
    if (locked && focused && page.tables.run_locked.includes(focused.id)) $('start').focus();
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
    $('game-field').value = shown.length ? folder + shown.join(', ') : folder;
}

// The files of dropped items: a dropped folder gives the files directly inside it.
async function dropped_files(items) {
    const entries = [...items]
        .map(item => item.webkitGetAsEntry && item.webkitGetAsEntry())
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
            const batch = await new Promise((resolve, reject) =>
                reader.readEntries(resolve, reject),
            );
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
    $('sheet-area').hidden = true;
    $('contact-sheet-link').hidden = true;
    $('contact-sheet-link').removeAttribute('href');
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
    set_text(link, format(page.tables.page_texts.download_caption, name));
    $('downloads').append(link);
    if (page.outputFolder) {
        const handle = await page.outputFolder.getFileHandle(name, { create: true });
        const writable = await handle.createWritable();
        await writable.write(blob);
        await writable.close();
    }
}

// The sheet is drawn once the databases are handed over: until it comes, the place it will
// take says that it is being drawn.
function expect_contact_sheet() {
    $('sheet-area').hidden = false;
    $('sheet-area').setAttribute('aria-busy', 'true');
    $('sheet-drawing').hidden = false;
}

function show_contact_sheet(bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
    page.links.push(url);
    $('contact-sheet').src = url;
    $('contact-sheet-link').href = url;
    $('contact-sheet-link').hidden = false;
    $('sheet-drawing').hidden = true;
    $('sheet-area').removeAttribute('aria-busy');
}

// The messages a run shows, in order, every one kept in the list for scripts to read; the
// list draws the newest ones only (page.css).
function list_message(text) {
    const item = document.createElement('li');
    set_text(item, text);
    $('messages').append(item);
}

// One modal box at a time: each waits for the OK of the one before; closed is called on its OK.
function show_message(text, caption, closed) {
    list_message(text);
    page.boxes.push({ text, caption, closed });
    if (page.boxes.length === 1) open_next_box();
}

function open_next_box() {
    const box = page.boxes[0];
    if (!box) return;
    set_text($('message-caption'), box.caption);
    set_text($('message-text'), box.text);
    $('message-box').showModal();
    $('message-ok').focus();
}

function message_closed() {
    const box = page.boxes.shift();
    if (box) box.closed();
    if (!$('message-box').open) open_next_box();
    if (document.activeElement === document.body) $('start').focus();
}

// A step of the page that failed: a box naming it, with the browser's reason.
function show_failure(what, error) {
    const reason = error && error.message ? error.message : String(error);
    const text = format(page.tables.page_texts.failed, what) + '\n' + reason;
    show_message(text, page.tables.caption, () => {});
}

function guarded(what, promise) {
    promise.catch(error => show_failure(what, error));
}

// What each report of the job does on the page, by the report's name.
const kEventHandlers = {
    started() {
        clear_offers();
        lock_inputs(true);
        set_text($('start'), page.tables.stop_text);
    },
    progress({ text, number }) {
        $('progress').value = number;
        $('percent').textContent = text;
    },
    status({ text }) {
        set_text($('status'), text);
    },
    message({ text, caption }) {
        show_message(text, caption, () => page.worker.postMessage({ type: 'ok' }));
    },
    finished() {
        lock_inputs(false);
        set_text($('start'), page.tables.start_text);
    },
};

function on_worker_message({ data }) {
    const texts = page.tables.page_texts;
    switch (data.type) {
        case 'loaded':
            page.features = data.features;
            break;
        case 'event':
            kEventHandlers[data.name](data);
            break;
        case 'database':
            guarded(format(texts.failed_write, data.name), offer_database(data.name, data.bytes));
            break;
        case 'sheet-pending':
            expect_contact_sheet();
            break;
        case 'contact-sheet':
            show_contact_sheet(data.bytes);
            break;
        case 'failed':
            if (data.what === 'failed_sheet') $('sheet-area').hidden = true;
            show_failure(texts[data.what], data.reason);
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
    } catch (error) {
        if (error.name === 'AbortError') return; // cancelled: the folder stays as it was
        throw error;
    }
    $('output-field').value = page.outputFolder.name;
}

// Enter in any control of the panel but a chooser presses the start/stop button, as the
// windows' default button; the button itself takes Enter as a press of its own.
function on_panel_key(event) {
    if (event.key !== 'Enter' || event.altKey || event.ctrlKey || event.metaKey) return;
    const target = event.target;
    if (target.id === 'start' || target.classList.contains('chooser')) return;
    event.preventDefault();
    press_start();
}

function listen(tables) {
    $('start').addEventListener('click', press_start);
    $('controls').addEventListener('keydown', on_panel_key);
    for (const chooser of document.querySelectorAll('[data-opens]'))
        chooser.addEventListener('click', () => $(chooser.dataset.opens).click());
    $('game-folder').addEventListener('change', e => take_archives([...e.target.files]));
    $('game-files').addEventListener('change', e => take_archives([...e.target.files]));
    $('output-folder').addEventListener('click', () =>
        guarded(tables.page_texts.failed_folder, choose_output_folder()),
    );
    $('message-box').addEventListener('close', message_closed);
    document.addEventListener('dragover', event => {
        event.preventDefault();
        document.body.classList.add('dropping');
    });
    document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
    document.addEventListener('drop', event => {
        event.preventDefault();
        document.body.classList.remove('dropping');
        if (page.running) return;
        const items = event.dataTransfer.items;
        guarded(tables.page_texts.failed_drop, dropped_files(items).then(take_archives));
    });
}

// Once the service worker holds every file of the page, the page opens and converts offline.
async function keep_for_offline(tables) {
    if (!navigator.serviceWorker) return;
    const registration = await navigator.serviceWorker.register('service-worker.js');
    await navigator.serviceWorker.ready;
    if (registration.active) {
        set_text($('offline-note'), tables.page_texts.offline_ready);
        $('offline-note').hidden = false;
        document.body.dataset.offline = 'ready';
    }
}

function start_page() {
    const tables = self.morvickTables;
    page.tables = tables;
    document.title = tables.window_title;
    set_text($('window-title'), tables.window_title);
    if (location.protocol === 'file:') {
        // A page from a file can load no worker and no module.
        set_text($('file-note'), tables.page_texts.file_protocol);
        for (const part of $('panel').children) part.hidden = part.id !== 'file-note';
        return;
    }
    lay_out_controls(tables);
    lay_out_menu(tables);
    lay_out_about(tables.about);
    for (const name of tables.event_names)
        if (!kEventHandlers[name]) throw new Error(`the page has no handler for "${name}"`);
    page.worker = new Worker('worker.js');
    page.worker.onmessage = on_worker_message;
    page.worker.onerror = event => show_failure(tables.page_texts.failed_load, event.message);
    page.worker.postMessage({ type: 'load', variant: variant() });
    document.body.dataset.variant = variant();
    listen(tables);
    guarded(tables.page_texts.failed_offline, keep_for_offline(tables));
}

start_page();
