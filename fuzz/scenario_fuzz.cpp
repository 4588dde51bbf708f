// Feeds arbitrary bytes as one complemented piece to the three walkers of the scenario
// conversion: the text collector, the offset map and the encoder. None may read outside
// the piece or write outside its buffers, and the map and the encoder must agree on the
// record's size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scenario/instruction_encoder.h"
#include "scenario/segment_table.h"
#include "scenario/text_table.h"
#include "support/testing/silent_reporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace morvick;
    if (size > kPieceCapacity) size = kPieceCapacity;
    // A copy of exactly the piece's length, so that any read past it is caught.
    const std::vector<uint8_t> piece(data, data + size);
    const PieceView view{piece.data(), piece.size()};
    SilentReporter reporter;
    TextTable texts;
    std::string list_text;
    const bool collected = collect_texts(view, texts, reporter, list_text).complete;
    if (!layout_texts(texts)) return 0;

    OffsetMap map;
    const OffsetMapResult mapped = build_offset_map(view, map);
    std::vector<uint8_t> record;
    const EncodeResult encoded = encode_piece(view, map, texts, reporter, record, list_text);
    if (mapped.complete != collected || encoded.walk.complete != collected) __builtin_trap();
    if (encoded.length != ((mapped.code_size + 1) & ~size_t{1})) __builtin_trap();
    if (record.size() != encoded.length) __builtin_trap();
    return 0;
}
