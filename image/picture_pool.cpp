#include "image/picture_pool.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "platform/heap_arenas.h"

namespace morvick {

namespace {

// The stack of a picture thread. Decoding, resampling, reducing and coding a picture take
// less than 128 KiB of stack; the system's default of 8 MiB a thread would reserve 128 MiB of
// address space for sixteen threads.
constexpr size_t kPictureThreadStack = 1048576;

}  // namespace

PicturePool::PicturePool(int threads, size_t count, size_t window,
                         const PieceWorkFactory& make_work)
    : make_work_(make_work), slots_(std::max<size_t>(window, 1)), count_(count) {
    share_heap_arenas();
    threads_.reserve(static_cast<size_t>(std::max(threads, 1)));
    std::lock_guard guard(lock_);
    for (int t = 0; t < std::max(threads, 1); ++t) {
        try {
            threads_.push_back(
                std::make_unique<SizedThread>(kPictureThreadStack, [this] { run(); }));
            ++working_;
        } catch (const std::system_error&) {
            break;  // fewer threads do the same work, in the same order
        } catch (const std::bad_alloc&) {
            break;
        }
    }
}

PicturePool::~PicturePool() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    slot_free_.notify_all();
    threads_.clear();  // each thread is joined as it goes
}

void PicturePool::run() {
    try {
        run_pieces(make_work_());
    } catch (const std::bad_alloc&) {
        // No buffers for this thread: the others go on without it.
    }
    std::lock_guard guard(lock_);
    --working_;
    piece_done_.notify_all();
}

void PicturePool::run_pieces(const PieceWork& work) {
    std::unique_lock guard(lock_);
    while (true) {
        slot_free_.wait(guard, [this] {
            return stopping_ || next_ >= count_ || next_ < released_ + slots_.size();
        });
        if (stopping_ || next_ >= count_) return;
        const size_t index = next_++;
        Slot& slot = slots_[index % slots_.size()];
        guard.unlock();
        try {
            work(index, slot.outcome);
        } catch (const std::bad_alloc&) {
            slot.outcome = PieceOutcome{};
            slot.outcome.out_of_memory = true;
        }
        guard.lock();
        slot.ready = true;
        piece_done_.notify_all();
    }
}

const PieceOutcome& PicturePool::wait_for(size_t index) {
    std::unique_lock guard(lock_);
    Slot& slot = slots_[index % slots_.size()];
    piece_done_.wait(guard, [this, &slot] { return slot.ready || working_ == 0; });
    if (!slot.ready) {  // every thread has ended without reaching this piece
        slot.outcome = PieceOutcome{};
        slot.outcome.out_of_memory = true;
        slot.ready = true;
    }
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
