// The backups' cipher and form: published vectors, one passphrase alone, counts both builds run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "forms/encrypted_key_file.h"
#include "forms/encrypted_key_info.h"

namespace {

// Takes the characters without a terminating zero, so a password's or salt's size is its number of
// characters.
std::vector<UCHAR> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Two lower-case digits for each byte, the high half first: 0x0c becomes "0c". Comparing text lets
// a failed expectation print readable values.
std::string Hex(const std::vector<UCHAR>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const UCHAR byte : bytes) {
    hex += kDigits[byte >> 4U];
    hex += kDigits[byte & 0xFU];
  }
  return hex;
}

std::vector<UCHAR> FromHex(const std::string& hex) {
  std::vector<UCHAR> bytes;
  // Written as n + 1 < size so that an empty string does not wrap below zero; a single digit left
  // at the end is ignored.
  for (std::size_t n = 0; n + 1 < hex.size(); n += 2) {
    bytes.push_back(static_cast<UCHAR>(std::stoul(hex.substr(n, 2), nullptr, 16)));
  }
  return bytes;
}

struct Pbkdf2Vector {
  const WCHAR* digest;
  const char* password;
  const char* salt;
  ULONGLONG iterations;
  // In hexadecimal; its length also decides how many bytes the test asks for.
  const char* key;
};

// RFC 6070 for HMAC-SHA-1; the same inputs under HMAC-SHA-256 as published
// beside it and as `openssl kdf` derives them.
TEST(CngCalls, Pbkdf2GivesThePublishedKeys) {
  // The 25-byte key is longer than one SHA-1 output of 20 bytes, so it also covers the joining of
  // a second, truncated block.
  const Pbkdf2Vector vectors[] = {
      {BCRYPT_SHA1_ALGORITHM, "password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {BCRYPT_SHA1_ALGORITHM, "password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      {BCRYPT_SHA1_ALGORITHM, "passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt",
       4096, "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {BCRYPT_SHA256_ALGORITHM, "password", "salt", 1,
       "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
      {BCRYPT_SHA256_ALGORITHM, "password", "salt", 4096,
       "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
  };
  for (const Pbkdf2Vector& vector : vectors) {
    BCRYPT_ALG_HANDLE prf = nullptr;
    // The flag opens the digest as HMAC, the keyed function that PBKDF2 runs on; a plain hash
    // handle does not serve.
    ASSERT_EQ(
        BCryptOpenAlgorithmProvider(&prf, vector.digest, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG),
        STATUS_SUCCESS);
    std::vector<UCHAR> password = Bytes(vector.password);
    std::vector<UCHAR> salt = Bytes(vector.salt);
    // Two digits make a byte, so 40 digits ask for 20 bytes.
    std::vector<UCHAR> key(std::string(vector.key).size() / 2);
    EXPECT_EQ(BCryptDeriveKeyPBKDF2(prf, password.data(), static_cast<ULONG>(password.size()),
                                    salt.data(), static_cast<ULONG>(salt.size()), vector.iterations,
                                    key.data(), static_cast<ULONG>(key.size()), 0),
              STATUS_SUCCESS);
    EXPECT_EQ(Hex(key), vector.key) << vector.password << " " << vector.iterations;
    EXPECT_EQ(BCryptCloseAlgorithmProvider(prf, 0), STATUS_SUCCESS);
  }
}

// NIST SP 800-38A F.2.5 and F.2.6, padded: the IV comes back as the last block; bad padding
// refused.
TEST(CngCalls, AesCbcGivesThePublishedBlocks) {
  BCRYPT_ALG_HANDLE aes = nullptr;
  ASSERT_EQ(BCryptOpenAlgorithmProvider(&aes, BCRYPT_AES_ALGORITHM, nullptr, 0), STATUS_SUCCESS);
  std::u16string mode(BCRYPT_CHAIN_MODE_CBC);
  // The mode is set before the key is generated, because the key takes it over from the algorithm
  // handle. The size is in bytes and includes the terminating zero, hence the + 1 and the factor.
  ASSERT_EQ(BCryptSetProperty(aes, BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(mode.data()),
                              static_cast<ULONG>((mode.size() + 1) * sizeof(char16_t)), 0),
            STATUS_SUCCESS);
  std::vector<UCHAR> secret =
      FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  BCRYPT_KEY_HANDLE key = nullptr;
  ASSERT_EQ(BCryptGenerateSymmetricKey(aes, &key, nullptr, 0, secret.data(),
                                       static_cast<ULONG>(secret.size()), 0),
            STATUS_SUCCESS);
  std::vector<UCHAR> plain =
      FromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
  std::vector<UCHAR> iv = FromHex("000102030405060708090a0b0c0d0e0f");
  // The 32 bytes of plaintext already fill two blocks, so the padding takes a whole block of its
  // own: 48 bytes.
  std::vector<UCHAR> cipher(48);
  ULONG length = 0;
  ASSERT_EQ(BCryptEncrypt(key, plain.data(), static_cast<ULONG>(plain.size()), nullptr, iv.data(),
                          static_cast<ULONG>(iv.size()), cipher.data(),
                          static_cast<ULONG>(cipher.size()), &length, BCRYPT_BLOCK_PADDING),
            STATUS_SUCCESS);
  ASSERT_EQ(length, 48U);
  // Only the first two blocks, 64 digits, are published values; the third enciphers the padding.
  EXPECT_EQ(Hex(cipher).substr(0, 64),
            "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d");
  EXPECT_EQ(iv, std::vector<UCHAR>(cipher.begin() + 32, cipher.end()));

  std::vector<UCHAR> back(48);
  // The calls write the chaining value back into iv, so it is set again before each one that has
  // to start at the first block.
  iv = FromHex("000102030405060708090a0b0c0d0e0f");
  ASSERT_EQ(
      BCryptDecrypt(key, cipher.data(), length, nullptr, iv.data(), static_cast<ULONG>(iv.size()),
                    back.data(), static_cast<ULONG>(back.size()), &length, BCRYPT_BLOCK_PADDING),
      STATUS_SUCCESS);
  // length now holds the 32 bytes without padding, while the buffer was sized for all 48.
  back.resize(length);
  EXPECT_EQ(back, plain);
  // A single changed bit garbles the whole last block when it is deciphered, and with it the
  // padding.
  cipher[47] ^= 1U;  // the padding's block
  iv = FromHex("000102030405060708090a0b0c0d0e0f");
  EXPECT_NE(BCryptDecrypt(key, cipher.data(), 48, nullptr, iv.data(), static_cast<ULONG>(iv.size()),
                          back.data(), 48, &length, BCRYPT_BLOCK_PADDING),
            STATUS_SUCCESS);

  // Without the padding flag, whole blocks come back as they are, padding
  // and all, and a part of a block is refused.
  iv = FromHex("000102030405060708090a0b0c0d0e0f");
  // Flipping the same bit again restores the ciphertext.
  cipher[47] ^= 1U;
  back.resize(48);
  ASSERT_EQ(BCryptDecrypt(key, cipher.data(), 48, nullptr, iv.data(), static_cast<ULONG>(iv.size()),
                          back.data(), static_cast<ULONG>(back.size()), &length, 0),
            STATUS_SUCCESS);
  ASSERT_EQ(length, 48U);
  EXPECT_EQ(std::vector<UCHAR>(back.begin(), back.begin() + 32), plain);
  EXPECT_EQ(std::vector<UCHAR>(back.begin() + 32, back.end()), std::vector<UCHAR>(16, 16));
  // 40 bytes are two blocks and a half.
  EXPECT_EQ(BCryptDecrypt(key, cipher.data(), 40, nullptr, iv.data(), static_cast<ULONG>(iv.size()),
                          back.data(), 48, &length, 0),
            STATUS_INVALID_BUFFER_SIZE);
  EXPECT_EQ(BCryptDestroyKey(key), STATUS_SUCCESS);
  EXPECT_EQ(BCryptCloseAlgorithmProvider(aes, 0), STATUS_SUCCESS);
}

// The block padding is judged here, alike for every build: 1 to 16 bytes,
// each of them holding their count.
TEST(EncryptedKeyForm, BlockPaddingWholeOrNot) {
  // Builds data bytes of 0x41 followed by the given padding; the caller picks the sizes, so the
  // total need not be a whole number of blocks.
  const auto padded = [](std::size_t data, const std::vector<UCHAR>& padding) {
    std::vector<UCHAR> blocks(data + padding.size(), 0x41);
    std::copy(padding.begin(), padding.end(), blocks.begin() + static_cast<std::ptrdiff_t>(data));
    return blocks;
  };
  EXPECT_EQ(UnpaddedLength(padded(15, {1})), 15U);
  EXPECT_EQ(UnpaddedLength(padded(3, std::vector<UCHAR>(13, 13))), 3U);
  EXPECT_EQ(UnpaddedLength(padded(16, std::vector<UCHAR>(16, 16))), 16U);
  // Nothing but padding is valid and leaves length 0, which is a result and not the refusal that
  // an empty optional stands for.
  EXPECT_EQ(UnpaddedLength(std::vector<UCHAR>(16, 16)), 0U);
  // The last byte gives a believable count of 13, but the twelve before it are zero. one_byte_off
  // has a single wrong byte in the middle, so a check of the last byte or of the ends alone would
  // let it through.
  std::vector<UCHAR> zeros_then_count(12, 0);
  zeros_then_count.push_back(13);
  std::vector<UCHAR> one_byte_off(13, 13);
  one_byte_off[4] = 12;
  // The other refusals are a count of 0, a count of 17 that exceeds a block although the 32 bytes
  // are whole blocks, three bytes that fill no block, and no bytes at all.
  for (const std::vector<UCHAR>& refused :
       {padded(3, zeros_then_count), padded(3, one_byte_off), padded(15, {0}),
        padded(15, std::vector<UCHAR>(17, 17)), std::vector<UCHAR>(3, 4), std::vector<UCHAR>()}) {
    EXPECT_FALSE(UnpaddedLength(refused).has_value()) << Hex(refused);
  }
}

// Back under its passphrase alone, the count read as written; one no build can run is damage.
TEST(EncryptedKeyForm, ComesBackUnderItsPassphraseAlone) {
  const std::vector<BYTE> key_info = Bytes("a PrivateKeyInfo's DER, 39 bytes long.");
  std::vector<BYTE> der;
  NTSTATUS status = STATUS_SUCCESS;
  ASSERT_TRUE(EncipherPrivateKey(key_info, Bytes("pass"), 1000, der, status));
  Pbes2Form form;
  ASSERT_EQ(ReadEncryptedPrivateKeyInfo(der, form).reading, EncryptedKeyReading::kPbes2);
  EXPECT_EQ(form.iterations, 1000U);
  EXPECT_EQ(form.digest, KeyDerivationDigest::kSha256);
  EXPECT_EQ(form.key_length, 32U);
  EXPECT_EQ(form.salt.size(), 16U);
  // The text is longer than two blocks and shorter than three, so its padding brings it to 48.
  EXPECT_EQ(form.encrypted.size(), 48U);
  SecretBytes plain;
  ASSERT_EQ(DecipherPrivateKey(form, Bytes("pass"), plain, status), Deciphering::kDone);
  EXPECT_EQ(std::vector<BYTE>(plain.data(), plain.data() + plain.size()), key_info);
  SecretBytes wrong;
  // A wrong passphrase unpads now and then, to what is then no key.
  const Deciphering other = DecipherPrivateKey(form, Bytes("Pass"), wrong, status);
  // A garbled last byte of 1 is already valid padding, about once in 256 tries, so success is
  // accepted as long as the bytes differ from the key.
  EXPECT_TRUE(other == Deciphering::kWrongOrDamaged ||
              std::vector<BYTE>(wrong.data(), wrong.data() + wrong.size()) != key_info);

  // The limit lies between 0x7FFFFFFF, the largest signed 32-bit value, and 0x80000000; the counts
  // take both sides of it and both ends of the range.
  for (const std::uint32_t count : {1U, 0x7FFFFFFFU, 0x80000000U, 0xFFFFFFFFU}) {
    // Only the count changes in the copy. The form is written and read but not deciphered, so even
    // the largest count costs no derivation.
    Pbes2Form counted = form;
    counted.iterations = count;
    const std::vector<BYTE> written = EncryptedPrivateKeyInfo(counted);
    Pbes2Form read;
    const EncryptedKeyReading reading = ReadEncryptedPrivateKeyInfo(written, read).reading;
    if (count <= 0x7FFFFFFFU) {
      EXPECT_EQ(reading, EncryptedKeyReading::kPbes2) << count;
      EXPECT_EQ(read.iterations, count);
    } else {
      EXPECT_EQ(reading, EncryptedKeyReading::kDamaged) << count;
    }
  }
}

}  // namespace
