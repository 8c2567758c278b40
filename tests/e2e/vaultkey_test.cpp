// vaultkey: usage, help, version, create, show and export; OpenSSL alone checks the pair.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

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

  // Gives the container the test pair (the unprivileged user's, for runs as
  // that user) and returns its line as show prints it.
  std::string PlantAndShow(const ToolOptions& options = {}) {
    PlantTestPair();
    if (options.as_unprivileged_user) {
      scratch_.GiveToUnprivilegedUser("home");
    }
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

TEST_P(VaultkeyUsage, ShowsUsage) {
  const ProcessResult result = Key(GetParam().arguments);
  EXPECT_EQ(result.standard_output, kVaultkeyUsage);
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(result.exit_status, 1);
  if (!RunningForeignBuild()) {
    EXPECT_FALSE(std::filesystem::exists(ContainerPath()));
  }
  // No argument became a file.
  for (const std::string& argument : GetParam().arguments) {
    EXPECT_FALSE(scratch_.Exists(argument)) << argument;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, VaultkeyUsage,
    ::testing::Values(
        UsageCase{"none", {}}, UsageCase{"unknown", {"list"}}, UsageCase{"upper_case", {"SHOW"}},
        UsageCase{"export_without_file", {"export"}}, UsageCase{"import_without_file", {"import"}},
        UsageCase{"create_with_more", {"create", "now"}},
        UsageCase{"export_with_two_files", {"export", "a.pem", "b.pem"}},
        // A file name that starts with "-" is taken
        // for an option, which is not one there.
        UsageCase{"encrypted_export_without_file", {"export", "--encrypt"}},
        UsageCase{"export_to_an_option", {"export", "-x"}},
        UsageCase{"encrypted_export_to_an_option", {"export", "--encrypt", "--x"}},
        UsageCase{"export_with_an_unknown_option", {"export", "--encrypted", "a.pem"}},
        UsageCase{"import_from_an_option", {"import", "-"}},
        UsageCase{"help_with_more", {"--help", "show"}}),
    LabelOfCase());

// The conventions of a command-line program: help on standard output and
// the project's version, both ending with 0.
struct ConventionCase {
  const char* label;
  std::vector<std::string> arguments;
  std::string standard_output;
};

class VaultkeyConventions : public VaultkeyTest,
                            public ::testing::WithParamInterface<ConventionCase> {};

TEST_P(VaultkeyConventions, AnswerWithSuccessAndTouchNothing) {
  const ProcessResult result = Key(GetParam().arguments);
  EXPECT_EQ(result.standard_output, GetParam().standard_output);
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(result.exit_status, 0);
  if (!RunningForeignBuild()) {
    EXPECT_FALSE(std::filesystem::exists(ContainerPath()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Options, VaultkeyConventions,
    ::testing::Values(ConventionCase{"help", {"--help"}, kVaultkeyUsage},
                      ConventionCase{"short_help", {"-h"}, kVaultkeyUsage},
                      ConventionCase{"version", {"--version"}, "vaultkey " VAULTPACK_VERSION "\n"}),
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

TEST_F(VaultkeyTest, CreateOnceShowPrints) {
  StartWithEmptyContainer();
  const ProcessResult created = Key({"create"});
  EXPECT_EQ(created.standard_error, "");
  EXPECT_EQ(created.exit_status, 0);
  const ProcessResult shown = Key({"show"});
  EXPECT_EQ(shown.standard_error, "");
  EXPECT_EQ(shown.exit_status, 0);
  // 3072 bits on both platforms (the size goes in CryptGenKey's flags).
  ASSERT_TRUE(shown.standard_output.starts_with("RSA 3072 SHA256:")) << shown.standard_output;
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
TEST_F(VaultkeyTest, ExportIsOwnerOnly) {
  const bool unprivileged = !RunningForeignBuild();
  if (unprivileged) {
    scratch_.GiveToUnprivilegedUser();
  }
  const ToolOptions options = {.as_unprivileged_user = unprivileged};
  const std::string line = PlantAndShow(options);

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
  // A name that starts with "-" is given by its path.
  const ProcessResult dashed = Key({"export", "./-x.pem"}, options);
  EXPECT_EQ(dashed.exit_status, 0) << dashed.standard_error;
  EXPECT_EQ(scratch_.Read("-x.pem"), pem);
}

// What the export finds under its name, made by the test.
struct ThereCase {
  const char* label;
  std::function<void(const ScratchDirectory&)> make;
  bool linux_only;
};

class VaultkeyExportRefuses : public VaultkeyTest,
                              public ::testing::WithParamInterface<ThereCase> {};

// Whatever is there under the name, the export writes nothing into it and
// changes nothing of it: no file it did not create can hold the key.
TEST_P(VaultkeyExportRefuses, NameThatIsThere) {
  if (GetParam().linux_only) {
    SKIP_FOR_FOREIGN_BUILD();
  }
  PlantAndShow();
  GetParam().make(scratch_);
  struct stat before {};
  ASSERT_EQ(lstat(scratch_.PathOf("there").c_str(), &before), 0);
  const std::string contents = S_ISREG(before.st_mode) ? scratch_.Read("there") : "";
  const ProcessResult exported = Key({"export", "there"});
  EXPECT_EQ(exported.standard_output, "");
  EXPECT_EQ(exported.standard_error, ExportExists("there"));
  EXPECT_EQ(exported.exit_status, 2);
  struct stat after {};
  ASSERT_EQ(lstat(scratch_.PathOf("there").c_str(), &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, before.st_size);
  if (S_ISREG(after.st_mode)) {
    EXPECT_EQ(scratch_.Read("there"), contents);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, VaultkeyExportRefuses,
    ::testing::Values(
        ThereCase{
            "a_file_with_data",
            [](const ScratchDirectory& scratch) { scratch.Write("there", "someone's data\n"); },
            false},
        ThereCase{"an_empty_file",
                  [](const ScratchDirectory& scratch) { scratch.Write("there", "", 0644); }, false},
        ThereCase{"a_folder",
                  [](const ScratchDirectory& scratch) { scratch.MakeDirectory("there"); }, false},
        ThereCase{"a_fifo",
                  [](const ScratchDirectory& scratch) {
                    ASSERT_EQ(mkfifo(scratch.PathOf("there").c_str(), 0666), 0);
                  },
                  true},
        ThereCase{"a_link_to_a_missing_file",
                  [](const ScratchDirectory& scratch) {
                    ASSERT_EQ(symlink("missing.pem", scratch.PathOf("there").c_str()), 0);
                  },
                  true},
        ThereCase{"a_link_to_an_empty_file",
                  [](const ScratchDirectory& scratch) {
                    scratch.Write("empty.pem", "", 0666);
                    ASSERT_EQ(symlink("empty.pem", scratch.PathOf("there").c_str()), 0);
                  },
                  true}),
    LabelOfCase());

// The process's own standard output is the one name that is there and is
// written: the PEM goes there alone, and every other line to standard error.
TEST_F(VaultkeyTest, ExportToStandardOutput) {
  SKIP_FOR_FOREIGN_BUILD();
  const std::string line = PlantAndShow();
  for (const std::string name : {"/dev/stdout", "/dev/fd/1"}) {
    const ProcessResult exported = Key({"export", name});
    EXPECT_EQ(exported.standard_output,
              scratch_.Read("home/.local/share/vaultpack/exchange-key.pem"))
        << name;
    EXPECT_EQ(exported.standard_error, ExportedLine(name) + ExportWarning(name));
    EXPECT_EQ(exported.exit_status, 0);
    EXPECT_EQ(FingerprintOf(exported.standard_output), line);
  }
}

// A refused container or key file is named with what is wrong and the mend, which works.
struct ContainerDamage {
  const char* label;
  const char* place;                               // below the home
  std::function<void(const std::string&)> damage;  // of the place's path, as root
  const char* what;                                // after the path
  std::string mend;    // the command, with <path> for the path; empty: no command
  const char* advice;  // what is said instead of a command
  std::uint32_t code;
  bool mend_works_unprivileged;
};

class VaultkeyNamesTheFault : public VaultkeyTest,
                              public ::testing::WithParamInterface<ContainerDamage> {};

TEST_P(VaultkeyNamesTheFault, PathAndMend) {
  SKIP_FOR_FOREIGN_BUILD();
  const ContainerDamage& damage = GetParam();
  scratch_.GiveToUnprivilegedUser();
  const ToolOptions options = {.as_unprivileged_user = true};
  const std::string line = PlantAndShow(options);
  const std::string path = scratch_.PathOf(std::string("home/") + damage.place);
  damage.damage(path);
  const auto with_path = [&path](std::string text) {
    for (std::size_t at = 0; (at = text.find("<path>", at)) != std::string::npos;) {
      text.replace(at, 6, path);
    }
    return text;
  };
  const std::string mend = with_path(damage.mend);
  const bool container = std::string(damage.place).ends_with("vaultpack");
  const ProcessResult shown = Key({"show"}, options);
  EXPECT_EQ(shown.standard_output, "");
  const std::string tail =
      mend.empty() ? std::string(damage.advice) : "; \"" + mend + "\" mends it.\n";
  EXPECT_EQ(shown.standard_error,
            ErrorReport(std::string(container ? "The key container " : "The key file ") + path +
                            with_path(damage.what) + tail,
                        damage.code));
  EXPECT_EQ(shown.exit_status, 3);
  if (damage.mend_works_unprivileged) {
    ProcessOptions process;
    process.as_unprivileged_user = true;
    process.environment = ToolEnvironment(home_);
    ASSERT_EQ(RunProcess({"/bin/sh", "-c", mend}, process).exit_status, 0) << mend;
    EXPECT_EQ(Key({"show"}, options).standard_output, line + "\n");
  }
}

constexpr const char* kKeyFilePlace = ".local/share/vaultpack/exchange-key.pem";

INSTANTIATE_TEST_SUITE_P(
    Damages, VaultkeyNamesTheFault,
    ::testing::Values(
        ContainerDamage{"container_open_to_others", ".local/share/vaultpack",
                        [](const std::string& path) { chmod(path.c_str(), 0755); },
                        " is open to group or others (0755)", "chmod 700 <path>", "", 0x80090016,
                        true},
        ContainerDamage{"key_file_open_to_others", kKeyFilePlace,
                        [](const std::string& path) { chmod(path.c_str(), 0644); },
                        " is open to group or others (0644)", "chmod 600 <path>", "", 0x8009001a,
                        true},
        ContainerDamage{"key_file_unreadable", kKeyFilePlace,
                        [](const std::string& path) { chmod(path.c_str(), 0200); },
                        " cannot be read by you (0200)", "chmod 600 <path>", "", 0x8009001a, true},
        ContainerDamage{"key_file_of_another_user", kKeyFilePlace,
                        [](const std::string& path) { ASSERT_EQ(chown(path.c_str(), 0, 0), 0); },
                        " belongs to user 0, not to you (user 65534)", "",
                        "; run as user 0, or point HOME at a home of your own.\n", 0x8009001a,
                        false},
        ContainerDamage{"key_file_a_link", kKeyFilePlace,
                        [](const std::string& path) {
                          ASSERT_EQ(rename(path.c_str(), (path + ".real").c_str()), 0);
                          ASSERT_EQ(symlink((path + ".real").c_str(), path.c_str()), 0);
                        },
                        " is a symbolic link (to <path>.real)",
                        "cp --remove-destination <path>.real <path>", "", 0x8009001a, true}),
    LabelOfCase());

// A pair put in by hand with e = 1 is refused where it is loaded, by the tools and vaultkey.
TEST_F(VaultkeyTest, HandPlacedBadPairRefused) {
  SKIP_FOR_FOREIGN_BUILD();
  PlantAndShow();
  const std::string key_file = "home/.local/share/vaultpack/exchange-key.pem";
  scratch_.Write(key_file,
                 PemWithChangedNumber(scratch_.Read(key_file), NumberChange::kExponentOne), 0600);
  scratch_.Write("plain.bin", PatternBytes(500));
  const ProcessResult packed = Run(Tool::kPack, {"plain.bin", "packed.bin"});
  EXPECT_EQ(packed.standard_error,
            FailureReports(Tool::kPack, "User public key is not available and may not exist.\n",
                           0x8009001a));
  EXPECT_EQ(packed.exit_status, 3);
  const ProcessResult shown = Key({"show"});
  EXPECT_EQ(shown.standard_error,
            ErrorReport("The key-exchange pair in the default key container cannot be read.\n",
                        0x8009001a));
  EXPECT_EQ(shown.exit_status, 3);
}

TEST_F(VaultkeyTest, ExportIntoAMissingFolderFails) {
  PlantAndShow();
  const ProcessResult exported = Key({"export", "missing/pair.pem"});
  EXPECT_EQ(exported.standard_output, "");
  EXPECT_EQ(exported.standard_error,
            ErrorReport("The file missing/pair.pem cannot be opened for writing.\n", 3));
  EXPECT_EQ(exported.exit_status, 3);
}

}  // namespace
