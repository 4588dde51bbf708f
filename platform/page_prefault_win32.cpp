#include "platform/page_prefault.h"

namespace morvick {

// Committed memory on Windows comes in on first touch with no request to bring it sooner
// for private pages; the pages come as they are written.
bool prefault_for_writing(void* /*begin*/, size_t /*size*/) {
    return false;
}

}  // namespace morvick
