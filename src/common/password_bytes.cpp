#include "password_bytes.h"

std::string PasswordBytes(std::u16string_view password) {
  std::string little_endian;
  little_endian.reserve(password.size() * 2);
  for (const char16_t unit : password) {
    little_endian.push_back(static_cast<char>(unit & 0xFFU));
    little_endian.push_back(static_cast<char>(unit >> 8U));
  }
  little_endian.resize(password.size());
  return little_endian;
}
