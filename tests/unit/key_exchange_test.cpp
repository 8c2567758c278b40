// The container's exchange pair and the session keys wrapped with it, and their key lengths.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "posix_api.h"
#include "private_home.h"
#include "scratch_directory.h"
#include "unit_helpers.h"

namespace {

constexpr std::size_t kHeaderLength = 12;
constexpr std::size_t kSessionKeyLength = 16;

void WriteFileBytes(const std::string& path, std::string_view contents, mode_t mode) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  }
  chmod(path.c_str(), mode);
}

mode_t PermissionsOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777U;
}

// OpenSSL pieces the tests use to make and read key files on their own.
EVP_PKEY* NewRsa(unsigned bits) { return EVP_RSA_gen(bits); }

std::string Pkcs8Pem(EVP_PKEY* pair) {
  BIO* memory = BIO_new(BIO_s_mem());
  PEM_write_bio_PKCS8PrivateKey(memory, pair, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long length = BIO_get_mem_data(memory, &data);
  std::string pem(data, static_cast<std::size_t>(length));
  BIO_free(memory);
  return pem;
}

EVP_PKEY* ParsePem(const std::string& pem) {
  BIO* memory = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* pair = PEM_read_bio_PrivateKey(memory, nullptr, nullptr, nullptr);
  BIO_free(memory);
  return pair;
}

// RSA with the given padding under the pair, encrypting or decrypting.
Bytes RsaApply(EVP_PKEY* pair, const Bytes& input, int padding, bool decrypting) {
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_pkey(nullptr, pair, nullptr);
  Bytes output(static_cast<std::size_t>(EVP_PKEY_get_size(pair)));
  std::size_t length = output.size();
  const bool ready =
      (decrypting ? EVP_PKEY_decrypt_init(context) : EVP_PKEY_encrypt_init(context)) == 1 &&
      EVP_PKEY_CTX_set_rsa_padding(context, padding) == 1;
  const int done =
      !ready       ? 0
      : decrypting ? EVP_PKEY_decrypt(context, output.data(), &length, input.data(), input.size())
                   : EVP_PKEY_encrypt(context, output.data(), &length, input.data(), input.size());
  EVP_PKEY_CTX_free(context);
  output.resize(done == 1 ? length : 0);
  return output;
}

// The RSA part of a blob as a number, most significant byte first.
Bytes WrappedPart(const Bytes& blob) {
  return {blob.rbegin(), blob.rend() - static_cast<std::ptrdiff_t>(kHeaderLength)};
}

Bytes WithWrappedPart(Bytes blob, const Bytes& wrapped) {
  blob.resize(kHeaderLength);
  blob.insert(blob.end(), wrapped.rbegin(), wrapped.rend());
  return blob;
}

HCRYPTKEY NewSessionKey(HCRYPTPROV provider) {
  HCRYPTKEY key = 0;
  EXPECT_TRUE(CryptGenKey(provider, CALG_RC4, kExportableRc4KeyOf128Bits, &key));
  return key;
}

Bytes Export(HCRYPTKEY session, HCRYPTKEY exchange) {
  DWORD length = 0;
  EXPECT_TRUE(CryptExportKey(session, exchange, SIMPLEBLOB, 0, nullptr, &length))
      << std::hex << GetLastError();
  Bytes blob(length);
  EXPECT_TRUE(CryptExportKey(session, exchange, SIMPLEBLOB, 0, blob.data(), &length))
      << std::hex << GetLastError();
  EXPECT_EQ(length, blob.size());
  return blob;
}

// The first bytes of the key's keystream, as one final piece.
Bytes Keystream(HCRYPTKEY key, DWORD length) {
  Bytes stream(length, 0);
  EXPECT_TRUE(CryptEncrypt(key, 0, TRUE, 0, stream.data(), &length, length));
  return stream;
}

// One import, its key destroyed; the last error after a failure.
DWORD ImportResult(HCRYPTPROV provider, const Bytes& blob) {
  HCRYPTKEY key = 7;
  const BOOL imported =
      CryptImportKey(provider, blob.data(), static_cast<DWORD>(blob.size()), 0, 0, &key);
  if (imported == FALSE) {
    EXPECT_EQ(key, 0U);
    return GetLastError();
  }
  EXPECT_TRUE(CryptDestroyKey(key));
  return ERROR_SUCCESS;
}

// ---------------------------------------------------------------------------
// The first pair of an empty container.

TEST(FirstExchangePair, CreatedPrivateEvenUnderUmaskZero) {
  const PrivateHome home;
  const mode_t saved_umask = umask(0);
  const HCRYPTPROV provider = AcquireDefault();

  HCRYPTKEY exchange = 5;
  EXPECT_FALSE(CryptGetUserKey(provider, AT_KEYEXCHANGE, &exchange));
  EXPECT_EQ(GetLastError(), NTE_NO_KEY);
  EXPECT_EQ(exchange, 0U);
  EXPECT_EQ(ImportResult(provider, Bytes(396, 1)), NTE_NO_KEY);
  EXPECT_TRUE(std::filesystem::is_empty(home.Container()));

  const BOOL generated = CryptGenKey(provider, AT_KEYEXCHANGE, CRYPT_EXPORTABLE, &exchange);
  umask(saved_umask);
  ASSERT_TRUE(generated) << std::hex << GetLastError();

  EXPECT_EQ(PermissionsOf(home.Container()), 0700U);
  EXPECT_EQ(PermissionsOf(home.KeyFile()), 0600U);
  std::set<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(home.Container())) {
    entries.insert(entry.path().filename().string());
  }
  EXPECT_EQ(entries, std::set<std::string>{kKeyFileName});

  const std::string pem = FileContents(home.KeyFile());
  EXPECT_EQ(pem.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0U);
  EVP_PKEY* stored = ParsePem(pem);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(EVP_PKEY_get_base_id(stored), EVP_PKEY_RSA);
  EXPECT_EQ(EVP_PKEY_get_bits(stored), 3072);
  BIGNUM* exponent = nullptr;
  ASSERT_EQ(EVP_PKEY_get_bn_param(stored, "e", &exponent), 1);
  EXPECT_EQ(BN_get_word(exponent), 65537U);
  BN_free(exponent);

  // The stored pair is what later runs retrieve: a blob exported under it
  // unwraps with the file's private key.
  HCRYPTKEY retrieved = 0;
  ASSERT_TRUE(CryptGetUserKey(provider, AT_KEYEXCHANGE, &retrieved)) << std::hex << GetLastError();
  const HCRYPTKEY session = NewSessionKey(provider);
  const Bytes blob = Export(session, retrieved);
  EXPECT_EQ(RsaApply(stored, WrappedPart(blob), RSA_PKCS1_PADDING, true).size(), kSessionKeyLength);

  EVP_PKEY_free(stored);
  EXPECT_TRUE(CryptDestroyKey(session));
  EXPECT_TRUE(CryptDestroyKey(retrieved));
  EXPECT_TRUE(CryptDestroyKey(exchange));
  EXPECT_TRUE(CryptReleaseContext(provider, 0));
}

// ---------------------------------------------------------------------------
// Export and import under one generated 3072-bit pair, shared by the suite.

class KeyExchangeTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new PrivateHome;
    provider_ = AcquireDefault();
    ASSERT_TRUE(CryptGenKey(provider_, AT_KEYEXCHANGE, CRYPT_EXPORTABLE, &exchange_))
        << std::hex << GetLastError();
    private_key_ = ParsePem(FileContents(home_->KeyFile()));
    ASSERT_NE(private_key_, nullptr);
  }

  static void TearDownTestSuite() {
    EVP_PKEY_free(private_key_);
    CryptDestroyKey(exchange_);
    CryptReleaseContext(provider_, 0);
    delete home_;
    home_ = nullptr;
  }

  void SetUp() override { session_ = NewSessionKey(provider_); }
  void TearDown() override { EXPECT_TRUE(CryptDestroyKey(session_)); }

  // A blob whose RSA part is the given padded block, enciphered raw.
  static Bytes BlobOfBlock(const Bytes& header_source, const Bytes& block) {
    return WithWrappedPart(header_source, RsaApply(private_key_, block, RSA_NO_PADDING, false));
  }

  // A correct PKCS #1 v1.5 block type 2 around the message.
  static Bytes PaddedBlock(const Bytes& message) {
    Bytes block(static_cast<std::size_t>(EVP_PKEY_get_size(private_key_)), 0);
    block[1] = 0x02;
    const std::size_t separator = block.size() - message.size() - 1;
    for (std::size_t at = 2; at < separator; ++at) {
      do {
        RAND_bytes(&block[at], 1);
      } while (block[at] == 0);
    }
    std::copy(message.begin(), message.end(),
              block.begin() + static_cast<std::ptrdiff_t>(separator) + 1);
    return block;
  }

  static PrivateHome* home_;
  static HCRYPTPROV provider_;
  static HCRYPTKEY exchange_;
  static EVP_PKEY* private_key_;
  HCRYPTKEY session_ = 0;
};

PrivateHome* KeyExchangeTest::home_ = nullptr;
HCRYPTPROV KeyExchangeTest::provider_ = 0;
HCRYPTKEY KeyExchangeTest::exchange_ = 0;
EVP_PKEY* KeyExchangeTest::private_key_ = nullptr;

TEST_F(KeyExchangeTest, BlobHasThePlatformLayout) {
  DWORD length = 0;
  ASSERT_TRUE(CryptExportKey(session_, exchange_, SIMPLEBLOB, 0, nullptr, &length));
  EXPECT_EQ(length, 396U);
  const Bytes blob = Export(session_, exchange_);
  ASSERT_EQ(blob.size(), 396U);
  const Bytes header(blob.begin(), blob.begin() + kHeaderLength);
  EXPECT_EQ(header,
            (Bytes{0x01, 0x02, 0x00, 0x00, 0x01, 0x68, 0x00, 0x00, 0x00, 0xa4, 0x00, 0x00}));

  // Reversed, the last 384 bytes are PKCS #1 v1.5 under the public half,
  // holding the raw RC4 key: its keystream is the session key's.
  const Bytes raw_key = RsaApply(private_key_, WrappedPart(blob), RSA_PKCS1_PADDING, true);
  ASSERT_EQ(raw_key.size(), kSessionKeyLength);
  EXPECT_EQ(Keystream(session_, 64), Rc4Keystream(raw_key, 64));
}

TEST_F(KeyExchangeTest, ImportedKeyDeciphers) {
  const Bytes plaintext = Pattern(2500);
  const Bytes ciphertext = EncipherInPieces(session_, plaintext, false);
  const Bytes blob = Export(session_, exchange_);
  HCRYPTKEY imported = 0;
  ASSERT_TRUE(
      CryptImportKey(provider_, blob.data(), static_cast<DWORD>(blob.size()), 0, 0, &imported))
      << std::hex << GetLastError();
  EXPECT_EQ(EncipherInPieces(imported, ciphertext, true), plaintext);
  EXPECT_TRUE(CryptDestroyKey(imported));
}

struct DamagedBlob {
  const char* name;
  void (*damage)(Bytes& blob);
  DWORD code;
};

const DamagedBlob kDamagedBlobs[] = {
    // A private-key blob is another import, which takes no RC4 key.
    {"type_private_key_blob", [](Bytes& blob) { blob[0] = 0x07; }, NTE_BAD_ALGID},
    {"type_zero", [](Bytes& blob) { blob[0] = 0x00; }, NTE_BAD_TYPE},
    {"version_3", [](Bytes& blob) { blob[1] = 0x03; }, NTE_BAD_VER},
    {"reserved_low", [](Bytes& blob) { blob[2] = 0x01; }, NTE_BAD_DATA},
    {"reserved_high", [](Bytes& blob) { blob[3] = 0x80; }, NTE_BAD_DATA},
    {"session_algorithm_rc2",
     [](Bytes& blob) {
       blob[4] = 0x02;
       blob[5] = 0x66;
     },
     NTE_BAD_ALGID},
    {"session_algorithm_high_byte", [](Bytes& blob) { blob[7] = 0x01; }, NTE_BAD_ALGID},
    {"wrapping_algorithm_signature", [](Bytes& blob) { blob[9] = 0x24; }, NTE_BAD_ALGID},
    {"one_byte_short", [](Bytes& blob) { blob.pop_back(); }, NTE_BAD_LEN},
    {"one_byte_long", [](Bytes& blob) { blob.push_back(0); }, NTE_BAD_LEN},
    {"header_only", [](Bytes& blob) { blob.resize(kHeaderLength); }, NTE_BAD_LEN},
    {"shorter_than_header", [](Bytes& blob) { blob.resize(kHeaderLength - 1); }, NTE_BAD_LEN},
    {"empty", [](Bytes& blob) { blob.clear(); }, NTE_BAD_LEN},
    {"blob_of_a_1024_bit_pair", [](Bytes& blob) { blob.resize(140); }, NTE_BAD_LEN},
    {"least_significant_byte_flipped", [](Bytes& blob) { blob[kHeaderLength] ^= 0x01U; },
     NTE_BAD_DATA},
    {"most_significant_byte_flipped", [](Bytes& blob) { blob.back() ^= 0x01U; }, NTE_BAD_DATA},
    {"not_reversed", [](Bytes& blob) { std::reverse(blob.begin() + kHeaderLength, blob.end()); },
     NTE_BAD_DATA},
    {"wrapped_part_above_modulus",
     [](Bytes& blob) { std::fill(blob.begin() + kHeaderLength, blob.end(), 0xFF); }, NTE_BAD_DATA},
    {"wrapped_part_zero",
     [](Bytes& blob) { std::fill(blob.begin() + kHeaderLength, blob.end(), 0x00); }, NTE_BAD_DATA},
};

// One generated pair per process: the cases run as one table.
TEST_F(KeyExchangeTest, DamagedBlobsFail) {
  const Bytes exported = Export(session_, exchange_);
  for (const DamagedBlob& damaged : kDamagedBlobs) {
    SCOPED_TRACE(damaged.name);
    Bytes blob = exported;
    damaged.damage(blob);
    EXPECT_EQ(ImportResult(provider_, blob), damaged.code) << std::hex << damaged.code;
  }
}

// Blocks that decipher under the right pair but are not block type 2 around
// a 16-byte key.
struct DamagedPadding {
  const char* name;
  std::size_t message_length;
  void (*damage)(Bytes& block);
};

const DamagedPadding kDamagedPaddings[] = {
    {"leading_byte_not_zero", kSessionKeyLength, [](Bytes& block) { block[0] = 0x01; }},
    {"block_type_1", kSessionKeyLength, [](Bytes& block) { block[1] = 0x01; }},
    {"block_type_0", kSessionKeyLength, [](Bytes& block) { block[1] = 0x00; }},
    {"no_separator", kSessionKeyLength,
     [](Bytes& block) { block[block.size() - kSessionKeyLength - 1] = 0x5A; }},
    {"padding_shorter_than_8", kSessionKeyLength, [](Bytes& block) { block[5] = 0x00; }},
    {"key_of_15_bytes", kSessionKeyLength - 1, [](Bytes&) {}},
    {"key_of_17_bytes", kSessionKeyLength + 1, [](Bytes&) {}},
    {"key_of_32_bytes", 2 * kSessionKeyLength, [](Bytes&) {}},
};

TEST_F(KeyExchangeTest, DamagedPaddingsFailWithBadData) {
  const Bytes exported = Export(session_, exchange_);
  // The undamaged block of our own imports and gives its key, which
  // vouches for the helpers behind the damaged ones.
  const Bytes key = Pattern(kSessionKeyLength);
  const Bytes well_padded = BlobOfBlock(exported, PaddedBlock(key));
  HCRYPTKEY imported = 0;
  ASSERT_TRUE(CryptImportKey(provider_, well_padded.data(), static_cast<DWORD>(well_padded.size()),
                             0, 0, &imported))
      << std::hex << GetLastError();
  EXPECT_EQ(Keystream(imported, 32), Rc4Keystream(key, 32));
  EXPECT_TRUE(CryptDestroyKey(imported));

  for (const DamagedPadding& damaged : kDamagedPaddings) {
    SCOPED_TRACE(damaged.name);
    Bytes block = PaddedBlock(Pattern(damaged.message_length));
    damaged.damage(block);
    EXPECT_EQ(ImportResult(provider_, BlobOfBlock(exported, block)), NTE_BAD_DATA);
  }
}

// A key's length in bits, or 0 after a failure.
DWORD KeyLengthOf(HCRYPTKEY key) {
  DWORD bits = 0;
  DWORD length = sizeof bits;
  return CryptGetKeyParam(key, KP_KEYLEN, reinterpret_cast<BYTE*>(&bits), &length, 0) != FALSE &&
                 length == sizeof bits
             ? bits
             : 0;
}

// As the platform answers without a buffer, with one too small, and for anything else asked.
TEST_F(KeyExchangeTest, KeyLengths) {
  EXPECT_EQ(KeyLengthOf(session_), 128U);
  EXPECT_EQ(KeyLengthOf(exchange_), 3072U);
  DWORD bits = 0;
  DWORD length = 0;
  EXPECT_TRUE(CryptGetKeyParam(exchange_, KP_KEYLEN, nullptr, &length, 0));
  EXPECT_EQ(length, sizeof bits);
  length = 2;
  EXPECT_FALSE(CryptGetKeyParam(exchange_, KP_KEYLEN, reinterpret_cast<BYTE*>(&bits), &length, 0));
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  EXPECT_EQ(length, sizeof bits);
  constexpr DWORD kAlgorithmParameter = 7;
  EXPECT_FALSE(
      CryptGetKeyParam(session_, kAlgorithmParameter, reinterpret_cast<BYTE*>(&bits), &length, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_TYPE);
  EXPECT_FALSE(CryptGetKeyParam(session_, KP_KEYLEN, reinterpret_cast<BYTE*>(&bits), &length, 1));
  EXPECT_EQ(GetLastError(), NTE_BAD_FLAGS);
}

// CryptDecrypt with the pair unwraps the RSA part of a blob in place,
// whatever length it wraps; what does not unwrap fails with NTE_BAD_DATA.
TEST_F(KeyExchangeTest, UnwrapsAnyLength) {
  const Bytes exported = Export(session_, exchange_);
  for (const std::size_t message_length :
       {std::size_t{0}, std::size_t{5}, kSessionKeyLength, kSessionKeyLength + 1}) {
    SCOPED_TRACE(message_length);
    const Bytes message = Pattern(message_length);
    const Bytes blob = BlobOfBlock(exported, PaddedBlock(message));
    Bytes wrapped(blob.begin() + kHeaderLength, blob.end());
    auto length = static_cast<DWORD>(wrapped.size());
    ASSERT_TRUE(CryptDecrypt(exchange_, 0, TRUE, 0, wrapped.data(), &length))
        << std::hex << GetLastError();
    ASSERT_EQ(length, message_length);
    EXPECT_EQ(Bytes(wrapped.begin(), wrapped.begin() + length), message);
  }
  for (const Bytes& undecodable : {Bytes(384, 0x00), Bytes(383, 0x11), Bytes(385, 0x11)}) {
    Bytes data = undecodable;
    auto length = static_cast<DWORD>(data.size());
    EXPECT_FALSE(CryptDecrypt(exchange_, 0, TRUE, 0, data.data(), &length));
    EXPECT_EQ(GetLastError(), NTE_BAD_DATA) << undecodable.size();
  }
}

// However unwraps and imports follow each other; the memo answers only for the very same bytes.
TEST_F(KeyExchangeTest, EachBlobUnwrapsToItsKey) {
  HCRYPTKEY user_pair = 0;
  ASSERT_TRUE(CryptGetUserKey(provider_, AT_KEYEXCHANGE, &user_pair)) << std::hex << GetLastError();
  const HCRYPTKEY other_session = NewSessionKey(provider_);
  const Bytes first = Export(session_, user_pair);
  const Bytes second = Export(other_session, user_pair);
  const auto unwrap = [&](const Bytes& blob) {
    Bytes wrapped(blob.begin() + kHeaderLength, blob.end());
    auto length = static_cast<DWORD>(wrapped.size());
    const bool unwrapped = CryptDecrypt(user_pair, 0, TRUE, 0, wrapped.data(), &length) != FALSE;
    wrapped.resize(unwrapped ? length : 0);
    return wrapped;
  };
  const auto import_keystream = [&](const Bytes& blob) {
    HCRYPTKEY imported = 0;
    EXPECT_TRUE(
        CryptImportKey(provider_, blob.data(), static_cast<DWORD>(blob.size()), 0, 0, &imported))
        << std::hex << GetLastError();
    Bytes keystream = Keystream(imported, 64);
    CryptDestroyKey(imported);
    return keystream;
  };
  const Bytes first_key = unwrap(first);
  ASSERT_EQ(first_key.size(), kSessionKeyLength);
  EXPECT_EQ(unwrap(first), first_key);
  const Bytes second_key = unwrap(second);
  ASSERT_EQ(second_key.size(), kSessionKeyLength);
  EXPECT_NE(second_key, first_key);
  EXPECT_EQ(import_keystream(first), Keystream(session_, 64));
  EXPECT_EQ(import_keystream(second), Keystream(other_session, 64));
  EXPECT_EQ(unwrap(first), first_key);
  Bytes zero = first;  // 0, which unwraps to no block at all
  std::fill(zero.begin() + kHeaderLength, zero.end(), std::uint8_t{0});
  EXPECT_EQ(unwrap(zero), Bytes{});
  EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
  EXPECT_EQ(import_keystream(second), Keystream(other_session, 64));
  EXPECT_TRUE(CryptDestroyKey(other_session));
  EXPECT_TRUE(CryptDestroyKey(user_pair));
}

// ---------------------------------------------------------------------------
// Key files the container must refuse, and pairs it must take.

class KeyFileTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    EVP_PKEY* pair = NewRsa(1024);
    small_pem_ = new std::string(Pkcs8Pem(pair));
    EVP_PKEY_free(pair);
  }
  static void TearDownTestSuite() {
    delete small_pem_;
    small_pem_ = nullptr;
  }

  void SetUp() override {
    std::filesystem::create_directories(home_.Container());
    chmod(home_.Container().c_str(), 0700);
  }

  PrivateHome home_;
  static std::string* small_pem_;  // a valid 1024-bit pair
};

std::string* KeyFileTest::small_pem_ = nullptr;

// What a refused key file must still be afterwards.
struct FileState {
  mode_t mode = 0;
  uid_t owner = 0;
  std::string contents;  // a regular file's bytes, or a link's target
  std::set<std::string> container_entries;

  bool operator==(const FileState&) const = default;
};

FileState StateOf(const PrivateHome& home) {
  FileState state;
  struct stat status {};
  EXPECT_EQ(lstat(home.KeyFile().c_str(), &status), 0);
  state.mode = status.st_mode;
  state.owner = status.st_uid;
  if (S_ISREG(status.st_mode)) {
    state.contents = FileContents(home.KeyFile());
  } else if (S_ISLNK(status.st_mode)) {
    state.contents = std::filesystem::read_symlink(home.KeyFile()).string();
  }
  for (const auto& entry : std::filesystem::directory_iterator(home.Container())) {
    state.container_entries.insert(entry.path().filename().string());
  }
  return state;
}

std::string OtherKeyPem(EVP_PKEY* pair) {
  std::string pem = Pkcs8Pem(pair);
  EVP_PKEY_free(pair);
  return pem;
}

struct RefusedKeyFile {
  const char* name;
  void (*prepare)(const PrivateHome& home, const std::string& pem);
};

const RefusedKeyFile kRefusedKeyFiles[] = {
    {"truncated",
     [](const PrivateHome& home, const std::string& pem) {
       WriteFileBytes(home.KeyFile(), pem.substr(0, pem.size() / 2), 0600);
     }},
    {"garbage",
     [](const PrivateHome& home, const std::string&) {
       WriteFileBytes(home.KeyFile(), "\x01\x02 not a key\n", 0600);
     }},
    {"empty",
     [](const PrivateHome& home, const std::string&) { WriteFileBytes(home.KeyFile(), "", 0600); }},
    {"group_readable", [](const PrivateHome& home,
                          const std::string& pem) { WriteFileBytes(home.KeyFile(), pem, 0640); }},
    {"other_readable", [](const PrivateHome& home,
                          const std::string& pem) { WriteFileBytes(home.KeyFile(), pem, 0604); }},
    {"symbolic_link",
     [](const PrivateHome& home, const std::string& pem) {
       WriteFileBytes(home.Container() + "/backup.pem", pem, 0600);
       symlink("backup.pem", home.KeyFile().c_str());
     }},
    {"another_owner",
     [](const PrivateHome& home, const std::string& pem) {
       WriteFileBytes(home.KeyFile(), pem, 0600);
       ASSERT_EQ(chown(home.KeyFile().c_str(), kOtherUser, kOtherUser), 0);
     }},
    {"directory",
     [](const PrivateHome& home, const std::string&) { mkdir(home.KeyFile().c_str(), 0700); }},
    {"fifo",
     [](const PrivateHome& home, const std::string&) { mkfifo(home.KeyFile().c_str(), 0600); }},
    {"elliptic_curve_key",
     [](const PrivateHome& home, const std::string&) {
       WriteFileBytes(home.KeyFile(), OtherKeyPem(EVP_EC_gen("P-256")), 0600);
     }},
    {"rsa_512_bits",
     [](const PrivateHome& home, const std::string&) {
       WriteFileBytes(home.KeyFile(), OtherKeyPem(NewRsa(512)), 0600);
     }},
};

class RefusedKeyFileTest : public KeyFileTest,
                           public testing::WithParamInterface<RefusedKeyFile> {};

TEST_P(RefusedKeyFileTest, LeavesTheFileAsItWas) {
  GetParam().prepare(home_, *small_pem_);
  const FileState before = StateOf(home_);
  const HCRYPTPROV provider = AcquireDefault();
  HCRYPTKEY exchange = 9;
  EXPECT_FALSE(CryptGetUserKey(provider, AT_KEYEXCHANGE, &exchange));
  EXPECT_EQ(GetLastError(), NTE_KEYSET_ENTRY_BAD);
  EXPECT_EQ(exchange, 0U);
  EXPECT_EQ(ImportResult(provider, Bytes(140, 1)), NTE_KEYSET_ENTRY_BAD);
  EXPECT_TRUE(CryptReleaseContext(provider, 0));
  EXPECT_TRUE(StateOf(home_) == before);
}

INSTANTIATE_TEST_SUITE_P(KeyFile, RefusedKeyFileTest, testing::ValuesIn(kRefusedKeyFiles),
                         [](const testing::TestParamInfo<RefusedKeyFile>& case_info) {
                           return std::string(case_info.param.name);
                         });

TEST_F(KeyFileTest, PairOfAnotherSizeIsTaken) {
  WriteFileBytes(home_.KeyFile(), *small_pem_, 0600);
  const HCRYPTPROV provider = AcquireDefault();
  HCRYPTKEY exchange = 0;
  ASSERT_TRUE(CryptGetUserKey(provider, AT_KEYEXCHANGE, &exchange)) << std::hex << GetLastError();
  const HCRYPTKEY session = NewSessionKey(provider);
  const Bytes plaintext = Pattern(1500);
  const Bytes ciphertext = EncipherInPieces(session, plaintext, false);
  const Bytes blob = Export(session, exchange);
  EXPECT_EQ(blob.size(), 140U);
  HCRYPTKEY imported = 0;
  ASSERT_TRUE(
      CryptImportKey(provider, blob.data(), static_cast<DWORD>(blob.size()), 0, 0, &imported))
      << std::hex << GetLastError();
  EXPECT_EQ(EncipherInPieces(imported, ciphertext, true), plaintext);
  EXPECT_TRUE(CryptDestroyKey(imported));
  EXPECT_TRUE(CryptDestroyKey(session));
  EXPECT_TRUE(CryptDestroyKey(exchange));
  EXPECT_TRUE(CryptReleaseContext(provider, 0));
}

TEST_F(KeyFileTest, NewPairNeverReplacesAStoredOne) {
  WriteFileBytes(home_.KeyFile(), *small_pem_, 0600);
  const FileState before = StateOf(home_);
  const HCRYPTPROV provider = AcquireDefault();
  HCRYPTKEY exchange = 0;
  ASSERT_TRUE(CryptGenKey(provider, AT_KEYEXCHANGE, CRYPT_EXPORTABLE, &exchange))
      << std::hex << GetLastError();
  EXPECT_TRUE(StateOf(home_) == before);
  // The handle stands for the stored pair, not the one just made.
  const HCRYPTKEY session = NewSessionKey(provider);
  EXPECT_EQ(Export(session, exchange).size(), 140U);
  EXPECT_TRUE(CryptDestroyKey(session));
  EXPECT_TRUE(CryptDestroyKey(exchange));
  EXPECT_TRUE(CryptReleaseContext(provider, 0));
}

TEST_F(KeyFileTest, OtherPairsBlobIsBadData) {
  WriteFileBytes(home_.KeyFile(), *small_pem_, 0600);
  const HCRYPTPROV provider = AcquireDefault();

  const PrivateHome other_home;
  std::filesystem::create_directories(other_home.Container());
  chmod(other_home.Container().c_str(), 0700);
  WriteFileBytes(other_home.KeyFile(), OtherKeyPem(NewRsa(1024)), 0600);
  const HCRYPTPROV other = AcquireDefault();
  HCRYPTKEY other_exchange = 0;
  ASSERT_TRUE(CryptGetUserKey(other, AT_KEYEXCHANGE, &other_exchange))
      << std::hex << GetLastError();
  const HCRYPTKEY session = NewSessionKey(other);
  const Bytes blob = Export(session, other_exchange);

  EXPECT_EQ(ImportResult(other, blob), ERROR_SUCCESS);
  EXPECT_EQ(ImportResult(provider, blob), NTE_BAD_DATA);
  EXPECT_TRUE(CryptDestroyKey(session));
  EXPECT_TRUE(CryptDestroyKey(other_exchange));
  EXPECT_TRUE(CryptReleaseContext(other, 0));
  EXPECT_TRUE(CryptReleaseContext(provider, 0));
}

// Neither asked for nor read from standard input: a child without a terminal, one waiting there.
TEST_F(KeyFileTest, EncryptedKeyFileRefused) {
  EVP_PKEY* pair = NewRsa(1024);
  BIO* memory = BIO_new(BIO_s_mem());
  ASSERT_EQ(PEM_write_bio_PKCS8PrivateKey(memory, pair, EVP_aes_256_cbc(), nullptr, 0, nullptr,
                                          const_cast<char*>("secret")),
            1);
  char* data = nullptr;
  const long length = BIO_get_mem_data(memory, &data);
  WriteFileBytes(home_.KeyFile(), std::string(data, static_cast<std::size_t>(length)), 0600);
  BIO_free(memory);
  EVP_PKEY_free(pair);

  constexpr std::string_view kWaitingInput = "secret\nsecret\nsecret\n";
  std::array<int, 2> input{};
  ASSERT_EQ(pipe(input.data()), 0);
  ASSERT_EQ(write(input[1], kWaitingInput.data(), kWaitingInput.size()),
            static_cast<ssize_t>(kWaitingInput.size()));
  close(input[1]);
  const std::string errors = home_.path() + "/stderr";

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setsid();
    alarm(20);
    dup2(input[0], STDIN_FILENO);
    const int error_file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(error_file, STDERR_FILENO);
    HCRYPTPROV provider = 0;
    HCRYPTKEY exchange = 0;
    if (CryptAcquireContextW(&provider, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL, 0) == FALSE) {
      _exit(2);
    }
    if (CryptGetUserKey(provider, AT_KEYEXCHANGE, &exchange) != FALSE) {
      _exit(3);  // the pass phrase was read and used
    }
    _exit(GetLastError() == NTE_KEYSET_ENTRY_BAD ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: not acquired, 3: key taken, 4: another code";
  EXPECT_EQ(FileContents(errors), "");
  std::array<char, 64> left{};
  const ssize_t unread = read(input[0], left.data(), left.size());
  close(input[0]);
  EXPECT_EQ(std::string_view(left.data(), unread < 0 ? 0 : static_cast<std::size_t>(unread)),
            kWaitingInput);
}

}  // namespace
