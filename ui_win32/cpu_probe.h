#pragma once

namespace morvick {

// The processor features the About box shows.
struct CpuFeatures {
    bool has_mmx = false;
    bool has_3dnow = false;
    bool has_sse = false;
};

// Asks the processor through CPUID: nothing without leaf 1; without MMX neither SSE nor
// 3DNow! is looked at; 3DNow! only when the extended leaves exist.
CpuFeatures probe_cpu_features();

}  // namespace morvick
