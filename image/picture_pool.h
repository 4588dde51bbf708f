#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/heap_arenas.h"
#include "platform/sized_thread.h"

namespace morvick {

// Does the work of piece index. Each thread has its own, with its own buffers.
using PieceWork = std::function<void(size_t index)>;
// Makes one PieceWork; called once on each pool thread.
using PieceWorkFactory = std::function<PieceWork()>;

// Runs the work of the pieces 0 .. count - 1 on a number of threads while one consumer takes
// them strictly in piece order (OrderedPieces keeps what each piece produced). The threads
// start the pieces in start_order, a permutation of the piece numbers, and start none at or
// past `window` pieces beyond the first piece not yet released, which bounds the pieces held.
// start_order places every piece after all pieces at least `window` below it (as
// picture_start_order does), so that the piece the consumer waits for is always started; any
// other order is replaced by the plain piece order. A thread that cannot make its work (its
// factory throws std::bad_alloc) leaves the pieces to the others. The threads share the C
// library's heaps (see share_heap_arenas), so that their number does not multiply the address
// space reserved.
class PicturePool {
  public:
    PicturePool(int threads, std::vector<size_t> start_order, size_t window,
                const PieceWorkFactory& make_work);
    ~PicturePool();  // starts no further piece and waits for the threads
    PicturePool(const PicturePool&) = delete;
    PicturePool& operator=(const PicturePool&) = delete;

    // Waits until the work of piece index, which must be the piece after the last one
    // released, is done: true then; false when it threw std::bad_alloc, or when every thread
    // has ended without reaching it.
    bool wait_for(size_t index);
    // Lets pieces further ahead start once piece index is taken.
    void release(size_t index);
    // False when not a single thread could be started: nothing would ever be converted.
    bool running() const { return !threads_.empty(); }

  private:
    void run();
    void run_pieces(const PieceWork& work);
    // Under the lock: whether the next piece of the start order may start now.
    bool next_piece_startable() const;

    HeapGrowthHold heap_hold_;  // for as long as the threads allocate and free
    PieceWorkFactory make_work_;
    std::mutex lock_;
    std::condition_variable piece_done_;  // the consumer waits on it for piece waited_for_
    std::condition_variable room_freed_;  // threads wait on it while the window is full
    size_t window_;
    // How each piece under way ended, at its index modulo the window: the pieces under way
    // lie within one window of the first not released.
    static constexpr char kUnderWay = 0, kDone = 1, kOutOfMemory = 2;
    std::vector<char> done_;
    std::vector<size_t> start_order_;
    size_t next_ = 0;      // position in start_order_ of the next piece to start
    size_t released_ = 0;  // pieces released by the consumer
    size_t waited_for_;    // the piece the consumer waits for, or kNotWaiting
    static constexpr size_t kNotWaiting = ~size_t{0};
    size_t blocked_threads_ = 0;
    size_t working_ = 0;  // threads started that have not ended
    bool stopping_ = false;
    std::vector<std::unique_ptr<SizedThread>> threads_;
};

// The order in which to start the pieces, given an estimate of what each one costs. A piece is
// due when the consumer would reach it if every thread worked without pause; each one is
// started no later than three times its cost ahead of that, so that the costly pieces are
// under way early and the last ones to finish are cheap, even where pictures take longer than
// their estimates. Ties go by piece number. No piece is moved before one that lies `window` or
// more pieces below it.
std::vector<size_t> picture_start_order(const std::vector<uint64_t>& costs, int threads,
                                        size_t window);

}  // namespace morvick
