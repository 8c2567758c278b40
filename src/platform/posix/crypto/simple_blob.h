// The platform's SIMPLEBLOB: a session key wrapped with RSA PKCS #1 v1.5
// (block type 2) under an exchange pair's public half, after a 12-byte
// header, the wrapped bytes least significant first.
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

// The blob's length for the pair: the header and the modulus length; 0 when
// the pair's size cannot be had.
std::size_t SimpleBlobLength(EVP_PKEY* pair);

// Checks a blob's layout before anything is unwrapped: the header of an RC4
// key wrapped with RSA key exchange, and the length for a pair whose blobs
// are expected_length bytes. ERROR_SUCCESS, or NTE_BAD_LEN, NTE_BAD_TYPE,
// NTE_BAD_VER, NTE_BAD_DATA (reserved bytes) or NTE_BAD_ALGID.
DWORD CheckSimpleBlobLayout(std::span<const std::uint8_t> blob, std::size_t expected_length);

// Wraps the RC4 session key for the pair into blob. ERROR_SUCCESS, or
// NTE_FAIL.
DWORD WrapSessionKey(EVP_PKEY* pair, std::span<const std::uint8_t> session_key,
                     std::vector<std::uint8_t>& blob);

// Unwraps bytes wrapped with RSA PKCS #1 v1.5 (block type 2) under the
// pair's public half, kept least significant byte first as the platform
// keeps them, into plain, which holds at least as many bytes as wrapped;
// plain_length gets how many they unwrap to. ERROR_SUCCESS, or NTE_BAD_DATA
// (a length other than the modulus's, or bad padding: among them bytes
// wrapped for another pair) or NTE_FAIL.
DWORD UnwrapBytes(EVP_PKEY* pair, std::span<const std::uint8_t> wrapped,
                  std::span<std::uint8_t> plain, std::size_t& plain_length);

// Checks the blob's header, length and padding and unwraps the RC4 session
// key with the pair's private half. ERROR_SUCCESS, or NTE_BAD_TYPE,
// NTE_BAD_VER, NTE_BAD_ALGID, NTE_BAD_LEN, NTE_BAD_DATA (among them a blob
// wrapped for another pair) or NTE_FAIL. With a memo, the unwrap goes
// through it.
DWORD UnwrapSessionKey(EVP_PKEY* pair, std::span<const std::uint8_t> blob,
                       std::array<std::uint8_t, kRc4KeyBytes>& session_key,
                       UnwrapMemo* memo = nullptr);
