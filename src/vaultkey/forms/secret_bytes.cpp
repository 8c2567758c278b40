#include "forms/secret_bytes.h"

#include <utility>

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    Clear();
    bytes_ = std::move(other.bytes_);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void SecretBytes::Shorten(std::size_t size) {
  if (size < size_) {
    SecureZeroMemory(bytes_.data() + size, bytes_.size() - size);
    size_ = size;
  }
}

void SecretBytes::Clear() {
  if (!bytes_.empty()) {
    SecureZeroMemory(bytes_.data(), bytes_.size());
  }
  bytes_.clear();
  size_ = 0;
}
