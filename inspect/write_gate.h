#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace morvick {

// Lets a stop end the program between the files it writes, never in the middle of one. Each
// file is written between enter and leave; close lets no new file begin and returns once those
// under way are done (in place or discarded), so that a process that ends right after it
// leaves no temporary file behind. The last file of a run is begun with enter_last: once it
// is done, the run has written all it would, and a stop no longer changes it.
class WriteGate {
  public:
    // False once the gate is closed: the file must not be begun.
    bool enter() {
        std::lock_guard guard(lock_);
        if (closed_) return false;
        ++writing_;
        return true;
    }
    // As enter, for the last file of the run, begun once every other one is done.
    bool enter_last() {
        std::lock_guard guard(lock_);
        if (closed_) return false;
        ++writing_;
        last_begun_ = true;
        return true;
    }
    void leave() {
        std::lock_guard guard(lock_);
        if (--writing_ == 0) idle_.notify_all();
    }
    // Whether the stop still stops the run: false when it came once the last file was begun,
    // which is then done.
    bool close() {
        std::unique_lock guard(lock_);
        closed_ = true;
        idle_.wait(guard, [this] { return writing_ == 0; });
        return !last_begun_;
    }
    bool closed() {
        std::lock_guard guard(lock_);
        return closed_;
    }

  private:
    std::mutex lock_;
    std::condition_variable idle_;
    size_t writing_ = 0;
    bool closed_ = false;
    bool last_begun_ = false;
};

}  // namespace morvick
