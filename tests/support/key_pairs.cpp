#include "key_pairs.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <array>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "independent_check.h"

namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* pair) const { EVP_PKEY_free(pair); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

char kPassPhrase[] = "secret";  // NOLINT

std::string Contents(BIO* memory) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(memory, &data);
  return std::string(data, static_cast<std::size_t>(length));
}

Pkey Read(const std::string& pem) {
  const Bio memory(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Pkey pair(PEM_read_bio_PrivateKey(memory.get(), nullptr, nullptr, nullptr));
  if (pair == nullptr) {
    throw std::runtime_error("not a PEM private key");
  }
  return pair;
}

// PKCS #1, plain or encrypted the traditional way, through an encoder.
std::string TraditionalPem(EVP_PKEY* pair, bool encrypted) {
  const Bio memory(BIO_new(BIO_s_mem()));
  OSSL_ENCODER_CTX* context = OSSL_ENCODER_CTX_new_for_pkey(pair, OSSL_KEYMGMT_SELECT_KEYPAIR,
                                                            "PEM", "type-specific", nullptr);
  bool written = context != nullptr;
  if (written && encrypted) {
    written = OSSL_ENCODER_CTX_set_cipher(context, "AES-128-CBC", nullptr) == 1 &&
              OSSL_ENCODER_CTX_set_passphrase(
                  context, reinterpret_cast<const unsigned char*>(kPassPhrase), 6) == 1;
  }
  written = written && OSSL_ENCODER_to_bio(context, memory.get()) == 1;
  OSSL_ENCODER_CTX_free(context);
  if (!written) {
    throw std::runtime_error("PKCS #1 encoding failed");
  }
  return Contents(memory.get());
}

std::string Write(EVP_PKEY* pair, PemForm form) {
  const Bio memory(BIO_new(BIO_s_mem()));
  bool written = false;
  switch (form) {
    case PemForm::kPkcs8:
      written = PEM_write_bio_PKCS8PrivateKey(memory.get(), pair, nullptr, nullptr, 0, nullptr,
                                              nullptr) == 1;
      break;
    case PemForm::kEncryptedPkcs8:
      written = PEM_write_bio_PKCS8PrivateKey(memory.get(), pair, EVP_aes_128_cbc(), kPassPhrase, 6,
                                              nullptr, nullptr) == 1;
      break;
    case PemForm::kPublic:
      written = PEM_write_bio_PUBKEY(memory.get(), pair) == 1;
      break;
    case PemForm::kPkcs1:
      return TraditionalPem(pair, false);
    case PemForm::kEncryptedPkcs1:
      return TraditionalPem(pair, true);
  }
  if (!written) {
    throw std::runtime_error("PEM encoding failed");
  }
  return Contents(memory.get());
}

Pkey Generate(const char* algorithm, int bits) {
  EVP_PKEY* made = bits > 0
                       ? EVP_PKEY_Q_keygen(nullptr, nullptr, algorithm, static_cast<size_t>(bits))
                       : EVP_PKEY_Q_keygen(nullptr, nullptr, algorithm, "P-256");
  if (made == nullptr) {
    throw std::runtime_error("key generation failed");
  }
  return Pkey(made);
}

}  // namespace

std::string NewRsaPem(int bits, PemForm form) { return Write(Generate("RSA", bits).get(), form); }

std::string MismatchedRsaPem(int bits) {
  const Pkey public_half = Generate("RSA", bits);
  const Pkey private_half = Generate("RSA", bits);
  OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
  std::vector<BIGNUM*> numbers;
  auto push = [&](EVP_PKEY* from, const char* name) {
    BIGNUM* number = nullptr;
    EVP_PKEY_get_bn_param(from, name, &number);
    numbers.push_back(number);
    OSSL_PARAM_BLD_push_BN(build, name, number);
  };
  push(public_half.get(), OSSL_PKEY_PARAM_RSA_N);
  push(public_half.get(), OSSL_PKEY_PARAM_RSA_E);
  for (const char* name : {OSSL_PKEY_PARAM_RSA_D, OSSL_PKEY_PARAM_RSA_FACTOR1,
                           OSSL_PKEY_PARAM_RSA_FACTOR2, OSSL_PKEY_PARAM_RSA_EXPONENT1,
                           OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1}) {
    push(private_half.get(), name);
  }
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* made = nullptr;
  const bool built = params != nullptr && context != nullptr &&
                     EVP_PKEY_fromdata_init(context) == 1 &&
                     EVP_PKEY_fromdata(context, &made, EVP_PKEY_KEYPAIR, params) == 1;
  EVP_PKEY_CTX_free(context);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(build);
  for (BIGNUM* number : numbers) {
    BN_free(number);
  }
  if (!built) {
    throw std::runtime_error("the mismatched pair cannot be built");
  }
  const Pkey mismatched(made);
  return TraditionalPem(mismatched.get(), false);
}

const std::string& RsaPemOfBits(int bits) {
  static std::map<int, std::string> pairs;
  auto [place, made] = pairs.try_emplace(bits);
  if (made) {
    place->second = NewRsaPem(bits, PemForm::kPkcs8);
  }
  return place->second;
}

std::string NewEcPem() { return Write(Generate("EC", 0).get(), PemForm::kPkcs8); }

std::string PemAs(const std::string& pem, PemForm form) { return Write(Read(pem).get(), form); }

std::string Pkcs8DerOf(const std::string& pem) {
  const Pkey pair = Read(pem);
  unsigned char* der = nullptr;
  PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(pair.get());
  const int length = info == nullptr ? -1 : i2d_PKCS8_PRIV_KEY_INFO(info, &der);
  PKCS8_PRIV_KEY_INFO_free(info);
  if (length < 0) {
    throw std::runtime_error("PKCS #8 encoding failed");
  }
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return bytes;
}

namespace {

template <typename Encode>
std::string Der(const std::string& pem, Encode encode) {
  const Pkey pair = Read(pem);
  unsigned char* der = nullptr;
  const int length = encode(pair.get(), &der);
  if (length < 0) {
    throw std::runtime_error("DER encoding failed");
  }
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return bytes;
}

}  // namespace

std::string Pkcs1DerOf(const std::string& pem) {
  return Der(pem, [](EVP_PKEY* pair, unsigned char** der) { return i2d_PrivateKey(pair, der); });
}

std::string PublicKeyInfoDerOf(const std::string& pem) {
  return Der(pem, [](EVP_PKEY* pair, unsigned char** der) { return i2d_PUBKEY(pair, der); });
}

std::string PublicKeyBlobOf(const std::string& pem) {
  const Pkey pair = Read(pem);
  const Bio memory(BIO_new(BIO_s_mem()));
  if (i2b_PublicKey_bio(memory.get(), pair.get()) <= 0) {
    throw std::runtime_error("public-key blob encoding failed");
  }
  return Contents(memory.get());
}

std::string PrivateKeyBlobOf(const std::string& pem) {
  const Pkey pair = Read(pem);
  const Bio memory(BIO_new(BIO_s_mem()));
  if (i2b_PrivateKey_bio(memory.get(), pair.get()) <= 0) {
    throw std::runtime_error("private-key blob encoding failed");
  }
  return Contents(memory.get());
}

std::string WrappedForPair(const std::string& pem, const std::string& bytes) {
  const Pkey pair = Read(pem);
  const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
      EVP_PKEY_CTX_new_from_pkey(nullptr, pair.get(), nullptr), EVP_PKEY_CTX_free);
  std::string wrapped(static_cast<std::size_t>(EVP_PKEY_get_size(pair.get())), '\0');
  std::size_t length = wrapped.size();
  if (context == nullptr || EVP_PKEY_encrypt_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_encrypt(context.get(), reinterpret_cast<unsigned char*>(wrapped.data()), &length,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1 ||
      length != wrapped.size()) {
    throw std::runtime_error("wrapping failed");
  }
  return {wrapped.rbegin(), wrapped.rend()};
}

std::string PrivateExponentOf(const std::string& pem) {
  const Pkey pair = Read(pem);
  BIGNUM* exponent = nullptr;
  if (EVP_PKEY_get_bn_param(pair.get(), OSSL_PKEY_PARAM_RSA_D, &exponent) != 1) {
    throw std::runtime_error("no private exponent");
  }
  std::string bytes(static_cast<std::size_t>(BN_num_bytes(exponent)), '\0');
  BN_bn2bin(exponent, reinterpret_cast<unsigned char*>(bytes.data()));
  BN_clear_free(exponent);
  return bytes;
}

std::string FingerprintOf(const std::string& pem) {
  const Pkey pair = Read(pem);
  unsigned char* der = nullptr;
  const int length = i2d_PUBKEY(pair.get(), &der);
  if (length < 0) {
    throw std::runtime_error("public key encoding failed");
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int digest_length = 0;
  EVP_Digest(der, static_cast<std::size_t>(length), digest.data(), &digest_length, EVP_sha256(),
             nullptr);
  OPENSSL_free(der);
  return "RSA " + std::to_string(EVP_PKEY_get_bits(pair.get())) + " SHA256:" +
         HexOf(std::string_view(reinterpret_cast<const char*>(digest.data()), digest_length));
}
