// The bytes of a password that the key is made from, the same in both tools
// and on every host: for a password of N UTF-16 code units, the first N bytes
// (not 2N) of its UTF-16LE encoding. Files written with a password rely on it.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// The password bytes, written straight into memory of their own, which is
// cleared before it is freed: no other object ever holds them.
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

// Overwrites a password's text before it is released, and empties it.
void ClearPassword(std::u16string& password);
