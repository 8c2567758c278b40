// The last bytes unwrapped with an exchange pair and what they gave. A
// tool checks a wrapped session key with CryptDecrypt before it imports the
// same bytes; each unwrap is an RSA private-key operation, the most costly
// step of a small file's run, and it gives the same answer both times.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <span>
#include <vector>

#include "posix_api.h"

class UnwrapMemo {
 public:
  UnwrapMemo() = default;
  UnwrapMemo(const UnwrapMemo&) = delete;
  UnwrapMemo& operator=(const UnwrapMemo&) = delete;
  ~UnwrapMemo();

  // UnwrapBytes (crypto/simple_blob.h), unless these bytes were the last
  // that unwrapped with this pair: then what they gave. Only a success is
  // kept.
  DWORD Unwrap(EVP_PKEY* pair, std::span<const std::uint8_t> wrapped, std::span<std::uint8_t> plain,
               std::size_t& plain_length);

 private:
  void Clear();

  EVP_PKEY* pair_ = nullptr;  // compared only, never used
  std::vector<std::uint8_t> wrapped_;
  std::vector<std::uint8_t> plain_;  // cleared before it is freed
};
