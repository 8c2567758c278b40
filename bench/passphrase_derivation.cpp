// One PBKDF2 derivation of a backup's key through the platform's CNG call,
// as vaultkey export --encrypt makes it (HMAC-SHA-256, a 32-byte key, the
// backups' count), for bench/passphrase_derivation.sh to time beside
// `openssl kdf`:
//
//   vaultpack_passphrase_derivation PASSPHRASE SALT-HEX [ITERATIONS]
//   vaultpack_passphrase_derivation --count
//
// Prints the derived key in upper-case hexadecimal pairs with colons, as
// `openssl kdf` does; --count prints the backups' count alone.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "forms/encrypted_key_file.h"

namespace {

std::vector<UCHAR> FromHex(std::string_view hex) {
  std::vector<UCHAR> bytes;
  for (std::size_t n = 0; n + 1 < hex.size(); n += 2) {
    bytes.push_back(static_cast<UCHAR>(std::stoul(std::string(hex.substr(n, 2)), nullptr, 16)));
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--count") {
    std::printf("%u\n", kBackupIterations);
    return 0;
  }
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s PASSPHRASE SALT-HEX [ITERATIONS] | --count\n", argv[0]);
    return 2;
  }
  std::string passphrase = argv[1];
  std::vector<UCHAR> salt = FromHex(argv[2]);
  const ULONGLONG iterations = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : kBackupIterations;
  BCRYPT_ALG_HANDLE prf = nullptr;
  std::vector<UCHAR> key(32);
  if (BCryptOpenAlgorithmProvider(&prf, BCRYPT_SHA256_ALGORITHM, nullptr,
                                  BCRYPT_ALG_HANDLE_HMAC_FLAG) != STATUS_SUCCESS ||
      BCryptDeriveKeyPBKDF2(prf, reinterpret_cast<PUCHAR>(passphrase.data()),
                            static_cast<ULONG>(passphrase.size()), salt.data(),
                            static_cast<ULONG>(salt.size()), iterations, key.data(),
                            static_cast<ULONG>(key.size()), 0) != STATUS_SUCCESS) {
    std::fprintf(stderr, "the derivation failed\n");
    return 1;
  }
  BCryptCloseAlgorithmProvider(prf, 0);
  for (std::size_t n = 0; n < key.size(); ++n) {
    std::printf(n == 0 ? "%02X" : ":%02X", key[n]);
  }
  std::printf("\n");
  return 0;
}
