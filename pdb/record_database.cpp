#include "pdb/record_database.h"

#include "platform/file_access.h"

namespace morvick {

void RecordDatabase::set_identity(std::string_view name, std::string_view type,
                                  std::string_view creator) {
    copy_pdb_field(name_.data(), name_.size(), name);
    copy_pdb_field(type_.data(), type_.size(), type);
    copy_pdb_field(creator_.data(), creator_.size(), creator);
}

void RecordDatabase::append_record(std::span<const uint8_t> data) {
    entries_.push_back({static_cast<uint32_t>(data_.size()), next_unique_id});
    ++next_unique_id;
    if (data.empty()) {
        data_.insert(data_.end(), 2, 0);
        return;
    }
    data_.insert(data_.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) data_.push_back(0);
}

std::vector<uint8_t> RecordDatabase::file_head() const {
    std::vector<uint8_t> out;
    const size_t n = entries_.size();
    out.reserve(kPdbHeaderSize + kPdbEntrySize * n + kPdbGapSize);
    // The whole width of each stored field: a name that fills all 32 bytes keeps them.
    const auto field = [](const auto& bytes) {
        return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    put_pdb_header(out, field(name_), field(type_), field(creator_), static_cast<uint16_t>(n));
    const uint32_t data_start =
        static_cast<uint32_t>(kPdbHeaderSize + kPdbEntrySize * n + kPdbGapSize);
    for (const Entry& entry : entries_) {
        put_pdb_entry(out, data_start + entry.data_offset, entry.id_word);
    }
    out.insert(out.end(), kPdbGapSize, 0);
    return out;
}

std::vector<uint8_t> RecordDatabase::file_image() const {
    std::vector<uint8_t> out = file_head();
    out.insert(out.end(), data_.begin(), data_.end());
    return out;
}

int RecordDatabase::write_to_file(const std::string& path) {
    if (entries_.size() > kPdbMaxRecords) return kPdbTooManyRecords;
    std::optional<OutputFile> file = create_for_write(path);
    if (!file) return kPdbCreateFailed;
    write_bytes(*file, file_head());
    write_bytes(*file, data_);
    if (!close_file(*file)) return kPdbCreateFailed;
    entries_ = {};
    data_ = {};
    next_unique_id = 0;
    return kPdbWritten;
}

}  // namespace morvick
