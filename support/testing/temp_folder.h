#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace morvick {

// A fresh folder, removed with everything in it: under the system's temp folder, or under
// root with a name that starts with prefix. path() is empty when it could not be made.
class TempFolder {
  public:
    TempFolder() : TempFolder(std::string()) {}
    // A name that is taken already is never reused: create_directory tells a folder it made
    // from one that was there.
    explicit TempFolder(const std::string& root, const std::string& prefix = "morvick") {
        std::error_code error;
        const std::filesystem::path base = root.empty()
                                               ? std::filesystem::temp_directory_path(error)
                                               : std::filesystem::path(root);
        std::random_device random;
        for (int attempt = 0; attempt < 64 && !error && path_.empty(); ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, "-%08x", static_cast<unsigned>(random()));
            if (std::filesystem::create_directory(base / (prefix + name), error)) {
                path_ = (base / (prefix + name)).string();
            }
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// n bytes of a pattern that differs from seed to seed, for a file's contents.
inline std::vector<uint8_t> bytes_of(size_t n, uint8_t seed) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

inline std::vector<uint8_t> read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline size_t count_entries(const std::string& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

}  // namespace morvick
