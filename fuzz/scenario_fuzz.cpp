// Feeds arbitrary bytes as one complemented piece to the walkers of the scenario
// conversion: the text collector, the encoder and the pass-1 walk that does both. None may
// read outside the piece or write outside its buffers, the encoder must write the size
// that the opcode table gives each instruction, and the one walk must give the record and
// the messages of collecting, then encoding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scenario/instruction_encoder.h"
#include "scenario/segment_table.h"
#include "scenario/text_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace morvick;
    if (size > kPieceCapacity) size = kPieceCapacity;
    // A copy of exactly the piece's length, so that any read past it is caught.
    const std::vector<uint8_t> piece(data, data + size);
    const PieceView view{piece.data(), piece.size()};
    TextTable texts;
    ListTexts lists;
    PieceEncoding encoding;
    const bool collected = collect_texts(view, texts, lists, encoding.refusals).complete;
    if (!layout_texts(texts)) return 0;

    // The encoder writes what the opcode table says each instruction takes.
    size_t table_size = 0;
    walk_piece(view, lists, [&](const Instruction& in) { table_size += in.layout->target_size; });
    std::vector<uint8_t> record(record_room(view.length));
    const EncodeResult encoded = encode_piece(view, encoding, texts, record, record.size());
    if (encoded.walk.complete != collected || !encoded.texts_filled) __builtin_trap();
    if (encoded.code_size != table_size) __builtin_trap();
    if (encoded.length != ((table_size + 1) & ~size_t{1})) __builtin_trap();

    TextTable once;
    PieceEncoding one_walk;
    std::vector<uint8_t> first(record_room(view.length));
    const EncodeResult written = encode_piece_with_open_texts(view, one_walk, once, first);
    if (written.walk.complete != collected || written.length != encoded.length) __builtin_trap();
    if (!layout_texts(once)) __builtin_trap();
    for (const TextField& field : one_walk.texts) {
        const ReferenceLookup lookup = repeat_text_reference(once, field.first);
        note_refusal(one_walk.refusals, lookup.refusal);
        put_text_reference(first.data() + field.at, lookup.reference, field.marked);
    }
    if (!std::equal(first.begin(), first.begin() + static_cast<long>(written.length),
                    record.begin())) {
        __builtin_trap();
    }
    if (once.registrations() != texts.registrations()) __builtin_trap();
    if (one_walk.refusals != encoding.refusals) __builtin_trap();
    return 0;
}
