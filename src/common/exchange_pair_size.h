// The key-exchange pair that vaultpack's first key-blob run and vaultkey
// create make: 3072-bit RSA, as strong as the 128-bit session keys it
// wraps, on both platforms. The provider takes the size in the upper 16
// bits of CryptGenKey's flags; without it, the platform's Enhanced
// provider would make a pair of its default 1024 bits.
#pragma once

#include "platform/platform.h"

inline constexpr DWORD kExchangePairBits = 3072;
inline constexpr DWORD kNewExchangePairFlags = (kExchangePairBits << 16U) | CRYPT_EXPORTABLE;
