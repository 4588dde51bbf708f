#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "pdb/pdb_writer.h"

namespace morvick {

inline constexpr std::string_view kScenarioDatabaseFile = "qrv_sc.pdb";
inline constexpr std::string_view kScenarioDatabaseName = "PalmQRV sc File";
inline constexpr std::string_view kScenarioDatabaseType = "aSNX";
inline constexpr std::string_view kScenarioDatabaseCreator = "pQRV";
inline constexpr uint32_t kCodeRecordIdBase = 0x34F300;
inline constexpr uint32_t kTextRecordIdBase = 0x34F400;
inline constexpr size_t kTailRecordSize = 4;

// The records of the scenario database: the code records back to back with their h starts
// and end, then the text records with their n starts and end.
struct ScenarioRecords {
    std::span<const uint8_t> code_area;
    std::span<const uint32_t> code_starts;  // h + 1 entries
    std::span<const uint8_t> text_area;
    std::span<const uint32_t> text_starts;  // n + 1 entries
};

// Everything before the first record's data: the header, the h code entries, the n text
// entries and the tail entry, then two zero bytes.
std::vector<uint8_t> scenario_database_head(const ScenarioRecords& records);

// Writes "qrv_sc.pdb" into the output folder, replacing any existing file only once it is
// complete.
// problem, when given, is set to what the system said of a file that was not written.
PdbWriteResult write_scenario_database(std::string_view output_folder,
                                       const ScenarioRecords& records,
                                       FileProblem* problem = nullptr);

}  // namespace morvick
