// The RSA steps go to the pair's RSA key through libcrypto's own RSA
// functions, raw, with the PKCS #1 v1.5 padding laid and checked here and
// its random bytes from the kernel. Those functions are deprecated, but
// the EVP form fetched a key manager and a cipher from a provider for each
// operation, copied the key over to it, and set up libcrypto's random
// generator for the padding: most of a key-blob run's start-up, and more
// than the public-key operation itself.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "crypto/simple_blob.h"

#include <openssl/crypto.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <array>
#include <memory>

#include "system/random_bytes.h"

namespace {

constexpr std::uint8_t kSimpleBlobType = 0x01;
// A block of type 2: 00 02, at least eight nonzero random bytes, 00, then
// the wrapped bytes.
constexpr std::uint8_t kBlockType = 0x02;
constexpr std::size_t kShortestPadding = 8;
constexpr std::size_t kBlockOverhead = 3 + kShortestPadding;

using RsaPointer = std::unique_ptr<RSA, OpenSslFree<RSA_free>>;

void PutLittleEndian32(std::uint8_t* at, std::uint32_t value) {
  for (int n = 0; n < 4; ++n) {
    at[n] = static_cast<std::uint8_t>(value >> (8 * n));
  }
}

std::uint32_t GetLittleEndian32(const std::uint8_t* at) {
  std::uint32_t value = 0;
  for (int n = 3; n >= 0; --n) {
    value = (value << 8U) | at[n];
  }
  return value;
}

// The modulus's length in bytes, or 0 when the pair's size cannot be had.
std::size_t ModulusLength(EVP_PKEY* pair) {
  const int length = EVP_PKEY_get_size(pair);
  return length > 0 ? static_cast<std::size_t>(length) : 0;
}

// Fills the padding with random bytes none of which is 0, each 0 drawn
// again.
bool FillPadding(std::span<std::uint8_t> padding) {
  if (!FillWithRandomBytes(padding)) {
    return false;
  }
  std::array<std::uint8_t, 32> spare{};
  std::size_t left = 0;
  bool filled = true;
  for (std::uint8_t& byte : padding) {
    while (filled && byte == 0) {
      if (left == 0) {
        filled = FillWithRandomBytes(spare);
        left = spare.size();
      }
      byte = spare[--left];
    }
  }
  OPENSSL_cleanse(spare.data(), spare.size());
  return filled;
}

// The block of type 2 around message, as long as block.
bool LayBlock(std::span<const std::uint8_t> message, std::span<std::uint8_t> block) {
  if (block.size() < message.size() + kBlockOverhead) {
    return false;
  }
  const std::size_t separator = block.size() - message.size() - 1;
  block[0] = 0x00;
  block[1] = kBlockType;
  block[separator] = 0x00;
  std::ranges::copy(message, block.begin() + static_cast<std::ptrdiff_t>(separator) + 1);
  return FillPadding(block.subspan(2, separator - 2));
}

// Where the wrapped bytes of a block of type 2 start, or 0 when the block
// is not one. Every byte is looked at whatever the earlier ones were, so
// that the time taken tells nothing of where the padding is wrong.
std::size_t MessageStart(std::span<const std::uint8_t> block) {
  unsigned good =
      static_cast<unsigned>(block[0] == 0x00) & static_cast<unsigned>(block[1] == kBlockType);
  std::size_t separator = 0;
  for (std::size_t at = 2; at < block.size(); ++at) {
    const unsigned first_zero =
        static_cast<unsigned>(block[at] == 0x00) & static_cast<unsigned>(separator == 0);
    separator |= at * first_zero;
  }
  good &= static_cast<unsigned>(separator >= 2 + kShortestPadding);
  return good != 0 ? separator + 1 : 0;
}

}  // namespace

DWORD CheckSimpleBlobLayout(std::span<const std::uint8_t> blob, std::size_t expected_length) {
  if (blob.size() < kSimpleBlobHeaderLength) {
    return NTE_BAD_LEN;
  }
  if (blob[0] != kSimpleBlobType) {
    return NTE_BAD_TYPE;
  }
  if (blob[1] != CUR_BLOB_VERSION) {
    return NTE_BAD_VER;
  }
  if (blob[2] != 0 || blob[3] != 0) {
    return NTE_BAD_DATA;
  }
  if (GetLittleEndian32(&blob[4]) != CALG_RC4 || GetLittleEndian32(&blob[8]) != CALG_RSA_KEYX) {
    return NTE_BAD_ALGID;
  }
  if (blob.size() != expected_length) {
    return NTE_BAD_LEN;
  }
  return ERROR_SUCCESS;
}

std::size_t SimpleBlobLength(EVP_PKEY* pair) {
  const std::size_t modulus_length = ModulusLength(pair);
  return modulus_length > 0 ? kSimpleBlobHeaderLength + modulus_length : 0;
}

DWORD WrapSessionKey(EVP_PKEY* pair, std::span<const std::uint8_t> session_key,
                     std::vector<std::uint8_t>& blob) {
  const RsaPointer rsa(EVP_PKEY_get1_RSA(pair));
  const std::size_t modulus_length = ModulusLength(pair);
  if (rsa == nullptr || modulus_length == 0) {
    return NTE_FAIL;
  }
  std::vector<std::uint8_t> block(modulus_length);
  blob.assign(kSimpleBlobHeaderLength + modulus_length, 0);
  const bool wrapped = LayBlock(session_key, block) &&
                       RSA_public_encrypt(static_cast<int>(block.size()), block.data(),
                                          blob.data() + kSimpleBlobHeaderLength, rsa.get(),
                                          RSA_NO_PADDING) == static_cast<int>(modulus_length);
  OPENSSL_cleanse(block.data(), block.size());
  if (!wrapped) {
    return NTE_FAIL;
  }
  blob[0] = kSimpleBlobType;
  blob[1] = CUR_BLOB_VERSION;
  PutLittleEndian32(&blob[4], CALG_RC4);
  PutLittleEndian32(&blob[8], CALG_RSA_KEYX);
  std::reverse(blob.begin() + kSimpleBlobHeaderLength, blob.end());
  return ERROR_SUCCESS;
}

DWORD UnwrapBytes(EVP_PKEY* pair, std::span<const std::uint8_t> wrapped,
                  std::span<std::uint8_t> plain, std::size_t& plain_length) {
  plain_length = 0;
  const std::size_t modulus_length = ModulusLength(pair);
  if (modulus_length < kBlockOverhead || wrapped.size() != modulus_length ||
      plain.size() < wrapped.size()) {
    return NTE_BAD_DATA;
  }
  const RsaPointer rsa(EVP_PKEY_get1_RSA(pair));
  if (rsa == nullptr) {
    return NTE_FAIL;
  }
  const std::vector<std::uint8_t> reversed(wrapped.rbegin(), wrapped.rend());
  std::vector<std::uint8_t> block(modulus_length);
  // A value not below the modulus is refused here, as bad data.
  const bool decrypted =
      RSA_private_decrypt(static_cast<int>(reversed.size()), reversed.data(), block.data(),
                          rsa.get(), RSA_NO_PADDING) == static_cast<int>(modulus_length);
  const std::size_t start = decrypted ? MessageStart(block) : 0;
  if (start != 0) {
    plain_length = block.size() - start;
    std::copy(block.begin() + static_cast<std::ptrdiff_t>(start), block.end(), plain.begin());
  }
  OPENSSL_cleanse(block.data(), block.size());
  return start != 0 ? ERROR_SUCCESS : static_cast<DWORD>(NTE_BAD_DATA);
}

DWORD UnwrapSessionKey(EVP_PKEY* pair, std::span<const std::uint8_t> blob,
                       std::array<std::uint8_t, kSessionKeyLength>& session_key, UnwrapMemo* memo) {
  if (const DWORD code = CheckSimpleBlobLayout(blob, SimpleBlobLength(pair));
      code != ERROR_SUCCESS) {
    return code;
  }
  std::vector<std::uint8_t> unwrapped(blob.size() - kSimpleBlobHeaderLength);
  std::size_t unwrapped_length = 0;
  const std::span<const std::uint8_t> wrapped = blob.subspan(kSimpleBlobHeaderLength);
  DWORD code = memo != nullptr ? memo->Unwrap(pair, wrapped, unwrapped, unwrapped_length)
                               : UnwrapBytes(pair, wrapped, unwrapped, unwrapped_length);
  if (code == ERROR_SUCCESS && unwrapped_length != kSessionKeyLength) {
    code = NTE_BAD_DATA;
  }
  if (code == ERROR_SUCCESS) {
    std::copy_n(unwrapped.begin(), kSessionKeyLength, session_key.begin());
  }
  OPENSSL_cleanse(unwrapped.data(), unwrapped.size());
  return code;
}
