// vaultkey: the usage text, create, show and export, against the real
// program; OpenSSL on its own checks the pair and its fingerprint.
#include <sys/stat.h>

#include <filesystem>

#include "expected_output.h"
#include "key_pairs.h"
#include "tool_harness.h"
#include "vaultkey_output.h"

namespace {

class VaultkeyTest : public ToolTest {
 protected:
  ProcessResult Key(const std::vector<std::string>& arguments, const ToolOptions& options = {}) {
    return Run(Tool::kKey, arguments, options);
  }

  // Creates the pair and returns its line as show prints it.
  std::string CreateAndShow(const ToolOptions& options = {}) {
    const ProcessResult created = Key({"create"}, options);
    EXPECT_EQ(created.exit_status, 0) << created.standard_error;
    const ProcessResult shown = Key({"show"}, options);
    EXPECT_EQ(shown.exit_status, 0) << shown.standard_error;
    std::string line = shown.standard_output;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
    }
    return line;
  }
};

struct UsageCase {
  const char* label;
  std::vector<std::string> arguments;
};

class VaultkeyUsage : public VaultkeyTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(VaultkeyUsage, ShowsTheUsageTextAndTouchesNothing) {
  const ProcessResult result = Key(GetParam().arguments);
  EXPECT_EQ(result.standard_output, kVaultkeyUsage);
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(result.exit_status, 1);
  if (!RunningForeignBuild()) {
    EXPECT_FALSE(std::filesystem::exists(ContainerPath()));
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, VaultkeyUsage,
                         ::testing::Values(UsageCase{"none", {}}, UsageCase{"unknown", {"list"}},
                                           UsageCase{"upper_case", {"SHOW"}},
                                           UsageCase{"export_without_file", {"export"}},
                                           UsageCase{"import_without_file", {"import"}},
                                           UsageCase{"create_with_more", {"create", "now"}},
                                           UsageCase{"export_with_two_files",
                                                     {"export", "a.pem", "b.pem"}}),
                         LabelOfCase());

// The usage path waits for no key: with standard input a pipe that stays
// open and empty, it ends at once.
TEST_F(VaultkeyTest, UsageWaitsForNoKey) {
  SKIP_FOR_FOREIGN_BUILD();
  ProcessOptions options;
  options.environment = ToolEnvironment(home_);
  options.time_limit_seconds = 10;
  const ProcessResult result = RunProcess(
      {"/bin/bash", "-c", "exec \"$0\" < <(exec sleep 15 2>/dev/null)", BuiltProgram(Tool::kKey)},
      options);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_output, kVaultkeyUsage);
}

TEST_F(VaultkeyTest, CreateMakesThePairOnceAndShowPrintsItsLine) {
  StartWithEmptyContainer();
  const ProcessResult created = Key({"create"});
  EXPECT_EQ(created.standard_error, "");
  EXPECT_EQ(created.exit_status, 0);
  const ProcessResult shown = Key({"show"});
  EXPECT_EQ(shown.standard_error, "");
  EXPECT_EQ(shown.exit_status, 0);
  ASSERT_TRUE(shown.standard_output.starts_with(RunningForeignBuild() ? "RSA 1024 SHA256:"
                                                                      : "RSA 3072 SHA256:"))
      << shown.standard_output;
  const std::string line = shown.standard_output.substr(0, shown.standard_output.size() - 1);
  EXPECT_EQ(shown.standard_output.size(), std::string("RSA 3072 SHA256:").size() + 64 + 1);
  EXPECT_EQ(created.standard_output, CreatedLines(line));

  if (!RunningForeignBuild()) {
    // The container and the pair as vaultpack's first key-blob run makes them.
    EXPECT_EQ(scratch_.ModeOf("home/.local/share/vaultpack"), 0700U);
    EXPECT_EQ(scratch_.ModeOf("home/.local/share/vaultpack/exchange-key.pem"), 0600U);
    EXPECT_EQ(line, FingerprintOf(scratch_.Read("home/.local/share/vaultpack/exchange-key.pem")));
  }
  const std::string key_file =
      RunningForeignBuild() ? "" : scratch_.Read("home/.local/share/vaultpack/exchange-key.pem");
  const ProcessResult again = Key({"create"});
  EXPECT_EQ(again.standard_output, AlreadyThereLines(line));
  EXPECT_EQ(again.standard_error, "");
  EXPECT_EQ(again.exit_status, 0);
  if (!RunningForeignBuild()) {
    EXPECT_EQ(scratch_.Read("home/.local/share/vaultpack/exchange-key.pem"), key_file);
  }
}

TEST_F(VaultkeyTest, ShowAndExportWithoutAPairFail) {
  StartWithEmptyContainer();
  const ProcessResult shown = Key({"show"});
  EXPECT_EQ(shown.standard_output, "");
  EXPECT_EQ(shown.standard_error, ErrorReport(kNoPairMessage, 0x8009000d));
  EXPECT_EQ(shown.exit_status, 3);

  const ProcessResult exported = Key({"export", "pair.pem"});
  EXPECT_EQ(exported.standard_output, "");
  EXPECT_EQ(exported.standard_error, ErrorReport(kNoPairMessage, 0x8009000d));
  EXPECT_EQ(exported.exit_status, 3);
  EXPECT_FALSE(scratch_.Exists("pair.pem"));
}

// The exported file is the pair as OpenSSL writes it, and the user's alone.
TEST_F(VaultkeyTest, ExportWritesThePairForTheUserAlone) {
  const bool unprivileged = !RunningForeignBuild();
  if (unprivileged) {
    scratch_.GiveToUnprivilegedUser();
  }
  const ToolOptions options = {.as_unprivileged_user = unprivileged};
  StartWithEmptyContainer();
  const std::string line = CreateAndShow(options);

  const ProcessResult exported = Key({"export", "pair.pem"}, options);
  EXPECT_EQ(exported.standard_output, ExportedLine("pair.pem"));
  EXPECT_EQ(exported.standard_error, ExportWarning("pair.pem"));
  EXPECT_EQ(exported.exit_status, 0);
  const std::string pem = scratch_.Read("pair.pem");
  EXPECT_EQ(FingerprintOf(pem), line);
  EXPECT_EQ(pem, PemAs(pem, PemForm::kPkcs8));
  if (unprivileged) {
    EXPECT_EQ(scratch_.ModeOf("pair.pem"), 0600U);
    EXPECT_EQ(pem, scratch_.Read("home/.local/share/vaultpack/exchange-key.pem"));
  }
}

// An empty file that is there already is made the user's alone first.
TEST_F(VaultkeyTest, ExportIntoAnEmptyFileMakesItPrivate) {
  SKIP_FOR_FOREIGN_BUILD();
  scratch_.Write("empty.pem", "", 0666);
  chmod(scratch_.PathOf("empty.pem").c_str(), 0666);
  const std::string line = CreateAndShow();
  const ProcessResult exported = Key({"export", "empty.pem"});
  EXPECT_EQ(exported.exit_status, 0) << exported.standard_error;
  EXPECT_EQ(scratch_.ModeOf("empty.pem"), 0600U);
  EXPECT_EQ(FingerprintOf(scratch_.Read("empty.pem")), line);
}

TEST_F(VaultkeyTest, ExportRefusesAFileThatHoldsData) {
  CreateAndShow();
  scratch_.Write("kept.txt", "someone's data\n");
  const ProcessResult exported = Key({"export", "kept.txt"});
  EXPECT_EQ(exported.standard_output, "");
  EXPECT_EQ(exported.standard_error, ExportNotEmpty("kept.txt"));
  EXPECT_EQ(exported.exit_status, 2);
  EXPECT_EQ(scratch_.Read("kept.txt"), "someone's data\n");
}

TEST_F(VaultkeyTest, ExportIntoAMissingFolderFails) {
  CreateAndShow();
  const ProcessResult exported = Key({"export", "missing/pair.pem"});
  EXPECT_EQ(exported.standard_output, "");
  EXPECT_EQ(exported.standard_error,
            ErrorReport("The file missing/pair.pem cannot be opened for writing.\n", 3));
  EXPECT_EQ(exported.exit_status, 3);
}

}  // namespace
