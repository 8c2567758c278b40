// The platform's SIMPLEBLOB: a session key wrapped with RSA PKCS #1 v1.5, least significant first.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "crypto/openssl_pointers.h"
#include "crypto/unwrap_memo.h"
#include "platform/key_sizes.h"
#include "posix_api.h"

inline constexpr std::size_t kSimpleBlobHeaderLength = 12;

// The header and the modulus; 0 when the pair's size cannot be had.
std::size_t SimpleBlobLength(EVP_PKEY* pair);

// An RC4 key wrapped with RSA key exchange, expected_length long; NTE_BAD_LEN, _TYPE, _VER, ...
DWORD CheckSimpleBlobLayout(std::span<const std::uint8_t> blob, std::size_t expected_length);

// ERROR_SUCCESS, or NTE_FAIL.
DWORD WrapSessionKey(EVP_PKEY* pair, std::span<const std::uint8_t> session_key,
                     std::vector<std::uint8_t>& blob);

// plain holds as many bytes as wrapped; NTE_BAD_DATA for bad padding (another pair's, say).
DWORD UnwrapBytes(EVP_PKEY* pair, std::span<const std::uint8_t> wrapped,
                  std::span<std::uint8_t> plain, std::size_t& plain_length);

// The layout, the length and the padding judged, then unwrapped; through the memo when given.
DWORD UnwrapSessionKey(EVP_PKEY* pair, std::span<const std::uint8_t> blob,
                       std::array<std::uint8_t, kRc4KeyBytes>& session_key,
                       UnwrapMemo* memo = nullptr);
