#include "platform/thread_reads_web.h"

#include <emscripten.h>
#include <emscripten/threading.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace morvick {

namespace {

// The thread's own reader of the chosen files (web/thread_files.js).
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

struct Opened {
    intptr_t fd;
    uint64_t id;  // tells the blocks of files opened under the same descriptor apart
    std::string path;
};

struct Block {
    uint64_t file = 0;  // the Opened id; 0 for none
    uint64_t index = 0;
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;  // short only at the end of the file
    bool loading = false;
    uint64_t used = 0;  // when last taken, for the choice of a block to replace
};

std::mutex lock;
std::condition_variable loaded;
std::vector<Opened> opened;
uint64_t last_id = 0;
uint64_t uses = 0;
std::array<Block, kBlocksKept> blocks;

const Opened* opened_of(intptr_t fd) {
    const auto found = std::find_if(opened.begin(), opened.end(),
                                    [fd](const Opened& entry) { return entry.fd == fd; });
    return found == opened.end() ? nullptr : &*found;
}

Block* block_of(uint64_t file, uint64_t index) {
    for (Block& block : blocks)
        if (block.file == file && block.index == index) return &block;
    return nullptr;
}

// The least recently taken block that no thread is loading; nullptr while all are loading.
Block* block_to_replace() {
    Block* chosen = nullptr;
    for (Block& block : blocks)
        if (!block.loading && (!chosen || block.used < chosen->used)) chosen = &block;
    return chosen;
}

// Copies from block index of the file, loading it first when no thread has; false when its
// read failed. Holds the lock on entry and on return, not while the browser reads.
bool copy_from_block(std::unique_lock<std::mutex>& held, const Opened& file, uint64_t index,
                     size_t from, size_t count, uint8_t* out, size_t& copied) {
    const uint64_t id = file.id;
    const std::string path = file.path;
    for (;;) {
        Block* block = block_of(id, index);
        if (block && block->loading) {
            loaded.wait(held);
            continue;
        }
        if (block) {
            block->used = ++uses;
            copied = from < block->size ? std::min(count, block->size - from) : 0;
            std::memcpy(out, block->bytes.get() + from, copied);
            return true;
        }
        block = block_to_replace();
        if (!block) {
            loaded.wait(held);
            continue;
        }
        if (!block->bytes) block->bytes = std::make_unique_for_overwrite<uint8_t[]>(kBlockSize);
        *block = {id, index, std::move(block->bytes), 0, true, ++uses};
        held.unlock();
        const double got = read_chosen_slice(path.c_str(), static_cast<double>(index * kBlockSize),
                                             static_cast<double>(kBlockSize), block->bytes.get());
        held.lock();
        block->loading = false;
        if (got < 0)
            block->file = 0;
        else
            block->size = static_cast<size_t>(got);
        loaded.notify_all();
        if (got < 0) return false;
    }
}

}  // namespace

void remember_opened(intptr_t fd, const std::string& path) {
    const std::lock_guard<std::mutex> hold(lock);
    opened.push_back({fd, ++last_id, path});
}

void forget_opened(intptr_t fd) {
    const std::lock_guard<std::mutex> hold(lock);
    const Opened* entry = opened_of(fd);
    if (!entry) return;
    const uint64_t id = entry->id;
    std::erase_if(opened, [fd](const Opened& e) { return e.fd == fd; });
    // A block still loading is dropped by its reader's next replacement.
    for (Block& block : blocks)
        if (block.file == id && !block.loading) block = {};
}

long read_on_this_thread(intptr_t fd, uint64_t offset, size_t length, uint8_t* buffer) {
    // The main thread serves the file system for the others and never waits for them.
    if (emscripten_is_main_runtime_thread()) return -1;
    std::unique_lock<std::mutex> held(lock);
    const Opened* entry = opened_of(fd);
    if (!entry) return -1;
    const Opened file = *entry;
    held.unlock();
    if (!thread_has_chosen(file.path.c_str())) return -1;
    held.lock();
    size_t done = 0;
    while (done < length) {
        const uint64_t at = offset + done;
        size_t copied = 0;
        if (!copy_from_block(held, file, at / kBlockSize, static_cast<size_t>(at % kBlockSize),
                             length - done, buffer + done, copied))
            return -1;
        if (copied == 0) break;  // the end of the file
        done += copied;
    }
    return static_cast<long>(done);
}

}  // namespace morvick
