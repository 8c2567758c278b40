// vaultkey where the store can fail: nothing replaced, nothing left but the one whole pair.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "expected_output.h"
#include "fault_fixture.h"
#include "file_tree.h"
#include "key_pairs.h"
#include "vaultkey_output.h"

namespace {

constexpr std::uint32_t kIoDevice = 0x45d;  // the EIO of a failed link
constexpr std::uint32_t kBadKeyset = 0x80090016;
// Expected where a write fails for lack of space, be it an injected ENOSPC or a full device.
constexpr std::uint32_t kDiskFull = 0x70;

class VaultkeyStore : public ScratchTest {
 protected:
  void SetUp() override { scratch_.MakeDirectory("home", 0700); }

  // Runs vaultkey as the user who runs the test. The order matters: the assignment sets the whole
  // environment, AddPreload then works on that list, and the case's own variables are appended
  // last.
  ProcessResult Key(const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment,
                    const std::map<std::string, std::string>& fault = {},
                    const std::function<void(pid_t)>& on_stop = {}) const {
    ProcessOptions options;
    options.environment = FaultEnvironment(home_, fault);
    AddPreload(options.environment, VAULTPACK_KEY_STORE_FAULTS);
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    options.working_directory = scratch_.path();
    options.on_stop = on_stop;
    return RunProcess(ToolCommand(Tool::kKey, arguments), options);
  }

  // The container's entries; none when it does not exist.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    std::error_code absent;
    // With an error code the iterator of a folder that cannot be opened equals the end instead of
    // throwing, so a missing container and an empty one both give an empty set.
    for (const auto& entry : std::filesystem::directory_iterator(ContainerOf(home_), absent)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
};

// One run of create or import under a fault of the key store. An exit_status of 0 selects the
// checks for success, which leave message and code unused.
struct StoreCase {
  const char* label;
  const char* command;                   // create or import
  std::vector<std::string> environment;  // for the key store's faults
  int exit_status;
  const char* message;  // the report's, empty for a run that succeeds
  std::uint32_t code;
};

class VaultkeyStoreFails : public VaultkeyStore, public testing::WithParamInterface<StoreCase> {};

// After success the container must hold exactly one file, the key file, with mode 0600; after
// failure it must hold nothing. Comparing the whole set of names also catches a temporary file
// left beside the key.
TEST_P(VaultkeyStoreFails, WholePairOrNothing) {
  const StoreCase& test = GetParam();
  const std::string pair = NewRsaPem(2048, PemForm::kPkcs8);
  scratch_.Write("in.pem", pair);
  std::vector<std::string> arguments = {test.command};
  if (std::string(test.command) == "import") {
    arguments.emplace_back("in.pem");
  }
  const ProcessResult result = Key(arguments, test.environment);
  EXPECT_EQ(result.exit_status, test.exit_status) << result.standard_error;
  if (test.exit_status == 0) {
    EXPECT_EQ(result.standard_error, "");
    EXPECT_EQ(Entries(), std::set<std::string>{kKeyFileName});
    EXPECT_EQ(scratch_.ModeOf("home/.local/share/vaultpack/exchange-key.pem"), 0600U);
    // Two arguments mean an import, whose stored bytes must equal in.pem. A created pair is not
    // known beforehand, so only its name and mode are checked.
    if (arguments.size() == 2) {
      EXPECT_EQ(scratch_.Read("home/.local/share/vaultpack/exchange-key.pem"), pair);
    }
  } else {
    EXPECT_EQ(result.standard_output, "");
    EXPECT_EQ(result.standard_error, ErrorReport(test.message, test.code));
    // The streamed part is evaluated only when the expectation fails, so begin() is not
    // dereferenced on an empty set.
    EXPECT_TRUE(Entries().empty()) << *Entries().begin();
  }
}

// The same link error is expected under a different message for import and create, while the lack
// of unnamed files must not keep either from succeeding.
INSTANTIATE_TEST_SUITE_P(
    Faults, VaultkeyStoreFails,
    testing::Values(
        StoreCase{"ImportWhenTheLinkFails",
                  "import",
                  {"VAULTPACK_LINKAT_ERRNO=5"},
                  3,
                  kCannotStorePair,
                  kIoDevice},
        StoreCase{"CreateWhenTheLinkFails",
                  "create",
                  {"VAULTPACK_LINKAT_ERRNO=5"},
                  3,
                  kCannotCreatePair,
                  kIoDevice},
        StoreCase{
            "ImportWithoutUnnamedFiles", "import", {"VAULTPACK_NO_UNNAMED_FILES=1"}, 0, "", 0},
        StoreCase{
            "CreateWithoutUnnamedFiles", "create", {"VAULTPACK_NO_UNNAMED_FILES=1"}, 0, "", 0}),
    [](const testing::TestParamInfo<StoreCase>& case_info) {
      // The label becomes part of the test's name, where googletest takes only letters, digits and
      // underscores.
      return std::string(case_info.param.label);
    });

// Another run stores its pair after the import found the container empty:
// the import takes nothing and replaces nothing, and says so.
TEST_F(VaultkeyStore, ImportSparesNewerPair) {
  const std::string theirs = NewRsaPem(2048, PemForm::kPkcs8);
  scratch_.Write("in.pem", NewRsaPem(2048, PemForm::kPkcs8));
  const std::map<std::string, std::string> stop = {
      {"VAULTPACK_FAULT", "PEM_write_bio_PKCS8PrivateKey"}, {"VAULTPACK_FAULT_ACTION", "stop"}};
  const std::string key_file = KeyFileOf(home_);
  // The callback runs while vaultkey stands still at the PEM write, so the other pair appears
  // between its look at the container and its attempt to store.
  const ProcessResult result = Key({"import", "in.pem"}, {}, stop, [&](pid_t) {
    std::filesystem::create_directories(ContainerOf(home_));
    // The mode that create_directories gives depends on the umask, so it is set outright.
    chmod(ContainerOf(home_).c_str(), 0700);
    scratch_.Write("home/.local/share/vaultpack/exchange-key.pem", theirs, 0600);
  });
  // Without this one stop the callback would not have run, and the newer pair would not have been
  // there to spare.
  EXPECT_EQ(result.stops, 1);
  EXPECT_EQ(result.standard_output, "");
  // The fingerprint expected is that of the pair now in the container, not of the one in in.pem.
  EXPECT_EQ(result.standard_error, ImportRefusedLines(FingerprintOf(theirs)));
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(scratch_.Read("home/.local/share/vaultpack/exchange-key.pem"), theirs);
  EXPECT_EQ(Entries(), std::set<std::string>{kKeyFileName});
}

// Run by root with another user's home (sudo -E), nothing is made there.
TEST_F(VaultkeyStore, NothingIsMadeInAnotherUsersHome) {
  ASSERT_EQ(geteuid(), 0U) << "the test hands the home to another user";
  scratch_.Write("in.pem", NewRsaPem(2048, PemForm::kPkcs8));
  // Key does not ask for the unprivileged user, so vaultkey keeps running as root while the home
  // belongs to someone else.
  scratch_.GiveToUnprivilegedUser("home");
  // Taken after the hand-over and compared once both commands have run, so a trace of either
  // shows.
  const std::set<std::string> before = TreeOf(home_);
  // The container is missing, and cannot be made there.
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"import", "in.pem"}, {"create"}}) {
    const ProcessResult result = Key(arguments, {});
    EXPECT_EQ(result.standard_error, ErrorReport(kCannotMakeContainer, kBadKeyset)) << arguments[0];
    EXPECT_EQ(result.exit_status, 3);
  }
  EXPECT_EQ(TreeOf(home_), before) << "something was made in another user's home";
}

// A block device, a name that is there, is never written over.
TEST_F(VaultkeyStore, ExportSparesBlockDevice) {
  // A pair must exist first, so that the refusal comes from the destination and not from having
  // nothing to export.
  ASSERT_EQ(Key({"create"}, {}).exit_status, 0);
  const std::string data = PatternBytes(std::size_t{1024} * 1024, 43);
  scratch_.Write("device.img", data);
  const LoopDevice device(scratch_.PathOf("device.img"));
  ASSERT_FALSE(device.path().empty()) << "no loop device could be attached: " << device.why();
  const ProcessResult result = Key({"export", device.path()}, {});
  EXPECT_EQ(result.standard_output, "");
  EXPECT_EQ(result.standard_error, ExportExists(device.path()));
  EXPECT_EQ(result.exit_status, 2);
  // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both values, a mebibyte each, on a
  // mismatch.
  EXPECT_TRUE(scratch_.Read("device.img") == data) << "the device was written";
}

// A new file whose write fails, and standard output on a device that takes nothing.
TEST_F(VaultkeyStore, UnwritableExportFails) {
  ASSERT_EQ(Key({"create"}, {}).exit_status, 0);
  // The path limits the fault to writes to pair.pem, so the error report itself can still be
  // written.
  const ProcessResult into_file = Key({"export", "pair.pem"}, {},
                                      {{"VAULTPACK_FAULT", "write"},
                                       {"VAULTPACK_FAULT_PATH", "pair.pem"},
                                       {"VAULTPACK_FAULT_ERRNO", "ENOSPC"}});
  EXPECT_EQ(into_file.standard_output, "");
  EXPECT_EQ(into_file.standard_error, ErrorReport("Error writing the file pair.pem.\n", kDiskFull));
  EXPECT_EQ(into_file.exit_status, 3);

  const std::string full = FullDevice(scratch_);
  // This run goes around Key, which has no way to redirect standard output.
  ProcessOptions options;
  options.environment = FaultEnvironment(home_, {});
  options.working_directory = scratch_.path();
  std::vector<std::string> command = ToolCommand(Tool::kKey, {"export", "/dev/stdout"});
  // The shell takes the word after its script as $0 and the rest as "$@". So full becomes the
  // target of the redirection, and exec replaces the shell with the tool command, whose exit
  // status is the one seen below.
  command.insert(command.begin(), {"/bin/sh", "-c", "exec \"$@\" > \"$0\"", full});
  const ProcessResult into_output = RunProcess(command, options);
  // The report names the destination as it was given, /dev/stdout, not the device behind it.
  EXPECT_EQ(into_output.standard_error,
            ErrorReport("Error writing the file /dev/stdout.\n", kDiskFull));
  EXPECT_EQ(into_output.exit_status, 3);
}

}  // namespace
