#include "image/picture_pool.h"

#include <algorithm>
#include <system_error>

namespace morvick {

PicturePool::PicturePool(int threads, size_t count, size_t window,
                         const PieceWorkFactory& make_work)
    : make_work_(make_work), slots_(std::max<size_t>(window, 1)), count_(count) {
    threads_.reserve(static_cast<size_t>(std::max(threads, 1)));
    for (int t = 0; t < std::max(threads, 1); ++t) {
        try {
            threads_.emplace_back([this] { run(); });
        } catch (const std::system_error&) {
            break;  // fewer threads do the same work, in the same order
        }
    }
}

PicturePool::~PicturePool() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    slot_free_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void PicturePool::run() {
    const PieceWork work = make_work_();
    std::unique_lock guard(lock_);
    while (true) {
        slot_free_.wait(guard, [this] {
            return stopping_ || next_ >= count_ || next_ < released_ + slots_.size();
        });
        if (stopping_ || next_ >= count_) return;
        const size_t index = next_++;
        Slot& slot = slots_[index % slots_.size()];
        guard.unlock();
        work(index, slot.outcome);
        guard.lock();
        slot.ready = true;
        piece_done_.notify_all();
    }
}

const PieceOutcome& PicturePool::wait_for(size_t index) {
    std::unique_lock guard(lock_);
    Slot& slot = slots_[index % slots_.size()];
    piece_done_.wait(guard, [&slot] { return slot.ready; });
    return slot.outcome;
}

void PicturePool::release(size_t index) {
    {
        std::lock_guard guard(lock_);
        slots_[index % slots_.size()].ready = false;
        ++released_;
    }
    slot_free_.notify_all();
}

}  // namespace morvick
