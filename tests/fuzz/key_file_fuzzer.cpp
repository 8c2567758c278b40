// The key-file loader on any contents: only a 1024- to 16384-bit RSA key, never above the limit.
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "key_store/key_file.h"

namespace {

bool IsRsaPairInRange(EVP_PKEY* pair) {
  BIGNUM* private_exponent = nullptr;
  const bool has_private_half = EVP_PKEY_get_bn_param(pair, "d", &private_exponent) == 1;
  BN_free(private_exponent);
  const int bits = EVP_PKEY_get_bits(pair);
  return EVP_PKEY_get_base_id(pair) == EVP_PKEY_RSA && has_private_half && bits >= 1024 &&
         bits <= 16384;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const unsigned char> contents(data, size);
  PkeyPointer pair;
  if (ExchangePairFromKeyFile(contents, pair) != ERROR_SUCCESS) {
    // The library leaves what it refused on the thread's error queue,
    // whose entries would outlive the input.
    ERR_clear_error();
    return 0;
  }
  Check(pair != nullptr && IsRsaPairInRange(pair.get()));
  // The same key past the size limit: refused before it is parsed.
  std::vector<unsigned char> larger(contents.begin(), contents.end());
  larger.resize(kLargestKeyFile + 1, '\n');
  PkeyPointer refused;
  Check(ExchangePairFromKeyFile(larger, refused) == NTE_KEYSET_ENTRY_BAD && refused == nullptr);
  return 0;
}
