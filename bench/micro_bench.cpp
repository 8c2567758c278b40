// Micro-benchmark: our RC4 against OpenSSL's RC4 (the legacy provider through
// EVP, which is what `openssl enc -rc4` runs, and the low-level RC4() entry of
// the same assembly), on 1000-byte pieces and on 1 MiB in one call; and MD5
// through EVP. Each case enciphers a 1 MiB buffer per iteration, cut into
// pieces of the benchmark's argument, so bytes_per_second compares directly.
// RC4() and RC4_set_key() are deprecated in OpenSSL 3; they are measured as
// the bare assembly, without EVP around it.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rc4.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "crypto/rc4.h"

namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
constexpr std::array<std::uint8_t, 16> kKey = {0x70, 0x35, 0x0f, 0x60, 0x27, 0xbc, 0xe3, 0x71,
                                               0x3f, 0x6b, 0x76, 0x47, 0x30, 0x84, 0x30, 0x9b};

std::vector<std::uint8_t> Buffer() {
  std::vector<std::uint8_t> buffer(kBufferBytes);
  for (std::size_t n = 0; n < buffer.size(); ++n) {
    buffer[n] = static_cast<std::uint8_t>(n * 131);
  }
  return buffer;
}

template <typename Encipher>
void InPieces(benchmark::State& state, Encipher&& encipher) {
  const auto piece = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> buffer = Buffer();
  for (auto _ : state) {
    for (std::size_t done = 0; done < buffer.size(); done += piece) {
      encipher(buffer.data() + done, std::min(piece, buffer.size() - done));
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(buffer.size()));
}

void Rc4Ours(benchmark::State& state) {
  Rc4 cipher(kKey);
  InPieces(state,
           [&cipher](std::uint8_t* data, std::size_t length) { cipher.Apply(data, length); });
}

// The portable C++ form alone, which Apply runs where the x86-64 rounds cannot.
void Rc4OursPortable(benchmark::State& state) {
  Rc4 cipher(kKey);
  InPieces(state, [&cipher](std::uint8_t* data, std::size_t length) {
    cipher.ApplyPortable(data, length);
  });
}

// OpenSSL's legacy provider in a library context of its own.
void Rc4OpenSslEvp(benchmark::State& state) {
  OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
  OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(context, "legacy");
  EVP_CIPHER* cipher = legacy != nullptr ? EVP_CIPHER_fetch(context, "RC4", nullptr) : nullptr;
  EVP_CIPHER_CTX* cipher_context = EVP_CIPHER_CTX_new();
  if (cipher == nullptr ||
      EVP_EncryptInit_ex2(cipher_context, cipher, kKey.data(), nullptr, nullptr) != 1) {
    state.SkipWithError("OpenSSL's legacy provider (RC4) cannot be loaded");
  } else {
    InPieces(state, [cipher_context](std::uint8_t* data, std::size_t length) {
      int out = 0;
      EVP_EncryptUpdate(cipher_context, data, &out, data, static_cast<int>(length));
    });
  }
  EVP_CIPHER_CTX_free(cipher_context);
  EVP_CIPHER_free(cipher);
  if (legacy != nullptr) {
    OSSL_PROVIDER_unload(legacy);
  }
  OSSL_LIB_CTX_free(context);
}

void Rc4OpenSslLowLevel(benchmark::State& state) {
  RC4_KEY key;
  RC4_set_key(&key, static_cast<int>(kKey.size()), kKey.data());
  InPieces(state,
           [&key](std::uint8_t* data, std::size_t length) { RC4(&key, length, data, data); });
}

// MD5 through EVP over `range` bytes: 3 is the password "abc" as the tools hash it.
void Md5Evp(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> input(length, 0x61);
  EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  std::array<unsigned char, 16> digest{};
  for (auto _ : state) {
    unsigned int digest_length = 0;
    EVP_DigestInit_ex2(context, md5, nullptr);
    EVP_DigestUpdate(context, input.data(), input.size());
    EVP_DigestFinal_ex(context, digest.data(), &digest_length);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(length));
  EVP_MD_CTX_free(context);
  EVP_MD_free(md5);
}

}  // namespace

BENCHMARK(Rc4Ours)->Arg(1000)->Arg(kBufferBytes);
BENCHMARK(Rc4OursPortable)->Arg(1000)->Arg(kBufferBytes);
BENCHMARK(Rc4OpenSslEvp)->Arg(1000)->Arg(kBufferBytes);
BENCHMARK(Rc4OpenSslLowLevel)->Arg(1000)->Arg(kBufferBytes);
BENCHMARK(Md5Evp)->Arg(3)->Arg(1000)->Arg(kBufferBytes);

BENCHMARK_MAIN();
