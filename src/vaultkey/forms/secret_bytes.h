// Memory for private-key material: a size fixed when made, so it never moves, cleared when it goes.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/platform.h"

class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t capacity) : bytes_(capacity), size_(capacity) {}
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  ~SecretBytes() { Clear(); }

  BYTE* data() { return bytes_.data(); }
  const BYTE* data() const { return bytes_.data(); }
  std::size_t size() const { return size_; }
  std::span<BYTE> span() { return {bytes_.data(), size_}; }
  std::span<const BYTE> span() const { return {bytes_.data(), size_}; }

  // Takes only the first bytes as the contents; the rest stays allocated.
  void Shorten(std::size_t size);

 private:
  void Clear();

  std::vector<BYTE> bytes_;
  std::size_t size_ = 0;
};
