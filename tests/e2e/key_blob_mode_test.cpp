// Key-blob mode: the session-key envelope, its import, and the container.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "expected_output.h"
#include "independent_check.h"
#include "process_runner.h"
#include "tool_harness.h"

namespace {

// The blob of a 3072-bit pair: 12 header bytes and the modulus.
constexpr std::uint32_t kBlobLength = 396;

// The blob length N at the head of a key-blob-mode file; none when the file
// is too short to hold it.
std::optional<std::uint32_t> HeaderLength(const std::string& file) {
  if (file.size() < 4) {
    return std::nullopt;
  }
  std::uint32_t length = 0;
  for (int n = 3; n >= 0; --n) {
    length = (length << 8U) | static_cast<unsigned char>(file[static_cast<std::size_t>(n)]);
  }
  return length;
}

// Each case starts with the test pair in the container; those about making
// a pair start with none.
class KeyBlobTest : public ToolTest {
 protected:
  void SetUp() override { PlantTestPair(); }

  // Protects a source in key-blob mode.
  std::string Pack(const std::string& source, const std::string& name) {
    scratch_.Write(name + ".plain", source);
    const ProcessResult result = Run(Tool::kPack, {name + ".plain", name});
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    return scratch_.Read(name);
  }

  // Another container than the file's, with no pair yet: another user's, or a foreign build's anew.
  ToolOptions OtherEmptyContainer() {
    if (RunningForeignBuild()) {
      StartWithEmptyContainer();
      return {};
    }
    scratch_.MakeDirectory("other", 0700);
    for (const char* directory :
         {"other/.local", "other/.local/share", "other/.local/share/vaultpack"}) {
      scratch_.MakeDirectory(directory, 0700);
    }
    return {.home = scratch_.PathOf("other")};
  }
};

class KeyBlobRoundTrip : public KeyBlobTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(KeyBlobRoundTrip, HeaderThenBodyAndRestoresExactly) {
  const std::size_t length = GetParam();
  const std::string source = PatternBytes(length, 7);
  scratch_.Write("plain.bin", source);

  const ProcessResult packed = Run(Tool::kPack, {"plain.bin", "packed.bin"});
  const std::string file = scratch_.Read("packed.bin");
  const std::optional<std::uint32_t> header_length = HeaderLength(file);
  ASSERT_TRUE(header_length.has_value()) << packed.standard_error;
  const std::uint32_t blob_length = RunningForeignBuild() ? *header_length : kBlobLength;
  EXPECT_EQ(packed.standard_output, PackKeyBlobRun("plain.bin", "packed.bin", true, blob_length));
  EXPECT_EQ(packed.standard_error, "");
  EXPECT_EQ(packed.exit_status, 0);
  EXPECT_EQ(*header_length, blob_length);
  EXPECT_EQ(file.size(), 4 + blob_length + length);

  const ProcessResult unpacked = Run(Tool::kUnpack, {"packed.bin", "restored.bin"});
  EXPECT_EQ(unpacked.standard_output, UnpackRun("packed.bin", "restored.bin"));
  EXPECT_EQ(unpacked.standard_error, "");
  EXPECT_EQ(unpacked.exit_status, 0);
  EXPECT_EQ(scratch_.Read("restored.bin"), source);
}

// The piece loop's lengths as in password mode, after the header: a whole
// piece, pieces and a part of one, past the threads' threshold.
INSTANTIATE_TEST_SUITE_P(Lengths, KeyBlobRoundTrip,
                         ::testing::Values(1000, 2500, 3 * 1024 * 1024 + 5));

// A user with no container, alike on both builds: only a first key-blob vaultpack run makes one.
TEST_F(KeyBlobTest, FirstRunMakesThePair) {
  ASSERT_NO_FATAL_FAILURE(StartWithNoContainer());
  scratch_.Write("plain.bin", PatternBytes(100));
  const ProcessResult protected_with_password = Run(Tool::kPack, {"plain.bin", "pw.bin", "pw"});
  EXPECT_EQ(protected_with_password.standard_output, PackPasswordRun("plain.bin", "pw.bin"));
  EXPECT_EQ(protected_with_password.standard_error, "");
  EXPECT_EQ(protected_with_password.exit_status, 0);
  const ProcessResult restored_with_password = Run(Tool::kUnpack, {"pw.bin", "pw.back", "pw"});
  EXPECT_EQ(restored_with_password.standard_output, UnpackRun("pw.bin", "pw.back"));
  EXPECT_EQ(restored_with_password.exit_status, 0);
  EXPECT_EQ(scratch_.Read("pw.back"), scratch_.Read("plain.bin"));

  const ProcessResult unpacked = Run(Tool::kUnpack, {"pw.bin", "none.back"});
  std::string opened = UnpackOpenedLines("pw.bin", "none.back");
  opened.erase(opened.find("A cryptographic provider"));
  EXPECT_EQ(unpacked.standard_output, opened);
  EXPECT_EQ(unpacked.standard_error,
            FailureReports(Tool::kUnpack, "Error during CryptAcquireContext!\n", 0x80090016));
  EXPECT_EQ(unpacked.exit_status, 3);
  EXPECT_EQ(scratch_.Read("none.back"), "");
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"show"}, std::vector<std::string>{"export", "pair.pem"}}) {
    const ProcessResult keyed = Run(Tool::kKey, command);
    EXPECT_EQ(keyed.standard_output, "") << command[0];
    EXPECT_EQ(
        keyed.standard_error,
        ErrorReport("The default key container does not exist or cannot be opened.\n", 0x80090016))
        << command[0];
    EXPECT_EQ(keyed.exit_status, 3) << command[0];
  }
  EXPECT_FALSE(scratch_.Exists("pair.pem"));
  if (!RunningForeignBuild()) {
    EXPECT_FALSE(scratch_.Exists("home/.local"));
  }

  const ProcessResult first = Run(Tool::kPack, {"plain.bin", "one.bin"});
  const std::string one = scratch_.Read("one.bin");
  const std::optional<std::uint32_t> header_length = HeaderLength(one);
  ASSERT_TRUE(header_length.has_value()) << first.standard_error;
  // Both builds make a 3072-bit pair, so N is 396 on both.
  const std::uint32_t blob_length = kBlobLength;
  EXPECT_EQ(*header_length, blob_length);
  EXPECT_EQ(first.standard_output, PackKeyBlobRun("plain.bin", "one.bin", false, blob_length));
  const ProcessResult second = Run(Tool::kPack, {"plain.bin", "two.bin", ""});
  EXPECT_EQ(second.standard_output, PackKeyBlobRun("plain.bin", "two.bin", true, blob_length));

  if (!RunningForeignBuild()) {
    EXPECT_EQ(scratch_.ModeOf("home/.local/share/vaultpack"), 0700U);
    EXPECT_EQ(scratch_.ModeOf("home/.local/share/vaultpack/exchange-key.pem"), 0600U);
  }
  const ProcessResult restored = Run(Tool::kUnpack, {"one.bin", "one.back"});
  EXPECT_EQ(restored.standard_output, UnpackRun("one.bin", "one.back"));
  EXPECT_EQ(restored.exit_status, 0);
  EXPECT_EQ(scratch_.Read("one.back"), scratch_.Read("plain.bin"));

  // Each run has a key of its own.
  const std::string two = scratch_.Read("two.bin");
  EXPECT_NE(one.substr(4, blob_length), two.substr(4, blob_length));
  EXPECT_NE(one.substr(4 + blob_length), two.substr(4 + blob_length));
}

TEST_F(KeyBlobTest, ContainerIsPrivate) {
  SKIP_FOR_FOREIGN_BUILD();
  StartWithEmptyContainer();
  const mode_t saved = umask(0);
  scratch_.Write("plain.bin", PatternBytes(100));
  const ProcessResult result = Run(Tool::kPack, {"plain.bin", "packed.bin"});
  umask(saved);
  ASSERT_EQ(result.exit_status, 0);
  EXPECT_EQ(scratch_.ModeOf("home/.local"), 0700U);
  EXPECT_EQ(scratch_.ModeOf("home/.local/share/vaultpack"), 0700U);
  EXPECT_EQ(scratch_.ModeOf("home/.local/share/vaultpack/exchange-key.pem"), 0600U);
}

TEST_F(KeyBlobTest, KeyBlobFileWithPassword) {
  const std::string file = Pack(PatternBytes(1500), "packed.bin");
  const ProcessResult result = Run(Tool::kUnpack, {"packed.bin", "out.bin", "pw"});
  EXPECT_EQ(result.standard_output, UnpackRun("packed.bin", "out.bin"));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(scratch_.Read("out.bin").size(), file.size());
}

TEST_F(KeyBlobTest, PasswordFileWithoutPassword) {
  StartWithEmptyContainer();
  scratch_.Write("plain.bin", PatternBytes(5000));
  ASSERT_EQ(Run(Tool::kPack, {"plain.bin", "packed.bin", "pw"}).exit_status, 0);
  ASSERT_GT(HeaderLength(scratch_.Read("packed.bin")).value_or(0), 2060U)
      << "fixture no longer fits";
  const ProcessResult result = Run(Tool::kUnpack, {"packed.bin", "out.bin"});
  EXPECT_EQ(result.standard_output, UnpackOpenedLines("packed.bin", "out.bin"));
  EXPECT_EQ(result.standard_error,
            FailureReports(Tool::kUnpack, "Memory allocation error.\n", 0x8007000e));
  EXPECT_EQ(result.exit_status, 3);
  EXPECT_EQ(scratch_.Read("out.bin"), "");
}

// Every cut inside the header fails cleanly; a cut right after it is a
// file with an empty body.
TEST_F(KeyBlobTest, CutHeaderFailsCleanly) {
  const std::string file = Pack(PatternBytes(10), "packed.bin");
  const std::optional<std::uint32_t> header_length = HeaderLength(file);
  ASSERT_TRUE(header_length.has_value() && *header_length <= file.size() - 4)
      << "no whole header in a file of " << file.size() << " bytes";
  const std::uint32_t blob_length = *header_length;
  // The ends of each class: nothing, a cut length, a length alone, a cut
  // blob, the whole header.
  const std::size_t whole = 4 + blob_length;
  for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{4},
                                std::size_t{5}, whole / 2, whole - 1, whole}) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const std::string name = "cut" + std::to_string(cut);
    scratch_.Write(name, file.substr(0, cut));
    const ProcessResult result = Run(Tool::kUnpack, {name, name + ".out"});
    EXPECT_EQ(result.signal, 0);
    if (cut == 0) {
      EXPECT_EQ(result.standard_output, kUnpackSourceEmpty);
      EXPECT_EQ(result.exit_status, 2);
    } else if (cut == 4 + blob_length) {
      EXPECT_EQ(result.exit_status, 0);
      EXPECT_EQ(scratch_.Read(name + ".out"), "");
    } else {
      const std::string message =
          cut < 4 ? "Error reading key BLOB length!\n" : "Error reading key BLOB!\n";
      EXPECT_EQ(result.standard_error, FailureReports(Tool::kUnpack, message, 0x26));
      EXPECT_EQ(result.exit_status, 3);
    }
  }
}

TEST_F(KeyBlobTest, OtherContainerCannotRestore) {
  // The test pair and the other container's new one are of one size.
  Pack(PatternBytes(1500), "packed.bin");
  const ToolOptions other = OtherEmptyContainer();
  ASSERT_FALSE(HasFatalFailure());

  // A container with no pair at all: the pair is asked for before the
  // import, and both builds give NTE_NO_KEY.
  const ProcessResult empty = Run(Tool::kUnpack, {"packed.bin", "a.out"}, other);
  EXPECT_EQ(empty.standard_output, UnpackOpenedLines("packed.bin", "a.out"));
  EXPECT_EQ(empty.standard_error,
            FailureReports(Tool::kUnpack, "Error during CryptImportKey!/n", 0x8009000d));
  EXPECT_EQ(empty.exit_status, 3);
  EXPECT_EQ(scratch_.Read("a.out"), "");

  // A container with a pair of its own.
  scratch_.Write("other.plain", "x");
  ASSERT_EQ(Run(Tool::kPack, {"other.plain", "other.bin"}, other).exit_status, 0);
  const ProcessResult foreign = Run(Tool::kUnpack, {"packed.bin", "b.out"}, other);
  EXPECT_EQ(foreign.standard_output, UnpackOpenedLines("packed.bin", "b.out"));
  EXPECT_EQ(foreign.standard_error,
            FailureReports(Tool::kUnpack, "Error during CryptImportKey!/n", 0x80090005));
  EXPECT_EQ(foreign.exit_status, 3);
  EXPECT_EQ(scratch_.Read("b.out"), "");
}

struct DamagedKeyCase {
  const char* label;
  void (*damage)(const std::string& key_file);
};

class DamagedKeyFile : public KeyBlobTest, public ::testing::WithParamInterface<DamagedKeyCase> {};

// A key file that is not sound and the user's alone is refused, never
// replaced, and left as it was.
TEST_P(DamagedKeyFile, IsRefusedAndLeftAsItWas) {
  SKIP_FOR_FOREIGN_BUILD();
  Pack(PatternBytes(100), "first.bin");
  GetParam().damage(KeyFilePath());
  struct stat before {};
  ASSERT_EQ(lstat(KeyFilePath().c_str(), &before), 0);
  const std::string contents_before = scratch_.Read("home/.local/share/vaultpack/exchange-key.pem");

  scratch_.Write("plain.bin", PatternBytes(100));
  const ProcessResult packed = Run(Tool::kPack, {"plain.bin", "packed.bin"});
  EXPECT_EQ(packed.standard_output,
            PackOpenedLines("plain.bin", "packed.bin") + "A session key has been created. \n");
  EXPECT_EQ(packed.standard_error,
            FailureReports(Tool::kPack, "User public key is not available and may not exist.\n",
                           0x8009001a));
  EXPECT_EQ(packed.exit_status, 3);

  const ProcessResult unpacked = Run(Tool::kUnpack, {"first.bin", "first.out"});
  EXPECT_EQ(unpacked.standard_error,
            FailureReports(Tool::kUnpack, "Error during CryptImportKey!/n", 0x8009001a));

  struct stat after {};
  ASSERT_EQ(lstat(KeyFilePath().c_str(), &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(scratch_.Read("home/.local/share/vaultpack/exchange-key.pem"), contents_before);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedKeyFile,
    ::testing::Values(
        DamagedKeyCase{"Truncated",
                       [](const std::string& key) { ASSERT_EQ(truncate(key.c_str(), 100), 0); }},
        DamagedKeyCase{"GroupReadable",
                       [](const std::string& key) { ASSERT_EQ(chmod(key.c_str(), 0640), 0); }},
        DamagedKeyCase{"ForeignOwned",
                       [](const std::string& key) {
                         ASSERT_EQ(lchown(key.c_str(), kUnprivilegedId, kUnprivilegedId), 0);
                       }},
        DamagedKeyCase{"SymbolicLink",
                       [](const std::string& key) {
                         const std::string real = key + ".real";
                         ASSERT_EQ(rename(key.c_str(), real.c_str()), 0);
                         ASSERT_EQ(symlink(real.c_str(), key.c_str()), 0);
                       }}),
    LabelOfCase());

// The wrapped key decrypts with OpenSSL and the container's PEM key, and
// the body is plain RC4 under it.
TEST_F(KeyBlobTest, EnvelopeOpensWithOpensslAlone) {
  SKIP_FOR_FOREIGN_BUILD();
  const std::string source = PatternBytes(2500, 3);
  const std::string file = Pack(source, "packed.bin");
  std::string wrapped = file.substr(4 + 12, kBlobLength - 12);
  std::reverse(wrapped.begin(), wrapped.end());
  scratch_.Write("wrapped.bin", wrapped);
  const ProcessResult decrypted =
      RunProcess({"/usr/bin/openssl", "pkeyutl", "-decrypt", "-inkey", KeyFilePath(), "-pkeyopt",
                  "rsa_padding_mode:pkcs1", "-in", scratch_.PathOf("wrapped.bin")},
                 {.environment = {"PATH=/usr/bin:/bin"}});
  ASSERT_EQ(decrypted.exit_status, 0) << decrypted.standard_error;
  ASSERT_EQ(decrypted.standard_output.size(), 16U);

  scratch_.Write("body.bin", file.substr(4 + kBlobLength));
  EXPECT_EQ(OpensslRc4(scratch_.PathOf("body.bin"), HexOf(decrypted.standard_output)), source);
}

}  // namespace
