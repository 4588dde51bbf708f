#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "scenario/instruction_encoder.h"
#include "scenario/text_table.h"

namespace morvick {

// The code records pass 1 writes with their text fields left open, one after the other from
// the start of the code area, kept for passes 2 and 3: as long as every piece reads as pass 1
// read it, each record lies where passes 2 and 3 would write it, and only its text fields are
// still to be filled in. The first piece that reads differently ends the keeping, since the
// records after it would move.
class KeptRecords {
  public:
    // For `pieces` pieces with at most `text_fields` text fields in all, so that the lists
    // never move.
    void start(size_t pieces, size_t text_fields);

    // Where pass 1 writes the next record: the end of the records kept so far.
    size_t end() const { return end_; }

    // Pass 1 wrote the record of piece k at end(), as `encoded` tells, from `count` stored
    // bytes of the given digest; `texts` are its open text fields.
    void keep(size_t k, size_t count, uint64_t digest, const EncodeResult& encoded,
              std::span<const TextField> texts);

    // Passes 2 and 3 at piece k, whose stored bytes were just read again: when it reads as in
    // pass 1, its record in code_area with the texts filled in (looked up again, as a walk
    // would, when the record takes at most max_length bytes, their refusals added to
    // `refusals`); otherwise nothing, and nothing from here on.
    std::optional<EncodeResult> take(size_t k, std::span<const uint8_t> stored, uint8_t* code_area,
                                     size_t max_length, TextTable& texts, Refusals& refusals);

  private:
    struct Record {
        bool kept = false;
        size_t count = 0;  // stored bytes read
        uint64_t digest = 0;
        size_t code_size = 0;  // bytes of byte code
        size_t length = 0;     // of the code record, even
        bool complete = true;
        size_t texts_begin = 0;
        size_t texts_end = 0;
    };
    // A text field by its offset in the code area.
    struct OpenText {
        uint32_t at = 0;
        uint16_t index = 0;
        Refusal refusal = Refusal::none;
        bool marked = false;
    };
    static_assert(kTextCapacity - 1 <= UINT16_MAX, "a text index fits an OpenText");

    std::vector<Record> records_;
    std::vector<OpenText> texts_;
    size_t end_ = 0;
    bool keeping_ = true;
};

}  // namespace morvick
