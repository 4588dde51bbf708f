#include "platform/thread_reads_web.h"

#include <emscripten.h>
#include <emscripten/threading.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace morvick {

namespace {

// The thread's own reader of the chosen files (platform/thread_files_web.js).
// clang-format off
EM_JS(int, thread_has_chosen, (const char* path), {
    return morvickHasChosen(UTF8ToString(path)) ? 1 : 0;
});
EM_JS(double, read_chosen_slice, (const char* path, double offset, double length, uint8_t* buffer), {
    return morvickReadChosen(UTF8ToString(path), offset, length, buffer);
});
// clang-format on

// 16 blocks of 1 MiB, 16 MiB in all. Each picture thread reads a piece of its own, near those
// of the others; with half as many blocks the threads replace each other's blocks before they
// are done with them, and the pictures take three times as long.
constexpr size_t kBlockSize = size_t{1} << 20;
constexpr size_t kBlocksKept = 16;

struct Block {
    bool filled = false;
    uint64_t index = 0;
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;  // short only at the end of the file
    bool loading = false;
    uint64_t used = 0;  // when last taken, for the choice of a block to replace
};

Block* block_of(std::array<Block, kBlocksKept>& blocks, uint64_t index) {
    for (Block& block : blocks)
        if (block.filled && block.index == index) return &block;
    return nullptr;
}

// The least recently taken block that no thread is loading; nullptr while all are loading.
Block* block_to_replace(std::array<Block, kBlocksKept>& blocks) {
    Block* chosen = nullptr;
    for (Block& block : blocks)
        if (!block.loading && (!chosen || block.used < chosen->used)) chosen = &block;
    return chosen;
}

}  // namespace

struct SharedBlocks {
    std::string path;
    std::mutex lock;
    std::condition_variable loaded;
    uint64_t uses = 0;
    std::array<Block, kBlocksKept> blocks;
};

namespace {

// Copies from block index of the file, loading it first when no thread has; false when its
// read failed. Holds the file's lock on entry and on return, not while the browser reads.
bool copy_from_block(SharedBlocks& file, std::unique_lock<std::mutex>& held, uint64_t index,
                     size_t from, size_t count, uint8_t* out, size_t& copied) {
    for (;;) {
        Block* block = block_of(file.blocks, index);
        if (block && block->loading) {
            file.loaded.wait(held);
            continue;
        }
        if (block) {
            block->used = ++file.uses;
            copied = from < block->size ? std::min(count, block->size - from) : 0;
            std::memcpy(out, block->bytes.get() + from, copied);
            return true;
        }
        block = block_to_replace(file.blocks);
        if (!block) {
            file.loaded.wait(held);
            continue;
        }
        if (!block->bytes) block->bytes = std::make_unique_for_overwrite<uint8_t[]>(kBlockSize);
        *block = {true, index, std::move(block->bytes), 0, true, ++file.uses};
        held.unlock();
        const double got =
            read_chosen_slice(file.path.c_str(), static_cast<double>(index * kBlockSize),
                              static_cast<double>(kBlockSize), block->bytes.get());
        held.lock();
        block->loading = false;
        if (got < 0)
            block->filled = false;
        else
            block->size = static_cast<size_t>(got);
        file.loaded.notify_all();
        if (got < 0) return false;
    }
}

}  // namespace

std::shared_ptr<SharedBlocks> shared_blocks_for(const std::string& path) {
    auto blocks = std::make_shared<SharedBlocks>();
    blocks->path = path;
    return blocks;
}

long read_on_this_thread(SharedBlocks& file, uint64_t offset, size_t length, uint8_t* buffer) {
    // The main thread serves the file system for the others and never waits for them.
    if (emscripten_is_main_runtime_thread()) return -1;
    if (!thread_has_chosen(file.path.c_str())) return -1;
    std::unique_lock<std::mutex> held(file.lock);
    size_t done = 0;
    while (done < length) {
        const uint64_t at = offset + done;
        size_t copied = 0;
        if (!copy_from_block(file, held, at / kBlockSize, static_cast<size_t>(at % kBlockSize),
                             length - done, buffer + done, copied))
            return -1;
        if (copied == 0) break;  // the end of the file
        done += copied;
    }
    return static_cast<long>(done);
}

}  // namespace morvick
