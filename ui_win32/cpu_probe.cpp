#include "ui_win32/cpu_probe.h"

#include <cpuid.h>

#include <cstdint>

namespace morvick {

namespace {
constexpr uint32_t kMmxBit = 1u << 23;        // leaf 1, EDX
constexpr uint32_t kSseBit = 1u << 25;        // leaf 1, EDX
constexpr uint32_t kThreeDNowBit = 1u << 31;  // leaf 0x80000001, EDX
constexpr uint32_t kFirstExtendedLeaf = 0x80000000u;
}  // namespace

CpuFeatures probe_cpu_features() {
    // Every x86-64 processor has CPUID, so the ID-flag test always passes here.
    CpuFeatures features;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(0, eax, ebx, ecx, edx);
    if (eax < 1) return features;
    __cpuid(1, eax, ebx, ecx, edx);
    if ((edx & kMmxBit) == 0) return features;
    features.has_mmx = true;
    features.has_sse = (edx & kSseBit) != 0;
    __cpuid(kFirstExtendedLeaf, eax, ebx, ecx, edx);
    if (eax < kFirstExtendedLeaf) return features;
    __cpuid(kFirstExtendedLeaf + 1, eax, ebx, ecx, edx);
    features.has_3dnow = (edx & kThreeDNowBit) != 0;
    return features;
}

}  // namespace morvick
