// The sizes of the keys the tools make: a key's bits go in the upper 16 bits of its flags.
#pragma once

#include <cstddef>

#include "platform/platform.h"

inline constexpr unsigned kKeyLengthShift = 16;

// The session keys: RC4, random to be wrapped (exportable) or derived from a password.
inline constexpr DWORD kRc4KeyBits = 128;
inline constexpr std::size_t kRc4KeyBytes = kRc4KeyBits / 8;
inline constexpr DWORD kRc4KeyOf128Bits = kRc4KeyBits << kKeyLengthShift;
inline constexpr DWORD kExportableRc4KeyOf128Bits = kRc4KeyOf128Bits | CRYPT_EXPORTABLE;

// As strong as the session keys it wraps; the Windows provider's default is 1024.
inline constexpr DWORD kExchangePairBits = 3072;
inline constexpr DWORD kNewExchangePairFlags =
    (kExchangePairBits << kKeyLengthShift) | CRYPT_EXPORTABLE;
