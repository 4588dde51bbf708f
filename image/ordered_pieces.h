#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <numeric>
#include <utility>
#include <vector>

#include "image/picture_pool.h"

namespace morvick {

// Runs the pieces 0 .. count - 1 one after the other on the caller's thread, or on a pool of
// threads that work ahead of it, and hands each piece's slot to the caller strictly in piece
// order. A Slot holds what one piece produced: the conversion's record and fault, the
// preview's picture. The work fills a slot in its default state; memory that runs out in it
// (std::bad_alloc), or a piece that no thread could reach, leaves the slot as the given
// out-of-memory slot. At most `window` slots are held at once, each emptied once its piece is
// done with.
template <typename Slot>
class OrderedPieces {
  public:
    using Work = std::function<void(size_t index, Slot& slot)>;
    using WorkFactory = std::function<Work()>;
    // The order in which the threads start the pieces (see PicturePool); asked for only when
    // the pieces run on threads.
    using StartOrder = std::function<std::vector<size_t>()>;

    // More than one thread runs a pool where one can be had; otherwise the caller's thread
    // does each piece's work when it takes the piece.
    OrderedPieces(int threads, size_t count, size_t window, WorkFactory make_work,
                  Slot out_of_memory, const StartOrder& start_order = {})
        : make_work_(std::move(make_work)), out_of_memory_(std::move(out_of_memory)) {
        if (threads > 1 && count > 1) {
            std::vector<size_t> order = start_order ? start_order() : std::vector<size_t>(count);
            if (!start_order) std::iota(order.begin(), order.end(), size_t{0});
            slots_.resize(std::max<size_t>(window, 1));
            pool_ = std::make_unique<PicturePool>(threads, std::move(order), slots_.size(),
                                                  [this] { return pool_work(); });
            if (pool_->running()) return;
            pool_.reset();  // no thread to be had: the pieces run on the caller's thread
        }
        slots_.assign(1, Slot{});
        here_ = make_work_();
    }

    // The pool's threads hold the slots by address.
    OrderedPieces(const OrderedPieces&) = delete;
    OrderedPieces& operator=(const OrderedPieces&) = delete;

    bool threaded() const { return pool_ != nullptr; }

    // The slot of piece index, the piece after the last one done with; waits for it, or does
    // its work here. Stays valid until done(index).
    Slot& take(size_t index) {
        Slot& slot = slot_of(index);
        if (!pool_) {
            run(here_, index, slot);
        } else if (!pool_->wait_for(index)) {
            slot = Slot(out_of_memory_);
        }
        return slot;
    }

    // Empties the slot of piece index, so that pieces further ahead may start.
    void done(size_t index) {
        slot_of(index) = Slot{};
        if (pool_) pool_->release(index);
    }

    // The loop over every piece in order: before(index) on the caller's thread (false ends
    // the loop), then commit(index, slot) once the piece is done (false ends the loop after
    // it). False when the loop ended early.
    template <typename Before, typename Commit>
    bool run_in_order(size_t count, Before&& before, Commit&& commit) {
        for (size_t i = 0; i < count; ++i) {
            if (!before(i)) return false;
            const bool go_on = commit(i, take(i));
            done(i);
            if (!go_on) return false;
        }
        return true;
    }

  private:
    Slot& slot_of(size_t index) { return slots_[index % slots_.size()]; }

    void run(const Work& work, size_t index, Slot& slot) {
        try {
            work(index, slot);
        } catch (const std::bad_alloc&) {
            slot = Slot(out_of_memory_);
        }
    }

    // A pool thread's work; its factory may throw std::bad_alloc, which costs the pool the
    // thread. Memory that runs out in the work itself the pool tells by wait_for.
    PieceWork pool_work() {
        return [this, work = make_work_()](size_t index) { work(index, slot_of(index)); };
    }

    WorkFactory make_work_;
    Slot out_of_memory_;
    std::vector<Slot> slots_;  // a window's worth on threads, one on the caller's thread
    Work here_;
    std::unique_ptr<PicturePool> pool_;  // last: its threads end before the slots go
};

}  // namespace morvick
