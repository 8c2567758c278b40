// Whether the programs are built under ThreadSanitizer. Its runtime is
// linked into each program: it takes the program's allocations and its
// fstat calls before the preloaded fault injector can see them, writes a
// file of its own before main (which a file-size limit of 0 kills), and
// reserves far more address space than any limit the tests try.
#pragma once

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VAULTPACK_UNDER_THREAD_SANITIZER
#endif
#endif

#if defined(VAULTPACK_UNDER_THREAD_SANITIZER) || defined(__SANITIZE_THREAD__)
inline constexpr bool kUnderThreadSanitizer = true;
#else
inline constexpr bool kUnderThreadSanitizer = false;
#endif
