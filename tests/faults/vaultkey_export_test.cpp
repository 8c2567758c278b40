// vaultkey export against another local user: in a sticky folder that
// everyone may write (as /tmp is), another user plants a FIFO, or holds a
// file open, under the name that the export is to write. The export runs
// as an unprivileged user of its own (and once as root); whatever stands
// under the name is refused and left as it was, and nothing of the key
// reaches the other user's descriptor.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "fault_fixture.h"
#include "vaultkey_output.h"

namespace {

constexpr uid_t kOtherUser = kUnprivilegedId - 1;  // the one who plants

class VaultkeyExportAmongUsers : public ScratchTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(geteuid(), 0U) << "the test hands files to other users";
    scratch_.MakeDirectory("home", 0700);
    scratch_.MakeDirectory("shared");
    ASSERT_EQ(chmod(scratch_.PathOf("shared").c_str(), 01777), 0);
  }

  // A vaultkey run, as the unprivileged user or as root.
  ProcessResult Key(const std::vector<std::string>& arguments, bool unprivileged) const {
    ProcessOptions options;
    options.environment = FaultEnvironment(home_, {});
    options.working_directory = scratch_.path();
    options.as_unprivileged_user = unprivileged;
    return RunProcess(ToolCommand(Tool::kKey, arguments), options);
  }

  // Makes the pair of the one who exports.
  void MakePair(bool unprivileged) const {
    if (unprivileged) {
      scratch_.GiveToUnprivilegedUser("home");
    }
    const ProcessResult created = Key({"create"}, unprivileged);
    ASSERT_EQ(created.exit_status, 0) << created.standard_error;
  }

  // The other user's name in the shared folder, with its owner and mode.
  std::string Planted(const std::string& name, uid_t owner, mode_t mode, bool fifo) const {
    std::string path = scratch_.PathOf("shared/" + name);
    if (fifo) {
      EXPECT_EQ(mkfifo(path.c_str(), mode), 0);
    } else {
      scratch_.Write("shared/" + name, "", mode);
    }
    EXPECT_EQ(chown(path.c_str(), owner, owner), 0);
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    return path;
  }

  // The export is refused, and the name holds what it held.
  static void ExpectRefusedAndUntouched(const ProcessResult& exported, const std::string& name,
                                        const std::string& path, const struct stat& before) {
    EXPECT_EQ(exported.standard_output, "");
    EXPECT_EQ(exported.standard_error, ExportExists(name));
    EXPECT_EQ(exported.exit_status, 2);
    struct stat after {};
    ASSERT_EQ(lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, 0);
  }

  // What the other user's descriptor can read now: nothing.
  static void ExpectNothingToRead(int descriptor) {
    std::array<char, 4096> buffer{};
    const ssize_t count = read(descriptor, buffer.data(), buffer.size());
    EXPECT_TRUE(count == 0 || (count < 0 && errno == EAGAIN))
        << "the other user read " << count << " bytes";
    close(descriptor);
  }
};

// What the other user left under the name, and who exports.
struct PlantedCase {
  const char* label;
  uid_t owner;  // of what stands under the name
  mode_t mode;
  bool fifo;
  bool unprivileged_exporter;  // else root, whom no permission stops
};

class VaultkeyExportIntoPlanted : public VaultkeyExportAmongUsers,
                                  public testing::WithParamInterface<PlantedCase> {};

// The other user's descriptor on it is open before the export starts.
TEST_P(VaultkeyExportIntoPlanted, IsRefusedAndTheOtherUserReadsNothing) {
  const PlantedCase& planted = GetParam();
  MakePair(planted.unprivileged_exporter);
  const std::string path = Planted("backup.pem", planted.owner, planted.mode, planted.fifo);
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  struct stat before {};
  ASSERT_EQ(lstat(path.c_str(), &before), 0);
  ExpectRefusedAndUntouched(Key({"export", "shared/backup.pem"}, planted.unprivileged_exporter),
                            "shared/backup.pem", path, before);
  ExpectNothingToRead(reader);
}

INSTANTIATE_TEST_SUITE_P(Names, VaultkeyExportIntoPlanted,
                         testing::Values(
                             // A FIFO of mode 0666 with the other user's reader on it.
                             PlantedCase{"a_fifo_of_another_user", kOtherUser, 0666, true, true},
                             // The exporter's own empty file of mode 0644, which the other user
                             // opened before the export could have made it private.
                             PlantedCase{"the_exporters_empty_file_opened_by_another",
                                         kUnprivilegedId, 0644, false, true},
                             // Root exports into an empty 0666 file that the other user holds open.
                             PlantedCase{"another_users_open_file_for_root", kOtherUser, 0666,
                                         false, false}),
                         [](const testing::TestParamInfo<PlantedCase>& case_info) {
                           return std::string(case_info.param.label);
                         });

// A new name in the same folder is made for the exporter alone.
TEST_F(VaultkeyExportAmongUsers, ANewNameIsMadeForTheExporterAlone) {
  MakePair(true);
  const ProcessResult exported = Key({"export", "shared/new.pem"}, true);
  EXPECT_EQ(exported.exit_status, 0) << exported.standard_error;
  struct stat made {};
  ASSERT_EQ(lstat(scratch_.PathOf("shared/new.pem").c_str(), &made), 0);
  EXPECT_TRUE(S_ISREG(made.st_mode));
  EXPECT_EQ(made.st_mode & 07777U, 0600U);
  EXPECT_EQ(made.st_uid, kUnprivilegedId);
  EXPECT_EQ(scratch_.Read("shared/new.pem"),
            scratch_.Read("home/.local/share/vaultpack/exchange-key.pem"));
}

}  // namespace
