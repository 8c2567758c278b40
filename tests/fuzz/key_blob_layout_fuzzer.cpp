// A key-blob file's head as the import checks it before any RSA step, in memory.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "crypto/simple_blob.h"
#include "fuzz_check.h"
#include "session_key_import.h"

namespace {

// SIMPLEBLOB, version 2, reserved 0, CALG_RC4, CALG_RSA_KEYX.
constexpr std::array<std::uint8_t, kSimpleBlobHeaderLength> kHeader = {
    0x01, 0x02, 0x00, 0x00, 0x01, 0x68, 0x00, 0x00, 0x00, 0xa4, 0x00, 0x00};

// Blob lengths of pairs of 1024, 2048, 3072 and 16384 bits, and one that
// no pair has.
constexpr std::array<std::size_t, 5> kExpectedLengths = {140, 268, 396, 12 + 2048, 141};

bool IsLayoutCode(DWORD code) {
  return code == ERROR_SUCCESS || code == NTE_BAD_LEN || code == NTE_BAD_TYPE ||
         code == NTE_BAD_VER || code == NTE_BAD_DATA || code == NTE_BAD_ALGID;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) {
    return 0;
  }
  std::array<BYTE, 4> length_bytes{};
  std::memcpy(length_bytes.data(), data, length_bytes.size());
  const DWORD blob_length = KeyBlobLengthOf(length_bytes);
  Check(blob_length ==
        (static_cast<DWORD>(data[0]) | (static_cast<DWORD>(data[1]) << 8U) |
         (static_cast<DWORD>(data[2]) << 16U) | (static_cast<DWORD>(data[3]) << 24U)));
  if (!KeyBlobLengthPossible(blob_length)) {
    Check(blob_length > kLargestKeyBlob);
    return 0;
  }
  // The import reads N bytes whole or fails; a shorter rest never reaches
  // the layout check.
  if (size - 4 < blob_length) {
    return 0;
  }
  const std::span<const std::uint8_t> blob(data + 4, blob_length);
  const bool canonical_header = blob.size() >= kHeader.size() &&
                                std::memcmp(blob.data(), kHeader.data(), kHeader.size()) == 0;
  std::vector<std::uint8_t> altered(blob.begin(), blob.end());
  if (altered.size() > kHeader.size()) {
    altered.back() ^= 0xFFU;
  }
  for (const std::size_t expected : kExpectedLengths) {
    const DWORD code = CheckSimpleBlobLayout(blob, expected);
    Check(IsLayoutCode(code));
    // Taken exactly when the header is the one layout and the length the
    // pair's, whatever the wrapped bytes hold.
    Check((code == ERROR_SUCCESS) == (canonical_header && blob.size() == expected));
    Check(CheckSimpleBlobLayout(altered, expected) == code);
  }
  return 0;
}
