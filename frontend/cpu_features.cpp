/*
 * Finds out which processor features exist in two steps: one stores the raw CPUID registers, the
 * other derives the flags from them without touching the processor. Both stop at the same points,
 * so a leaf that was skipped stays 0 and its feature counts as absent. Without the x86 intrinsic,
 * the default answers lead to no features.
 */
#include "frontend/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define MORVICK_HAS_CPUID_INTRINSIC 1
#endif

namespace morvick {

CpuFeatures cpu_features_from(const CpuidAnswers& answers) {
    CpuFeatures features;
    if (!answers.has_cpuid || answers.max_standard_leaf < 1) return features;
    if ((answers.standard_features & kMmxBit) == 0) return features;
    features.has_mmx = true;
    // With standard_features 0x02800000, bits 23 and 25 are set, so both MMX and SSE are reported.
    features.has_sse = (answers.standard_features & kSseBit) != 0;
    if (answers.max_extended_leaf < kFirstExtendedLeaf) return features;
    features.has_3dnow = (answers.extended_features & kThreeDNowBit) != 0;
    return features;
}

CpuidAnswers read_cpuid() {
    CpuidAnswers answers;
#ifdef MORVICK_HAS_CPUID_INTRINSIC
#ifdef __x86_64__
    // Every 64-bit x86 processor has CPUID: the ID flag always flips.
    answers.has_cpuid = true;
#else
    // __get_cpuid_max flips the ID flag itself and gives 0 when the flip does not stick.
    answers.has_cpuid = __get_cpuid_max(0, nullptr) != 0;
#endif
    if (!answers.has_cpuid) return answers;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(0, eax, ebx, ecx, edx);
    answers.max_standard_leaf = eax;
    if (answers.max_standard_leaf < 1) return answers;
    __cpuid(1, eax, ebx, ecx, edx);
    answers.standard_features = edx;
    if ((answers.standard_features & kMmxBit) == 0) return answers;
    // The answer counts as a leaf number only from 0x80000000 up; a smaller value means there are
    // no extended leaves.
    __cpuid(kFirstExtendedLeaf, eax, ebx, ecx, edx);
    answers.max_extended_leaf = eax;
    if (answers.max_extended_leaf < kFirstExtendedLeaf) return answers;
    __cpuid(kFirstExtendedLeaf + 1, eax, ebx, ecx, edx);
    answers.extended_features = edx;
#endif
    return answers;
}

CpuFeatures probe_cpu_features() {
    return cpu_features_from(read_cpuid());
}

}  // namespace morvick
