// The web page's module: the one conversion job of a page, driven by the page's worker
// through the functions below, with the same start rule, conversions and messages as the
// other front ends. The archives are files of the module's file system (the worker mounts
// the chosen files there), and so are the databases written.
#include <emscripten.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/standard_conversions.h"
#include "inspect/contact_sheet.h"
#include "inspect/image_preview.h"
#include "inspect/pdb_reader.h"
#include "job/conversion_job.h"
#include "job/output_mode.h"
#include "web/frontend_tables.h"
#include "web/page_reporter.h"

namespace morvick {

namespace {

// One page's job with its two reporters: the worker's, which waits for each OK, and the
// start refusal's, which runs on the worker's own thread and does not.
struct WebApp {
    PageReporter worker_reporter{true};
    PageReporter refusal_reporter{false};
    ConversionJob job{worker_reporter, standard_conversions()};
};

#ifndef __EMSCRIPTEN_PTHREADS__
// Without threads the job runs on the module's own thread, from its event loop, once the
// press that started it has returned; its waits hand the event loop back to the page.
void run_worker_later(void* job) {
    run_worker(*static_cast<ConversionJob*>(job));
}

bool launch_from_event_loop(ConversionJob& job) {
    emscripten_async_call(run_worker_later, &job, 0);
    return true;
}
#endif

}  // namespace

}  // namespace morvick

using morvick::WebApp;

extern "C" {

EMSCRIPTEN_KEEPALIVE WebApp* morvick_create() {
    auto app = std::make_unique<WebApp>();
#ifndef __EMSCRIPTEN_PTHREADS__
    app->job.set_worker_launcher(&morvick::launch_from_event_loop);
#endif
    return app.release();
}

// The start/stop button. While no job runs, the folders and the thread count become the
// settings of the next one. Returns the StartResult.
EMSCRIPTEN_KEEPALIVE int morvick_press(WebApp* app, const char* game_folder,
                                       const char* output_folder, int output_mode,
                                       int file_selection, int threads) {
    morvick::ConversionJob& job = app->job;
    if (!job.busy()) {
        job.settings.game_folder = game_folder;
        job.settings.output_folder = output_folder;
        job.settings.threads = threads;
    }
    return static_cast<int>(morvick::start_or_cancel(
        job, morvick::output_mode_of_value(output_mode),
        morvick::file_selection_of_value(file_selection), app->refusal_reporter));
}

EMSCRIPTEN_KEEPALIVE void morvick_message_ok(WebApp* app) {
    app->worker_reporter.acknowledge_message();
}

EMSCRIPTEN_KEEPALIVE int morvick_busy(WebApp* app) {
    return app->job.busy() ? 1 : 0;
}

// The top of the module's heap: its highest reach so far, since the heap gives back nothing
// it has taken from the module's memory.
EMSCRIPTEN_KEEPALIVE double morvick_heap_top() {
    return static_cast<double>(reinterpret_cast<uintptr_t>(sbrk(0)));
}

// The texts, entries and rules of the conversion dialog as one JSON document (UTF-8).
EMSCRIPTEN_KEEPALIVE const char* morvick_frontend_tables() {
    static const std::string tables = morvick::frontend_tables_json();
    return tables.c_str();
}

// The processor features this build of the module is compiled for, as the About box shows
// them: bit 0 MMX, bit 1 3DNow!, bit 2 SSE. WebAssembly's SIMD runs the picture code's SSE
// paths; the build without SIMD has none.
EMSCRIPTEN_KEEPALIVE int morvick_build_features() {
    int features = 0;
#ifdef __MMX__
    features |= 1;
#endif
#ifdef __SSE__
    features |= 4;
#endif
    return features;
}

// Renders every picture of the image database at pdb_path into folder as the preview command
// does, with the contact sheet and its title line as folder/index.png. Returns 1 when the sheet was
// written.
EMSCRIPTEN_KEEPALIVE int morvick_contact_sheet(const char* pdb_path, const char* folder,
                                               int threads) {
    const morvick::PdbRead read = morvick::read_pdb_file(pdb_path);
    if (!read.ok()) return 0;
    morvick::PreviewOptions options;
    options.folder = folder;
    options.threads = threads;
    options.title = morvick::contact_sheet_title(read.file, pdb_path);
    return morvick::preview_images(read.file, options).sheet_written ? 1 : 0;
}

}  // extern "C"
