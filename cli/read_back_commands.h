#pragma once

#include "cli/command_line.h"

namespace morvick {

// Runs inspect, preview or disasm as the options say: the results on stdout, what is wrong
// on stderr, and with interactive (stderr is a terminal) a progress line there. Returns the
// exit status: 0 done, 1 a damaged database or an output that could not be written.
int run_read_back(const CliOptions& options, bool interactive);

}  // namespace morvick
