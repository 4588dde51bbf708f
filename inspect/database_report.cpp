/*
 * Inspects a database once and renders the findings as text or JSON. inspect_database must run
 * first: it settles the kind, then decodes pictures or measures the scenario layout, and stores
 * the results in an InspectReport that report_text and report_json only read. The kind decides
 * which parts of the report are filled, so the renderers test it before using them. The report
 * points to the database instead of copying it, so the database must outlive the report. Problem
 * lines are collected during inspection and appear in the JSON, not in the text.
 */
#include "inspect/database_report.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string_view>

#include "image/codec/decompress_image.h"
#include "inspect/text_format.h"

namespace morvick {

namespace {

using Json = nlohmann::ordered_json;

bool has_type(const PdbFile& database, std::string_view type) {
    // The length test comes first because std::equal takes its count from type alone and would
    // read on into the header field for a longer one.
    return type.size() == 4 && std::equal(type.begin(), type.end(), database.header.type.begin());
}

// The resource flag is tested before the type, so a resource database stays one even if its type
// matches a picture or scenario database.
DatabaseKind kind_of(const PdbFile& database) {
    if (database.resources) return DatabaseKind::resources;
    if (has_type(database, kImageDatabaseType)) return DatabaseKind::images;
    if (has_type(database, kScenarioType)) return DatabaseKind::scenario;
    return DatabaseKind::records;
}

const char* kind_name(DatabaseKind kind) {
    // There is no default case, so a compiler that checks switches over enums can point out a kind
    // added later. The plain kind leaves the switch and shares the final return.
    switch (kind) {
        case DatabaseKind::resources:
            return "resources";
        case DatabaseKind::images:
            return "images";
        case DatabaseKind::scenario:
            return "scenario";
        case DatabaseKind::records:
            break;
    }
    return "records";
}

void inspect_images(InspectReport& report) {
    const PdbFile& database = *report.database;
    for (size_t i = 0; i < database.records.size(); ++i) {
        const std::span<const uint8_t> record = database.record_data(i);
        const DecompressedRecord decoded = decompress_image(record);
        // An entry is added for failed records too, which keeps images[i] in step with records[i].
        // record_table and record_json index by that without checking.
        report.images.push_back(image_record_info(record, decoded));
        if (!decoded.ok()) {
            report.problems.push_back(format_text("record %zu does not decode: %s", i,
                                                  record_error_text(decoded.error).c_str()));
        }
    }
}

void inspect_scenario(InspectReport& report) {
    report.layout = scenario_layout(*report.database);
    // Without a usable layout the totals cannot be worked out and keep their initial values. The
    // summary and the JSON therefore test layout.ok() before they show them.
    if (!report.layout.ok()) {
        report.problems.push_back(report.layout.problem);
        return;
    }
    report.totals = scenario_totals(*report.database, report.layout);
    if (report.totals.problems > 0) {
        report.problems.push_back(format_text(
            "%zu instructions, jumps, text references or text records are damaged (disasm "
            "shows where)",
            report.totals.problems));
    }
}

// What a record of a scenario database is: "code 3", "text 0" or "tail".
std::string scenario_role(const InspectReport& report, size_t i) {
    const ScenarioLayout& layout = report.layout;
    if (!layout.ok()) return "";
    // Code records come first, then text records, and the rest is the tail. With 3 code and 2 text
    // records, record 2 is "code 2", record 3 is "text 0", record 4 is "text 1" and record 5 is
    // "tail".
    if (i < layout.code_records) return format_text("code %zu", i);
    if (i < layout.code_records + layout.text_records) {
        return format_text("text %zu", i - layout.code_records);
    }
    return "tail";
}

// The label is padded to 21 characters, the width header_text uses too, so the values line up. The
// raw number is printed beside the date so the stored value stays visible.
std::string date_line(const char* label, uint32_t seconds) {
    return format_text("%-21s%s (0x%08X)\n", label, palm_date_text(seconds).c_str(), seconds);
}

std::string header_text(const InspectReport& report) {
    const PdbFile& f = *report.database;
    const PdbHeader& h = f.header;
    std::string text;
    text += format_text("%-21s%s (%zu bytes)\n", "file:", report.path.c_str(), f.bytes.size());
    text += format_text("%-21s%s\n", "name:", field_text(h.name).c_str());
    text += format_text("%-21s%s\n", "type:", field_text(h.type).c_str());
    text += format_text("%-21s%s\n", "creator:", field_text(h.creator).c_str());
    const std::string names = header_attribute_names(h.attributes);
    // The separating space is printed only when there are names, so a header without any does not
    // end its line in a blank.
    text += format_text("%-21s0x%04X%s%s\n", "attributes:", h.attributes, names.empty() ? "" : " ",
                        names.c_str());
    text += format_text("%-21s%u\n", "version:", h.version);
    text += date_line("created:", h.creation_date);
    text += date_line("modified:", h.modification_date);
    text += date_line("backed up:", h.backup_date);
    text += format_text("%-21s%u\n", "modification number:", h.modification_number);
    text += format_text("%-21s%u\n", "app info offset:", h.app_info_offset);
    text += format_text("%-21s%u\n", "sort info offset:", h.sort_info_offset);
    text += format_text("%-21s%u\n", "unique ID seed:", h.unique_id_seed);
    text += format_text("%-21s%u\n", "next record list:", h.next_record_list);
    text += format_text("%-21s%u (%s)\n", "records:", h.record_count, kind_name(report.kind));
    return text;
}

// The image columns of a record line, and their heading made with the same widths.
constexpr const char* kImageColumns = "  %-4s  %4s  %-9s %-8s %7s  %6s";

// Takes the place of the image part of one table line. Numbers are turned into strings first
// because kImageColumns has only string fields, which is what lets the heading share it.
std::string image_columns(const ImageRecordInfo& info) {
    if (info.record_bytes == 0) return " (empty)";
    const std::string mode = format_text("0x%02X", info.mode);
    const std::string type = std::to_string(info.type);
    if (!info.ok()) {
        // Pixels and ratio are passed as empty strings, so their columns keep their width and the
        // error text starts after them, at the same place on each failed line unless a field
        // overflows.
        return format_text(kImageColumns, mode.c_str(), type.c_str(),
                           depth_name(info.depth).c_str(),
                           screen_name(info.high_resolution).c_str(), "", "") +
               " " + record_error_text(info.error);
    }
    const std::string pixels = format_text("%dx%d", info.pixel_width, info.height);
    const std::string ratio = format_text("%.2f", info.ratio());
    return format_text(kImageColumns, mode.c_str(), type.c_str(), depth_name(info.depth).c_str(),
                       screen_name(info.high_resolution).c_str(), pixels.c_str(), ratio.c_str());
}

std::string record_table(const InspectReport& report) {
    const PdbFile& f = *report.database;
    std::string text = "\n";
    // Resource records are identified by type and ID and have their own table, which returns
    // before the columns for attributes and unique IDs.
    if (f.resources) {
        text += "index  type     id      offset      size\n";
        for (size_t i = 0; i < f.records.size(); ++i) {
            const PdbRecord& r = f.records[i];
            text +=
                format_text("%5zu  %-6s %5u  0x%08X  %8u\n", i, field_text(r.resource_type).c_str(),
                            r.resource_id, r.offset, r.size);
        }
        return text;
    }
    std::string heading =
        format_text("%5s  %10s  %8s  %-4s  %-9s", "index", "offset", "size", "attr", "unique ID");
    // The kind-specific headings are appended under the same conditions as the cells in the loop
    // below; a change to one needs the same change to the other.
    if (report.kind == DatabaseKind::images) {
        heading += format_text(kImageColumns, "mode", "type", "depth", "screen", "pixels", "ratio");
    }
    if (report.kind == DatabaseKind::scenario) heading += "  record";
    text += heading + "\n";
    for (size_t i = 0; i < f.records.size(); ++i) {
        const PdbRecord& r = f.records[i];
        std::string line = format_text("%5zu  0x%08X  %8u  0x%02X  0x%06X ", i, r.offset, r.size,
                                       r.attributes, r.unique_id);
        // Relies on inspect_images having added one entry per record.
        if (report.kind == DatabaseKind::images) line += image_columns(report.images[i]);
        if (report.kind == DatabaseKind::scenario) line += "  " + scenario_role(report, i);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        // Trailing blanks are gone by now: a plain record line would end in the space after its
        // unique ID, and a scenario line without a role in two more.
        text += line + "\n";
    }
    return text;
}

// Byte sums for the picture summary. The ratio is picture bytes per record byte, so 2000 bytes of
// records holding 8000 bytes of pictures give 4.0; with no record bytes it is 0 instead of a
// division by zero.
struct ImageTotals {
    size_t record_bytes = 0;
    size_t picture_bytes = 0;
    size_t damaged = 0;
    double ratio() const {
        return record_bytes == 0 ? 0.0 : static_cast<double>(picture_bytes) / record_bytes;
    }
};

// Sums over the records that decode.
ImageTotals image_totals(const InspectReport& report) {
    ImageTotals totals;
    for (const ImageRecordInfo& info : report.images) {
        // Damaged records are counted but kept out of both sums, so the ratio compares sizes for
        // the same set of records.
        if (!info.ok()) {
            ++totals.damaged;
            continue;
        }
        totals.record_bytes += info.record_bytes;
        totals.picture_bytes += info.picture_bytes;
    }
    return totals;
}

// Returns an empty string for resource and plain record databases, and for a scenario whose layout
// failed, so report_text can append it unconditionally.
std::string summary_text(const InspectReport& report) {
    std::string text;
    if (report.kind == DatabaseKind::images) {
        const ImageTotals t = image_totals(report);
        text += format_text(
            "\n%zu pictures: %zu bytes of records for %zu bytes of pictures, ratio %.2f; %zu "
            "records do not decode\n",
            report.images.size() - t.damaged, t.record_bytes, t.picture_bytes, t.ratio(),
            t.damaged);
    }
    if (report.kind == DatabaseKind::scenario && report.layout.ok()) {
        const ScenarioTotals& t = report.totals;
        text += format_text(
            "\n%zu code records, %zu text records and the tail: %zu instructions, %zu jumps, "
            "%zu texts, %zu text references (%zu marked)\n",
            report.layout.code_records, report.layout.text_records, t.instructions, t.jumps,
            t.texts, t.references, t.marked);
    }
    return text;
}

// Gives scripts the raw number to calculate with and the readable form beside it.
Json date_json(uint32_t seconds) {
    return Json{{"seconds", seconds}, {"text", palm_date_text(seconds)}};
}

// Json is the ordered variant, so keys are written in the order they are assigned here; moving a
// line moves the key in the output.
Json header_json(const PdbHeader& h) {
    Json j;
    j["name"] = field_text(h.name);
    j["type"] = field_text(h.type);
    j["creator"] = field_text(h.creator);
    j["attributes"] = h.attributes;
    j["attribute_names"] = header_attribute_names(h.attributes);
    j["version"] = h.version;
    j["creation_date"] = date_json(h.creation_date);
    j["modification_date"] = date_json(h.modification_date);
    j["backup_date"] = date_json(h.backup_date);
    j["modification_number"] = h.modification_number;
    j["app_info_offset"] = h.app_info_offset;
    j["sort_info_offset"] = h.sort_info_offset;
    j["unique_id_seed"] = h.unique_id_seed;
    j["next_record_list"] = h.next_record_list;
    j["record_count"] = h.record_count;
    return j;
}

Json image_json(const ImageRecordInfo& info) {
    Json j;
    j["mode"] = info.mode;
    j["compression_type"] = info.type;
    j["depth"] = depth_name(info.depth);
    j["screen"] = screen_name(info.high_resolution);
    j["decodes"] = info.ok();
    // A failed record gets "error" and none of the size keys, so a reader has to look at "decodes"
    // before using width, height or ratio.
    if (!info.ok()) {
        j["error"] = record_error_text(info.error);
        return j;
    }
    j["width_units"] = info.width_units;
    j["width"] = info.pixel_width;
    j["height"] = info.height;
    j["picture_bytes"] = info.picture_bytes;
    j["ratio"] = info.ratio();
    return j;
}

Json record_json(const InspectReport& report, size_t i) {
    const PdbRecord& r = report.database->records[i];
    Json j;
    j["index"] = i;
    j["offset"] = r.offset;
    j["size"] = r.size;
    // Resource records end here with type and ID; "attributes" and "unique_id" are given for the
    // other kinds only.
    if (report.database->resources) {
        j["resource_type"] = field_text(r.resource_type);
        j["resource_id"] = r.resource_id;
        return j;
    }
    j["attributes"] = r.attributes;
    j["unique_id"] = r.unique_id;
    if (report.kind == DatabaseKind::images) j["image"] = image_json(report.images[i]);
    // The key is left out when the layout failed, where the text table shows an empty column.
    if (report.kind == DatabaseKind::scenario && report.layout.ok()) {
        j["role"] = scenario_role(report, i);
    }
    return j;
}

}  // namespace

InspectReport inspect_database(const PdbFile& database, std::string path) {
    InspectReport report;
    report.path = std::move(path);
    // Only the address is kept, so passing a temporary would leave the report with a dangling
    // pointer.
    report.database = &database;
    report.kind = kind_of(database);
    // The inspection functions read the database through the report, so the pointer must be set
    // before they run. At most one of them runs, and for the other kinds problems stays empty.
    if (report.kind == DatabaseKind::images) inspect_images(report);
    if (report.kind == DatabaseKind::scenario) inspect_scenario(report);
    return report;
}

std::string report_text(const InspectReport& report) {
    // Each part ends its own lines, and the table and a non-empty summary begin with the blank
    // line that separates them.
    return header_text(report) + record_table(report) + summary_text(report);
}

std::string report_json(const InspectReport& report) {
    Json j;
    j["file"] = report.path;
    j["size"] = report.database->bytes.size();
    j["kind"] = kind_name(report.kind);
    j["header"] = header_json(report.database->header);
    // Starting from an explicit array makes a database without records give [] where a default
    // Json value would give null.
    Json records = Json::array();
    for (size_t i = 0; i < report.database->records.size(); ++i) {
        records.push_back(record_json(report, i));
    }
    j["records"] = std::move(records);
    if (report.kind == DatabaseKind::images) {
        // Uses the same sums as summary_text, so both outputs agree; here the ratio is not rounded
        // to two decimals.
        const ImageTotals t = image_totals(report);
        j["images"] = Json{{"pictures", report.images.size() - t.damaged},
                           {"damaged", t.damaged},
                           {"record_bytes", t.record_bytes},
                           {"picture_bytes", t.picture_bytes},
                           {"ratio", t.ratio()}};
    }
    // As in the text, a failed layout leaves the whole "scenario" object out, and the reason is
    // then found in "problems".
    if (report.kind == DatabaseKind::scenario && report.layout.ok()) {
        const ScenarioTotals& t = report.totals;
        j["scenario"] = Json{{"code_records", report.layout.code_records},
                             {"text_records", report.layout.text_records},
                             {"instructions", t.instructions},
                             {"jumps", t.jumps},
                             {"texts", t.texts},
                             {"text_references", t.references},
                             {"marked_references", t.marked},
                             {"damaged", t.problems}};
    }
    j["problems"] = report.problems;
    // The path may hold bytes that are not UTF-8; they are replaced rather than refused.
    return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace morvick
