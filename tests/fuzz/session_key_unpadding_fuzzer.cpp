// PKCS #1 v1.5 unpadding through the real unwrap: the input is the padded block, raised to e under
// a fixed 256-bit pair (unpadding-test-pair.pem); a key comes out exactly for type 2 around 16.
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "crypto/simple_blob.h"
#include "fuzz_check.h"

namespace {

constexpr std::array<std::uint8_t, kSimpleBlobHeaderLength> kHeader = {
    0x01, 0x02, 0x00, 0x00, 0x01, 0x68, 0x00, 0x00, 0x00, 0xa4, 0x00, 0x00};
// At least eight bytes of padding before the zero that ends it.
constexpr std::size_t kShortestPadding = 8;

EVP_PKEY* pair = nullptr;
EVP_PKEY_CTX* raw_public = nullptr;
std::size_t modulus_length = 0;

// Whether m is 00 02, then nonzero padding, then 00 and a 16-byte key.
bool IsWellPadded(const std::vector<std::uint8_t>& block) {
  if (block[0] != 0x00 || block[1] != 0x02) {
    return false;
  }
  const auto zero = std::find(block.begin() + 2, block.end(), 0x00);
  const auto separator = static_cast<std::size_t>(zero - block.begin());
  return zero != block.end() && separator >= 2 + kShortestPadding &&
         block.size() - separator - 1 == kRc4KeyBytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  std::FILE* file = std::fopen(VAULTPACK_UNPADDING_PAIR, "r");
  if (file != nullptr) {
    pair = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
  }
  raw_public = pair != nullptr ? EVP_PKEY_CTX_new_from_pkey(nullptr, pair, nullptr) : nullptr;
  if (raw_public == nullptr || EVP_PKEY_encrypt_init(raw_public) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(raw_public, RSA_NO_PADDING) != 1) {
    __builtin_trap();
  }
  modulus_length = static_cast<std::size_t>(EVP_PKEY_get_size(pair));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> block(data, data + std::min(size, modulus_length));
  block.resize(modulus_length, 0);
  std::vector<std::uint8_t> blob(kHeader.begin(), kHeader.end());
  blob.resize(kHeader.size() + modulus_length);
  std::size_t wrapped_length = modulus_length;
  // A block not below the modulus is no RSA result; the library refuses it.
  if (EVP_PKEY_encrypt(raw_public, blob.data() + kHeader.size(), &wrapped_length, block.data(),
                       block.size()) != 1) {
    return 0;
  }
  Check(wrapped_length == modulus_length);
  std::reverse(blob.begin() + kHeader.size(), blob.end());

  std::array<std::uint8_t, kRc4KeyBytes> session_key{};
  const DWORD code = UnwrapSessionKey(pair, blob, session_key);
  const bool unwrapped = code == ERROR_SUCCESS;
  Check(unwrapped == IsWellPadded(block));
  if (unwrapped) {
    Check(std::equal(session_key.begin(), session_key.end(), block.end() - kRc4KeyBytes));
  } else {
    Check(code == NTE_BAD_DATA);
  }
  return 0;
}
