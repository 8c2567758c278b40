// Whether the tests and the programs are built under a sanitizer. Its
// runtime is linked into each program: it takes the program's allocations
// and its fstat calls before the preloaded fault injector can see them,
// reserves far more address space than any limit the tests try, and
// ThreadSanitizer's writes a file of its own before main (which a file-size
// limit of 0 kills).
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VAULTPACK_ADDRESS_SANITIZER_BUILD
#endif
#if __has_feature(thread_sanitizer)
#define VAULTPACK_THREAD_SANITIZER_BUILD
#endif
#endif

#if defined(VAULTPACK_ADDRESS_SANITIZER_BUILD) || defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

#if defined(VAULTPACK_THREAD_SANITIZER_BUILD) || defined(__SANITIZE_THREAD__)
inline constexpr bool kUnderThreadSanitizer = true;
#else
inline constexpr bool kUnderThreadSanitizer = false;
#endif
