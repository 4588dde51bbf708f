#pragma once

namespace morvick {

// Makes standard output and standard error reach the console of the program that started this
// one, when they do not lead anywhere yet (a window program starts without them) and that
// program has a console. Whether standard output leads somewhere afterwards.
bool use_parent_console();

}  // namespace morvick
