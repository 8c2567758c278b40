// The provider's password keys, RC4 session keys and acquisition of the
// user's default key container, through the platform calls the tools make.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_sizes.h"
#include "posix_api.h"
#include "private_home.h"
#include "text/password_bytes.h"
#include "unit_helpers.h"

namespace {

// Gives each test a provider without a key container. home_ is constructed with the fixture,
// before SetUp acquires the provider, and outlives TearDown. Keys from DeriveKey and
// GenerateSessionKey are recorded in keys_, so tests use them without destroying them; a key made
// in any other way is the test's own to destroy.
class ProviderTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AcquireWithoutContainer(&provider_)) << std::hex << GetLastError();
  }
  void TearDown() override {
    // Keys go first: their handles belong to the provider and are not valid once it is released.
    for (const HCRYPTKEY key : keys_) {
      EXPECT_TRUE(CryptDestroyKey(key));
    }
    EXPECT_TRUE(CryptReleaseContext(provider_, 0));
  }

  // The RC4 key the tools derive from the MD5 hash of the bytes.
  HCRYPTKEY DeriveKey(const Bytes& hashed) {
    HCRYPTHASH hash = 0;
    EXPECT_TRUE(CryptCreateHash(provider_, CALG_MD5, 0, 0, &hash));
    EXPECT_TRUE(CryptHashData(hash, hashed.data(), static_cast<DWORD>(hashed.size()), 0));
    HCRYPTKEY key = 0;
    EXPECT_TRUE(CryptDeriveKey(provider_, CALG_RC4, hash, kRc4KeyOf128Bits, &key))
        << std::hex << GetLastError();
    // The key holds its own derived value, so the hash is no longer needed. Each call returns a
    // new key, whose keystream starts at the beginning even when the bytes are the same.
    EXPECT_TRUE(CryptDestroyHash(hash));
    keys_.push_back(key);
    return key;
  }

  HCRYPTKEY GenerateSessionKey() {
    HCRYPTKEY key = 0;
    EXPECT_TRUE(CryptGenKey(provider_, CALG_RC4, kExportableRc4KeyOf128Bits, &key))
        << std::hex << GetLastError();
    keys_.push_back(key);
    return key;
  }

  HCRYPTPROV provider_ = 0;

 private:
  PrivateHome home_;
  std::vector<HCRYPTKEY> keys_;
};

// Enciphers in place in its own copy, as one final call. RC4 adds no padding, so the length must
// come back unchanged. Since RC4 XORs the data with its keystream, passing zero bytes returns the
// bare keystream, which is how the tests look at a key they cannot read.
Bytes EncipherWhole(HCRYPTKEY key, Bytes data) {
  auto length = static_cast<DWORD>(data.size());
  EXPECT_TRUE(CryptEncrypt(key, 0, TRUE, 0, data.data(), &length, length));
  EXPECT_EQ(length, data.size());
  return data;
}

// RFC 1321, appendix A.5.
struct DigestCase {
  std::string_view message;
  // In hexadecimal, 32 digits for the 16 bytes.
  std::string_view digest;
};

// The lengths matter as well as the contents: the first message is empty, and the last two, of 62
// and 80 bytes, need a second 64-byte block once MD5 has added its padding and length.
const DigestCase kRfc1321Suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "0",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

class PasswordKeyDigest : public ProviderTest, public testing::WithParamInterface<DigestCase> {};

// The derived key is the digest itself: its keystream equals RC4 keyed with
// the RFC's digest.
TEST_P(PasswordKeyDigest, DerivedKeyIsTheMd5Digest) {
  const std::string_view message = GetParam().message;
  const HCRYPTKEY key = DeriveKey(Bytes(message.begin(), message.end()));
  EXPECT_EQ(EncipherWhole(key, Bytes(16, 0)), Rc4Keystream(FromHex(GetParam().digest), 16));
}

INSTANTIATE_TEST_SUITE_P(Rfc1321, PasswordKeyDigest, testing::ValuesIn(kRfc1321Suite));

TEST_F(ProviderTest, PublishedKeystream) {
  const PasswordBytes bytes(u"abc");
  // Three characters give three bytes, not six: of the little-endian UTF-16 form a, 0, b, 0, c, 0
  // only the first half is hashed. The assertion stops the test here if that rule changes, before
  // the keystream comparison fails for a less obvious reason.
  ASSERT_EQ(Bytes(bytes.View().begin(), bytes.View().end()), Bytes({'a', 0, 'b'}));
  const HCRYPTKEY key = DeriveKey(Bytes(bytes.View().begin(), bytes.View().end()));
  const Bytes keystream = EncipherWhole(key, Bytes(16, 0));
  // The first check pins the provider to a fixed keystream; the second ties the same bytes to RC4
  // under a 16-byte key, so the two expected values also confirm each other.
  EXPECT_EQ(keystream, FromHex("a501f24dddb8ca3378500257fc367330"));
  EXPECT_EQ(keystream, Rc4Keystream(FromHex("70350f6027bce3713f6b76473084309b"), 16));
}

TEST_F(ProviderTest, HashInSeveralCalls) {
  const Bytes message = Pattern(3000);
  const HCRYPTKEY whole = DeriveKey(message);
  HCRYPTHASH hash = 0;
  ASSERT_TRUE(CryptCreateHash(provider_, CALG_MD5, 0, 0, &hash));
  // Cuts the 3000 bytes into 1, 0 and 2999. The empty call in the middle must leave the running
  // hash as it was.
  ASSERT_TRUE(CryptHashData(hash, message.data(), 1, 0));
  ASSERT_TRUE(CryptHashData(hash, message.data() + 1, 0, 0));
  ASSERT_TRUE(CryptHashData(hash, message.data() + 1, 2999, 0));
  HCRYPTKEY pieces = 0;
  ASSERT_TRUE(CryptDeriveKey(provider_, CALG_RC4, hash, kRc4KeyOf128Bits, &pieces));
  EXPECT_EQ(EncipherWhole(pieces, Bytes(64, 0)), EncipherWhole(whole, Bytes(64, 0)));
  // This key was not made through DeriveKey, so TearDown does not know it and it is destroyed
  // here.
  EXPECT_TRUE(CryptDestroyKey(pieces));
  EXPECT_TRUE(CryptDestroyHash(hash));
}

class KeystreamAcrossPieces : public ProviderTest,
                              public testing::WithParamInterface<std::size_t> {};

// Where the pieces are cut does not change the output: the keystream runs on
// from one call to the next.
TEST_P(KeystreamAcrossPieces, PiecesEqualOneWholeCall) {
  const Bytes plaintext = Pattern(GetParam());
  const Bytes password = {'p', 0, 'w'};
  // Each DeriveKey call gives a fresh key of the same value, so the three runs in this test all
  // start at the first byte of the same keystream and none depends on where another one stopped.
  const Bytes in_pieces = EncipherInPieces(DeriveKey(password), plaintext);
  EXPECT_EQ(in_pieces, EncipherWhole(DeriveKey(password), plaintext));
  EXPECT_EQ(DecipherInPieces(DeriveKey(password), in_pieces), plaintext);
}

// Lengths around the piece size, an empty final piece among them.
INSTANTIATE_TEST_SUITE_P(Lengths, KeystreamAcrossPieces,
                         testing::Values(0, 1, 999, 1000, 1001, 2000, 2500, 65536 + 17));

TEST_F(ProviderTest, DecryptInvertsEncrypt) {
  const Bytes plaintext = Pattern(2500);
  const HCRYPTKEY key = GenerateSessionKey();
  const Bytes ciphertext = EncipherInPieces(key, plaintext);
  // Without this check a cipher that left the data alone would pass the round trip.
  EXPECT_NE(ciphertext, plaintext);
  // The final piece ends the keystream; the next call starts it again.
  EXPECT_EQ(DecipherInPieces(key, ciphertext), plaintext);
}

TEST_F(ProviderTest, GeneratedSessionKeysDiffer) {
  const Bytes first = EncipherWhole(GenerateSessionKey(), Bytes(32, 0));
  const Bytes second = EncipherWhole(GenerateSessionKey(), Bytes(32, 0));
  EXPECT_NE(first, second);
  // Zero bytes back would mean that nothing was enciphered.
  EXPECT_NE(first, Bytes(32, 0));
}

// An absent container or a directory of the user's alone is taken; all else NTE_BAD_KEYSET.
struct AcquireCase {
  const char* name;
  // A plain function pointer is enough, since the lambdas in the table capture nothing and get the
  // home as their argument.
  void (*prepare)(const PrivateHome& home);
};

void WritePlainFile(const std::string& path) { std::ofstream(path) << "not a directory"; }

const AcquireCase kRefusedContainers[] = {
    {"group_readable",
     [](const PrivateHome& home) {
       std::filesystem::create_directories(home.Container());
       // One bit beyond 0700 is enough to be refused: here the group's read bit, in the next case
       // the others' search bit. chmod sets the mode exactly, whatever the umask left.
       chmod(home.Container().c_str(), 0740);
     }},
    {"other_searchable",
     [](const PrivateHome& home) {
       std::filesystem::create_directories(home.Container());
       chmod(home.Container().c_str(), 0701);
     }},
    {"symbolic_link",
     [](const PrivateHome& home) {
       const std::string target = home.path() + "/elsewhere";
       // The target is itself a private directory that would be taken, so the refusal can only
       // come from the link.
       mkdir(target.c_str(), 0700);
       std::filesystem::create_directories(home.path() + "/.local/share");
       symlink(target.c_str(), home.Container().c_str());
     }},
    {"plain_file",
     [](const PrivateHome& home) {
       std::filesystem::create_directories(home.path() + "/.local/share");
       WritePlainFile(home.Container());
     }},
    {"another_owner",
     [](const PrivateHome& home) {
       std::filesystem::create_directories(home.Container());
       // With the mode right, the owner is the one thing wrong. Giving a directory to another user
       // takes root's privilege on Linux.
       chmod(home.Container().c_str(), 0700);
       ASSERT_EQ(chown(home.Container().c_str(), kOtherUser, kOtherUser), 0);
     }},
    {"plain_file_under_data_home",
     [](const PrivateHome& home) {
       const std::string data_home = home.path() + "/data";
       mkdir(data_home.c_str(), 0700);
       WritePlainFile(data_home + "/vaultpack");
       // Moves the lookup to the data home. The place under .local/share stays absent, which would
       // be taken, so the case also shows that the variable is heeded.
       setenv("XDG_DATA_HOME", data_home.c_str(), 1);
     }},
};

class RefusedContainer : public testing::TestWithParam<AcquireCase> {};

TEST_P(RefusedContainer, BadKeyset) {
  const PrivateHome home;
  GetParam().prepare(home);
  // Starts at a value other than 0, so that the check below proves the failed call cleared it.
  HCRYPTPROV provider = 1;
  EXPECT_FALSE(AcquireDefault(&provider));
  EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET);
  EXPECT_EQ(provider, 0U);
}

INSTANTIATE_TEST_SUITE_P(ProviderAcquire, RefusedContainer, testing::ValuesIn(kRefusedContainers),
                         [](const testing::TestParamInfo<AcquireCase>& case_info) {
                           // Puts the case's name in the test's name, as in
                           // BadKeyset/group_readable, instead of an index.
                           return std::string(case_info.param.name);
                         });

// An absent container is not opened, as the platform opens none; password
// mode's provider needs none, and nothing is made for either.
TEST(ProviderAcquire, AbsentContainerNotOpened) {
  const PrivateHome home;
  HCRYPTPROV provider = 1;
  EXPECT_FALSE(CryptAcquireContextW(&provider, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET);
  EXPECT_EQ(provider, 0U);
  ASSERT_TRUE(AcquireWithoutContainer(&provider)) << std::hex << GetLastError();
  HCRYPTKEY key = 0;
  // A session key can be generated without any container behind the provider.
  EXPECT_TRUE(CryptGenKey(provider, CALG_RC4, kExportableRc4KeyOf128Bits, &key));
  EXPECT_TRUE(CryptDestroyKey(key));
  EXPECT_TRUE(CryptReleaseContext(provider, 0));
  EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

// In another user's home nothing is made; a provider without a container still serves.
TEST(ProviderAcquire, NothingInAnotherUsersHome) {
  struct Existing {
    const char* directories;  // inside the home, the other user's
    std::size_t entries;      // below the home, before and after
  };
  for (const Existing existing :
       {Existing{"", 0}, Existing{"/.local", 1}, Existing{"/.local/share", 2}}) {
    const PrivateHome home;
    std::filesystem::path part = home.path() + existing.directories;
    std::filesystem::create_directories(part);
    // Walks up from the deepest directory to the home itself and ends at the home's parent, whose
    // path is shorter. For "/.local/share" it changes the owner of share, .local and the home; for
    // "" of the home alone.
    for (; part.string().size() >= home.path().size(); part = part.parent_path()) {
      ASSERT_EQ(chown(part.c_str(), kOtherUser, kOtherUser), 0);
    }
    HCRYPTPROV provider = 1;
    EXPECT_FALSE(AcquireDefault(&provider));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET) << existing.directories;
    EXPECT_EQ(provider, 0U);
    ASSERT_TRUE(AcquireWithoutContainer(&provider)) << std::hex << GetLastError();
    EXPECT_TRUE(CryptReleaseContext(provider, 0));
    // A default-constructed iterator marks the end, so the distance counts every entry at any
    // depth: "/.local/share" gives 2. A container made anywhere below the home would raise it.
    const auto entries = std::distance(std::filesystem::recursive_directory_iterator(home.path()),
                                       std::filesystem::recursive_directory_iterator());
    EXPECT_EQ(static_cast<std::size_t>(entries), existing.entries)
        << existing.directories << ": something was made";
  }
}

TEST(ProviderAcquire, TakesPrivateDataHome) {
  const PrivateHome home;
  const std::string data_home = home.path() + "/data";
  ASSERT_EQ(mkdir(data_home.c_str(), 0700), 0);
  // Both levels are made here with 0700, so the provider finds a container it can take as it
  // stands.
  ASSERT_EQ(mkdir((data_home + "/vaultpack").c_str(), 0700), 0);
  setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  HCRYPTPROV provider = 0;
  ASSERT_TRUE(AcquireDefault(&provider)) << std::hex << GetLastError();
  EXPECT_TRUE(CryptReleaseContext(provider, 0));
}

}  // namespace
