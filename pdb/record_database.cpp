/*
 * Collects records in one contiguous data area, with an entry list that notes where each begins.
 * Identity fields are held at their stored width, already cut and zero-filled. Both file_image and
 * write_to_file hand the same entries and bytes to the shared head builder, so their results
 * agree.
 */
#include "pdb/record_database.h"

namespace morvick {

namespace {

// The whole width of a stored field: a name that fills all 32 bytes keeps them.
template <size_t N>
std::string_view field_text(const std::array<uint8_t, N>& bytes) {
    // The explicit length matters, since a full field has no terminator; trailing zeros do no
    // harm, as copy_pdb_field stops at the first.
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

void RecordDatabase::set_identity(std::string_view name, std::string_view type,
                                  std::string_view creator) {
    copy_pdb_field(name_.data(), name_.size(), name);
    copy_pdb_field(type_.data(), type_.size(), type);
    copy_pdb_field(creator_.data(), creator_.size(), creator);
}

void RecordDatabase::reserve(size_t records, size_t bytes) {
    entries_.reserve(records);
    data_.reserve(bytes);
}

void RecordDatabase::append_record(std::span<const uint8_t> data) {
    // The entry must come before the inserts, while data_.size() is still this record's start.
    entries_.push_back({static_cast<uint32_t>(data_.size()), next_unique_id});
    ++next_unique_id;
    const std::span<const uint8_t> padding = pdb_record_padding(data.size());
    data_.insert(data_.end(), data.begin(), data.end());
    data_.insert(data_.end(), padding.begin(), padding.end());
}

PdbIdentity RecordDatabase::identity() const {
    return {field_text(name_), field_text(type_), field_text(creator_)};
}

std::vector<uint8_t> RecordDatabase::file_image() const {
    std::vector<uint8_t> out = pdb_file_head(identity(), entries_);
    out.insert(out.end(), data_.begin(), data_.end());
    return out;
}

PdbWriteResult RecordDatabase::write_to_file(const std::string& path) {
    // Padding is already inside data_, so the whole area goes out as one part.
    const std::span<const uint8_t> parts[] = {data_};
    const PdbWriteResult result = write_pdb_file(path, identity(), entries_, parts);
    if (result != PdbWriteResult::written) return result;
    // Reached only after success, so a failed write can be tried again. The identity stays, but
    // ids restart at 0 unless the caller sets next_unique_id.
    entries_ = {};
    data_ = {};
    next_unique_id = 0;
    return result;
}

}  // namespace morvick
