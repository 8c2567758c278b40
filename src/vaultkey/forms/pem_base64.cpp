#include "forms/pem_base64.h"

#include <cstddef>

namespace {

bool IsDigit(char character) {
  return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
         (character >= '0' && character <= '9') || character == '+' || character == '/';
}

bool IsWhiteSpace(char character) {
  return character == ' ' || character == '\t' || character == '\r' || character == '\n';
}

constexpr std::size_t kGroup = 4;
constexpr std::size_t kMostPads = 2;

}  // namespace

bool IsPemBase64(std::string_view text) {
  std::size_t digits = 0;
  std::size_t pads = 0;
  for (const char character : text) {
    if (IsWhiteSpace(character)) {
      continue;
    }
    if (character == '=') {
      ++pads;
    } else if (!IsDigit(character) || pads != 0) {
      return false;
    } else {
      ++digits;
    }
  }
  // One or two pads then make the last group's two or three digits whole.
  return digits != 0 && pads <= kMostPads && (digits + pads) % kGroup == 0;
}
