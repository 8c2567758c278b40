/*
 * Builds byte strings for the provider tests and wraps the calls they repeat. The acquiring
 * helpers reduce the result of AcquireDefaultContainer to a BOOL, and deciphering shares one loop
 * with enciphering. That loop relies on the key carrying its cipher state from piece to piece, so
 * pieces must go through in order up to the final one.
 */
#include "unit_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "crypto/rc4.h"
#include "scratch_directory.h"
#include "steps/container_acquisition.h"

Bytes FromHex(std::string_view hex) {
  Bytes bytes;
  // Only whole pairs are read: "abc" gives the single byte ab, and an empty text gives no bytes.
  for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
    bytes.push_back(
        static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(at, 2)), nullptr, 16)));
  }
  return bytes;
}

Bytes Pattern(std::size_t length) {
  const std::string bytes = PatternBytes(length, 12345);
  return {bytes.begin(), bytes.end()};
}

Bytes Rc4Keystream(const Bytes& key, std::size_t length) {
  // RC4 XORs its keystream into the data, so zeros come out as the keystream itself.
  Bytes stream(length, 0);
  Rc4 cipher(key);
  cipher.Apply(stream.data(), stream.size());
  return stream;
}

BOOL AcquireDefault(HCRYPTPROV* provider) {
  return AcquireDefaultContainer(*provider, ContainerUse::kMakeIfMissing).code == ERROR_SUCCESS
             ? TRUE
             : FALSE;
}

BOOL AcquireWithoutContainer(HCRYPTPROV* provider) {
  return AcquireDefaultContainer(*provider, ContainerUse::kNone).code == ERROR_SUCCESS ? TRUE
                                                                                       : FALSE;
}

HCRYPTPROV AcquireDefault() {
  HCRYPTPROV provider = 0;
  // A failure is recorded but does not stop the test, so the caller still gets a handle value
  // back.
  EXPECT_TRUE(AcquireDefault(&provider)) << std::hex << GetLastError();
  return provider;
}

Bytes EncipherInPieces(HCRYPTKEY key, Bytes data, bool deciphering) {
  std::size_t at = 0;
  for (;;) {
    const auto count = static_cast<DWORD>(std::min<std::size_t>(kPieceLength, data.size() - at));
    // Only a short piece is final: 2500 bytes go as 1000, 1000 and 500, while 2000 bytes need a
    // third, empty piece to finish.
    const BOOL final = count < kPieceLength ? TRUE : FALSE;
    std::array<BYTE, kPieceLength + 8> buffer{};
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), count, buffer.begin());
    DWORD length = count;
    EXPECT_TRUE(deciphering
                    ? CryptDecrypt(key, 0, final, 0, buffer.data(), &length)
                    : CryptEncrypt(key, 0, final, 0, buffer.data(), &length, buffer.size()));
    EXPECT_EQ(length, count);
    std::copy_n(buffer.begin(), count, data.begin() + static_cast<std::ptrdiff_t>(at));
    at += count;
    if (final != FALSE) {
      return data;
    }
  }
}

Bytes DecipherInPieces(HCRYPTKEY key, Bytes data) {
  return EncipherInPieces(key, std::move(data), true);
}
