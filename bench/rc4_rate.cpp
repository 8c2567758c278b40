// Our RC4 alone, as the micro-benchmark's Rc4Ours/1000 case runs it: a
// 1 MiB buffer enciphered in 1000-byte pieces, over and over, here for
// MIB mebibytes in all, so that a whole process can be timed beside the
// tools in the same rounds (bench/side_by_side.sh); its rate is MIB over
// its wall time.
//
//   vaultpack_rc4_rate MIB
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "crypto/rc4.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vaultpack_rc4_rate MIB\n");
    return 2;
  }
  constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
  constexpr std::size_t kPiece = 1000;
  const std::uint64_t total = std::stoull(argv[1]) << 20U;
  const std::uint8_t key[16] = {0x70, 0x35, 0x0f, 0x60, 0x27, 0xbc, 0xe3, 0x71,
                                0x3f, 0x6b, 0x76, 0x47, 0x30, 0x84, 0x30, 0x9b};
  std::vector<std::uint8_t> buffer(kBufferBytes);
  for (std::size_t n = 0; n < buffer.size(); ++n) {
    buffer[n] = static_cast<std::uint8_t>(n * 131);
  }
  Rc4 cipher(key);
  for (std::uint64_t done = 0; done < total; done += buffer.size()) {
    for (std::size_t at = 0; at < buffer.size(); at += kPiece) {
      cipher.Apply(buffer.data() + at, std::min(kPiece, buffer.size() - at));
    }
  }
  // Printed, so that no piece is left out.
  unsigned sum = 0;
  for (const std::uint8_t byte : buffer) {
    sum += byte;
  }
  std::printf("%u\n", sum);
  return 0;
}
