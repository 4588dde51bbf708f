#include "scenario/kept_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario/segment_table.h"
#include "scenario_fixtures.h"

namespace morvick {
namespace {

using testing::PieceBuilder;

using Bytes = std::vector<uint8_t>;

PieceBuilder piece_with_texts(const std::string& first, const std::string& second) {
    PieceBuilder piece;
    piece.op(Opcode::text).word(1).string(first);
    piece.op(Opcode::text_list).word(3).word(2).string(second).string("st").word(kMarkWord);
    return piece;
}

// Two pieces through pass 1 into the code area, then taken back in passes 2 and 3. Kept
// records come back where pass 1 wrote them, with the texts filled in as encoding them anew
// fills them; the first piece that reads differently ends the keeping for the rest.
TEST(KeptRecords, GiveBackWhatPassOneWroteUntilAPieceReadsDifferently) {
    const PieceBuilder pieces[] = {piece_with_texts("one", "fir"), piece_with_texts("two", "se")};
    // Stand-ins for the stored bytes each piece was read from; only their digest counts.
    const Bytes stored[] = {{1, 2, 3}, {4, 5, 6, 7}};
    struct Case {
        const char* name;
        Bytes second_read;  // what the second piece's stored bytes read as in pass 2
        bool second_kept;
    };
    const Case cases[] = {{"unchanged", stored[1], true}, {"changed", {4, 5, 6, 8}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextTable texts;
        Refusals refusals;
        PieceEncoding encoding;
        KeptRecords kept;
        kept.start(2, 16);
        Bytes area(1024, 0xEE);
        std::vector<size_t> at;
        size_t lengths = 0;
        for (size_t k = 0; k < 2; ++k) {
            at.push_back(kept.end());
            const EncodeResult written = encode_piece_with_open_texts(
                pieces[k].view(), encoding, texts, std::span(area).subspan(kept.end()));
            kept.keep(k, stored[k].size(), piece_digest(stored[k]), written, encoding.texts);
            lengths += written.length;
        }
        // The records lie back to back.
        EXPECT_EQ(kept.end(), lengths);
        ASSERT_TRUE(layout_texts(texts));

        for (size_t k = 0; k < 2; ++k) {
            const Bytes& read = k == 0 ? stored[0] : c.second_read;
            const std::optional<EncodeResult> taken =
                kept.take(k, read, area.data(), kMaxCodeRecord, texts, refusals);
            const bool expect_kept = k == 0 || c.second_kept;
            ASSERT_EQ(taken.has_value(), expect_kept) << "piece " << k;
            if (!taken) continue;
            EXPECT_TRUE(taken->texts_filled);
            EXPECT_TRUE(taken->walk.complete);
            // What encoding the piece with its fields filled gives.
            Bytes fresh(record_room(pieces[k].bytes.size()));
            PieceEncoding again;
            const EncodeResult anew = encode_piece(pieces[k].view(), again, texts, fresh);
            ASSERT_EQ(taken->length, anew.length);
            EXPECT_EQ(taken->code_size, anew.code_size);
            EXPECT_EQ(Bytes(area.begin() + static_cast<long>(at[k]),
                            area.begin() + static_cast<long>(at[k] + anew.length)),
                      Bytes(fresh.begin(), fresh.begin() + static_cast<long>(anew.length)));
        }
        // Once a piece has read differently, no later piece is kept either.
        if (!c.second_kept) {
            EXPECT_FALSE(kept.take(0, stored[0], area.data(), kMaxCodeRecord, texts, refusals));
        }
    }
}

// A kept record longer than the caller allows comes back without its texts looked up.
TEST(KeptRecords, ARecordTooLongForTheCallerKeepsItsTextsOpen) {
    const PieceBuilder piece = piece_with_texts("one", "fir");
    const Bytes stored = {9};
    TextTable texts;
    Refusals refusals;
    PieceEncoding encoding;
    KeptRecords kept;
    kept.start(1, 4);
    Bytes area(256, 0xEE);
    const EncodeResult written = encode_piece_with_open_texts(piece.view(), encoding, texts, area);
    kept.keep(0, stored.size(), piece_digest(stored), written, encoding.texts);
    ASSERT_TRUE(layout_texts(texts));
    const int32_t registrations = texts.registrations();
    const std::optional<EncodeResult> taken =
        kept.take(0, stored, area.data(), written.length - 2, texts, refusals);
    ASSERT_TRUE(taken);
    EXPECT_FALSE(taken->texts_filled);
    EXPECT_EQ(texts.registrations(), registrations);
}

}  // namespace
}  // namespace morvick
