// A pair in and out of the container: the blobs, CRYPT_NEWKEYSET, CRYPT_VERIFYCONTEXT, crypt32.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>

#include "key_pairs.h"
#include "posix_api.h"
#include "private_home.h"
#include "scratch_directory.h"
#include "unit_helpers.h"

namespace {

constexpr DWORD kBase64Lines = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCR;

Bytes BytesOf(const std::string& text) { return {text.begin(), text.end()}; }

mode_t PermissionsOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777U;
}

// The key's blob of the kind, exported in the two calls the tools make.
Bytes ExportBlob(HCRYPTKEY key, DWORD blob_type) {
  DWORD length = 0;
  EXPECT_TRUE(CryptExportKey(key, 0, blob_type, 0, nullptr, &length)) << std::hex << GetLastError();
  Bytes blob(length);
  EXPECT_TRUE(CryptExportKey(key, 0, blob_type, 0, blob.data(), &length))
      << std::hex << GetLastError();
  EXPECT_EQ(length, blob.size());
  return blob;
}

class PairBlobs : public testing::Test {
 protected:
  void TearDown() override {
    if (provider_ != 0) {
      CryptReleaseContext(provider_, 0);
    }
  }

  // Imports a blob into the default container; the last error on failure.
  DWORD Import(const Bytes& blob) {
    provider_ = provider_ != 0 ? provider_ : AcquireDefault();
    HCRYPTKEY key = 0;
    if (CryptImportKey(provider_, blob.data(), static_cast<DWORD>(blob.size()), 0, CRYPT_EXPORTABLE,
                       &key) == FALSE) {
      return GetLastError();
    }
    CryptDestroyKey(key);
    return ERROR_SUCCESS;
  }

  PrivateHome home_;
  HCRYPTPROV provider_ = 0;
};

TEST_F(PairBlobs, BlobsMatchOpenSsl) {
  const std::string pem = NewRsaPem(2048, PemForm::kPkcs8);
  ASSERT_EQ(Import(BytesOf(PrivateKeyBlobOf(pem))), ERROR_SUCCESS);
  HCRYPTKEY pair = 0;
  ASSERT_TRUE(CryptGetUserKey(provider_, AT_KEYEXCHANGE, &pair));
  EXPECT_EQ(ExportBlob(pair, PRIVATEKEYBLOB), BytesOf(PrivateKeyBlobOf(pem)));
  EXPECT_EQ(ExportBlob(pair, PUBLICKEYBLOB), BytesOf(PublicKeyBlobOf(pem)));
  // The container keeps it as its key file, for the user alone.
  EXPECT_EQ(FileContents(home_.KeyFile()), pem);
  EXPECT_EQ(PermissionsOf(home_.KeyFile()), 0600U);
  // A buffer too short is refused with the length needed.
  DWORD length = 10;
  Bytes short_buffer(length);
  EXPECT_FALSE(CryptExportKey(pair, 0, PRIVATEKEYBLOB, 0, short_buffer.data(), &length));
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  EXPECT_EQ(length, PrivateKeyBlobOf(pem).size());
  CryptDestroyKey(pair);
}

TEST_F(PairBlobs, ImportNeverReplaces) {
  const std::string first = NewRsaPem(1024, PemForm::kPkcs8);
  ASSERT_EQ(Import(BytesOf(PrivateKeyBlobOf(first))), ERROR_SUCCESS);
  EXPECT_EQ(Import(BytesOf(PrivateKeyBlobOf(NewRsaPem(1024, PemForm::kPkcs8)))), NTE_EXISTS);
  EXPECT_EQ(FileContents(home_.KeyFile()), first);
}

TEST_F(PairBlobs, BadNumbersRefused) {
  Bytes blob = BytesOf(PrivateKeyBlobOf(NewRsaPem(1024, PemForm::kPkcs8)));
  blob[20 + 128 + 5] ^= 0x01U;  // a bit of the first prime
  EXPECT_EQ(Import(blob), NTE_BAD_DATA);
  Bytes short_blob = BytesOf(PrivateKeyBlobOf(NewRsaPem(1024, PemForm::kPkcs8)));
  short_blob.pop_back();
  EXPECT_EQ(Import(short_blob), NTE_BAD_LEN);
  EXPECT_FALSE(std::filesystem::exists(home_.KeyFile()));
}

TEST_F(PairBlobs, NewKeysetMakesTheContainerOnce) {
  HCRYPTPROV provider = 0;
  ASSERT_TRUE(
      CryptAcquireContextW(&provider, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_NEWKEYSET))
      << std::hex << GetLastError();
  CryptReleaseContext(provider, 0);
  EXPECT_EQ(PermissionsOf(home_.Container()), 0700U);
  EXPECT_FALSE(
      CryptAcquireContextW(&provider, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_NEWKEYSET));
  EXPECT_EQ(GetLastError(), NTE_EXISTS);
}

// The size in the upper 16 flag bits, 3072 without; a size or flag not taken is refused.
TEST_F(PairBlobs, NewPairsTakeTheirSizeFromTheFlags) {
  HCRYPTPROV provider = 0;
  ASSERT_TRUE(CryptAcquireContextW(&provider, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL,
                                   CRYPT_VERIFYCONTEXT));
  for (const auto& [flags, bits] :
       {std::pair<DWORD, DWORD>{(2048U << 16U) | CRYPT_EXPORTABLE, 2048},
        std::pair<DWORD, DWORD>{CRYPT_EXPORTABLE, 3072}}) {
    HCRYPTKEY pair = 0;
    ASSERT_TRUE(CryptGenKey(provider, AT_KEYEXCHANGE, flags, &pair)) << std::hex << GetLastError();
    DWORD length = 0;
    ASSERT_TRUE(CryptExportKey(pair, 0, PUBLICKEYBLOB, 0, nullptr, &length));
    Bytes blob(length);
    ASSERT_TRUE(CryptExportKey(pair, 0, PUBLICKEYBLOB, 0, blob.data(), &length));
    RSAPUBKEY key{};
    std::memcpy(&key, blob.data() + sizeof(BLOBHEADER), sizeof key);
    EXPECT_EQ(key.bitlen, bits);
    CryptDestroyKey(pair);
  }
  for (const DWORD flags : {(1000U << 16U) | CRYPT_EXPORTABLE, (2048U << 16U) | 0x2U,
                            (32768U << 16U) | CRYPT_EXPORTABLE}) {
    HCRYPTKEY pair = 0;
    EXPECT_FALSE(CryptGenKey(provider, AT_KEYEXCHANGE, flags, &pair)) << std::hex << flags;
    EXPECT_EQ(GetLastError(), NTE_BAD_FLAGS);
  }
  CryptReleaseContext(provider, 0);
}

// A context of its own keeps nothing: a pair imported there is used there
// and stored nowhere.
TEST_F(PairBlobs, AVerifyContextKeepsNothing) {
  HCRYPTPROV provider = 0;
  ASSERT_TRUE(CryptAcquireContextW(&provider, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL,
                                   CRYPT_VERIFYCONTEXT));
  HCRYPTKEY none = 0;
  EXPECT_FALSE(CryptGetUserKey(provider, AT_KEYEXCHANGE, &none));
  EXPECT_EQ(GetLastError(), NTE_NO_KEY);
  const Bytes blob = BytesOf(PrivateKeyBlobOf(NewRsaPem(1024, PemForm::kPkcs8)));
  HCRYPTKEY pair = 0;
  ASSERT_TRUE(CryptImportKey(provider, blob.data(), static_cast<DWORD>(blob.size()), 0, 0, &pair));
  HCRYPTKEY session = 0;
  ASSERT_TRUE(CryptGenKey(provider, CALG_RC4, kExportableRc4KeyOf128Bits, &session));
  DWORD length = 0;
  ASSERT_TRUE(CryptExportKey(session, pair, SIMPLEBLOB, 0, nullptr, &length));
  Bytes wrapped(length);
  ASSERT_TRUE(CryptExportKey(session, pair, SIMPLEBLOB, 0, wrapped.data(), &length));
  HCRYPTKEY unwrapped = 0;
  ASSERT_TRUE(CryptImportKey(provider, wrapped.data(), length, pair, 0, &unwrapped))
      << std::hex << GetLastError();
  std::array<BYTE, 16> sent{};
  std::array<BYTE, 16> received{};
  DWORD count = 16;
  ASSERT_TRUE(CryptEncrypt(session, 0, TRUE, 0, sent.data(), &count, 16));
  ASSERT_TRUE(CryptEncrypt(unwrapped, 0, TRUE, 0, received.data(), &count, 16));
  EXPECT_EQ(sent, received);
  for (const HCRYPTKEY key : {pair, session, unwrapped}) {
    CryptDestroyKey(key);
  }
  CryptReleaseContext(provider, 0);
  EXPECT_FALSE(std::filesystem::exists(home_.Container()));
}

TEST(CertificateHash, IsTheSha256OfTheBytes) {
  const std::string data = "the public key's DER";
  std::array<BYTE, 32> hash{};
  DWORD length = hash.size();
  ASSERT_TRUE(CryptHashCertificate2(u"SHA256", 0, nullptr,
                                    reinterpret_cast<const BYTE*>(data.data()),
                                    static_cast<DWORD>(data.size()), hash.data(), &length));
  std::array<unsigned char, 32> expected{};
  unsigned int expected_length = 0;
  EVP_Digest(data.data(), data.size(), expected.data(), &expected_length, EVP_sha256(), nullptr);
  EXPECT_EQ(length, 32U);
  EXPECT_EQ(hash, expected);
  EXPECT_FALSE(CryptHashCertificate2(u"MD5", 0, nullptr, hash.data(), 1, hash.data(), &length));
  EXPECT_EQ(GetLastError(), NTE_BAD_ALGID);
}

// Base64 as OpenSSL writes it: lines of 64 characters, each ended by a line
// feed, for every length of a last group.
TEST(Base64Text, RoundTripsAndMatchesOpenSsl) {
  for (std::size_t size : {0U, 1U, 2U, 3U, 47U, 48U, 49U, 100U, 1217U}) {
    const Bytes data = Pattern(size);
    DWORD characters = 0;
    ASSERT_TRUE(CryptBinaryToStringA(data.data(), static_cast<DWORD>(data.size()), kBase64Lines,
                                     nullptr, &characters));
    std::string text(characters, '\0');
    ASSERT_TRUE(CryptBinaryToStringA(data.data(), static_cast<DWORD>(data.size()), kBase64Lines,
                                     text.data(), &characters));
    text.resize(characters);
    std::string expected;
    for (std::size_t at = 0; at < size; at += 48) {
      const std::size_t take = std::min<std::size_t>(48, size - at);
      std::string line(4 * ((take + 2) / 3) + 1, '\0');
      const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(line.data()),
                                         data.data() + at, static_cast<int>(take));
      expected += line.substr(0, static_cast<std::size_t>(length)) + "\n";
    }
    EXPECT_EQ(text, expected) << size;

    DWORD length = 0;
    ASSERT_TRUE(CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()),
                                     CRYPT_STRING_BASE64, nullptr, &length, nullptr, nullptr));
    Bytes back(length);
    ASSERT_TRUE(CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()),
                                     CRYPT_STRING_BASE64, back.data(), &length, nullptr, nullptr));
    EXPECT_EQ(back, data) << size;
  }
}

TEST(Base64Text, TextThatIsNotBase64IsRefused) {
  for (const char* text : {"AB*D", "A===", "AB=C", "ABCDE", "AB==CD==", "====", "ABC=="}) {
    DWORD length = 0;
    EXPECT_FALSE(
        CryptStringToBinaryA(text, 0, CRYPT_STRING_BASE64, nullptr, &length, nullptr, nullptr))
        << text;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << text;
  }
  DWORD length = 0;
  EXPECT_TRUE(CryptStringToBinaryA("QUJD\r\n RA==\n", 0, CRYPT_STRING_BASE64, nullptr, &length,
                                   nullptr, nullptr));
  EXPECT_EQ(length, 4U);
}

}  // namespace
