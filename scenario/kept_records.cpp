/*
 * Remembers each encoded record's place, source digest and open text fields, so that a later pass
 * can patch the record instead of encoding its piece again. start comes first, then keep in the
 * order the records are written, because end_ is a running sum. take checks a fresh read against
 * these notes, and one mismatch clears keeping_, which turns down later pieces until start runs
 * again.
 */
#include "scenario/kept_records.h"

#include "scenario/segment_table.h"

namespace morvick {

void KeptRecords::start(size_t pieces, size_t text_fields) {
    records_.assign(pieces, {});
    texts_.clear();
    texts_.reserve(text_fields);
    end_ = 0;
    keeping_ = true;
}

void KeptRecords::keep(size_t k, size_t count, uint64_t digest, const EncodeResult& encoded,
                       std::span<const TextField> texts) {
    Record& record = records_[k];
    record.kept = true;
    record.count = count;
    record.digest = digest;
    record.code_size = encoded.code_size;
    record.length = encoded.length;
    record.complete = encoded.walk.complete;
    record.texts_begin = texts_.size();
    for (const TextField& field : texts) {
        // The field's offset counts from its record: at 6 in a record written at 100 it is stored
        // as 106, so take can patch the code area directly.
        texts_.push_back({static_cast<uint32_t>(end_ + field.at),
                          static_cast<uint16_t>(field.first.index), field.first.refusal,
                          field.marked});
    }
    record.texts_end = texts_.size();
    end_ += encoded.length;
}

std::optional<EncodeResult> KeptRecords::take(size_t k, std::span<const uint8_t> stored,
                                              uint8_t* code_area, size_t max_length,
                                              TextTable& texts, Refusals& refusals) {
    const Record& record = records_[k];
    // Cheapest tests first: the digest is computed only when the byte counts agree. It covers
    // stored bytes, so take must see them before they are complemented.
    keeping_ = keeping_ && record.kept && record.count == stored.size() &&
               record.digest == piece_digest(stored);
    if (!keeping_) return std::nullopt;
    EncodeResult kept;
    kept.length = record.length;
    kept.code_size = record.code_size;
    kept.walk.complete = record.complete;
    // Texts are looked up only in a record that fits: the second lookup of each, in order,
    // counted and refused as the lookup of the text itself would be.
    kept.texts_filled = record.length <= max_length;
    if (kept.texts_filled) {
        for (size_t i = record.texts_begin; i < record.texts_end; ++i) {
            const OpenText& open = texts_[i];
            const ReferenceLookup lookup = repeat_text_reference(texts, {open.index, open.refusal});
            note_refusal(refusals, lookup.refusal);
            put_text_reference(code_area + open.at, lookup.reference, open.marked);
        }
    }
    kept.walk.failure = texts.failure();
    return kept;
}

}  // namespace morvick
