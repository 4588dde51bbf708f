// Feeds arbitrary bytes to the reading back of a database: the parser, the report in both
// forms, the listing of every code record and the rendering of every picture. A file it
// accepts has every record inside it, in order.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/codec/decompress_image.h"
#include "inspect/database_report.h"
#include "inspect/handheld_text.h"
#include "inspect/picture_render.h"
#include "inspect/scenario_listing.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace morvick;
    const PdbRead read = parse_pdb(std::vector<uint8_t>(data, data + size));
    if (!read.ok()) {
        require(!read.problem.empty());
        return 0;
    }
    const PdbFile& database = read.file;
    uint64_t end = 0;
    for (const PdbRecord& record : database.records) {
        require(record.offset >= end && uint64_t{record.offset} + record.size <= size);
        end = record.offset;
    }
    const InspectReport report = inspect_database(database, "fuzz.pdb");
    require(!report_text(report).empty() && !report_json(report).empty());
    const ScenarioLayout layout = scenario_layout(database);
    if (layout.ok()) {
        ShiftJisToUtf8 converter;
        ScenarioTotals totals;
        for (size_t i = 0; i < layout.code_records; ++i) {
            list_code_record(database, layout, i, converter, totals);
        }
    }
    for (size_t i = 0; i < database.records.size(); ++i) {
        const DecompressedRecord decoded = decompress_image(database.record_data(i));
        const RgbaPicture picture = render_record(decoded, AlphaChoice::automatic);
        require(picture.rgba.size() == 4 * static_cast<size_t>(picture.width) * picture.height);
    }
    return 0;
}
