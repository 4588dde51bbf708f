/*
 * Holds back a message whose text equals kFinishedText, whatever its other fields.
 */
#include "cli/quiet_reporter.h"

#include "job/job_messages.h"

namespace morvick {

void QuietReporter::show_message(const Message& message) {
    if (message.text == kFinishedText) return;
    shown_.show_message(message);
}

}  // namespace morvick
