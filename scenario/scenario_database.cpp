#include "scenario/scenario_database.h"

#include <array>

#include "platform/file_access.h"
#include "pdb/pdb_layout.h"

namespace morvick {

std::vector<uint8_t> scenario_database_head(const ScenarioRecords& records) {
    const size_t h = records.code_starts.size() - 1;
    const size_t n = records.text_starts.size() - 1;
    const uint32_t code_length = records.code_starts[h];
    const uint32_t text_length = records.text_starts[n];
    const auto first_data =
        static_cast<uint32_t>(kPdbHeaderSize + kPdbEntrySize * (h + n + 1) + kPdbGapSize);

    std::vector<uint8_t> head;
    head.reserve(first_data);
    put_pdb_header(head, kScenarioDatabaseName, kScenarioDatabaseType, kScenarioDatabaseCreator,
                   static_cast<uint16_t>(h + n + 1));
    for (size_t i = 0; i < h; ++i) {
        put_pdb_entry(head, first_data + records.code_starts[i],
                      kCodeRecordIdBase + static_cast<uint32_t>(i));
    }
    const uint32_t text_data = first_data + code_length;
    for (size_t j = 0; j < n; ++j) {
        put_pdb_entry(head, text_data + records.text_starts[j],
                      kTextRecordIdBase + static_cast<uint32_t>(j));
    }
    put_pdb_entry(head, text_data + text_length, kTextRecordIdBase + static_cast<uint32_t>(n));
    head.resize(head.size() + kPdbGapSize, 0);
    return head;
}

bool write_scenario_database(ConversionJob& job, const ScenarioRecords& records) {
    const std::vector<uint8_t> head = scenario_database_head(records);
    const size_t code_length = records.code_starts.back();
    const size_t text_length = records.text_starts.back();
    const std::array<uint8_t, kTailRecordSize> tail{};

    std::optional<OutputFile> file =
        create_for_write(output_path(job.settings.output_folder, kScenarioDatabaseFile));
    if (!file) {
        report_failure(job, kScenarioWriteFailedText);
        return false;
    }
    write_bytes(*file, head);
    write_bytes(*file, records.code_area.first(code_length));
    write_bytes(*file, records.text_area.first(text_length));
    write_bytes(*file, tail);
    if (!close_file(*file)) {
        report_failure(job, kScenarioWriteFailedText);
        return false;
    }
    return true;
}

}  // namespace morvick
