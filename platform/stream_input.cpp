// What the two systems' stream inputs share: moving and closing them. Closing the handle
// (close_stream) is each system's own.
#include "platform/stream_input.h"

#include <utility>

namespace morvick {

StreamInput::StreamInput(StreamInput&& other) noexcept
    : native(std::exchange(other.native, -1)),
      owned(std::exchange(other.owned, false)),
      error(other.error) {}

StreamInput& StreamInput::operator=(StreamInput&& other) noexcept {
    if (this != &other) {
        close_stream(*this);
        native = std::exchange(other.native, -1);
        owned = std::exchange(other.owned, false);
        error = other.error;
    }
    return *this;
}

StreamInput::~StreamInput() {
    close_stream(*this);
}

}  // namespace morvick
