#include "image/picture_pool.h"

#include <algorithm>
#include <new>
#include <numeric>
#include <system_error>
#include <utility>

#include "platform/heap_arenas.h"

namespace morvick {

namespace {

// Whether order is a permutation of the pieces in which every piece comes after all those
// `window` or more below it; with any other order the piece the consumer waits for might never
// be started.
bool keeps_window(const std::vector<size_t>& order, size_t window) {
    const size_t count = order.size();
    std::vector<size_t> position(count, count);
    for (size_t p = 0; p < count; ++p) {
        if (order[p] >= count || position[order[p]] != count) return false;
        position[order[p]] = p;
    }
    size_t latest_below = 0;  // the latest position of the pieces 0 .. j - window
    for (size_t j = window; j < count; ++j) {
        latest_below = std::max(latest_below, position[j - window]);
        if (latest_below > position[j]) return false;
    }
    return true;
}

std::vector<size_t> checked_order(std::vector<size_t> order, size_t window) {
    if (keeps_window(order, window)) return order;
    std::iota(order.begin(), order.end(), size_t{0});
    return order;
}

}  // namespace

PicturePool::PicturePool(int threads, std::vector<size_t> start_order, size_t window,
                         const PieceWorkFactory& make_work)
    : make_work_(make_work),
      window_(std::max<size_t>(window, 1)),
      done_(window_, kUnderWay),
      start_order_(checked_order(std::move(start_order), window_)),
      waited_for_(kNotWaiting) {
    share_heap_arenas();
    const size_t wanted = static_cast<size_t>(std::max(threads, 1));
    threads_.reserve(wanted);
    // Each thread counts itself off when it ends. The count is set before the first thread
    // starts, so that no lock is held while the others are made: a thread that is ready goes to
    // work at once rather than wait for the last one.
    working_ = wanted;
    for (size_t t = 0; t < wanted; ++t) {
        try {
            threads_.push_back(
                std::make_unique<SizedThread>(kWorkerThreadStack, [this] { run(); }));
        } catch (const std::system_error&) {
            break;  // fewer threads do the same work, in the same order
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    if (threads_.size() < wanted) {
        std::lock_guard guard(lock_);
        working_ -= wanted - threads_.size();
    }
}

PicturePool::~PicturePool() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    room_freed_.notify_all();
    threads_.clear();  // each thread is joined as it goes
}

bool PicturePool::next_piece_startable() const {
    return next_ < start_order_.size() && start_order_[next_] < released_ + window_;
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
        if (!stopping_ && next_ < start_order_.size() && !next_piece_startable()) {
            ++blocked_threads_;
            room_freed_.wait(guard, [this] { return stopping_ || next_piece_startable(); });
            --blocked_threads_;
        }
        if (stopping_ || next_ >= start_order_.size()) return;
        const size_t index = start_order_[next_++];
        guard.unlock();
        char ended = kDone;
        try {
            work(index);
        } catch (const std::bad_alloc&) {
            ended = kOutOfMemory;
        }
        guard.lock();
        done_[index % window_] = ended;
        // Only the piece the consumer waits for is worth waking it for.
        if (index == waited_for_) piece_done_.notify_one();
    }
}

bool PicturePool::wait_for(size_t index) {
    std::unique_lock guard(lock_);
    const char& done = done_[index % window_];
    waited_for_ = index;
    piece_done_.wait(guard, [this, &done] { return done != kUnderWay || working_ == 0; });
    waited_for_ = kNotWaiting;
    return done == kDone;
}

void PicturePool::release(size_t index) {
    bool wake = false;
    {
        std::lock_guard guard(lock_);
        done_[index % window_] = kUnderWay;
        ++released_;
        wake = blocked_threads_ > 0 && next_piece_startable();
    }
    if (wake) room_freed_.notify_all();
}

std::vector<size_t> picture_start_order(const std::vector<uint64_t>& costs, int threads,
                                        size_t window) {
    // Times are counted in units of cost spread over all threads, multiplied by the thread
    // count so that they stay whole: piece i is due at (before + cost), where before is the
    // cost of the pieces below it. Started by (before + cost - threads * cost), a piece would end
    // just when due if every picture took exactly its estimate; a picture that takes longer,
    // or a processor that runs slower while all are busy, would then keep the others waiting
    // at the end. Each piece starts kStartLead times further ahead instead:
    // by (before - kStartLead * (threads - 1) * cost). One thread keeps the piece order.
    constexpr uint64_t kCostCap = uint64_t{1} << 32;
    constexpr int64_t kStartLead = 3;
    // Past a few thousand threads the order would not change; the cap keeps the products in
    // range.
    const int64_t spread = std::clamp(threads, 1, 4096);
    const size_t count = costs.size();
    const size_t reach = std::max<size_t>(window, 1);
    std::vector<int64_t> start_by(count);
    std::vector<int64_t> latest_so_far(count);  // the largest start_by of pieces 0 .. i
    int64_t before = 0;
    for (size_t i = 0; i < count; ++i) {
        const int64_t cost = static_cast<int64_t>(std::min(costs[i], kCostCap));
        start_by[i] = before - kStartLead * (spread - 1) * cost;
        latest_so_far[i] = i > 0 ? std::max(latest_so_far[i - 1], start_by[i]) : start_by[i];
        // Never ahead of a piece `reach` or more below it.
        if (i >= reach) start_by[i] = std::max(start_by[i], latest_so_far[i - reach]);
        before += cost;
    }
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return start_by[a] < start_by[b]; });
    return order;
}

}  // namespace morvick
