/*
 * Lays out the scenario database as code records, text records and a tail of zero bytes, and
 * passes that to the PDB writer. The head and the whole file are built from the same record list,
 * so both agree on offsets and ids. Both start lists must already carry their end entry;
 * TextTable::text_starts() gives an empty list until layout_texts has run.
 */
#include "scenario/scenario_database.h"

#include <array>

#include "platform/file_access.h"

namespace morvick {

namespace {

constexpr PdbIdentity kScenarioIdentity{kScenarioDatabaseName, kScenarioDatabaseType,
                                        kScenarioDatabaseCreator};

// The h code records, the n text records, then the tail record, each starting where the one
// before it ends: the code and text areas are already padded as the records need.
std::vector<PdbRecordEntry> scenario_record_list(const ScenarioRecords& records) {
    // With code starts 0, 10, 24 and text starts 0, 6, h is 2 and n is 1: the entries start at 0,
    // 10, 24 and 30, the last being the tail, whose id follows the last text id.
    const size_t h = records.code_starts.size() - 1;
    const size_t n = records.text_starts.size() - 1;
    const uint32_t code_length = records.code_starts[h];
    const uint32_t text_length = records.text_starts[n];
    std::vector<PdbRecordEntry> list;
    list.reserve(h + n + 1);
    for (size_t i = 0; i < h; ++i) {
        list.push_back({records.code_starts[i], kCodeRecordIdBase + static_cast<uint32_t>(i)});
    }
    for (size_t j = 0; j < n; ++j) {
        list.push_back(
            {code_length + records.text_starts[j], kTextRecordIdBase + static_cast<uint32_t>(j)});
    }
    list.push_back({code_length + text_length, kTextRecordIdBase + static_cast<uint32_t>(n)});
    return list;
}

}  // namespace

std::vector<uint8_t> scenario_database_head(const ScenarioRecords& records) {
    return pdb_file_head(kScenarioIdentity, scenario_record_list(records));
}

PdbWriteResult write_scenario_database(std::string_view output_folder,
                                       const ScenarioRecords& records, FileProblem* problem) {
    static constexpr std::array<uint8_t, kTailRecordSize> kTail{};
    // The parts must come in the order of the record list, and each area is cut at its end entry,
    // or the listed offsets would miss their records.
    const std::span<const uint8_t> parts[] = {
        records.code_area.first(records.code_starts.back()),
        records.text_area.first(records.text_starts.back()),
        kTail,
    };
    return write_pdb_file(output_path(output_folder, kScenarioDatabaseFile), kScenarioIdentity,
                          scenario_record_list(records), parts, problem);
}

}  // namespace morvick
