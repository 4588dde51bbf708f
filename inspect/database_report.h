#pragma once

// What `inspect` shows of a database: its header, its record list and, for the two
// databases of a conversion, what their records hold. As text for people, as JSON for
// scripts.

#include <cstddef>
#include <string>
#include <vector>

#include "inspect/image_records.h"
#include "inspect/json_writer.h"
#include "inspect/pdb_reader.h"
#include "inspect/scenario_listing.h"

namespace morvick {

enum class DatabaseKind {
    records,    // any record database
    resources,  // a resource database
    images,     // type aC18: one picture a record
    scenario,   // type aSNX: code records, text records, tail
};

struct InspectReport {
    std::string path;
    const PdbFile* database = nullptr;
    DatabaseKind kind = DatabaseKind::records;
    std::vector<ImageRecordInfo> images;  // images: one per record
    ScenarioLayout layout;                // scenario
    ScenarioTotals totals;                // scenario
    // What is wrong with the records, one line each; empty for a sound database.
    std::vector<std::string> problems;
};

// Looks into every record of the database (decoding each picture of an image database,
// walking every code record of a scenario database).
InspectReport inspect_database(const PdbFile& database, std::string path);
// The same as the reader gives the records, one at a time, reading the file to its end. Holds
// one picture at a time; of a scenario database, the code and text records, which refer to
// each other. The reader is read to its end: the report is complete when that end is sound.
InspectReport inspect_database(PdbReader& reader, std::string path);

std::string report_text(const InspectReport& report);
// One JSON document, written as it goes (the caller finishes it); every text in it is ASCII or
// UTF-8.
void write_report_json(const InspectReport& report, JsonWriter& json);
std::string report_json(const InspectReport& report);
// The document of a file that could not be read as a database: its path, no header and no
// records, and what is wrong in problems (with the system's words in reason, when it said
// something).
void write_damaged_report_json(const std::string& path, const std::string& problem,
                               const std::string& reason, JsonWriter& json);

}  // namespace morvick
