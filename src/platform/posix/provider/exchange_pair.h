// The exchange pair's own operations, behind CryptGenKey, CryptGetUserKey and CryptDecrypt.
#pragma once

#include "provider/crypt_objects.h"

// When CryptGenKey's flags name no size.
inline constexpr int kExchangeModulusBits = 3072;

// 1024 to 16384 bits by 16, stored (or another process's first pair); else NTE_BAD_FLAGS.
BOOL GenerateExchangePair(ProviderObject& provider, DWORD flags, HCRYPTKEY* key);

// Unwraps PKCS #1 v1.5 bytes kept least significant first, in place; NTE_BAD_DATA when they do not.
BOOL DecryptWithExchangePair(const KeyObject& pair, BYTE* data, DWORD* length);
