// Replays inputs through a fuzz target's entry function, without libFuzzer: every file named,
// and every file in every folder named, in name order. A crash, a sanitizer report or an
// abort of the target's own checks fails the run; a path that does not exist fails it too.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/testing/sanitizer_build.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

#if defined(__GLIBC__) && !defined(MORVICK_UNDER_SANITIZER)
// As under libFuzzer's -malloc_limit_mb=128, a single request of more than 128 MiB is a
// failure: the inputs that once made the decoder ask for gigabytes fail again here. The C
// library's own allocator still serves every request (sanitizer builds keep theirs).
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);

namespace {

constexpr size_t kMallocLimit = size_t{128} << 20;

void refuse(size_t size) {
    std::fprintf(stderr, "a single allocation of %zu bytes, past the limit of %zu\n", size,
                 kMallocLimit);
    std::abort();
}

}  // namespace

extern "C" void* malloc(size_t size) {
    if (size > kMallocLimit) refuse(size);
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size) {
    if (size != 0 && count > kMallocLimit / size) refuse(count * size);
    return __libc_calloc(count, size);
}
#endif

namespace {

// A path as UTF-8 text for the log, whatever the system's own path characters are.
std::string shown(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

bool replay_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", shown(path).c_str());
        return false;
    }
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

// The files of a folder or the file itself, in name order.
std::vector<std::filesystem::path> inputs_of(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> inputs;
    if (!std::filesystem::is_directory(path)) return {path};
    for (const auto& entry : std::filesystem::directory_iterator(path))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

}  // namespace

int main(int argc, char** argv) {
    size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::filesystem::exists(argv[i])) {
            std::fprintf(stderr, "no such input: %s\n", argv[i]);
            return 1;
        }
        for (const std::filesystem::path& input : inputs_of(argv[i])) {
            std::printf("%s\n", shown(input).c_str());
            std::fflush(stdout);
            if (!replay_file(input)) return 1;
            ++replayed;
        }
    }
    std::printf("%zu inputs replayed\n", replayed);
    return 0;
}
