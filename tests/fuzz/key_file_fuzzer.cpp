// The key-file loader's own checks on arbitrary file contents, in memory:
// the size limit, the parse without a pass phrase, the key type and the
// modulus size range. Only an RSA private key of 1024 to 16384 bits may
// come out, and never from a file above the size limit.
//
// The library's PEM_read_bio_PrivateKey sets up its decoders anew on every
// call, which costs far more than any check here; this target stands in
// for it with one decoder context of the same kind (PEM, any key type, key
// pairs) kept across inputs, so that the loader's code around it runs as
// it is at many thousands of inputs a second.
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "key_file.h"

namespace {

EVP_PKEY* decoded = nullptr;
OSSL_DECODER_CTX* decoder = nullptr;

void Check(bool holds) {
  if (!holds) {
    __builtin_trap();
  }
}

bool IsRsaPairInRange(EVP_PKEY* pair) {
  BIGNUM* private_exponent = nullptr;
  const bool has_private_half = EVP_PKEY_get_bn_param(pair, "d", &private_exponent) == 1;
  BN_free(private_exponent);
  const int bits = EVP_PKEY_get_bits(pair);
  return EVP_PKEY_get_base_id(pair) == EVP_PKEY_RSA && has_private_half && bits >= 1024 &&
         bits <= 16384;
}

}  // namespace

extern "C" EVP_PKEY* PEM_read_bio_PrivateKey(BIO* in, EVP_PKEY** out, pem_password_cb* callback,
                                             void* user) {
  if (out != nullptr || OSSL_DECODER_CTX_set_pem_password_cb(decoder, callback, user) != 1) {
    __builtin_trap();
  }
  EVP_PKEY* pair = nullptr;
  if (OSSL_DECODER_from_bio(decoder, in) == 1) {
    pair = decoded;
  } else {
    EVP_PKEY_free(decoded);
  }
  decoded = nullptr;
  return pair;
}

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  decoder = OSSL_DECODER_CTX_new_for_pkey(&decoded, "PEM", nullptr, nullptr, EVP_PKEY_KEYPAIR,
                                          nullptr, nullptr);
  if (decoder == nullptr) {
    __builtin_trap();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const unsigned char> contents(data, size);
  PkeyPointer pair;
  if (ExchangePairFromKeyFile(contents, pair) != ERROR_SUCCESS) {
    // The decoders leave what they refused on the thread's error queue,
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
