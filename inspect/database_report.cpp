/*
 * Builds an inspection report of a Palm database and prints it as aligned text or as JSON. Both
 * inspect_database overloads settle the kind first, then decode pictures or walk scenario records
 * into the report; one works on a database already in memory, the other pulls records from a
 * reader. The report keeps a pointer to the database instead of a copy, and the printing code goes
 * back through it for the header and record list. Text and JSON output share the same helpers for
 * totals, kind names and scenario roles, so the two agree.
 */
#include "inspect/database_report.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

#include "image/codec/decompress_image.h"
#include "inspect/text_format.h"

namespace morvick {

namespace {

// The length test comes first because std::equal takes its length from the type argument alone: a
// longer one would run past the four characters compared, and a shorter one would match on a
// prefix.
bool has_type(const PdbFile& database, std::string_view type) {
    return type.size() == 4 && std::equal(type.begin(), type.end(), database.header.type.begin());
}

// The resource flag is tested before the type, so a resource database that happens to carry the
// image or scenario type is still listed as resources and its entries are not decoded as pictures
// or code.
DatabaseKind kind_of(const PdbFile& database) {
    if (database.resources) return DatabaseKind::resources;
    if (has_type(database, kImageDatabaseType)) return DatabaseKind::images;
    if (has_type(database, kScenarioType)) return DatabaseKind::scenario;
    return DatabaseKind::records;
}

// The returned words appear in the text report and as the "kind" value in JSON, so changing one
// changes what scripts read. The switch has no default, which lets a compiler warn when a new kind
// is added without a name.
const char* kind_name(DatabaseKind kind) {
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

// Adds an entry to images even when decoding fails, because the printing code looks up images[i]
// by record index. Callers must therefore pass the records in order, without skipping one.
void inspect_image(InspectReport& report, size_t i, std::span<const uint8_t> record) {
    const DecompressedRecord decoded = decompress_image(record);
    report.images.push_back(image_record_info(record, decoded));
    if (!decoded.ok()) {
        report.problems.push_back(format_text("record %zu does not decode: %s", i,
                                              record_error_text(decoded.error).c_str()));
    }
}

void inspect_images(InspectReport& report) {
    const PdbFile& database = *report.database;
    for (size_t i = 0; i < database.records.size(); ++i)
        inspect_image(report, i, database.record_data(i));
}

// Works in dependent steps: the layout says which records are code and which are text, and the
// totals and the tail check both need it. When the layout fails, its problem is the one line added
// and the totals stay at their defaults, which is why the printing code tests layout.ok() before
// showing them.
void inspect_scenario(InspectReport& report) {
    report.layout = scenario_layout(*report.database);
    if (!report.layout.ok()) {
        report.problems.push_back(report.layout.problem);
        return;
    }
    report.totals = scenario_totals(*report.database, report.layout);
    // Damaged code gives one line with the count and does not end the inspection; the tail is
    // still checked afterwards.
    if (report.totals.problems > 0) {
        report.problems.push_back(damaged_code_text(report.totals.problems) +
                                  " (disasm shows where)");
    }
    if (std::string tail = tail_problem(*report.database, report.layout); !tail.empty())
        report.problems.push_back(std::move(tail));
}

// What a record of a scenario database is: its kind ("code", "text" or "tail") and, but for
// the tail, its number among the records of its kind.
struct ScenarioRole {
    const char* kind;
    // Empty for the tail, which is not numbered.
    std::optional<size_t> number;
};

// Records are taken as code first, then text, then tail. With 3 code and 2 text records, index 2
// is code 2, index 4 is text 1 (4 - 3) and index 5 is the tail. No role is given when the layout
// failed, since the counts then mean nothing.
std::optional<ScenarioRole> role_of(const InspectReport& report, size_t i) {
    const ScenarioLayout& layout = report.layout;
    if (!layout.ok()) return std::nullopt;
    if (i < layout.code_records) return ScenarioRole{"code", i};
    if (i < layout.code_records + layout.text_records) {
        return ScenarioRole{"text", i - layout.code_records};
    }
    return ScenarioRole{"tail", std::nullopt};
}

// The role in words: "code 3", "text 0" or "tail".
std::string scenario_role(const InspectReport& report, size_t i) {
    const std::optional<ScenarioRole> role = role_of(report, i);
    if (!role) return "";
    if (!role->number) return role->kind;
    return format_text("%s %zu", role->kind, *role->number);
}

// The label is padded to 21 columns, the same width as the other header lines, so the values line
// up. The raw count follows in hexadecimal.
std::string date_line(const char* label, uint32_t seconds) {
    return format_text("%-21s%s (0x%08X)\n", label, palm_date_text(seconds).c_str(), seconds);
}

std::string header_text(const InspectReport& report) {
    const PdbFile& f = *report.database;
    const PdbHeader& h = f.header;
    std::string text;
    text += format_text("%-21s%s (%llu bytes)\n", "file:", report.path.c_str(),
                        static_cast<unsigned long long>(f.size));
    text += format_text("%-21s%s\n", "name:", field_text(h.name).c_str());
    text += format_text("%-21s%s\n", "type:", field_text(h.type).c_str());
    text += format_text("%-21s%s\n", "creator:", field_text(h.creator).c_str());
    // The blank before the names is printed only when there are names, so a header without
    // attributes leaves no trailing space.
    const std::string names = header_attribute_names(h.attributes);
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

std::string image_columns(const ImageRecordInfo& info) {
    // An empty record has no mode byte to describe, so this is tested before the columns are
    // built.
    if (info.record_bytes == 0) return " (empty)";
    const std::string mode = format_text("0x%02X", info.mode);
    const std::string type = std::to_string(info.type);
    // A record that fails to decode still shows what its mode byte says. The two empty strings
    // fill the pixels and ratio columns with blanks, so the error text starts after the last
    // column on every such line.
    if (!info.ok()) {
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

// Resource entries have a type and an ID where record entries have attributes and a unique ID, so
// they get a table of their own and return early. The other kinds share the base columns and add
// to them.
std::string record_table(const InspectReport& report) {
    const PdbFile& f = *report.database;
    std::string text = "\n";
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
    // The widths follow the row format below: 0x and eight digits make 10, 0x and two digits make
    // 4, and 0x and six digits with the blank after them make 9. Change both together.
    std::string heading =
        format_text("%5s  %10s  %8s  %-4s  %-9s", "index", "offset", "size", "attr", "unique ID");
    if (report.kind == DatabaseKind::images) {
        heading += format_text(kImageColumns, "mode", "type", "depth", "screen", "pixels", "ratio");
    }
    if (report.kind == DatabaseKind::scenario) heading += "  record";
    text += heading + "\n";
    for (size_t i = 0; i < f.records.size(); ++i) {
        const PdbRecord& r = f.records[i];
        std::string line = format_text("%5zu  0x%08X  %8u  0x%02X  0x%06X ", i, r.offset, r.size,
                                       r.attributes, r.unique_id);
        // Needs an entry in images for every record listed, as inspect_image leaves them.
        if (report.kind == DatabaseKind::images) line += image_columns(report.images[i]);
        if (report.kind == DatabaseKind::scenario) line += "  " + scenario_role(report, i);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line + "\n";
    }
    return text;
}

struct ImageTotals {
    size_t record_bytes = 0;
    size_t picture_bytes = 0;
    size_t damaged = 0;
    double ratio() const {
        // With no decoded bytes the ratio is 0 instead of a division by zero. Otherwise 400 record
        // bytes that give 1000 picture bytes make 2.50.
        return record_bytes == 0 ? 0.0 : static_cast<double>(picture_bytes) / record_bytes;
    }
};

// Sums over the records that decode.
ImageTotals image_totals(const InspectReport& report) {
    ImageTotals totals;
    for (const ImageRecordInfo& info : report.images) {
        // Damaged records are counted but left out of both sums, so the ratio compares compressed
        // and unpacked sizes of the same pictures.
        if (!info.ok()) {
            ++totals.damaged;
            continue;
        }
        totals.record_bytes += info.record_bytes;
        totals.picture_bytes += info.picture_bytes;
    }
    return totals;
}

// Gives an empty string for plain record and resource databases, and for a scenario whose layout
// failed, so the report then ends with the record table.
std::string summary_text(const InspectReport& report) {
    std::string text;
    if (report.kind == DatabaseKind::images) {
        const ImageTotals t = image_totals(report);
        // The subtraction cannot wrap below zero, because damaged counts a subset of these same
        // entries.
        const std::string pictures =
            counted(report.images.size() - t.damaged, "picture", "pictures");
        // The verb is chosen with the noun, so that the "not decode" in the format reads correctly
        // for one record and for several.
        const std::string damaged = counted(t.damaged, "record does", "records do");
        text += format_text(
            "\n%s: %zu bytes of records for %zu bytes of pictures, ratio %.2f; %s not decode\n",
            pictures.c_str(), t.record_bytes, t.picture_bytes, t.ratio(), damaged.c_str());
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

// A date as its raw count of seconds from 1904-01-01 00:00:00 and in ISO 8601 (a local time,
// as the handheld keeps it; null for 0, which means never).
void write_date(JsonWriter& json, std::string_view name, uint32_t seconds) {
    json.key(name);
    json.begin_object();
    json.member("seconds_since_1904", seconds);
    json.key("iso8601");
    if (seconds == 0) {
        json.value(nullptr);
    } else {
        std::string text = palm_date_text(seconds);
        // Puts the T of ISO 8601 between date and time. Every blank is replaced, so this relies on
        // the date text having just that one.
        std::replace(text.begin(), text.end(), ' ', 'T');
        json.value(text);
    }
    json.end_object();
}

// "a, b, c" as ["a", "b", "c"].
void write_name_list(JsonWriter& json, const std::string& names) {
    // For "ab, cd" the first separator is at 2, so "ab" is written and start becomes 4; no further
    // separator is found, so end is 6 and "cd" is written. Start is then 8, past the size of 6,
    // which is why the loop tests with less-than. An empty string gives an empty array.
    json.begin_array();
    size_t start = 0;
    while (start < names.size()) {
        size_t end = names.find(", ", start);
        if (end == std::string::npos) end = names.size();
        json.value(std::string_view(names).substr(start, end - start));
        start = end + 2;
    }
    json.end_array();
}

// The attribute byte of a record entry, bit by bit, and its category.
void write_record_attributes(JsonWriter& json, uint8_t attributes) {
    // The high four bits are flags and the low four a category from 0 to 15. For example, 0xC3 is
    // deleted and dirty, in category 3.
    json.begin_object();
    json.member("deleted", (attributes & 0x80) != 0);
    json.member("dirty", (attributes & 0x40) != 0);
    json.member("busy", (attributes & 0x20) != 0);
    json.member("secret", (attributes & 0x10) != 0);
    json.member("category", attributes & 0x0F);
    json.end_object();
}

void write_header(JsonWriter& json, const PdbHeader& h) {
    json.begin_object();
    json.member("name", field_text(h.name));
    json.member("type", field_text(h.type));
    json.member("creator", field_text(h.creator));
    json.member("attributes", h.attributes);
    json.key("attribute_names");
    write_name_list(json, header_attribute_names(h.attributes));
    json.member("version", h.version);
    write_date(json, "creation_date", h.creation_date);
    write_date(json, "modification_date", h.modification_date);
    write_date(json, "backup_date", h.backup_date);
    json.member("modification_number", h.modification_number);
    json.member("app_info_offset", h.app_info_offset);
    json.member("sort_info_offset", h.sort_info_offset);
    json.member("unique_id_seed", h.unique_id_seed);
    json.member("next_record_list", h.next_record_list);
    json.member("record_count", h.record_count);
    json.end_object();
}

// The "decodes" member tells a script which members follow: an error text when it is false, the
// sizes and ratio when it is true.
void write_image(JsonWriter& json, const ImageRecordInfo& info) {
    json.begin_object();
    json.member("mode", info.mode);
    json.member("compression_type", info.type);
    json.member("depth", depth_name(info.depth));
    json.member("screen", screen_name(info.high_resolution));
    json.member("decodes", info.ok());
    if (!info.ok()) {
        json.member("error", record_error_text(info.error));
    } else {
        json.member("width_units", info.width_units);
        json.member("width", info.pixel_width);
        json.member("height", info.height);
        json.member("picture_bytes", info.picture_bytes);
        json.member("ratio", info.ratio());
    }
    json.end_object();
}

void write_record(JsonWriter& json, const InspectReport& report, size_t i) {
    const PdbRecord& r = report.database->records[i];
    json.begin_object();
    json.member("index", i);
    json.member("offset", r.offset);
    json.member("size", r.size);
    if (report.database->resources) {
        json.member("resource_type", field_text(r.resource_type));
        json.member("resource_id", r.resource_id);
        // The early return has to close the object itself, or the nesting of the document would
        // break.
        json.end_object();
        return;
    }
    json.member("attributes", r.attributes);
    json.key("attribute_flags");
    write_record_attributes(json, r.attributes);
    json.member("unique_id", r.unique_id);
    if (report.kind == DatabaseKind::images) {
        json.key("image");
        write_image(json, report.images[i]);
    }
    // The role is left out both for other kinds of database and for a scenario whose layout
    // failed, where role_of gives nothing.
    if (const std::optional<ScenarioRole> role =
            report.kind == DatabaseKind::scenario ? role_of(report, i) : std::nullopt) {
        json.key("role");
        json.begin_object();
        json.member("kind", role->kind);
        if (role->number) json.member("number", *role->number);
        json.end_object();
    }
    json.end_object();
}

// The array is written even when there are no problems, so a script can read the key without
// testing for it.
void write_problems(JsonWriter& json, const std::vector<std::string>& problems) {
    json.key("problems");
    json.begin_array();
    for (const std::string& problem : problems) json.value(problem);
    json.end_array();
}

}  // namespace

// The report stores the address of the database, so the database must outlive the report and stay
// where it is.
InspectReport inspect_database(const PdbFile& database, std::string path) {
    InspectReport report;
    report.path = std::move(path);
    report.database = &database;
    report.kind = kind_of(database);
    if (report.kind == DatabaseKind::images) inspect_images(report);
    if (report.kind == DatabaseKind::scenario) inspect_scenario(report);
    return report;
}

InspectReport inspect_database(PdbReader& reader, std::string path) {
    InspectReport report;
    report.path = std::move(path);
    // Points into the reader's own state, so the reader must stay alive and in place for as long
    // as the report is used.
    report.database = &reader.state().file;
    report.kind = kind_of(*report.database);
    if (report.kind == DatabaseKind::images) {
        // One buffer serves all the steps, so a picture's bytes are replaced by those of the next
        // and memory use does not grow with the number of records.
        std::vector<uint8_t> record;
        for (PdbStep step = reader.next(&record); step.record(); step = reader.next(&record))
            inspect_image(report, step.index, record);
    }
    if (report.kind == DatabaseKind::scenario) {
        // This layout is needed before the record contents are read, so that the reader can be
        // told which records to keep. It is local: inspect_scenario works it out again for the
        // report once reading has ended.
        const ScenarioLayout layout = scenario_layout(*report.database);
        if (layout.ok()) keep_scenario_records(reader, layout);
    }
    // The scenario walk must wait until the whole file is read, because code and text records
    // refer to each other. On damage the report goes back with what was gathered: pictures decoded
    // so far stay in images, while a scenario has default layout and totals. The damage itself
    // adds no line to problems here.
    if (reader.read_to_end().damaged()) return report;
    if (report.kind == DatabaseKind::scenario) inspect_scenario(report);
    return report;
}

std::string report_text(const InspectReport& report) {
    return header_text(report) + record_table(report) + summary_text(report);
}

// Writes straight into the given writer, so the order of calls here is the order of members in the
// document. The summary objects "images" and "scenario" appear only for their own kind.
void write_report_json(const InspectReport& report, JsonWriter& json) {
    json.begin_object();
    json.member("schema", kInspectSchema);
    json.member("file", report.path);
    json.member("size", report.database->size);
    json.member("kind", kind_name(report.kind));
    json.key("header");
    write_header(json, report.database->header);
    json.key("records");
    json.begin_array();
    // Stops as soon as the writer has failed, which spares a large database the formatting of
    // records that would go nowhere.
    for (size_t i = 0; i < report.database->records.size() && !json.failed(); ++i)
        write_record(json, report, i);
    json.end_array();
    if (report.kind == DatabaseKind::images) {
        const ImageTotals t = image_totals(report);
        json.key("images");
        json.begin_object();
        json.member("pictures", report.images.size() - t.damaged);
        json.member("damaged", t.damaged);
        json.member("record_bytes", t.record_bytes);
        json.member("picture_bytes", t.picture_bytes);
        json.member("ratio", t.ratio());
        json.end_object();
    }
    // Absent when the layout failed; the reason is then in the problems array.
    if (report.kind == DatabaseKind::scenario && report.layout.ok()) {
        const ScenarioTotals& t = report.totals;
        json.key("scenario");
        json.begin_object();
        json.member("code_records", report.layout.code_records);
        json.member("text_records", report.layout.text_records);
        json.member("instructions", t.instructions);
        json.member("jumps", t.jumps);
        json.member("texts", t.texts);
        json.member("text_references", t.references);
        json.member("marked_references", t.marked);
        json.member("damaged", t.problems);
        json.end_object();
    }
    write_problems(json, report.problems);
    json.end_object();
}

std::string report_json(const InspectReport& report) {
    return json_text([&report](JsonWriter& json) { write_report_json(report, json); });
}

// Keeps the top-level keys of a normal report, with null for what is unknown and an empty record
// list, so a script can read both documents the same way.
void write_damaged_report_json(const std::string& path, const std::string& problem,
                               const std::string& reason, JsonWriter& json) {
    json.begin_object();
    json.member("schema", kInspectSchema);
    json.member("file", path);
    json.member("size", nullptr);
    json.member("kind", nullptr);
    json.member("header", nullptr);
    json.key("records");
    json.begin_array();
    json.end_array();
    write_problems(json, {problem});
    if (!reason.empty()) json.member("reason", reason);
    json.end_object();
}

}  // namespace morvick
