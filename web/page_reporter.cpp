#include "web/page_reporter.h"

#include <emscripten.h>

#include <string>

#include "job/progress_text.h"
#include "web/page_events.h"

#ifndef __EMSCRIPTEN_PTHREADS__
// clang-format off
// Gives the worker's event loop one turn, so that the page's messages (a stop, an OK) are
// taken in; a message channel rather than a timer, which the browser would slow down.
EM_ASYNC_JS(void, let_page_messages_in, (), {
    await new Promise(function(resolve) {
        const channel = new MessageChannel();
        channel.port1.onmessage = function() { resolve(); };
        channel.port2.postMessage(0);
    });
});

// Waits, without holding the event loop, until Module.morvickWake is called.
EM_ASYNC_JS(void, wait_for_wake, (), {
    await new Promise(function(resolve) { Module.morvickWake = resolve; });
    Module.morvickWake = null;
});
// clang-format on
#endif

namespace morvick {

namespace {

// Passes one report to the script on the module's own thread and returns once it has been
// handed on. The texts are UTF-8; number is the progress's bar position.
void send_event(PageEvent event, std::string_view first = {}, std::string_view second = {},
                int32_t number = 0) {
    const std::string name(page_event_name(event));
    const std::string a(first);
    const std::string b(second);
    MAIN_THREAD_EM_ASM(
        { Module.morvickEvent(UTF8ToString($0), UTF8ToString($1), UTF8ToString($2), $3); },
        name.c_str(), a.c_str(), b.c_str(), number);
}

}  // namespace

void PageReporter::job_started() {
    send_event(PageEvent::job_started);
}

void PageReporter::set_progress(int32_t per_mille) {
    const ProgressDisplay shown = progress_display(per_mille);
    send_event(PageEvent::progress, shown.percent_text, {}, shown.bar_position);
#ifndef __EMSCRIPTEN_PTHREADS__
    // Every piece starts with a progress report and then looks for a stop request.
    let_page_messages_in();
#endif
}

void PageReporter::set_status(std::string_view text) {
    send_event(PageEvent::status, text);
}

void PageReporter::show_message(const Message& message) {
    {
        std::lock_guard guard(lock_);
        acknowledged_ = false;
    }
    send_event(PageEvent::message, message.text, message.caption);
    if (!waits_for_ok_) return;
#ifdef __EMSCRIPTEN_PTHREADS__
    std::unique_lock guard(lock_);
    acknowledged_changed_.wait(guard, [this] { return acknowledged_; });
#else
    while (!acknowledged_) wait_for_wake();
#endif
}

void PageReporter::job_finished() {
    send_event(PageEvent::job_finished);
}

void PageReporter::acknowledge_message() {
    {
        std::lock_guard guard(lock_);
        acknowledged_ = true;
    }
    acknowledged_changed_.notify_all();
#ifndef __EMSCRIPTEN_PTHREADS__
    EM_ASM({
        if (Module.morvickWake) Module.morvickWake();
    });
#endif
}

}  // namespace morvick
