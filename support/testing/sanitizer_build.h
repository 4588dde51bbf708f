#pragma once

// Defines MORVICK_UNDER_SANITIZER in builds with AddressSanitizer, ThreadSanitizer or
// MemorySanitizer, whose runtimes reserve terabytes of address space and replace the C
// library's allocator: tests that limit the address space or the allocator skip there.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MORVICK_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define MORVICK_UNDER_SANITIZER 1
#endif
#endif
