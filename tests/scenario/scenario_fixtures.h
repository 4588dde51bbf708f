#pragma once

// Helpers shared by the scenario tests: pieces built instruction by instruction, archives
// written from pieces, and the conversion context of a test.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "job/job_reporter.h"
#include "scenario/instruction_walk.h"
#include "support/testing/recording_reporter.h"
#include "support/testing/temp_folder.h"
#include "support/testing/test_run.h"

namespace morvick::testing {

// A piece in its plain (not complemented) form: the header word, then what is added.
class PieceBuilder {
  public:
    PieceBuilder() { word(0x00C0FFEE); }

    PieceBuilder& word(int32_t value) {
        const auto v = static_cast<uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(v >> shift));
        return *this;
    }
    PieceBuilder& op(Opcode opcode) { return word(opcode_word(opcode)); }
    // An opcode word that the table does not list: an instruction without operands.
    PieceBuilder& bare(int32_t opcode) { return word(opcode); }
    PieceBuilder& words(std::initializer_list<int32_t> values) {
        for (int32_t v : values) word(v);
        return *this;
    }
    // The bytes and their terminator.
    PieceBuilder& string(std::string_view text) {
        raw(text);
        bytes.push_back(0);
        return *this;
    }
    PieceBuilder& raw(std::string_view text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    // Offset where the next instruction will begin.
    int32_t here() const { return static_cast<int32_t>(bytes.size()); }
    PieceView view() const { return {bytes.data(), bytes.size()}; }

    std::vector<uint8_t> bytes;
};

using morvick::RecordingReporter;

// Writes folder/sc.mip from plain pieces, each stored complemented, and returns the table
// of their starts ended by -1.
inline std::vector<int32_t> write_archive(const std::string& folder,
                                          const std::vector<std::vector<uint8_t>>& pieces) {
    std::vector<uint8_t> stored;
    std::vector<int32_t> table;
    for (const std::vector<uint8_t>& piece : pieces) {
        table.push_back(static_cast<int32_t>(stored.size()));
        for (uint8_t byte : piece) stored.push_back(static_cast<uint8_t>(~byte));
    }
    table.push_back(-1);
    write_file_bytes(folder + "/sc.mip", stored);
    return table;
}

// A conversion that reads from game_folder and writes into output_folder through reporter.
struct TestJob : TestRun {
    TestJob(const std::string& game_folder, const std::string& output_folder) {
        settings.game_folder = game_folder + "/";
        settings.output_folder = output_folder;
    }
};

}  // namespace morvick::testing
