/*
 * Works out reference values for the tests: hex text, MD5 digests, the bytes a password stands
 * for, and RC4 output from the openssl command. A failing library call or command throws, so a
 * test does not go on with a wrong value.
 */
#include "independent_check.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

#include "process_runner.h"

std::string HexOf(std::string_view bytes) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string hex;
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    hex.push_back(kDigits[value >> 4U]);
    hex.push_back(kDigits[value & 0xFU]);
  }
  return hex;
}

std::string Md5Hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) != 1) {
    throw std::runtime_error("MD5 failed");
  }
  return HexOf(std::string_view(reinterpret_cast<const char*>(digest.data()), length));
}

std::string PasswordBytesOf(std::string_view utf8_password) {
  // Each valid character gives one or two UTF-16 units; any other byte
  // stands for itself as one unit U+DC00 + byte.
  std::string units;  // UTF-16LE
  auto unit = [&units](unsigned value) {
    units.push_back(static_cast<char>(value & 0xFFU));
    units.push_back(static_cast<char>(value >> 8U));
  };
  for (std::size_t at = 0; at < utf8_password.size();) {
    const auto lead = static_cast<unsigned char>(utf8_password[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    bool valid =
        lead < 0x80 || (lead >= 0xC2 && lead <= 0xF4 && at + length <= utf8_password.size());
    // The shift leaves the lead byte's payload bits: for length 2 the mask is 0x1F, so C5 84 gives
    // 5, then 5 * 64 + 4 = U+0144.
    unsigned code = lead < 0x80 ? lead : (lead & (0x7FU >> length));
    for (std::size_t n = 1; valid && n < length; ++n) {
      const auto next = static_cast<unsigned char>(utf8_password[at + n]);
      valid = (next & 0xC0U) == 0x80U;
      code = (code << 6U) | (next & 0x3FU);
    }
    if (!valid) {
      unit(0xDC00U + lead);
      // Only the lead byte is used up; the bytes after it are tried afresh as leads.
      ++at;
      continue;
    }
    // Above U+FFFF a surrogate pair is needed: U+1F600 leaves 0xF600, which gives D83D and DE00.
    if (code >= 0x10000) {
      unit(0xD800U + ((code - 0x10000U) >> 10U));
      unit(0xDC00U + ((code - 0x10000U) & 0x3FFU));
    } else {
      unit(code);
    }
    at += length;
  }
  // Keeps as many bytes as there are units, which is half of the UTF-16LE text: "fuzz" makes eight
  // bytes and returns 66 00 75 00.
  return units.substr(0, units.size() / 2);
}

std::string OpensslRc4(const std::string& path, const std::string& key_hex) {
  // RC4 is in OpenSSL's legacy provider; naming that one stops the default provider from loading
  // by itself, so both are named.
  const ProcessResult result =
      RunProcess({"/usr/bin/openssl", "enc", "-rc4", "-nosalt", "-K", key_hex, "-provider",
                  "legacy", "-provider", "default", "-in", path},
                 {.environment = {"PATH=/usr/bin:/bin"}});
  if (result.exit_status != 0) {
    throw std::runtime_error("openssl enc failed: " + result.standard_error);
  }
  return result.standard_output;
}
