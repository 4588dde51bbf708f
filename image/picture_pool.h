#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sized_thread.h"

namespace morvick {

// What converting one piece produced, held until the conversion commits it.
struct PieceOutcome {
    std::vector<uint8_t> record;  // the image record's bytes
    bool damaged = false;         // the piece could not be decoded; a stand-in was coded
    bool over_limit = false;      // the coder cut the record at its limit
    bool out_of_memory = false;   // memory ran out while converting; record holds nothing
};

// Converts piece index into outcome. Each thread has its own, with its own buffers.
using PieceWork = std::function<void(size_t index, PieceOutcome& outcome)>;
// Makes one PieceWork; called once on each pool thread.
using PieceWorkFactory = std::function<PieceWork()>;

// Converts the pieces 0 .. count - 1 on a number of threads while one consumer takes the
// outcomes strictly in piece order. Pieces are started in order and at most `window` pieces
// past the last one released, which bounds the memory in flight; a slot is reused only after
// its piece has been released. Memory that runs out costs pieces, never the process: a piece
// whose work throws std::bad_alloc, and every piece left when no thread could make its work,
// comes out marked out_of_memory. The threads share the C library's heaps (see
// share_heap_arenas), so that their number does not multiply the address space reserved.
class PicturePool {
  public:
    PicturePool(int threads, size_t count, size_t window, const PieceWorkFactory& make_work);
    ~PicturePool();  // starts no further piece and waits for the threads
    PicturePool(const PicturePool&) = delete;
    PicturePool& operator=(const PicturePool&) = delete;

    // The outcome of piece index, which must be the piece after the last one released; waits
    // until it is done. Stays valid until release(index).
    const PieceOutcome& wait_for(size_t index);
    // Hands the slot of piece index back, so that a further piece may start.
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

    PieceWorkFactory make_work_;
    std::mutex lock_;
    std::condition_variable piece_done_;
    std::condition_variable slot_free_;
    std::vector<Slot> slots_;
    size_t count_;
    size_t next_ = 0;      // the next piece to start
    size_t released_ = 0;  // pieces released by the consumer
    size_t working_ = 0;   // threads that have their work and have not finished
    bool stopping_ = false;
    std::vector<std::unique_ptr<SizedThread>> threads_;
};

}  // namespace morvick
