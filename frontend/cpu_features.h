#pragma once

#include <cstdint>

namespace morvick {

// The processor features the About box shows.
struct CpuFeatures {
    bool has_mmx = false;
    bool has_3dnow = false;
    bool has_sse = false;
};

// What the processor answered to the CPUID leaves the probe asks, in the order it asks them.
// A leaf that was not asked stays 0.
struct CpuidAnswers {
    bool has_cpuid = false;          // the ID flag (bit 21 of the flags register) can be flipped
    uint32_t max_standard_leaf = 0;  // leaf 0, EAX
    uint32_t standard_features = 0;  // leaf 1, EDX
    uint32_t max_extended_leaf = 0;  // leaf 0x80000000, EAX
    uint32_t extended_features = 0;  // leaf 0x80000001, EDX
};

inline constexpr uint32_t kMmxBit = 1u << 23;        // leaf 1, EDX
inline constexpr uint32_t kSseBit = 1u << 25;        // leaf 1, EDX
inline constexpr uint32_t kThreeDNowBit = 1u << 31;  // leaf 0x80000001, EDX
inline constexpr uint32_t kFirstExtendedLeaf = 0x80000000u;

// The features from the answers, with the probe's stop rules: nothing without CPUID or
// leaf 1; without MMX neither SSE nor 3DNow! is looked at; 3DNow! only with extended leaves.
CpuFeatures cpu_features_from(const CpuidAnswers& answers);

// Asks this processor. Leaves beyond a stop are not asked; other than on x86 nothing is.
CpuidAnswers read_cpuid();

CpuFeatures probe_cpu_features();

}  // namespace morvick
