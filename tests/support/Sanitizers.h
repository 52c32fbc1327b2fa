#pragma once

/** Whether these tests run under AddressSanitizer or ThreadSanitizer. Their shadow memory makes an
    address-space limit meaningless, and their quarantine keeps freed memory: tests of memory
    limits and peaks skip there. */
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUELLIN_UNDER_SANITIZER 1
#endif
#endif

namespace testing_support
{
#ifdef QUELLIN_UNDER_SANITIZER
constexpr bool underSanitizer = true;
#else
constexpr bool underSanitizer = false;
#endif
} // namespace testing_support
