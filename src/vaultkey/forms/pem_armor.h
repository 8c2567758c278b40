// PEM's armor: "-----BEGIN <label>-----", base64, "-----END <label>-----".
#pragma once

#include <cstddef>
#include <string_view>

struct PemBlock {
  std::string_view label;
  std::string_view base64;  // the text between the armor lines, headers left out
  bool encrypted = false;   // headers saying "Proc-Type: 4,ENCRYPTED"
  bool other_headers = false;
};

enum class PemSearch {
  kFound,
  kNoBlock,  // no BEGIN line at all
  kUnended,  // a BEGIN line without its END line
};

// From offset on, which then stands after the END line; what stands before is passed over, as
// OpenSSL passes over an export's "Bag Attributes" lines.
PemSearch NextPemBlock(std::string_view text, std::size_t& offset, PemBlock& block);

// The first block of the text.
PemSearch FirstPemBlock(std::string_view text, PemBlock& block);

// The armor lines of a block with the label, each with its line feed.
struct PemArmor {
  static constexpr std::string_view kPrivateKeyBegin = "-----BEGIN PRIVATE KEY-----\n";
  static constexpr std::string_view kPrivateKeyEnd = "-----END PRIVATE KEY-----\n";
  static constexpr std::string_view kEncryptedPrivateKeyBegin =
      "-----BEGIN ENCRYPTED PRIVATE KEY-----\n";
  static constexpr std::string_view kEncryptedPrivateKeyEnd =
      "-----END ENCRYPTED PRIVATE KEY-----\n";
};
