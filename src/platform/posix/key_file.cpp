#include "key_file.h"

#include <openssl/pem.h>

#include <utility>

namespace {

constexpr int kSmallestModulusBits = 1024;
constexpr int kLargestModulusBits = 16384;

// The pair is stored without a pass phrase; a file that wants one is not
// ours, and the library must not prompt for it on the console.
int RefusePassPhrase(char* /*buffer*/, int /*size*/, int /*writing*/, void* /*data*/) { return -1; }

}  // namespace

DWORD ExchangePairFromKeyFile(std::span<const unsigned char> contents, PkeyPointer& pair) {
  pair.reset();
  if (contents.size() > kLargestKeyFile) {
    return NTE_KEYSET_ENTRY_BAD;
  }
  const BioPointer memory(BIO_new_mem_buf(contents.data(), static_cast<int>(contents.size())));
  if (memory == nullptr) {
    return NTE_KEYSET_ENTRY_BAD;
  }
  PkeyPointer read(PEM_read_bio_PrivateKey(memory.get(), nullptr, RefusePassPhrase, nullptr));
  if (read == nullptr) {
    return NTE_KEYSET_ENTRY_BAD;
  }
  const int bits = EVP_PKEY_get_bits(read.get());
  if (EVP_PKEY_get_base_id(read.get()) != EVP_PKEY_RSA || bits < kSmallestModulusBits ||
      bits > kLargestModulusBits) {
    return NTE_KEYSET_ENTRY_BAD;
  }
  pair = std::move(read);
  return ERROR_SUCCESS;
}

DWORD KeyFileOfExchangePair(EVP_PKEY* pair, BioPointer& key_file) {
  BioPointer memory(BIO_new(BIO_s_secmem()));
  if (memory == nullptr || PEM_write_bio_PKCS8PrivateKey(memory.get(), pair, nullptr, nullptr, 0,
                                                         nullptr, nullptr) != 1) {
    return NTE_FAIL;
  }
  key_file = std::move(memory);
  return ERROR_SUCCESS;
}
