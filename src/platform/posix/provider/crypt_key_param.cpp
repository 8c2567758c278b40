// CryptGetKeyParam for KP_KEYLEN alone: 128 for a session key, the modulus's bits for a pair.
#include <openssl/evp.h>

#include <cstring>

#include "posix_api.h"
#include "provider/crypt_objects.h"
#include "provider/output_buffer.h"
#include "system/error_codes.h"

namespace {

// The key's length in bits, or 0 when it cannot be had.
DWORD KeyLengthInBits(const KeyObject& key) {
  if (key.kind == KeyKind::kSessionRc4) {
    return kRc4KeyBits;
  }
  const int bits = EVP_PKEY_get_bits(key.pair.get());
  return bits > 0 ? static_cast<DWORD>(bits) : 0;
}

}  // namespace

BOOL CryptGetKeyParam(HCRYPTKEY key, DWORD parameter, BYTE* data, DWORD* length, DWORD flags) {
  const KeyObject* object = KeyFromHandle(key);
  if (object == nullptr) {
    return FailWith(NTE_BAD_KEY);
  }
  if (length == nullptr) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  if (flags != 0) {
    return FailWith(NTE_BAD_FLAGS);
  }
  if (parameter != KP_KEYLEN) {
    return FailWith(NTE_BAD_TYPE);
  }
  const DWORD bits = KeyLengthInBits(*object);
  if (bits == 0) {
    return FailWith(NTE_BAD_KEY);
  }
  constexpr auto kNeeded = static_cast<DWORD>(sizeof bits);
  if (const std::optional<BOOL> answer = AnswerForBuffer(data, length, kNeeded)) {
    return *answer;
  }
  std::memcpy(data, &bits, sizeof bits);
  *length = kNeeded;
  return TRUE;
}
