// EVP_PKEY_get0, deprecated, is the one call that gives a pair's own RSA
// key, and only when it holds one.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "crypto/pair_blob.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/param_build.h>
#include <openssl/params.h>
#include <openssl/rsa.h>

#include <array>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "key_numbers/pair_numbers.h"

namespace {

constexpr std::size_t kHeaderLength = sizeof(BLOBHEADER) + sizeof(RSAPUBKEY);
constexpr DWORD kPublicMagic = 0x31415352;   // "RSA1"
constexpr DWORD kPrivateMagic = 0x32415352;  // "RSA2"
constexpr DWORD kSmallestBits = 1024;
constexpr DWORD kLargestBits = 16384;

using BignumPointer = std::unique_ptr<BIGNUM, OpenSslFree<BN_clear_free>>;
using ParamBuildPointer = std::unique_ptr<OSSL_PARAM_BLD, OpenSslFree<OSSL_PARAM_BLD_free>>;

// Parameters that hold a private key's numbers, cleared before they are
// freed.
void ClearAndFreeParams(OSSL_PARAM* params) {
  for (OSSL_PARAM* param = params; param != nullptr && param->key != nullptr; ++param) {
    OPENSSL_cleanse(param->data, param->data_size);
  }
  OSSL_PARAM_free(params);
}
using ParamsPointer = std::unique_ptr<OSSL_PARAM, OpenSslFree<ClearAndFreeParams>>;

// The numbers of a private-key blob after the modulus, in their order, each
// half the modulus long; the private exponent follows, as long as it.
constexpr std::array<const char*, 5> kHalves = {
    OSSL_PKEY_PARAM_RSA_FACTOR1, OSSL_PKEY_PARAM_RSA_FACTOR2, OSSL_PKEY_PARAM_RSA_EXPONENT1,
    OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};

std::size_t ModulusBytes(DWORD bits) { return (bits + 7) / 8; }
std::size_t HalfBytes(DWORD bits) { return (bits + 15) / 16; }

std::size_t LengthFor(DWORD bits, DWORD blob_type) {
  const std::size_t modulus = ModulusBytes(bits);
  return blob_type == PUBLICKEYBLOB
             ? kHeaderLength + modulus
             : kHeaderLength + 2 * modulus + kHalves.size() * HalfBytes(bits);
}

// One of the pair's numbers, to read while the pair lives: a pair read
// from a key file holds libcrypto's own RSA key, whose numbers are read
// where they are; any other pair's is a copy through the provider's
// parameters (each number then made into bytes and back once more).
class PairNumber {
 public:
  PairNumber(EVP_PKEY* pair, const char* name) {
    if (const RSA* rsa = HeldRsaKey(pair); rsa != nullptr) {
      number_ = Held(rsa, name);
      return;
    }
    BIGNUM* copy = nullptr;
    if (EVP_PKEY_get_bn_param(pair, name, &copy) == 1) {
      copy_.reset(copy);
      number_ = copy;
    }
  }

  // Null when the pair has no such number.
  const BIGNUM* get() const { return number_; }

 private:
  // The pair's own RSA key, without the copy that EVP_PKEY_get0_RSA makes
  // of a provider's pair.
  static const RSA* HeldRsaKey(EVP_PKEY* pair) {
    return EVP_PKEY_get_base_id(pair) == EVP_PKEY_RSA ? static_cast<const RSA*>(EVP_PKEY_get0(pair))
                                                      : nullptr;
  }

  static const BIGNUM* Held(const RSA* rsa, std::string_view name) {
    const std::pair<std::string_view, const BIGNUM*> numbers[] = {
        {OSSL_PKEY_PARAM_RSA_N, RSA_get0_n(rsa)},
        {OSSL_PKEY_PARAM_RSA_E, RSA_get0_e(rsa)},
        {OSSL_PKEY_PARAM_RSA_D, RSA_get0_d(rsa)},
        {OSSL_PKEY_PARAM_RSA_FACTOR1, RSA_get0_p(rsa)},
        {OSSL_PKEY_PARAM_RSA_FACTOR2, RSA_get0_q(rsa)},
        {OSSL_PKEY_PARAM_RSA_EXPONENT1, RSA_get0_dmp1(rsa)},
        {OSSL_PKEY_PARAM_RSA_EXPONENT2, RSA_get0_dmq1(rsa)},
        {OSSL_PKEY_PARAM_RSA_COEFFICIENT1, RSA_get0_iqmp(rsa)},
    };
    for (const auto& [number_name, number] : numbers) {
      if (number_name == name) {
        return number;
      }
    }
    return nullptr;
  }

  BignumPointer copy_;
  const BIGNUM* number_ = nullptr;
};

bool PublicExponent(EVP_PKEY* pair, DWORD& exponent) {
  const PairNumber number(pair, OSSL_PKEY_PARAM_RSA_E);
  if (number.get() == nullptr || BN_num_bits(number.get()) > 32) {
    return false;
  }
  exponent = static_cast<DWORD>(BN_get_word(number.get()));
  return true;
}

// Writes the number least significant byte first into exactly its field.
bool PutNumber(EVP_PKEY* pair, const char* name, BYTE*& at, std::size_t length) {
  const PairNumber number(pair, name);
  if (number.get() == nullptr ||
      BN_bn2lebinpad(number.get(), at, static_cast<int>(length)) != static_cast<int>(length)) {
    return false;
  }
  at += length;
  return true;
}

// The builder refers to the number until it makes the parameters, so the
// number is kept until then.
bool PushNumber(OSSL_PARAM_BLD* build, const char* name, const BYTE*& at, std::size_t length,
                BignumPointer& number) {
  number.reset(BN_lebin2bn(at, static_cast<int>(length), nullptr));
  at += length;
  return number != nullptr && OSSL_PARAM_BLD_push_BN(build, name, number.get()) == 1;
}

DWORD CheckPrivateHeader(std::span<const BYTE> blob, RSAPUBKEY& key) {
  if (blob.size() < kHeaderLength) {
    return NTE_BAD_LEN;
  }
  BLOBHEADER header{};
  std::memcpy(&header, blob.data(), sizeof header);
  std::memcpy(&key, blob.data() + sizeof header, sizeof key);
  if (header.bType != PRIVATEKEYBLOB) {
    return NTE_BAD_TYPE;
  }
  if (header.bVersion != CUR_BLOB_VERSION || header.reserved != 0) {
    return NTE_BAD_VER;
  }
  if (header.aiKeyAlg != CALG_RSA_KEYX) {
    return NTE_BAD_ALGID;
  }
  if (key.magic != kPrivateMagic || key.pubexp == 0) {
    return NTE_BAD_DATA;
  }
  if (key.bitlen < kSmallestBits || key.bitlen > kLargestBits ||
      blob.size() != LengthFor(key.bitlen, PRIVATEKEYBLOB)) {
    return NTE_BAD_LEN;
  }
  return ERROR_SUCCESS;
}

// The blob's numbers, each a view of its field.
PairNumbers NumbersOfBlob(std::span<const BYTE> blob, const RSAPUBKEY& key) {
  PairNumbers numbers;
  numbers.public_exponent = key.pubexp;
  std::span<const BYTE> rest = blob.subspan(kHeaderLength);
  const auto take = [&rest](std::size_t length) {
    const std::span<const BYTE> field = rest.first(length);
    rest = rest.subspan(length);
    return field;
  };
  numbers.modulus = take(ModulusBytes(key.bitlen));
  numbers.prime1 = take(HalfBytes(key.bitlen));
  numbers.prime2 = take(HalfBytes(key.bitlen));
  numbers.exponent1 = take(HalfBytes(key.bitlen));
  numbers.exponent2 = take(HalfBytes(key.bitlen));
  numbers.coefficient = take(HalfBytes(key.bitlen));
  numbers.private_exponent = take(ModulusBytes(key.bitlen));
  return numbers;
}

}  // namespace

std::size_t PairBlobLength(EVP_PKEY* pair, DWORD blob_type) {
  DWORD exponent = 0;
  const int bits = EVP_PKEY_get_bits(pair);
  if ((blob_type != PUBLICKEYBLOB && blob_type != PRIVATEKEYBLOB) || bits <= 0 ||
      !PublicExponent(pair, exponent)) {
    return 0;
  }
  return LengthFor(static_cast<DWORD>(bits), blob_type);
}

DWORD WritePairBlob(EVP_PKEY* pair, DWORD blob_type, std::span<BYTE> out) {
  const std::size_t length = PairBlobLength(pair, blob_type);
  if (length == 0 || out.size() != length) {
    return NTE_FAIL;
  }
  const auto bits = static_cast<DWORD>(EVP_PKEY_get_bits(pair));
  const bool whole = blob_type == PRIVATEKEYBLOB;
  const BLOBHEADER header = {static_cast<BYTE>(blob_type), CUR_BLOB_VERSION, 0, CALG_RSA_KEYX};
  RSAPUBKEY key = {whole ? kPrivateMagic : kPublicMagic, bits, 0};
  PublicExponent(pair, key.pubexp);
  std::memcpy(out.data(), &header, sizeof header);
  std::memcpy(out.data() + sizeof header, &key, sizeof key);
  BYTE* at = out.data() + kHeaderLength;
  bool written = PutNumber(pair, OSSL_PKEY_PARAM_RSA_N, at, ModulusBytes(bits));
  if (whole) {
    for (const char* name : kHalves) {
      written = written && PutNumber(pair, name, at, HalfBytes(bits));
    }
    written = written && PutNumber(pair, OSSL_PKEY_PARAM_RSA_D, at, ModulusBytes(bits));
  }
  if (!written) {
    OPENSSL_cleanse(out.data(), out.size());
    return NTE_FAIL;
  }
  return ERROR_SUCCESS;
}

bool PairNumbersAgree(std::span<const BYTE> blob) {
  RSAPUBKEY key{};
  return CheckPrivateHeader(blob, key) == ERROR_SUCCESS &&
         CheckPairNumbers(NumbersOfBlob(blob, key)) == PairFault::kNone;
}

DWORD PairFromPrivateKeyBlob(std::span<const BYTE> blob, PkeyPointer& pair) {
  pair.reset();
  RSAPUBKEY key{};
  if (const DWORD code = CheckPrivateHeader(blob, key); code != ERROR_SUCCESS) {
    return code;
  }
  // The one rule for a pair's numbers, which vaultkey applies too.
  if (CheckPairNumbers(NumbersOfBlob(blob, key)) != PairFault::kNone) {
    return NTE_BAD_DATA;
  }
  const ParamBuildPointer build(OSSL_PARAM_BLD_new());
  const BignumPointer exponent(BN_new());
  if (build == nullptr || exponent == nullptr || BN_set_word(exponent.get(), key.pubexp) != 1 ||
      OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, exponent.get()) != 1) {
    return NTE_NO_MEMORY;
  }
  const BYTE* at = blob.data() + kHeaderLength;
  std::array<BignumPointer, kHalves.size() + 2> numbers;
  bool pushed =
      PushNumber(build.get(), OSSL_PKEY_PARAM_RSA_N, at, ModulusBytes(key.bitlen), numbers[0]);
  for (std::size_t n = 0; n < kHalves.size(); ++n) {
    pushed =
        pushed && PushNumber(build.get(), kHalves[n], at, HalfBytes(key.bitlen), numbers[n + 1]);
  }
  pushed = pushed && PushNumber(build.get(), OSSL_PKEY_PARAM_RSA_D, at, ModulusBytes(key.bitlen),
                                numbers.back());
  const ParamsPointer params(pushed ? OSSL_PARAM_BLD_to_param(build.get()) : nullptr);
  const PkeyContextPointer context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* made = nullptr;
  if (params == nullptr || context == nullptr || EVP_PKEY_fromdata_init(context.get()) != 1 ||
      EVP_PKEY_fromdata(context.get(), &made, EVP_PKEY_KEYPAIR, params.get()) != 1) {
    return NTE_BAD_DATA;
  }
  PkeyPointer read(made);
  if (EVP_PKEY_get_bits(read.get()) != static_cast<int>(key.bitlen)) {
    return NTE_BAD_DATA;
  }
  pair = std::move(read);
  return ERROR_SUCCESS;
}
