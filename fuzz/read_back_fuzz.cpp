// Feeds arbitrary bytes to the reading back of a database: the reader, from memory and as from
// a pipe whose size is known only at its end, the report in both forms and the listing of
// every code record, each JSON document written out (to nowhere), and the rendering of every
// picture. A file it accepts has every record inside it, in order, and a pipe tells what the
// file tells.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "image/codec/decompress_image.h"
#include "inspect/database_report.h"
#include "inspect/handheld_text.h"
#include "inspect/json_writer.h"
#include "inspect/picture_render.h"
#include "inspect/scenario_listing.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// A writer whose pieces go nowhere, counted so that the document is seen to be written.
struct NullDocument {
    size_t bytes = 0;
    morvick::JsonWriter json{[this](std::string_view piece) {
        bytes += piece.size();
        return true;
    }};
};

// The same bytes as from a pipe: no size up front.
morvick::PdbRead read_as_pipe(std::span<const uint8_t> bytes) {
    size_t at = 0;
    morvick::ByteFeed feed;
    feed.read = [bytes, &at](uint8_t* buffer, size_t length) {
        const size_t n = std::min(length, bytes.size() - at);
        std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(at), n, buffer);
        at += n;
        return n;
    };
    morvick::PdbReader reader(std::move(feed));
    reader.read_to_end();
    return reader.take_state();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace morvick;
    const std::span<const uint8_t> bytes(data, size);
    const PdbRead read = parse_pdb(bytes);
    const PdbRead piped = read_as_pipe(bytes);
    require(piped.damage == read.damage && piped.problem == read.problem);
    if (!read.ok()) {
        require(!read.problem.empty());
        NullDocument inspect_document;
        write_damaged_report_json("fuzz.pdb", read.problem, "", inspect_document.json);
        inspect_document.json.finish();
        NullDocument disasm_document;
        write_damaged_scenario_json("fuzz.pdb", read.problem, "", disasm_document.json);
        disasm_document.json.finish();
        require(inspect_document.bytes > 0 && disasm_document.bytes > 0);
        return 0;
    }
    const PdbFile& database = read.file;
    uint64_t end = 0;
    for (const PdbRecord& record : database.records) {
        require(record.offset >= end && uint64_t{record.offset} + record.size <= size);
        end = record.offset;
    }
    const InspectReport report = inspect_database(database, "fuzz.pdb");
    NullDocument report_document;
    write_report_json(report, report_document.json);
    report_document.json.finish();
    require(!report_text(report).empty() && report_document.bytes > 0);
    const ScenarioLayout layout = scenario_layout(database);
    if (layout.ok()) {
        ShiftJisToUtf8 converter;
        ScenarioTotals totals;
        for (size_t i = 0; i < layout.code_records; ++i) {
            list_code_record(database, layout, i, converter, totals);
        }
        add_text_record_counts(database, layout, totals);
        NullDocument listing_document;
        const ScenarioTotals written =
            write_scenario_json(database, layout, "fuzz.pdb", converter, listing_document.json);
        listing_document.json.finish();
        require(written.instructions == totals.instructions &&
                written.problems == totals.problems && listing_document.bytes > 0);
    }
    for (size_t i = 0; i < database.records.size(); ++i) {
        const DecompressedRecord decoded = decompress_image(database.record_data(i));
        const RgbaPicture picture = render_record(decoded, AlphaChoice::automatic);
        require(picture.rgba.size() == 4 * static_cast<size_t>(picture.width) * picture.height);
    }
    return 0;
}
