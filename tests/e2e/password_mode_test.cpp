// Password mode, through both programs.
#include <sys/stat.h>

#include <filesystem>

#include "expected_output.h"
#include "independent_check.h"
#include "tool_harness.h"

namespace {

// Runs both programs, mostly with a password, and checks the bytes they write, the text they
// print, their exit status and the files they leave. The expected ciphertext is worked out apart
// from the programs: PasswordBytesOf and Md5Hex give the key, and OpensslRc4 encrypts the same
// plaintext. The first tests cover the cipher and the key rule; those after them cover file names,
// a destination that cannot be opened, a container open to others and the modes of new files. Some
// compare with key-blob runs, and those that do not suit the foreign build skip themselves.
class PasswordRoundTrip : public ToolTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(PasswordRoundTrip, Rc4UnderTheMd5Key) {
  const std::size_t length = GetParam();
  const std::string source = PatternBytes(length, static_cast<unsigned>(length));
  scratch_.Write("plain.bin", source);

  const ProcessResult packed = Run(Tool::kPack, {"plain.bin", "packed.bin", "correct horse"});
  EXPECT_EQ(packed.standard_output, PackPasswordRun("plain.bin", "packed.bin"));
  EXPECT_EQ(packed.standard_error, "");
  EXPECT_EQ(packed.exit_status, 0);
  const std::string body = scratch_.Read("packed.bin");
  ASSERT_EQ(body.size(), length) << "nothing but the body";
  EXPECT_NE(body, source);
  const std::string key = Md5Hex(PasswordBytesOf("correct horse"));
  // A round trip alone would pass with any reversible cipher; comparing with OpenSSL's result pins
  // the algorithm and the key. RC4 gives the same bytes for encrypting and decrypting, so the
  // plaintext file can be the input.
  EXPECT_EQ(body, OpensslRc4(scratch_.PathOf("plain.bin"), key));

  const ProcessResult unpacked =
      Run(Tool::kUnpack, {"packed.bin", "restored.bin", "correct horse"});
  EXPECT_EQ(unpacked.standard_output, UnpackRun("packed.bin", "restored.bin"));
  EXPECT_EQ(unpacked.standard_error, "");
  EXPECT_EQ(unpacked.exit_status, 0);
  EXPECT_EQ(scratch_.Read("restored.bin"), source);
}

// Less than a piece; a whole piece, then an empty final one; pieces and a
// part of one; past the point where the handles take their threads.
INSTANTIATE_TEST_SUITE_P(Lengths, PasswordRoundTrip,
                         ::testing::Values(999, 1000, 2500, 3 * 1024 * 1024 + 17));

// A system OpenSSL configuration that leaves no usable algorithm changes nothing.
TEST_F(ToolTest, OpensslConfigurationDoesNotApply) {
  SKIP_FOR_FOREIGN_BUILD();
  // Activates just the null provider, so a program that loaded this file would find no MD5 or RC4
  // there.
  scratch_.Write("openssl.cnf",
                 "openssl_conf = init\n[init]\nproviders = providers\n"
                 "[providers]\nnull = null\n[null]\nactivate = 1\n");
  const std::string source = PatternBytes(2500, 11);
  scratch_.Write("plain.bin", source);
  ToolOptions options;
  options.environment = {"OPENSSL_CONF=" + scratch_.PathOf("openssl.cnf")};
  const std::vector<std::vector<std::string>> runs = {{"plain.bin", "pw.bin", "abc"},
                                                      {"pw.bin", "pw.back", "abc"},
                                                      {"plain.bin", "kb.bin"},
                                                      {"kb.bin", "kb.back"}};
  // Even entries pack and odd ones unpack, each odd one reading the file made just before it, so
  // the order of the list matters. The first two runs use a password, the last two key-blob mode.
  for (std::size_t n = 0; n < runs.size(); ++n) {
    const ProcessResult result = Run(n % 2 == 0 ? Tool::kPack : Tool::kUnpack, runs[n], options);
    EXPECT_EQ(result.standard_error, "") << runs[n][0];
    EXPECT_EQ(result.exit_status, 0) << runs[n][0];
  }
  EXPECT_EQ(scratch_.Read("pw.bin"),
            OpensslRc4(scratch_.PathOf("plain.bin"), Md5Hex(PasswordBytesOf("abc"))));
  EXPECT_EQ(scratch_.Read("pw.back"), source);
  EXPECT_EQ(scratch_.Read("kb.back"), source);
}

struct PasswordCase {
  const char* label;
  std::string password;
};

class PasswordBytes : public ToolTest, public ::testing::WithParamInterface<PasswordCase> {};

// Whatever the password's characters, the key is MD5 of the first N bytes
// of its UTF-16LE form, N being its length in code units.
TEST_P(PasswordBytes, KeyFollowsTheHalfLengthRule) {
  const std::string& password = GetParam().password;
  // The byte 0xff cannot occur in UTF-8, so finding it picks out the password that is not valid
  // text.
  if (password.find('\xff') != std::string::npos) {
    SKIP_FOR_FOREIGN_BUILD();  // arguments that are not UTF-8
  }
  const std::string source = PatternBytes(3000);
  scratch_.Write("plain.bin", source);
  ASSERT_EQ(Run(Tool::kPack, {"plain.bin", "packed.bin", password}).exit_status, 0);
  EXPECT_EQ(scratch_.Read("packed.bin"),
            OpensslRc4(scratch_.PathOf("plain.bin"), Md5Hex(PasswordBytesOf(password))));
  ASSERT_EQ(Run(Tool::kUnpack, {"packed.bin", "restored.bin", password}).exit_status, 0);
  EXPECT_EQ(scratch_.Read("restored.bin"), source);
}

// "abc" is 3 code units, so the key is MD5 of 61 00 62, cut in the middle of the second character;
// "abcd" gives 61 00 62 00, cut between characters. The surrogate pair counts as two units: with k
// and y that makes 4, and the 4 bytes hold k and the first half of the pair.
INSTANTIATE_TEST_SUITE_P(
    Passwords, PasswordBytes,
    ::testing::Values(PasswordCase{"Ascii", "abc"}, PasswordCase{"EvenLength", "abcd"},
                      PasswordCase{"Polish", "za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87"},
                      PasswordCase{"SurrogatePair", "k\xf0\x9f\x94\x91y"},
                      PasswordCase{"NotUtf8", "\xff\x80pass\xc3"}),
    LabelOfCase());

// Both passwords are 4 code units long, so the key comes from 4 bytes, which are "ab" in UTF-16LE
// in both cases. The lengths have to match too: "ab" by itself would give 2 bytes and another key.
TEST_F(ToolTest, SameFirstHalfSameKey) {
  scratch_.Write("plain.bin", PatternBytes(1200));
  ASSERT_EQ(Run(Tool::kPack, {"plain.bin", "a.bin", "abcd"}).exit_status, 0);
  ASSERT_EQ(Run(Tool::kPack, {"plain.bin", "b.bin", "abXY"}).exit_status, 0);
  EXPECT_EQ(scratch_.Read("a.bin"), scratch_.Read("b.bin"));
}

// The file holds nothing to check a password against, so a wrong one gives other bytes of the same
// length and exit status 0. The two passwords here must differ in their first half, or they would
// make the same key and restore the source.
TEST_F(ToolTest, WrongPasswordSucceeds) {
  const std::string source = PatternBytes(2500);
  scratch_.Write("plain.bin", source);
  ASSERT_EQ(Run(Tool::kPack, {"plain.bin", "packed.bin", "right"}).exit_status, 0);
  const ProcessResult result = Run(Tool::kUnpack, {"packed.bin", "restored.bin", "wrong"});
  EXPECT_EQ(result.standard_output, UnpackRun("packed.bin", "restored.bin"));
  EXPECT_EQ(result.exit_status, 0);
  const std::string restored = scratch_.Read("restored.bin");
  EXPECT_EQ(restored.size(), source.size());
  EXPECT_NE(restored, source);
}

TEST_F(ToolTest, NamesAreTakenAndShownAsGiven) {
  SKIP_FOR_FOREIGN_BUILD();  // names that are not UTF-8
  const std::string source_name = "\xc5\xbc\xc3\xb3\xc5\x82w \xe2\x82\xac.bin";
  const std::string packed_name = "bad\xff\xfe name.bin";
  const std::string source = PatternBytes(1500);
  scratch_.Write(source_name, source);
  const ProcessResult packed = Run(Tool::kPack, {source_name, packed_name, "pw"});
  EXPECT_EQ(packed.standard_output, PackPasswordRun(source_name, packed_name));
  // Looks for the file under the exact bytes given, so a name converted or replaced on the way
  // would be caught here, before it is unpacked.
  ASSERT_TRUE(scratch_.Exists(packed_name));
  const ProcessResult unpacked = Run(Tool::kUnpack, {packed_name, "back \xf0\x9f\x93\x84", "pw"});
  EXPECT_EQ(unpacked.standard_output, UnpackRun(packed_name, "back \xf0\x9f\x93\x84"));
  EXPECT_EQ(scratch_.Read("back \xf0\x9f\x93\x84"), source);
}

// These names are valid UTF-8, so unlike the test above this one runs on both builds.
TEST_F(ToolTest, NonAsciiNamesRoundTrip) {
  const std::string source_name = "\xc5\xbc\xc3\xb3\xc5\x82w.bin";
  scratch_.Write(source_name, PatternBytes(1500));
  const ProcessResult packed = Run(Tool::kPack, {source_name, "\xe2\x82\xac.bin", "pw"});
  EXPECT_EQ(packed.standard_output, PackPasswordRun(source_name, "\xe2\x82\xac.bin"));
  const ProcessResult unpacked = Run(Tool::kUnpack, {"\xe2\x82\xac.bin", "out.bin", "pw"});
  EXPECT_EQ(unpacked.standard_output, UnpackRun("\xe2\x82\xac.bin", "out.bin"));
  EXPECT_EQ(scratch_.Read("out.bin"), PatternBytes(1500));
}

struct OpenFailureCase {
  const char* label;
  Tool tool;
  // The whole of standard output: the source is opened and reported before the destination fails.
  std::string opened_line;
};

class DestinationCannotBeOpened : public ToolTest,
                                  public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(DestinationCannotBeOpened, ReportsTheOpenAndTheToolFailure) {
  const OpenFailureCase& test_case = GetParam();
  scratch_.Write("in.bin", PatternBytes(1500));
  // The directory "missing" is never made, so the source opens and the destination cannot.
  const ProcessResult result = Run(test_case.tool, {"in.bin", "missing/out.bin", "pw"});
  EXPECT_EQ(result.standard_output, test_case.opened_line);
  EXPECT_EQ(result.standard_error,
            FailureReports(test_case.tool, "Error opening destination file!\n", 3));
  EXPECT_EQ(result.exit_status, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Tools, DestinationCannotBeOpened,
    ::testing::Values(
        OpenFailureCase{"Pack", Tool::kPack, "The source plaintext file, in.bin, is open. \n"},
        OpenFailureCase{"Unpack", Tool::kUnpack, "The source encrypted file, in.bin, is open. \n"}),
    LabelOfCase());

struct ProviderCase {
  const char* label;
  Tool tool;
  std::vector<std::string> arguments;
  // Picks the expected outcome and has to agree with the arguments: true goes with a third
  // argument that is not empty. An empty one counts as key-blob mode.
  bool password_mode;
};

class ContainerNotTheUsersAlone : public ToolTest,
                                  public ::testing::WithParamInterface<ProviderCase> {};

// A container not the user's alone is never used; password mode needs none.
TEST_P(ContainerNotTheUsersAlone, FailsKeyBlobMode) {
  SKIP_FOR_FOREIGN_BUILD();
  const ProviderCase& test_case = GetParam();
  // Mode 0755 lets other users list the directory, which is enough for the container to be
  // refused.
  scratch_.MakeDirectory("home/.local/share/vaultpack", 0755);
  scratch_.Write("in.bin", PatternBytes(1500));
  const bool pack = test_case.tool == Tool::kPack;
  if (!pack) {
    ASSERT_EQ(Run(Tool::kPack, {"in.bin", "packed.bin", "pw"}).exit_status, 0);
    // Gives the unpack cases a packed file under the name their arguments use. It keeps its 1500
    // bytes, as password mode adds nothing to the body.
    scratch_.Write("in.bin", scratch_.Read("packed.bin"));
  }
  const ProcessResult result = Run(test_case.tool, test_case.arguments);
  if (test_case.password_mode) {
    EXPECT_EQ(result.standard_output,
              pack ? PackPasswordRun("in.bin", "out.bin") : UnpackRun("in.bin", "out.bin"));
    EXPECT_EQ(result.standard_error, "");
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(scratch_.Read("out.bin").size(), 1500U);
  } else {
    std::string opened =
        pack ? PackOpenedLines("in.bin", "out.bin") : UnpackOpenedLines("in.bin", "out.bin");
    // The run stops before the provider is reported, so the expected text is cut from that line
    // on. Should the wording change, find would give npos and erase would throw.
    opened.erase(opened.find("A cryptographic provider"));
    EXPECT_EQ(result.standard_output, opened);
    EXPECT_EQ(result.standard_error,
              FailureReports(test_case.tool, "Error during CryptAcquireContext!\n", 0x80090016));
    EXPECT_EQ(result.exit_status, 3);
    // The destination is opened before the container is refused, so an empty file stays behind.
    EXPECT_TRUE(scratch_.Exists("out.bin"));
    EXPECT_EQ(scratch_.Read("out.bin"), "");
  }
  // In both modes the program neither tightens the directory's mode nor puts a key file into it.
  EXPECT_EQ(scratch_.ModeOf("home/.local/share/vaultpack"), 0755U);
  EXPECT_TRUE(std::filesystem::is_empty(scratch_.PathOf("home/.local/share/vaultpack")));
}

INSTANTIATE_TEST_SUITE_P(
    ToolsAndModes, ContainerNotTheUsersAlone,
    ::testing::Values(
        ProviderCase{"PackPassword", Tool::kPack, {"in.bin", "out.bin", "pw"}, true},
        ProviderCase{"PackKeyBlob", Tool::kPack, {"in.bin", "out.bin"}, false},
        ProviderCase{"UnpackPassword", Tool::kUnpack, {"in.bin", "out.bin", "pw"}, true},
        ProviderCase{"UnpackKeyBlob", Tool::kUnpack, {"in.bin", "out.bin", ""}, false}),
    LabelOfCase());

// A new file takes its source's mode less the umask, as cp gives a copy; as an unprivileged user.
TEST_F(ToolTest, NewFileTakesSourceMode) {
  SKIP_FOR_FOREIGN_BUILD();
  struct ModeCase {
    mode_t source;
    mode_t umask;
    mode_t made;
  };
  // The made mode is the source's without the umask's bits: 0755 less 027 is 0750, and 0666 less
  // 077 is 0600.
  const ModeCase cases[] = {
      {0600, 022, 0600}, {0640, 022, 0640}, {0755, 027, 0750}, {0666, 077, 0600}};
  for (const ModeCase& test : cases) {
    // The name is the mode in decimal, 384.txt for 0600, so two cases with one source mode would
    // share a file.
    scratch_.Write(std::to_string(test.source) + ".txt", "a secret", test.source);
  }
  scratch_.GiveToUnprivilegedUser();
  const ToolOptions options = {.as_unprivileged_user = true};
  for (const ModeCase& test : cases) {
    const std::string name = std::to_string(test.source);
    // The umask belongs to the whole test process and the programs inherit it, so it is put back
    // as soon as both runs are done.
    const mode_t saved = umask(test.umask);
    const ProcessResult packed = Run(Tool::kPack, {name + ".txt", name + ".vp", "pw"}, options);
    const ProcessResult unpacked =
        Run(Tool::kUnpack, {name + ".vp", name + ".back", "pw"}, options);
    umask(saved);
    EXPECT_EQ(packed.exit_status, 0) << name << packed.standard_error;
    EXPECT_EQ(unpacked.exit_status, 0) << name << unpacked.standard_error;
    EXPECT_EQ(scratch_.ModeOf(name + ".vp"), test.made) << name;
    // Unpacking starts from the mode of the packed file, and taking the same umask off again
    // changes nothing: 0750 less 027 stays 0750.
    EXPECT_EQ(scratch_.ModeOf(name + ".back"), test.made) << name;
  }
}

}  // namespace
