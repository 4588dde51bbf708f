#include "ui/display_start.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "frontend/window_options.h"
#include "platform/console.h"

namespace morvick {

namespace {

// The toolkit takes its message handler as a plain function, so what the guard holds back
// lives here, and only while a guard exists.
struct HeldMessages {
    std::mutex lock;
    std::vector<std::string> lines;
    QtMessageHandler previous = nullptr;
};

HeldMessages& held() {
    static HeldMessages messages;
    return messages;
}

void hold_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        write_text(stderr, std::string(kNoDisplayText) + "\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
    HeldMessages& messages = held();
    std::lock_guard guard(messages.lock);
    messages.lines.push_back(qFormatLogMessage(type, context, message).toStdString());
}

}  // namespace

DisplayStartGuard::DisplayStartGuard() {
    held().previous = qInstallMessageHandler(&hold_message);
}

DisplayStartGuard::~DisplayStartGuard() {
    HeldMessages& messages = held();
    qInstallMessageHandler(messages.previous);
    std::lock_guard guard(messages.lock);
    for (const std::string& line : messages.lines) write_text(stderr, line + "\n");
    messages.lines.clear();
}

}  // namespace morvick
