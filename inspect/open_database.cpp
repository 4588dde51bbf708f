#include "inspect/open_database.h"

#include <optional>
#include <string_view>

#include "inspect/image_records.h"
#include "inspect/scenario_listing.h"

namespace morvick {

namespace {

// Why the database is not of the kind expected, when it is not.
std::optional<std::string> kind_refusal(const PdbFile& database, std::string_view type,
                                        const char* what) {
    const std::string found = field_text(database.header.type);
    if (found == type && !database.resources) return std::nullopt;
    return "not " + std::string(what) + " (its type is \"" + found + "\", not \"" +
           std::string(type) + "\")";
}

std::optional<std::string> refusal(const PdbFile& database, ExpectedDatabase expected) {
    switch (expected) {
        case ExpectedDatabase::images:
            return kind_refusal(database, kImageDatabaseType, "an image database");
        case ExpectedDatabase::scenario: {
            if (auto wrong = kind_refusal(database, kScenarioType, "a scenario database"))
                return wrong;
            ScenarioLayout layout = scenario_layout(database);
            if (!layout.ok()) return std::move(layout.problem);
            return std::nullopt;
        }
        case ExpectedDatabase::any:
            break;
    }
    return std::nullopt;
}

}  // namespace

std::unique_ptr<PdbReader> open_database(const std::string& path, ExpectedDatabase expected) {
    auto reader = std::make_unique<PdbReader>(path);
    if (!reader->state().ok()) return reader;
    std::optional<std::string> why = refusal(reader->state().file, expected);
    if (!why) return reader;
    // A fault that the file's size shows is told first where the size is known up front; from
    // a pipe the file is read to its end to find it, so that both tell the same.
    if (!reader->size_known_up_front() && reader->read_to_end().damaged()) return reader;
    reader->refuse(PdbDamage::wrong_kind, std::move(*why));
    return reader;
}

}  // namespace morvick
