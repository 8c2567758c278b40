// The bytes a password's key is made from: the first N bytes of its UTF-16LE, stored files rely on
// it.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// Written straight into memory of their own, cleared before it is freed.
class PasswordBytes {
 public:
  explicit PasswordBytes(std::u16string_view password) noexcept;
  PasswordBytes(const PasswordBytes&) = delete;
  PasswordBytes& operator=(const PasswordBytes&) = delete;
  ~PasswordBytes();

  // False when memory for them ran out.
  bool Made() const { return bytes_ != nullptr; }
  std::span<const unsigned char> View() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<unsigned char[]> bytes_;
  std::size_t size_ = 0;
};

// Overwrites the text before it is released.
void ClearPassword(std::u16string& password);
