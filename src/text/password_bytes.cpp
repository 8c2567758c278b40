#include "text/password_bytes.h"

std::string PasswordBytes(std::u16string_view password) {
  // Only the N bytes are ever written, so that no copy of the rest of the
  // password is left behind in the buffer.
  std::string little_endian;
  little_endian.reserve(password.size());
  for (std::size_t n = 0; n < password.size(); ++n) {
    const char16_t unit = password[n / 2];
    little_endian.push_back(static_cast<char>(n % 2 == 0 ? unit & 0xFFU : unit >> 8U));
  }
  return little_endian;
}

void ClearPasswordBytes(std::string& bytes) {
  // Written through a volatile pointer, so that the compiler cannot drop
  // the stores to a buffer that is about to be freed.
  volatile char* byte = bytes.data();
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    byte[n] = '\0';
  }
  bytes.clear();
}

void ClearPassword(std::u16string& password) {
  volatile char16_t* unit = password.data();
  for (std::size_t n = 0; n < password.size(); ++n) {
    unit[n] = u'\0';
  }
  password.clear();
}
