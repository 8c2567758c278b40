// Whether the build is sanitized: the runtime takes allocations and fstat before the injector,
// reserves more address space than any limit tried, and TSan writes a file before main.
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
