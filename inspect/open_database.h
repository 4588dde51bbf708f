#pragma once

// Opens a database for one of the read-back commands: its header and record list read, and
// the file refused when it is no database of the kind the command reads.

#include <memory>
#include <string>

#include "inspect/pdb_reader.h"

namespace morvick {

enum class ExpectedDatabase {
    any,
    images,    // an image database (type aC18)
    scenario,  // a scenario database (type aSNX, its records in the scenario's order)
};

// The reader of the database at path ("-": the standard input), its header and record list
// read. A file that cannot be read as a database, or is not of the kind expected, is damaged
// from the start: the reader's first step gives what is wrong.
std::unique_ptr<PdbReader> open_database(const std::string& path, ExpectedDatabase expected);

}  // namespace morvick
