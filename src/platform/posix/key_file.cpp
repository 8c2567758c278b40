#include "key_file.h"

#include <openssl/pem.h>

namespace {

constexpr int kSmallestModulusBits = 1024;
constexpr int kLargestModulusBits = 16384;

// The pair is stored without a pass phrase; a file that wants one is not
// ours, and the library must not prompt for it on the console.
int RefusePassPhrase(char* /*buffer*/, int /*size*/, int /*writing*/, void* /*data*/) { return -1; }

}  // namespace

EVP_PKEY* ExchangePairFromKeyFile(std::span<const unsigned char> contents) {
  if (contents.size() > kLargestKeyFile) {
    return nullptr;
  }
  BIO* memory = BIO_new_mem_buf(contents.data(), static_cast<int>(contents.size()));
  if (memory == nullptr) {
    return nullptr;
  }
  EVP_PKEY* pair = PEM_read_bio_PrivateKey(memory, nullptr, RefusePassPhrase, nullptr);
  BIO_free(memory);
  if (pair == nullptr) {
    return nullptr;
  }
  const int bits = EVP_PKEY_get_bits(pair);
  if (EVP_PKEY_get_base_id(pair) != EVP_PKEY_RSA || bits < kSmallestModulusBits ||
      bits > kLargestModulusBits) {
    EVP_PKEY_free(pair);
    return nullptr;
  }
  return pair;
}

BIO* KeyFileOfExchangePair(EVP_PKEY* pair) {
  BIO* memory = BIO_new(BIO_s_secmem());
  if (memory == nullptr) {
    return nullptr;
  }
  if (PEM_write_bio_PKCS8PrivateKey(memory, pair, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    BIO_free(memory);
    return nullptr;
  }
  return memory;
}
