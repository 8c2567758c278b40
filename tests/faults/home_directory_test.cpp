// A run with another user's home makes nothing there; without a usable HOME, the database's.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fault_fixture.h"
#include "file_tree.h"

namespace {

// Runs the pack and unpack tools as child processes under awkward home settings and checks exit
// status, messages, round-tripped bytes and what appears on disk. The parameterized cases build a
// home inside a scratch directory, hand it to a user other than the one running the tool, and
// compare its tree before and after. The remaining tests drop or spoil HOME through a rebuilt
// environment and pack and unpack again. Packing comes first throughout, because unpacking reads
// the file it leaves in the same scratch directory.
constexpr std::uint32_t kBadKeyset = 0x80090016;
constexpr const char* kPassword = "home-password";

struct ForeignHomeCase {
  const char* name;
  bool unprivileged_run;  // run as uid 65534 in a home of root's, else as root in one of 65534's
  const char* existing;   // directories inside the home, the home owner's
  bool password_mode;
};

class ForeignHome : public testing::TestWithParam<ForeignHomeCase> {
 protected:
  // The password goes last, after source and destination, so callers pass the same arguments in
  // both modes. File names may be relative because the tool starts in the scratch directory.
  ProcessResult Run(Tool tool, const std::vector<std::string>& arguments, const std::string& home) {
    std::vector<std::string> argv = ToolCommand(tool, arguments);
    if (GetParam().password_mode) {
      argv.emplace_back(kPassword);
    }
    ProcessOptions options;
    options.environment = ToolEnvironment(home);
    options.working_directory = scratch_.path();
    options.as_unprivileged_user = GetParam().unprivileged_run;
    return RunProcess(argv, options);
  }

  Scratch scratch_;
};

TEST_P(ForeignHome, NothingIsMadeThere) {
  ASSERT_EQ(geteuid(), 0U) << "the test hands the home to another user";
  const ForeignHomeCase& test = GetParam();
  scratch_.Write("in.bin", PatternBytes(2500, 41));
  const std::string home = scratch_.PathOf("home");
  std::filesystem::create_directories(home + "/" + test.existing);
  // A home of root's is open to all, so that only its owner stands in the
  // way; one of the other user's is the user's alone.
  const uid_t owner = test.unprivileged_run ? 0 : kUnprivilegedId;
  // Climbs from the deepest directory to the home and stops once the path is shorter than the
  // home's. For ".local/share" that visits share, .local and home. For an empty string the path
  // starts as the home with a trailing slash, so the home is simply handled twice.
  for (std::string part = home + "/" + test.existing; part.size() >= home.size();
       part = std::filesystem::path(part).parent_path().string()) {
    ASSERT_EQ(chown(part.c_str(), owner, owner), 0);
    ASSERT_EQ(chmod(part.c_str(), test.unprivileged_run ? 0777 : 0700), 0);
  }
  // Taken after the directories and their owners are set up, so any later difference comes from
  // the tool runs.
  const std::set<std::string> before = TreeOf(home);

  const ProcessResult packed = Run(Tool::kPack, {"in.bin", "out.bin"}, home);
  if (test.password_mode) {
    EXPECT_EQ(packed.exit_status, 0) << packed.standard_error;
    const ProcessResult unpacked = Run(Tool::kUnpack, {"out.bin", "restored.bin"}, home);
    EXPECT_EQ(unpacked.exit_status, 0) << unpacked.standard_error;
    EXPECT_EQ(scratch_.Read("restored.bin"), scratch_.Read("in.bin"));
  } else {
    // Without a password the run needs a key container, which it must not create here, so it
    // fails. The output checked below shows that the destination was already open by then.
    EXPECT_EQ(packed.exit_status, 3);
    EXPECT_EQ(packed.standard_error,
              FailureReports(Tool::kPack, "Error during CryptAcquireContext!\n", kBadKeyset));
    EXPECT_TRUE(packed.standard_output.ends_with("The destination file, out.bin, is open. \n"))
        << packed.standard_output;
  }
  EXPECT_EQ(TreeOf(home), before) << "something was made in another user's home";
}

// The directories present vary so that the first one a tool would have to create sits at a
// different level: .local, then share, then the container itself.
INSTANTIATE_TEST_SUITE_P(
    BothWays, ForeignHome,
    testing::Values(ForeignHomeCase{"RootInAUsersHome", false, "", false},
                    ForeignHomeCase{"RootInAUsersHomeWithLocal", false, ".local", false},
                    ForeignHomeCase{"RootInAUsersHomeWithShare", false, ".local/share", false},
                    ForeignHomeCase{"RootInAUsersHomeWithAPassword", false, "", true},
                    ForeignHomeCase{"UserInRootsHome", true, "", false},
                    ForeignHomeCase{"UserInRootsHomeWithShare", true, ".local/share", false},
                    ForeignHomeCase{"UserInRootsHomeWithAPassword", true, "", true}),
    [](const testing::TestParamInfo<ForeignHomeCase>& param_info) {
      // GoogleTest accepts only letters, digits and underscores here, and each name must be unique
      // in the suite.
      return std::string(param_info.param.name);
    });

// The environment of a run with HOME replaced (or left out, for nullptr).
std::vector<std::string> WithHome(const std::string& home_entry, bool keep_home) {
  std::vector<std::string> environment;
  for (const std::string& entry : ToolEnvironment("unused")) {
    if (!entry.starts_with("HOME=")) {
      environment.push_back(entry);
    }
  }
  if (keep_home) {
    environment.push_back(home_entry);
  }
  return environment;
}

struct MissingHomeCase {
  const char* name;
  const char* home_entry;  // nullptr: HOME unset
};

// cron may give no HOME: password mode works with the database's home and makes nothing.
TEST(MissingHome, PasswordModeWithDatabaseHome) {
  const MissingHomeCase cases[] = {
      {"unset", nullptr}, {"empty", "HOME="}, {"relative", "HOME=relative/home"}};
  for (const bool unprivileged : {false, true}) {
    // getpwuid answers from static storage, and user is read again after the loop, so another
    // lookup in between could overwrite it.
    const passwd* user = getpwuid(unprivileged ? kUnprivilegedId : geteuid());
    ASSERT_NE(user, nullptr);
    const std::string container = std::string(user->pw_dir) + "/.local/share/vaultpack";
    // This is the account's real home, where a container may already exist, so the test compares
    // with the earlier state instead of expecting none.
    const bool container_before = std::filesystem::exists(container);
    for (const MissingHomeCase& test : cases) {
      Scratch scratch;
      scratch.Write("plain.bin", PatternBytes(2500, 42));
      scratch.GiveToUnprivilegedUser();
      ProcessOptions options;
      // A std::string must not be built from a null pointer, so the unset case passes an empty
      // text and keep_home false.
      options.environment =
          WithHome(test.home_entry == nullptr ? "" : test.home_entry, test.home_entry != nullptr);
      options.working_directory = scratch.path();
      options.as_unprivileged_user = unprivileged;
      const ProcessResult packed =
          RunProcess({ToolBinary(Tool::kPack), "plain.bin", "packed.bin", kPassword}, options);
      EXPECT_EQ(packed.exit_status, 0) << test.name << packed.standard_error;
      const ProcessResult unpacked =
          RunProcess({ToolBinary(Tool::kUnpack), "packed.bin", "restored.bin", kPassword}, options);
      EXPECT_EQ(unpacked.exit_status, 0) << test.name << unpacked.standard_error;
      EXPECT_EQ(scratch.Read("restored.bin"), scratch.Read("plain.bin")) << test.name;
    }
    EXPECT_EQ(std::filesystem::exists(container), container_before) << user->pw_dir;
  }
}

// With XDG_DATA_HOME absolute, HOME is not needed for the pair either.
TEST(MissingHome, KeyBlobModeWithDataHome) {
  Scratch scratch;
  scratch.Write("plain.bin", PatternBytes(2500, 43));
  ProcessOptions options;
  options.environment = WithHome("", false);
  // Keeps the key pair inside the scratch directory. Both runs share these options, so unpacking
  // finds the pair that packing created.
  options.environment.push_back("XDG_DATA_HOME=" + scratch.PathOf("data"));
  options.working_directory = scratch.path();
  const ProcessResult packed =
      RunProcess({ToolBinary(Tool::kPack), "plain.bin", "packed.bin"}, options);
  EXPECT_EQ(packed.exit_status, 0) << packed.standard_error;
  EXPECT_TRUE(scratch.Exists("data/vaultpack/exchange-key.pem"));
  const ProcessResult unpacked =
      RunProcess({ToolBinary(Tool::kUnpack), "packed.bin", "restored.bin"}, options);
  EXPECT_EQ(unpacked.exit_status, 0) << unpacked.standard_error;
  EXPECT_EQ(scratch.Read("restored.bin"), scratch.Read("plain.bin"));
}

}  // namespace
