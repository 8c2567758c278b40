// The last bytes unwrapped with the container's pair: a run's check and import share one RSA step.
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

  // UnwrapBytes, unless these were the last bytes unwrapped with the pair; only successes are kept.
  DWORD Unwrap(EVP_PKEY* pair, std::span<const std::uint8_t> wrapped, std::span<std::uint8_t> plain,
               std::size_t& plain_length);

 private:
  void Clear();

  EVP_PKEY* pair_ = nullptr;  // compared only, never used
  std::vector<std::uint8_t> wrapped_;
  std::vector<std::uint8_t> plain_;  // cleared before it is freed
};
