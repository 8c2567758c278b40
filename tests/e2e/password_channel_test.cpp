// The password channel: VAULTPACK_PASSWORD_FD=N in place of a third argument, alike on both builds.
#include <cctype>
#include <cstdio>

#include "expected_output.h"
#include "tool_harness.h"

namespace {

// Runs both programs with the password on a descriptor named in the environment, and checks which
// inputs are taken and which are refused. FromChannel builds the options of such a run: the
// variable's text and the bytes on standard input. For accepted input, the fixture first packs a
// file with the password as an argument, and a channel run has to give the same bytes. Refusals
// come from a table holding the exact error text, with a second text where the Windows build
// differs.
constexpr const char* kPassword = "hasło €uro";

// The value is pasted in unchecked, so malformed ones such as "+0" reach the program as written.
// The input goes to standard input whatever number the value names: with "7" the program is
// pointed away from the bytes supplied here.
ToolOptions FromChannel(const std::string& value, const std::string& input) {
  ToolOptions options;
  options.environment = {"VAULTPACK_PASSWORD_FD=" + value};
  options.standard_input = input;
  return options;
}

class PasswordChannel : public ToolTest {
 protected:
  // argument.bin can serve as the reference because a password-mode file depends on nothing but
  // the plaintext and the password. A failed assertion here keeps the test body from running
  // against a missing reference.
  void SetUp() override {
    scratch_.Write("plain.bin", PatternBytes(2500, 4));
    ASSERT_EQ(Run(Tool::kPack, {"plain.bin", "argument.bin", kPassword}).exit_status, 0);
  }
};

struct TakenCase {
  const char* label;
  std::string input;  // on standard input, descriptor 0
  // Goes after the two file names, so one entry here becomes the third argument; empty leaves the
  // channel as the password's source.
  std::vector<std::string> extra_arguments;
};

// What the channel gives is the password its line holds: a pipe without a
// line end, LF, CR LF, only the first line; a third argument still decides.
TEST_F(PasswordChannel, TakesStandardInputsLine) {
  const std::string expected = scratch_.Read("argument.bin");
  const TakenCase cases[] = {
      {"a pipe without a line end", kPassword, {}},
      {"a line feed", std::string(kPassword) + "\n", {}},
      {"CR LF", std::string(kPassword) + "\r\n", {}},
      {"the first line of several", std::string(kPassword) + "\nsecond line\n", {}},
      {"a third argument, which decides", "another password\n", {kPassword}},
  };
  for (const TakenCase& test : cases) {
    std::vector<std::string> arguments = {"plain.bin", "channel.bin"};
    arguments.insert(arguments.end(), test.extra_arguments.begin(), test.extra_arguments.end());
    // Without this, a run that wrote nothing would still pass on the file left by the case before
    // it.
    std::remove(scratch_.PathOf("channel.bin").c_str());
    const ProcessResult result = Run(Tool::kPack, arguments, FromChannel("0", test.input));
    EXPECT_EQ(result.exit_status, 0) << test.label << result.standard_error;
    EXPECT_EQ(result.standard_output, PackPasswordRun("plain.bin", "channel.bin")) << test.label;
    EXPECT_EQ(scratch_.Read("channel.bin"), expected) << test.label;
  }
  const ProcessResult restored = Run(Tool::kUnpack, {"argument.bin", "restored.bin"},
                                     FromChannel("0", std::string(kPassword) + "\n"));
  EXPECT_EQ(restored.exit_status, 0) << restored.standard_error;
  EXPECT_EQ(scratch_.Read("restored.bin"), scratch_.Read("plain.bin"));
}

// The longest password, 4096 bytes, with and without its line end.
TEST_F(PasswordChannel, TakesAPasswordOfTheLongestLength) {
  const std::string longest(4096, 'k');
  ASSERT_EQ(Run(Tool::kPack, {"plain.bin", "long-argument.bin", longest}).exit_status, 0);
  // The limit counts the password without its line end: the second input is 4098 bytes on the
  // descriptor and still has to be taken.
  for (const std::string& input : {longest, longest + "\r\n"}) {
    std::remove(scratch_.PathOf("channel.bin").c_str());
    const ProcessResult result =
        Run(Tool::kPack, {"plain.bin", "channel.bin"}, FromChannel("0", input));
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(scratch_.Read("channel.bin"), scratch_.Read("long-argument.bin"));
  }
}

// An empty third argument is key-blob mode, as it always was, whatever the
// channel holds.
TEST_F(PasswordChannel, EmptyArgumentIsKeyBlobMode) {
  PlantTestPair();
  const ProcessResult result =
      Run(Tool::kPack, {"plain.bin", "key-blob.bin", ""}, FromChannel("0", "pw\n"));
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  // Success alone does not tell which mode ran, so look for the session key line of key-blob mode.
  EXPECT_NE(result.standard_output.find("A session key has been created. \n"), std::string::npos);
}

struct RefusedCase {
  const char* label;
  Tool tool;
  std::string value;
  std::string input;
  std::string linux_error;
  // Left empty, it means that linux_error holds on both builds.
  std::string windows_error;  // where the Windows build says otherwise
};

// Has to stay above the strings built from it, since these are initialised in the order they are
// written.
const std::string kNothingOpened = "; nothing has been opened.\n";
const std::string kNotANumber =
    "VAULTPACK_PASSWORD_FD does not hold a descriptor number (such as 3)" + kNothingOpened;
const std::string kEmpty =
    "The password on descriptor 0 is empty; a password from VAULTPACK_PASSWORD_FD never means "
    "key-blob mode (for that, unset it and give no password)" +
    kNothingOpened;

std::string OnlyZero(int descriptor) {
  return "VAULTPACK_PASSWORD_FD names descriptor " + std::to_string(descriptor) +
         "; on Windows the password can come from descriptor 0 alone (standard input: a file, a "
         "pipe or the console)" +
         kNothingOpened;
}

std::vector<RefusedCase> RefusedCases() {
  const std::string too_long =
      "The password on descriptor 0 is longer than 4096 bytes" + kNothingOpened;
  // The rows with a bad value carry a good password, so the refusal can come from the value alone.
  // 99999999999 is all digits but too large for a 32-bit int, and is reported as no number, not as
  // a closed descriptor. The line "\r\nsecond\n" is empty once its end is taken off, and the
  // second line must not be used instead.
  return {
      {"set but empty", Tool::kPack, "", "pw\n", kNotANumber, ""},
      {"a word", Tool::kPack, "pw", "pw\n", kNotANumber, ""},
      {"a number and a blank", Tool::kPack, "0 ", "pw\n", kNotANumber, ""},
      {"a sign", Tool::kPack, "+0", "pw\n", kNotANumber, ""},
      {"a negative number", Tool::kUnpack, "-1", "pw\n", kNotANumber, ""},
      {"beyond any descriptor", Tool::kPack, "99999999999", "pw\n", kNotANumber, ""},
      {"nothing to read", Tool::kPack, "0", "", kEmpty, ""},
      {"an empty line", Tool::kPack, "0", "\n", kEmpty, ""},
      {"an empty line with CR LF", Tool::kUnpack, "0", "\r\nsecond\n", kEmpty, ""},
      {"4097 bytes", Tool::kPack, "0", std::string(4097, 'k'), too_long, ""},
      {"4097 bytes and a line end", Tool::kUnpack, "0", std::string(4097, 'k') + "\n", too_long,
       ""},
      {"a descriptor that is not open", Tool::kPack, "7", "pw\n",
       "VAULTPACK_PASSWORD_FD names descriptor 7, which is not open" + kNothingOpened, OnlyZero(7)},
      {"a descriptor open for writing alone", Tool::kPack, "1", "pw\n",
       ErrorReport("The password cannot be read from descriptor 1.\n", 6), OnlyZero(1)},
  };
}

class RefusedChannel : public ToolTest, public testing::WithParamInterface<RefusedCase> {};

// Each refusal: exit 2, its text on standard error, nothing on standard
// output, and nothing opened or made.
TEST_P(RefusedChannel, OpensNothing) {
  const RefusedCase& test = GetParam();
  scratch_.Write("plain.bin", PatternBytes(2500, 4));
  // No third argument, which would decide over the channel and hide the refusal.
  const ProcessResult result =
      Run(test.tool, {"plain.bin", "out.bin"}, FromChannel(test.value, test.input));
  EXPECT_EQ(result.exit_status, 2);
  const bool windows_differs = RunningForeignBuild() && !test.windows_error.empty();
  EXPECT_EQ(result.standard_error, windows_differs ? test.windows_error : test.linux_error);
  EXPECT_EQ(result.standard_output, "");
  EXPECT_FALSE(scratch_.Exists("out.bin"));
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedChannel, testing::ValuesIn(RefusedCases()),
                         [](const testing::TestParamInfo<RefusedCase>& case_info) {
                           // GoogleTest takes letters, digits and underscores in these names, so
                           // "4097 bytes" becomes "4097bytes". Labels that differ just in blanks
                           // or punctuation would give duplicate names.
                           std::string name;
                           for (const char character : std::string(case_info.param.label)) {
                             if (std::isalnum(static_cast<unsigned char>(character)) != 0) {
                               name.push_back(character);
                             }
                           }
                           return name;
                         });

}  // namespace
