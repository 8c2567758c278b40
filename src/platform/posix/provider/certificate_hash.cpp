// CryptHashCertificate2 for SHA-256, the one algorithm the tools ask for.
#include <openssl/evp.h>

#include <string_view>

#include "posix_api.h"
#include "provider/output_buffer.h"
#include "system/error_codes.h"

namespace {

// Answers a SHA-256 digest request in one call. The arguments are judged first, then the
// algorithm's name, then the caller's buffer, and only after that are the bytes hashed, straight
// into that buffer. A call that AnswerForBuffer settles ends before any hashing.
constexpr DWORD kSha256Length = 32;

bool IsSha256(LPCWSTR algorithm) {
  if (algorithm == nullptr) {
    return false;
  }
  const std::u16string_view name(algorithm);
  constexpr std::u16string_view kName = u"SHA256";
  if (name.size() != kName.size()) {
    return false;
  }
  // Algorithm names are taken whatever their case.
  for (std::size_t n = 0; n < name.size(); ++n) {
    // Only a to z are folded: u's' is 0x73, and 0x73 - 0x61 + 0x41 is 0x53, u'S'. Digits and other
    // units must match as they are.
    const char16_t unit = name[n] >= u'a' && name[n] <= u'z' ? name[n] - u'a' + u'A' : name[n];
    if (unit != kName[n]) {
      return false;
    }
  }
  return true;
}

}  // namespace

BOOL CryptHashCertificate2(LPCWSTR algorithm, DWORD flags, void* reserved, const BYTE* data,
                           DWORD length, BYTE* hash, DWORD* hash_length) {
  // Null data is taken when length is 0, which gives the digest of no bytes.
  if (hash_length == nullptr || flags != 0 || reserved != nullptr ||
      (data == nullptr && length != 0)) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  if (!IsSha256(algorithm)) {
    return FailWith(NTE_BAD_ALGID);
  }
  if (const std::optional<BOOL> answer = AnswerForBuffer(hash, hash_length, kSha256Length)) {
    return *answer;
  }
  unsigned int digest_length = 0;
  if (EVP_Digest(data, length, hash, &digest_length, EVP_sha256(), nullptr) != 1) {
    return FailWith(NTE_FAIL);
  }
  *hash_length = digest_length;
  return TRUE;
}
