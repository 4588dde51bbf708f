// Run by each of the module's threads as it loads: keeps the chosen files that the page's
// worker posts to the thread ({cmd: 'morvickChosenFiles', files: {path: File}}), so that the
// thread reads them itself (platform/thread_reads_web.cpp) instead of through the worker.
// Every other message goes on to the thread's own handler.
var morvickChosenFiles = new Map();
if (Module['ENVIRONMENT_IS_PTHREAD']) {
    const handle = self.onmessage;
    self.onmessage = event => {
        if (event.data && event.data.cmd === 'morvickChosenFiles') {
            morvickChosenFiles = new Map(Object.entries(event.data.files));
        } else {
            handle(event);
        }
    };
}

// Whether this thread holds the chosen file at path.
function morvickHasChosen(path) {
    return morvickChosenFiles.has(path);
}

// Up to length bytes from offset of the chosen file at path into the module's memory at
// buffer, as one slice of the file: the count read (short only at the end of the file), or -1
// when the thread has no such file or the browser would not read it.
function morvickReadChosen(path, offset, length, buffer) {
    const file = morvickChosenFiles.get(path);
    if (!file) return -1;
    const end = Math.min(offset + length, file.size);
    if (end <= offset) return 0;
    try {
        const bytes = new FileReaderSync().readAsArrayBuffer(file.slice(offset, end));
        HEAPU8.set(new Uint8Array(bytes), buffer);
        return bytes.byteLength;
    } catch (error) {
        return -1;
    }
}
