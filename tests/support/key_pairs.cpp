/*
 * Makes RSA and EC key pairs with OpenSSL and turns them into PEM, DER, key blobs, certificates
 * and fingerprints. Pairs pass between the public functions as PEM text: a function that takes one
 * parses it with Read, works on the EVP_PKEY, and copies the result from a memory BIO or an
 * OpenSSL buffer into a string. Keys that do not fit together come about in two ways, either
 * assembled from two pairs through OpenSSL parameters or written as DER by hand. Between calls,
 * only the cache of pairs by size is kept.
 */
#include "key_pairs.h"

#include "tool_runs.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <array>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "independent_check.h"

namespace {

// The deleters free the OpenSSL objects on every way out of a function, a throw included.
struct PkeyFree {
  void operator()(EVP_PKEY* pair) const { EVP_PKEY_free(pair); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

// Both encrypted forms pass this with a length of 6, so the ending null is no part of the pass
// phrase; another text needs that number changed in both places.
char kPassPhrase[] = "secret";

// Copies the bytes, since BIO_get_mem_data only lends a pointer into the BIO's own buffer, which
// goes when the BIO is freed.
std::string Contents(BIO* memory) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(memory, &data);
  return std::string(data, static_cast<std::size_t>(length));
}

// The BIO reads the text in place, so it must not outlive pem. The key should be unencrypted: with
// neither a callback nor a pass phrase given, OpenSSL's default is to ask for one at the terminal.
// A PEM public key holds no private key and throws.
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
  // "type-specific" asks for the key type's own structure, which for RSA is PKCS #1; PKCS #8 would
  // need another name here.
  OSSL_ENCODER_CTX* context = OSSL_ENCODER_CTX_new_for_pkey(pair, OSSL_KEYMGMT_SELECT_KEYPAIR,
                                                            "PEM", "type-specific", nullptr);
  bool written = context != nullptr;
  if (written && encrypted) {
    written = OSSL_ENCODER_CTX_set_cipher(context, "AES-128-CBC", nullptr) == 1 &&
              OSSL_ENCODER_CTX_set_passphrase(
                  context, reinterpret_cast<const unsigned char*>(kPassPhrase), 6) == 1;
  }
  written = written && OSSL_ENCODER_to_bio(context, memory.get()) == 1;
  // No unique_ptr holds the context, so it is freed before the check that may throw; freeing a
  // null one does nothing.
  OSSL_ENCODER_CTX_free(context);
  if (!written) {
    throw std::runtime_error("PKCS #1 encoding failed");
  }
  return Contents(memory.get());
}

// The PKCS #1 forms return straight from the switch, as TraditionalPem has its own BIO and check;
// the others share the BIO and the check here. Text written as kPublic has lost the private half
// and cannot go back through Read.
std::string Write(EVP_PKEY* pair, PemForm form) {
  const Bio memory(BIO_new(BIO_s_mem()));
  bool written = false;
  switch (form) {
    case PemForm::kPkcs8:
      // A null cipher leaves the key unencrypted, so no pass phrase is needed either.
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

// A positive size is meant for RSA; zero or less passes the curve name P-256 instead, which is
// what EVP_PKEY_Q_keygen expects for EC. The size travels as a variadic argument that OpenSSL
// reads as a size_t, so the cast must stay.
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

// The unnamed Pkey lives until the whole expression ends, so the pointer stays good throughout
// Write.
std::string NewRsaPem(int bits, PemForm form) { return Write(Generate("RSA", bits).get(), form); }

namespace {

struct BignumFree {
  void operator()(BIGNUM* number) const { BN_clear_free(number); }
};
using Bignum = std::unique_ptr<BIGNUM, BignumFree>;

// Handed a null pointer, EVP_PKEY_get_bn_param allocates a new number, so the result is a copy
// that can be changed without touching the pair.
Bignum NumberOf(EVP_PKEY* pair, const char* name) {
  BIGNUM* number = nullptr;
  if (EVP_PKEY_get_bn_param(pair, name, &number) != 1) {
    throw std::runtime_error(std::string("no ") + name);
  }
  return Bignum(number);
}

// A DER element: the tag, the length in its shortest form, the content.
std::string DerElement(unsigned char tag, const std::string& content) {
  std::string element(1, static_cast<char>(tag));
  if (content.size() < 0x80) {
    element.push_back(static_cast<char>(content.size()));
  } else {
    std::string length;
    // Prepending the low byte each time leaves the most significant first. For 300 bytes of
    // content the loop puts in 2C, then 01 before it, and the element begins with the tag and 82
    // 01 2C.
    for (std::size_t rest = content.size(); rest != 0; rest >>= 8U) {
      length.insert(length.begin(), static_cast<char>(rest & 0xFFU));
    }
    element.push_back(static_cast<char>(0x80U | length.size()));
    element += length;
  }
  return element + content;
}

// DER integers are signed, so digits with the top bit set get a zero byte in front, or they would
// read as negative: 65537 becomes 02 03 01 00 01, but 128 becomes 02 02 00 80. A zero BIGNUM has
// no bytes at all and gets one here, giving 02 01 00.
std::string DerInteger(const BIGNUM* number) {
  std::string digits(static_cast<std::size_t>(BN_num_bytes(number)), '\0');
  BN_bn2bin(number, reinterpret_cast<unsigned char*>(digits.data()));
  if (digits.empty() || (static_cast<unsigned char>(digits[0]) & 0x80U) != 0) {
    digits.insert(digits.begin(), '\0');
  }
  return DerElement(0x02, digits);
}

std::string PemBlockOf(const std::string& label, const std::string& der) {
  // Every 3 bytes, or part of 3, become 4 characters, and EVP_EncodeBlock also writes an ending
  // null, hence the 1. For 100 bytes that is 137 places, of which the returned length keeps 136,
  // split below into lines of 64, 64 and 8.
  std::string base64(4 * ((der.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()),
                                     reinterpret_cast<const unsigned char*>(der.data()),
                                     static_cast<int>(der.size()));
  base64.resize(static_cast<std::size_t>(length));
  std::string pem = "-----BEGIN " + label + "-----\n";
  for (std::size_t at = 0; at < base64.size(); at += 64) {
    pem += base64.substr(at, 64) + "\n";
  }
  return pem + "-----END " + label + "-----\n";
}

}  // namespace

// Works on copies of the eight numbers, changes those the case names and leaves the others as they
// were, then encodes the lot without asking OpenSSL to build a key from them.
std::string PemWithChangedNumber(const std::string& pem, NumberChange change) {
  const Pkey pair = Read(pem);
  Bignum n = NumberOf(pair.get(), OSSL_PKEY_PARAM_RSA_N);
  Bignum e = NumberOf(pair.get(), OSSL_PKEY_PARAM_RSA_E);
  Bignum d = NumberOf(pair.get(), OSSL_PKEY_PARAM_RSA_D);
  Bignum p = NumberOf(pair.get(), OSSL_PKEY_PARAM_RSA_FACTOR1);
  Bignum q = NumberOf(pair.get(), OSSL_PKEY_PARAM_RSA_FACTOR2);
  Bignum dp = NumberOf(pair.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1);
  Bignum dq = NumberOf(pair.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2);
  Bignum qinv = NumberOf(pair.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
  switch (change) {
    case NumberChange::kExponentOne:
      // The four still agree with one another, since 1 times 1 is 1 under any modulus, so
      // comparing e with d alone does not show the change.
      for (BIGNUM* number : {e.get(), d.get(), dp.get(), dq.get()}) {
        BN_set_word(number, 1);
      }
      break;
    case NumberChange::kExponentZero:
      BN_zero(e.get());
      break;
    case NumberChange::kExponentEven:
      // An even exponent shares the factor 2 with p - 1, so no private exponent can undo it.
      BN_set_word(e.get(), 65538);
      break;
    case NumberChange::kPrimesNotModulus:
      // Adding 2 keeps q odd, so it does not stand out as even; p times q is now n + 2p.
      BN_add_word(q.get(), 2);
      break;
    case NumberChange::kPrivateExponent:
      BN_add_word(d.get(), 2);
      break;
    case NumberChange::kFirstCrtExponent:
      BN_add_word(dp.get(), 2);
      break;
    case NumberChange::kSecondCrtExponent:
      BN_add_word(dq.get(), 2);
      break;
    case NumberChange::kCoefficient:
      BN_add_word(qinv.get(), 2);
      break;
  }
  // The sequence opens with version 0, a key of two primes. A reader knows the numbers only by
  // their place, so the order below must stay that of PKCS #1.
  std::string sequence = DerElement(0x02, std::string(1, '\0'));
  for (const BIGNUM* number :
       {n.get(), e.get(), d.get(), p.get(), q.get(), dp.get(), dq.get(), qinv.get()}) {
    sequence += DerInteger(number);
  }
  return PemBlockOf("RSA PRIVATE KEY", DerElement(0x30, sequence));
}

std::string CertificatePemOf(const std::string& pem) {
  const Pkey pair = Read(pem);
  X509* certificate = X509_new();
  X509_NAME* name = X509_NAME_new();
  // The chain stops at the first failure and the objects are still freed below. Version 2 means
  // X.509 v3, as the field counts from zero. The same name as subject and issuer, signed with the
  // pair's own key, makes it self-signed, valid for 86400 seconds, one day. Signing comes last
  // because it covers all the fields set before it.
  const bool made = certificate != nullptr && name != nullptr &&
                    X509_NAME_add_entry_by_txt(
                        name, "CN", MBSTRING_ASC,
                        reinterpret_cast<const unsigned char*>("vaultpack test"), -1, -1, 0) == 1 &&
                    X509_set_version(certificate, 2) == 1 &&
                    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1) == 1 &&
                    X509_set_subject_name(certificate, name) == 1 &&
                    X509_set_issuer_name(certificate, name) == 1 &&
                    X509_gmtime_adj(X509_getm_notBefore(certificate), 0) != nullptr &&
                    X509_gmtime_adj(X509_getm_notAfter(certificate), 86400) != nullptr &&
                    X509_set_pubkey(certificate, pair.get()) == 1 &&
                    X509_sign(certificate, pair.get(), EVP_sha256()) > 0;
  const Bio memory(BIO_new(BIO_s_mem()));
  const bool written = made && PEM_write_bio_X509(memory.get(), certificate) == 1;
  // The certificate took its own copy of the name, so both are freed here, on success and on
  // failure.
  X509_NAME_free(name);
  X509_free(certificate);
  if (!written) {
    throw std::runtime_error("the certificate cannot be made");
  }
  return Contents(memory.get());
}

std::string MismatchedRsaPem(int bits) {
  const Pkey public_half = Generate("RSA", bits);
  const Pkey private_half = Generate("RSA", bits);
  OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
  // The builder keeps only pointers to the numbers pushed, so they must live until
  // OSSL_PARAM_BLD_to_param has copied their values. The vector holds them until they are freed at
  // the end.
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

// Map entries do not move, so a reference handed out earlier stays good when other sizes are
// added. A size of 3072 takes the shared test pair instead of generating one.
const std::string& RsaPemOfBits(int bits) {
  static std::map<int, std::string> pairs;
  // try_emplace adds an empty text only for a size not seen before, and made tells the two cases
  // apart.
  auto [place, made] = pairs.try_emplace(bits);
  if (made) {
    place->second = bits == 3072 ? TestPairPem() : NewRsaPem(bits, PemForm::kPkcs8);
  }
  return place->second;
}

// The size 0 picks the P-256 branch of Generate.
std::string NewEcPem() { return Write(Generate("EC", 0).get(), PemForm::kPkcs8); }

std::string PemAs(const std::string& pem, PemForm form) { return Write(Read(pem).get(), form); }

std::string Pkcs8DerOf(const std::string& pem) {
  const Pkey pair = Read(pem);
  unsigned char* der = nullptr;
  PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(pair.get());
  // With der null, the i2d function allocates the buffer itself, to be released by OPENSSL_free. A
  // length of -1 sends a failed conversion down the same error path as a failed encoding.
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

// Encode gets the pair and the address of a null pointer; like OpenSSL's i2d functions it must
// allocate the buffer there and return its length, or a negative number on failure.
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

// Puts the encrypted PKCS #8 together by hand, so that the bytes after the DER can be any at all,
// including ones that are not valid padding.
std::string EncryptedPemWithPadding(const std::string& pem, const std::string& passphrase,
                                    const std::string& padding) {
  constexpr int kIterations = 2048;
  constexpr std::size_t kBlock = 16;
  const std::string plain = Pkcs8DerOf(pem) + padding;
  // A DER of 1218 bytes runs 2 bytes into its last block, so the padding must be 14 bytes, or 30,
  // and so on; correct padding would be fourteen bytes of 0E.
  if (plain.size() % kBlock != 0) {
    throw std::runtime_error("the padding does not end a block");
  }
  std::array<unsigned char, kBlock> salt{};
  std::array<unsigned char, kBlock> iv{};
  std::array<unsigned char, 32> key{};
  std::vector<unsigned char> encrypted(plain.size());
  int written = 0;
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  // Salt and IV must be drawn before the key is derived and the cipher started. The cipher's own
  // padding is switched off after the start and before any data; with whole blocks, one update
  // then gives out everything, which the final length comparison confirms.
  const bool enciphered =
      RAND_bytes(salt.data(), static_cast<int>(salt.size())) == 1 &&
      RAND_bytes(iv.data(), static_cast<int>(iv.size())) == 1 &&
      PKCS5_PBKDF2_HMAC(passphrase.data(), static_cast<int>(passphrase.size()), salt.data(),
                        static_cast<int>(salt.size()), kIterations, EVP_sha256(),
                        static_cast<int>(key.size()), key.data()) == 1 &&
      context != nullptr &&
      EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key.data(), iv.data()) == 1 &&
      EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
      EVP_EncryptUpdate(context, encrypted.data(), &written,
                        reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) == 1 &&
      static_cast<std::size_t>(written) == plain.size();
  EVP_CIPHER_CTX_free(context);
  // Records the cipher, iterations, salt, IV and hash used above; if one differed, a reader would
  // derive another key or decrypt to other bytes.
  X509_ALGOR* scheme =
      PKCS5_pbe2_set_iv(EVP_aes_256_cbc(), kIterations, salt.data(), static_cast<int>(salt.size()),
                        iv.data(), NID_hmacWithSHA256);
  X509_SIG* info = X509_SIG_new();
  X509_ALGOR* info_scheme = nullptr;
  ASN1_OCTET_STRING* info_encrypted = nullptr;
  if (info != nullptr) {
    // The two pointers are lent from inside info, which still owns them, so the scheme is copied
    // in and its original freed on its own.
    X509_SIG_getm(info, &info_scheme, &info_encrypted);
  }
  const Bio memory(BIO_new(BIO_s_mem()));
  const bool made = enciphered && scheme != nullptr && info != nullptr &&
                    X509_ALGOR_copy(info_scheme, scheme) == 1 &&
                    ASN1_OCTET_STRING_set(info_encrypted, encrypted.data(),
                                          static_cast<int>(encrypted.size())) == 1 &&
                    PEM_write_bio_PKCS8(memory.get(), info) == 1;
  X509_SIG_free(info);
  X509_ALGOR_free(scheme);
  if (!made) {
    throw std::runtime_error("encrypted PKCS #8 encoding failed");
  }
  return Contents(memory.get());
}

// i2d_PrivateKey writes the key type's own structure, so an RSA pair comes out as PKCS #1 rather
// than PKCS #8.
std::string Pkcs1DerOf(const std::string& pem) {
  return Der(pem, [](EVP_PKEY* pair, unsigned char** der) { return i2d_PrivateKey(pair, der); });
}

std::string PublicKeyInfoDerOf(const std::string& pem) {
  return Der(pem, [](EVP_PKEY* pair, unsigned char** der) { return i2d_PUBKEY(pair, der); });
}

std::string PublicKeyBlobOf(const std::string& pem) {
  const Pkey pair = Read(pem);
  const Bio memory(BIO_new(BIO_s_mem()));
  // The i2b functions return the number of bytes written, not 1, so success is any positive
  // result.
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

// PKCS #1 v1.5 padding takes at least 11 bytes of the modulus length: under a 2048-bit key the
// result has 256 bytes, and bytes may hold at most 245.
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
  // OpenSSL gives the most significant byte first, so the result is reversed.
  return {wrapped.rbegin(), wrapped.rend()};
}

std::string PrivateExponentOf(const std::string& pem) {
  const Pkey pair = Read(pem);
  BIGNUM* exponent = nullptr;
  if (EVP_PKEY_get_bn_param(pair.get(), OSSL_PKEY_PARAM_RSA_D, &exponent) != 1) {
    throw std::runtime_error("no private exponent");
  }
  // BN_num_bytes counts no leading zeros, so the result can be shorter than the modulus.
  std::string bytes(static_cast<std::size_t>(BN_num_bytes(exponent)), '\0');
  BN_bn2bin(exponent, reinterpret_cast<unsigned char*>(bytes.data()));
  BN_clear_free(exponent);
  return bytes;
}

// Hashes only the public half, so each PEM form of a pair that Read accepts gives the same text.
// The word RSA is fixed, so the key must be an RSA one; a 3072-bit pair gives "RSA 3072 SHA256:"
// and 64 digits.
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
