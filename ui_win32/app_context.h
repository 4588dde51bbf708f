#pragma once

#include <windows.h>

#include <string>

#include "frontend/cpu_features.h"

namespace morvick {

// What start-up learns once and the windows read afterwards. Complete once the conversion
// dialog exists, before any job can start; the worker only reads it.
struct AppContext {
    HINSTANCE instance = nullptr;
    HWND main_window = nullptr;
    HWND dialog = nullptr;  // the conversion dialog, empty until it exists
    HCURSOR arrow_cursor = nullptr;
    HCURSOR wait_cursor = nullptr;
    DWORD window_thread = 0;   // the thread that runs the windows and the message loop
    std::string program_path;  // the program's own file, UTF-8
    CpuFeatures cpu;           // shown in the About box only
};

// Stores the handles, reads the program's path, probes the processor and initialises the
// common controls and COM for this thread.
void init_app_context(AppContext& app, HINSTANCE instance, HWND main_window);

}  // namespace morvick
