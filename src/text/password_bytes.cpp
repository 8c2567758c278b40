#include "text/password_bytes.h"

#include <new>

PasswordBytes::PasswordBytes(std::u16string_view password) noexcept
    : bytes_(new (std::nothrow) unsigned char[password.empty() ? 1 : password.size()]) {
  if (bytes_ == nullptr) {
    return;
  }
  size_ = password.size();
  // Only the N bytes are written: no copy of the rest of the password is made.
  for (std::size_t n = 0; n < size_; ++n) {
    const char16_t unit = password[n / 2];
    bytes_[n] = static_cast<unsigned char>(n % 2 == 0 ? unit & 0xFFU : unit >> 8U);
  }
}

PasswordBytes::~PasswordBytes() {
  // Through a volatile pointer, so the compiler cannot drop stores to memory about to be freed.
  volatile unsigned char* byte = bytes_.get();
  for (std::size_t n = 0; n < size_; ++n) {
    byte[n] = 0;
  }
}

void ClearPassword(std::u16string& password) {
  volatile char16_t* unit = password.data();
  for (std::size_t n = 0; n < password.size(); ++n) {
    unit[n] = u'\0';
  }
  password.clear();
}
