// The key-exchange pair's own operations, behind CryptGenKey,
// CryptGetUserKey and CryptDecrypt.
#pragma once

#include "provider/crypt_objects.h"

// The size of a new key-exchange pair when CryptGenKey's flags name none:
// as strong as the 128-bit session keys it wraps.
inline constexpr int kExchangeModulusBits = 3072;

// Makes a new pair of the size in the upper 16 bits of the flags (1024 to
// 16384 bits in a multiple of 16, or none for the default), with no flag
// but CRYPT_EXPORTABLE beside it, and stores it in the provider's container
// (or takes the one another process stored first). False with the last
// error set: NTE_BAD_FLAGS for a size or a flag not taken.
BOOL GenerateExchangePair(ProviderObject& provider, DWORD flags, HCRYPTKEY* key);

// CryptDecrypt with the pair, its arguments checked: unwraps the bytes in
// data, wrapped with RSA PKCS #1 v1.5 under its public half and kept least
// significant byte first, in place; length goes from the wrapped bytes' to
// the unwrapped bytes'. False with the last error set (NTE_BAD_DATA for
// bytes that do not unwrap).
BOOL DecryptWithExchangePair(const KeyObject& pair, BYTE* data, DWORD* length);
