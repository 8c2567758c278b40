// The key file is read without the library's provider decoders: they copy
// the key's DER into a buffer that they free uncleared, which left the
// private key in freed memory after every load. The PEM text is read into
// memory that is cleared when it is freed, and the DER decoded by the
// type-specific functions, which are deprecated but copy nothing.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "key_store/key_file.h"

#include <openssl/crypto.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "crypto/pair_blob.h"

namespace {

constexpr int kSmallestModulusBits = 1024;
constexpr int kLargestModulusBits = 16384;

using RsaPointer = std::unique_ptr<RSA, OpenSslFree<RSA_free>>;
using PrivateKeyInfoPointer =
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, OpenSslFree<PKCS8_PRIV_KEY_INFO_free>>;

// The pair's operations go to libcrypto's built-in RSA, blinding and all,
// under a method of this program's own: EVP then calls it as it is, where
// for a key of the default provider it would fetch the provider's key
// manager and cipher (the first fetch of a run builds the library's name
// tables, 0.3 to 0.4 ms of a key-blob run; docs/performance.md) and copy
// the pair over to the provider. Null when no memory could be had, and the
// pair then goes to the provider.
const RSA_METHOD* BuiltInRsaMethod() {
  static RSA_METHOD* const method = RSA_meth_dup(RSA_PKCS1_OpenSSL());
  return method;
}

// The pair is stored without a pass phrase; a file that wants one is not
// ours, and the library must not prompt for it on the console.
int RefusePassPhrase(char* /*buffer*/, int /*size*/, int /*writing*/, void* /*data*/) { return -1; }

// A PEM block's DER bytes and label, in memory cleared when it is freed.
class PemBytes {
 public:
  PemBytes() = default;
  PemBytes(const PemBytes&) = delete;
  PemBytes& operator=(const PemBytes&) = delete;
  ~PemBytes() {
    OPENSSL_secure_clear_free(data_, static_cast<std::size_t>(length_));
    OPENSSL_free(label_);
  }

  // Reads the first private-key block (a block that wants a pass phrase
  // is refused).
  bool Read(BIO* memory) {
    return PEM_bytes_read_bio_secmem(&data_, &length_, &label_, PEM_STRING_EVP_PKEY, memory,
                                     RefusePassPhrase, nullptr) == 1;
  }
  const unsigned char* data() const { return data_; }
  long length() const { return length_; }
  bool LabelIs(const char* label) const { return std::strcmp(label_, label) == 0; }

 private:
  unsigned char* data_ = nullptr;
  long length_ = 0;
  char* label_ = nullptr;
};

// The RSA pair of a PKCS #1 RSAPrivateKey, with the built-in method.
RsaPointer FromRsaPrivateKey(const unsigned char* der, long length) {
  RsaPointer rsa(d2i_RSAPrivateKey(nullptr, &der, length));
  if (rsa != nullptr && BuiltInRsaMethod() != nullptr) {
    RSA_set_method(rsa.get(), BuiltInRsaMethod());
  }
  return rsa;
}

// The RSA pair of a PKCS #8 PrivateKeyInfo with the rsaEncryption
// algorithm.
RsaPointer FromPrivateKeyInfo(const unsigned char* der, long length) {
  const PrivateKeyInfoPointer info(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &der, length));
  const unsigned char* key = nullptr;
  int key_length = 0;
  const X509_ALGOR* algorithm = nullptr;
  const ASN1_OBJECT* identifier = nullptr;
  if (info == nullptr || PKCS8_pkey_get0(nullptr, &key, &key_length, &algorithm, info.get()) != 1) {
    return nullptr;
  }
  X509_ALGOR_get0(&identifier, nullptr, nullptr, algorithm);
  if (OBJ_obj2nid(identifier) != NID_rsaEncryption) {
    return nullptr;
  }
  return FromRsaPrivateKey(key, key_length);
}

// Whether the pair's numbers make a pair by the rule that every pair
// brought into a provider meets: a pair put into the container by hand
// with e = 1, say, is refused at the load as an import would refuse it.
bool MakesAPair(EVP_PKEY* pair) {
  const std::size_t length = PairBlobLength(pair, PRIVATEKEYBLOB);
  if (length == 0) {
    return false;
  }
  std::vector<BYTE> blob(length);
  const bool agree =
      WritePairBlob(pair, PRIVATEKEYBLOB, blob) == ERROR_SUCCESS && PairNumbersAgree(blob);
  OPENSSL_cleanse(blob.data(), blob.size());
  return agree;
}

}  // namespace

DWORD ExchangePairFromKeyFile(std::span<const unsigned char> contents, PkeyPointer& pair) {
  pair.reset();
  if (contents.size() > kLargestKeyFile) {
    return NTE_KEYSET_ENTRY_BAD;
  }
  const BioPointer memory(BIO_new_mem_buf(contents.data(), static_cast<int>(contents.size())));
  PemBytes block;
  if (memory == nullptr || !block.Read(memory.get())) {
    return NTE_KEYSET_ENTRY_BAD;
  }
  RsaPointer rsa;
  if (block.LabelIs(PEM_STRING_PKCS8INF)) {
    rsa = FromPrivateKeyInfo(block.data(), block.length());
  } else if (block.LabelIs(PEM_STRING_RSA)) {
    rsa = FromRsaPrivateKey(block.data(), block.length());
  }
  PkeyPointer read(EVP_PKEY_new());
  if (rsa == nullptr || read == nullptr || EVP_PKEY_assign_RSA(read.get(), rsa.get()) != 1) {
    return NTE_KEYSET_ENTRY_BAD;
  }
  static_cast<void>(rsa.release());  // the key holds it now
  const int bits = EVP_PKEY_get_bits(read.get());
  if (EVP_PKEY_get_base_id(read.get()) != EVP_PKEY_RSA || bits < kSmallestModulusBits ||
      bits > kLargestModulusBits || !MakesAPair(read.get())) {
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
