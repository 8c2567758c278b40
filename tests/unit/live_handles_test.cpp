// Released or forged handles are refused without a read behind them (ASan would end the test).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "files/file_object.h"
#include "platform/key_sizes.h"
#include "posix_api.h"
#include "scratch_directory.h"
#include "text/utf_text.h"

namespace {

// Memory that looks like an object of the size: the bytes of a live one.
struct alignas(std::max_align_t) Forged {
  // Zero-filled, so whatever a test doesn't copy in stays zero. The size only has to cover the
  // largest copy made into it.
  std::array<unsigned char, 4096> bytes{};
};

TEST(LiveHandles, StaleFileHandlesRefused) {
  const ScratchDirectory scratch;
  scratch.Write("file", "contents");
  const std::u16string name = DecodeUtf8Lossless(scratch.PathOf("file"));
  const HANDLE file = CreateFileW(name.c_str(), FILE_READ_DATA, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  Forged forged;
  static_assert(sizeof(FileObject) <= sizeof(forged.bytes));
  // Copied while the file is still open, because after CloseHandle the object's memory may no
  // longer be readable. The copy has the right contents at an address that was never handed out,
  // so a check of contents alone would take it for a live handle.
  std::memcpy(forged.bytes.data(), file, sizeof(FileObject));
  ASSERT_TRUE(CloseHandle(file));

  // The first value was a real handle until the close; the second never was one. Both must get the
  // same refusal from reading and from closing.
  for (const HANDLE handle : {file, static_cast<HANDLE>(forged.bytes.data())}) {
    std::array<BYTE, 4> data{};
    DWORD count = 0;
    EXPECT_FALSE(ReadFile(handle, data.data(), 4, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(handle));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
}

TEST(LiveHandles, StaleProviderHandlesRefused) {
  HCRYPTPROV provider = 0;
  ASSERT_TRUE(CryptAcquireContextW(&provider, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL,
                                   CRYPT_VERIFYCONTEXT));
  HCRYPTHASH hash = 0;
  ASSERT_TRUE(CryptCreateHash(provider, CALG_MD5, 0, 0, &hash));
  HCRYPTKEY key = 0;
  ASSERT_TRUE(CryptDeriveKey(provider, CALG_RC4, hash, kRc4KeyOf128Bits, &key));
  Forged forged_key;
  // The handle's value is used as the key object's address here. 4 * 8 = 32 bytes are taken while
  // the key is alive, and the rest of the buffer stays zero.
  std::memcpy(forged_key.bytes.data(), reinterpret_cast<const void*>(key),  // NOLINT
              sizeof(std::uint64_t) * 4);
  // Hash, key and provider handles are plain integers of one type, so this single address can
  // stand in for each kind in the loops below.
  const auto forged = reinterpret_cast<ULONG_PTR>(forged_key.bytes.data());
  std::array<BYTE, 8> data{};
  DWORD length = 8;

  // One kind's handle is not another's.
  EXPECT_FALSE(CryptHashData(key, data.data(), 8, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_HASH);
  EXPECT_FALSE(CryptDestroyKey(hash));
  EXPECT_EQ(GetLastError(), NTE_BAD_KEY);

  // These have to succeed, or the loops below would be trying live handles. The hash and the key
  // go before the provider they were made from.
  ASSERT_TRUE(CryptDestroyHash(hash));
  ASSERT_TRUE(CryptDestroyKey(key));
  ASSERT_TRUE(CryptReleaseContext(provider, 0));
  for (const HCRYPTHASH stale : {hash, forged}) {
    EXPECT_FALSE(CryptHashData(stale, data.data(), 8, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_HASH);
    EXPECT_FALSE(CryptDestroyHash(stale));
    EXPECT_EQ(GetLastError(), NTE_BAD_HASH);
  }
  for (const HCRYPTKEY stale : {key, forged}) {
    EXPECT_FALSE(CryptEncrypt(stale, 0, TRUE, 0, data.data(), &length, 8));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEY);
    EXPECT_FALSE(CryptDestroyKey(stale));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEY);
  }
  for (const HCRYPTPROV stale : {provider, forged}) {
    HCRYPTHASH none = 0;
    EXPECT_FALSE(CryptCreateHash(stale, CALG_MD5, 0, 0, &none));
    // The code depends on the call as well as on the handle: the same stale provider gives
    // NTE_BAD_UID here and ERROR_INVALID_HANDLE on release.
    EXPECT_EQ(GetLastError(), NTE_BAD_UID);
    EXPECT_FALSE(CryptReleaseContext(stale, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
}

TEST(LiveHandles, StaleCngHandlesRefused) {
  BCRYPT_ALG_HANDLE aes = nullptr;
  ASSERT_EQ(BCryptOpenAlgorithmProvider(&aes, BCRYPT_AES_ALGORITHM, nullptr, 0), STATUS_SUCCESS);
  std::u16string mode(BCRYPT_CHAIN_MODE_CBC);
  // The length is in bytes and counts the closing zero, so n code units give (n + 1) * 2. The name
  // is in a std::u16string because the call takes a pointer to non-const bytes.
  ASSERT_EQ(BCryptSetProperty(aes, BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(mode.data()),
                              static_cast<ULONG>((mode.size() + 1) * sizeof(char16_t)), 0),
            STATUS_SUCCESS);
  std::array<UCHAR, 16> secret{};
  BCRYPT_KEY_HANDLE key = nullptr;
  ASSERT_EQ(BCryptGenerateSymmetricKey(aes, &key, nullptr, 0, secret.data(), 16, 0),
            STATUS_SUCCESS);
  Forged forged;
  // The copy comes before the key is destroyed, and the same bytes are later offered as an
  // algorithm handle too.
  std::memcpy(forged.bytes.data(), key, 16);
  ASSERT_EQ(BCryptDestroyKey(key), STATUS_SUCCESS);
  ASSERT_EQ(BCryptCloseAlgorithmProvider(aes, 0), STATUS_SUCCESS);
  for (void* stale : {key, static_cast<void*>(forged.bytes.data())}) {
    EXPECT_EQ(BCryptDestroyKey(stale), STATUS_INVALID_HANDLE);
  }
  for (void* stale : {aes, static_cast<void*>(forged.bytes.data())}) {
    EXPECT_EQ(BCryptCloseAlgorithmProvider(stale, 0), STATUS_INVALID_HANDLE);
  }
}

}  // namespace
