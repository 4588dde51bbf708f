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

// What went wrong with one picture, if anything. At most one fault can happen: a stand-in's
// record is far below the limit, and memory that runs out leaves no record at all.
enum class PictureFault {
    none,
    damaged,        // the piece could not be decoded; a stand-in was coded
    over_limit,     // the coder cut the record at its limit
    out_of_memory,  // memory ran out while converting; record holds nothing
};

// What converting one piece produced, held until the conversion commits it.
struct PieceOutcome {
    std::vector<uint8_t> record;  // the image record's bytes
    PictureFault fault = PictureFault::none;
};

// Converts piece index into outcome. Each thread has its own, with its own buffers. Memory that
// runs out is told by the outcome's fault.
using PieceWork = std::function<void(size_t index, PieceOutcome& outcome)>;
// Makes one PieceWork; called once on each pool thread.
using PieceWorkFactory = std::function<PieceWork()>;

// Converts the pieces 0 .. count - 1 on a number of threads while one consumer takes the
// outcomes strictly in piece order. The threads start the pieces in start_order, a permutation
// of the piece numbers, and start none at or past `window` pieces beyond the first piece not
// yet released, which bounds the outcomes held; an outcome's memory goes back when its piece is
// released. start_order places every piece after all pieces at least `window` below it (as
// picture_start_order does), so that the piece the consumer waits for is always started; any
// other order is replaced by the plain piece order. Memory that runs out costs pieces, never
// the process: a piece whose work throws std::bad_alloc, and every piece left when no thread
// could make its work, comes out with the fault out_of_memory. The threads share the C library's
// heaps (see share_heap_arenas), so that their number does not multiply the address space reserved.
class PicturePool {
  public:
    PicturePool(int threads, std::vector<size_t> start_order, size_t window,
                const PieceWorkFactory& make_work);
    ~PicturePool();  // starts no further piece and waits for the threads
    PicturePool(const PicturePool&) = delete;
    PicturePool& operator=(const PicturePool&) = delete;

    // The outcome of piece index, which must be the piece after the last one released; waits
    // until it is done. Stays valid until release(index).
    const PieceOutcome& wait_for(size_t index);
    // Frees the outcome of piece index, so that pieces further ahead may start.
    void release(size_t index);
    // False when not a single thread could be started: nothing would ever be converted.
    bool running() const { return !threads_.empty(); }

  private:
    struct Slot {
        PieceOutcome outcome;
        bool ready = false;
    };
    void run();
    void run_pieces(const PieceWork& work);
    // Under the lock: whether the next piece of the start order may start now.
    bool next_piece_startable() const;

    HeapGrowthHold heap_hold_;  // for as long as the threads allocate and free
    PieceWorkFactory make_work_;
    std::mutex lock_;
    std::condition_variable piece_done_;  // the consumer waits on it for piece waited_for_
    std::condition_variable room_freed_;  // threads wait on it while the window is full
    std::vector<Slot> slots_;             // one per piece
    size_t window_;
    std::vector<size_t> start_order_;
    size_t next_ = 0;        // position in start_order_ of the next piece to start
    size_t released_ = 0;    // pieces released by the consumer
    size_t waited_for_ = 0;  // the piece the consumer waits for, or count when it does not wait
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
