/*
 * Passes text to a stdio stream and latches the first error, which stops later writes and which
 * finish turns into the exit status.
 */
#include "cli/standard_output.h"

#include <cerrno>
#include <cstring>

#include "cli/exit_status.h"
#include "platform/console.h"

namespace morvick {

bool StandardOutput::write(std::string_view text) {
    if (error != 0) return false;
    if (write_text(stream, text)) return true;
    // EIO stands in for an errno of 0, which would otherwise read as success.
    error = errno != 0 ? errno : EIO;
    return false;
}

int StandardOutput::finish(int status) {
    if (error == 0 && std::fflush(stream) != 0) error = errno != 0 ? errno : EIO;
    if (error == 0) return status;
#ifdef EPIPE
    if (error == EPIPE) return status;
#endif
    std::clearerr(stream);
    write_text(stderr, std::string("morvick: standard output: ") + std::strerror(error) + "\n");
    return kExitFailed;
}

}  // namespace morvick
