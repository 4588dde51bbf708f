#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace morvick {

// Asks the system to give the pages of [begin, begin + size) their memory now, ready for
// writing, in one request rather than in one fault each as they are first written. Where
// memory is cheap to fault in a page at a time, a whole run of faults still costs far more
// than one request for the run. The bytes are left as they are; the pages that hold the two
// ends are taken whole. Only a hint: where the system cannot, the pages come on first touch
// as before. Tells whether the system took the request.
bool prefault_for_writing(void* begin, size_t size);

// A buffer that is filled from its start: its pages are prefaulted a step ahead of the
// bytes about to be written, so that the pages a conversion fills come in a few requests,
// and the pages it never reaches are never touched.
class PrefaultedPrefix {
  public:
    // Requests cover at least this much, so that a buffer growing a little at a time does
    // not make a request for every few bytes.
    static constexpr size_t kStep = 16 * 1024;

    PrefaultedPrefix(void* base, size_t size) : base_(static_cast<uint8_t*>(base)), size_(size) {}

    // Makes sure the bytes up to `end` (capped at the buffer's size) have their pages.
    void reach(size_t end) {
        if (end <= ready_) return;
        const size_t upto = std::min(size_, std::max(end, ready_ + kStep));
        prefault_for_writing(base_ + ready_, upto - ready_);
        ready_ = upto;
    }
    size_t ready() const { return ready_; }

  private:
    uint8_t* base_;
    size_t size_;
    size_t ready_ = 0;
};

}  // namespace morvick
