// Against another user's FIFO, file, link or open file in a sticky folder: refused, left as it
// was, nothing reaches them, whatever the kernel's protected_* say; one's own names still work.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include <functional>
#include <map>

#include "expected_output.h"
#include "fault_fixture.h"
#include "vaultkey_output.h"

namespace {

constexpr uid_t kOtherUser = kUnprivilegedId - 1;  // the one who plants

class AmongUsers : public ScratchTest {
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

 public:
  std::string PathOf(const std::string& name) const { return scratch_.PathOf(name); }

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

  // The other user's symbolic link in the shared folder.
  std::string PlantedLink(const std::string& name, const std::string& target) const {
    std::string path = scratch_.PathOf("shared/" + name);
    EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0);
    EXPECT_EQ(lchown(path.c_str(), kOtherUser, kOtherUser), 0);
    return path;
  }

 protected:
  // A tool's password-mode run as the unprivileged user, whose home the
  // home is.
  ProcessResult RunAsUser(Tool tool, const std::string& source, const std::string& destination,
                          const std::map<std::string, std::string>& fault = {},
                          const std::function<void(pid_t)>& on_stop = {}) const {
    ProcessOptions options;
    options.environment = FaultEnvironment(home_, fault);
    options.working_directory = scratch_.path();
    options.as_unprivileged_user = true;
    options.on_stop = on_stop;
    return RunProcess(ToolCommand(tool, {source, destination, "pw"}), options);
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

class VaultkeyExportIntoPlanted : public AmongUsers,
                                  public testing::WithParamInterface<PlantedCase> {};

// The other user's descriptor on it is open before the export starts.
TEST_P(VaultkeyExportIntoPlanted, IsRefused) {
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

INSTANTIATE_TEST_SUITE_P(
    Names, VaultkeyExportIntoPlanted,
    testing::Values(
        // A FIFO of mode 0666 with the other user's reader on it.
        PlantedCase{"a_fifo_of_another_user", kOtherUser, 0666, true, true},
        // The exporter's own empty file of mode 0644, which the other user
        // opened before the export could have made it private.
        PlantedCase{"own_empty_file_opened_by_another", kUnprivilegedId, 0644, false, true},
        // Root exports into an empty 0666 file that the other user holds open.
        PlantedCase{"another_users_open_file_for_root", kOtherUser, 0666, false, false}),
    [](const testing::TestParamInfo<PlantedCase>& case_info) {
      return std::string(case_info.param.label);
    });

// A new name in the same folder is made for the exporter alone.
TEST_F(AmongUsers, ANewNameIsMadeForTheExporterAlone) {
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

// Another user's link to /dev/stdout is a name that is there: refused, no key on standard output.
TEST_F(AmongUsers, LinkToStandardOutputIsAName) {
  MakePair(true);
  const std::string path = PlantedLink("out.pem", "/dev/stdout");
  struct stat before {};
  ASSERT_EQ(lstat(path.c_str(), &before), 0);
  const ProcessResult exported = Key({"export", "shared/out.pem"}, true);
  EXPECT_EQ(exported.standard_output, "");
  EXPECT_EQ(exported.standard_error, ExportExists("shared/out.pem"));
  EXPECT_EQ(exported.exit_status, 2);
}

// What the other user plants under the destination's name, for the tools.
struct ToolPlantedCase {
  const char* label;
  PlantedKind refused_as;
  std::function<std::string(const AmongUsers&)> plant;  // gives the path
};

class ToolsIntoPlanted : public AmongUsers, public testing::WithParamInterface<ToolPlantedCase> {
 protected:
  void SetUp() override {
    AmongUsers::SetUp();
    scratch_.GiveToUnprivilegedUser("home");
    scratch_.Write("plain.bin", PatternBytes(2500, 61));
    ASSERT_EQ(RunAsUser(Tool::kPack, "plain.bin", "shared/password.bin").exit_status, 0);
  }
};

// Status 2, the line that says why, nothing on standard output, the name and its reader untouched.
TEST_P(ToolsIntoPlanted, IsRefused) {
  const ToolPlantedCase& planted = GetParam();
  const std::string path = planted.plant(*this);
  const int reader = planted.refused_as == PlantedKind::kFifo
                         ? open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                         : -1;
  struct stat before {};
  ASSERT_EQ(lstat(path.c_str(), &before), 0);
  for (const auto& [tool, source] :
       {std::pair{Tool::kPack, "plain.bin"}, std::pair{Tool::kUnpack, "shared/password.bin"}}) {
    const ProcessResult result = RunAsUser(tool, source, "shared/planted.vp");
    EXPECT_EQ(result.exit_status, 2) << source;
    EXPECT_EQ(result.standard_output, "") << source;
    EXPECT_EQ(result.standard_error, PlantedRefusal(planted.refused_as, "shared/planted.vp"))
        << source;
    struct stat after {};
    ASSERT_EQ(lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_size, before.st_size);
  }
  EXPECT_FALSE(scratch_.Exists("home/autostart.desktop"));
  if (reader >= 0) {
    ExpectNothingToRead(reader);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, ToolsIntoPlanted,
    testing::Values(ToolPlantedCase{"a_fifo_that_the_other_user_reads", PlantedKind::kFifo,
                                    [](const AmongUsers& test) {
                                      return test.Planted("planted.vp", kOtherUser, 0666, true);
                                    }},
                    ToolPlantedCase{"an_empty_file_of_the_other_users", PlantedKind::kFile,
                                    [](const AmongUsers& test) {
                                      return test.Planted("planted.vp", kOtherUser, 0666, false);
                                    }},
                    ToolPlantedCase{"a_link_to_the_null_device", PlantedKind::kLink,
                                    [](const AmongUsers& test) {
                                      return test.PlantedLink("planted.vp", "/dev/null");
                                    }},
                    ToolPlantedCase{"a_link_to_standard_output", PlantedKind::kLink,
                                    [](const AmongUsers& test) {
                                      return test.PlantedLink("planted.vp", "/dev/stdout");
                                    }},
                    ToolPlantedCase{"a_link_to_nothing_in_the_users_home", PlantedKind::kLink,
                                    [](const AmongUsers& test) {
                                      return test.PlantedLink(
                                          "planted.vp", test.PathOf("home/autostart.desktop"));
                                    }}),
    [](const testing::TestParamInfo<ToolPlantedCase>& case_info) {
      return std::string(case_info.param.label);
    });

// Planted while the run stands at the open: refused by the same rule, nothing written.
TEST_F(AmongUsers, PlantedAfterTheGuard) {
  scratch_.GiveToUnprivilegedUser("home");
  scratch_.Write("plain.bin", PatternBytes(2500, 62));
  const ProcessResult result =
      RunAsUser(Tool::kPack, "plain.bin", "shared/late.vp",
                {{"VAULTPACK_FAULT", "open"},
                 {"VAULTPACK_FAULT_PATH", "shared/late.vp"},
                 {"VAULTPACK_FAULT_ACTION", "stop"}},
                [this](pid_t) { Planted("late.vp", kOtherUser, 0666, false); });
  EXPECT_EQ(result.stops, 1);
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.standard_output, "The source plaintext file, plain.bin, is open. \n");
  EXPECT_EQ(result.standard_error, PlantedRefusal(PlantedKind::kFile, "shared/late.vp"));
  struct stat after {};
  ASSERT_EQ(lstat(scratch_.PathOf("shared/late.vp").c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, kOtherUser);
  EXPECT_EQ(after.st_size, 0);
}

// One's own FIFO, and one's own link to a new file, made where it points.
TEST_F(AmongUsers, TheUsersOwnFifoAndLinkAreWritten) {
  scratch_.GiveToUnprivilegedUser("home");
  scratch_.Write("plain.bin", PatternBytes(2500, 63));
  ASSERT_EQ(RunAsUser(Tool::kPack, "plain.bin", "shared/expected.vp").exit_status, 0);
  const std::string fifo = Planted("own.fifo", kUnprivilegedId, 0600, true);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const ProcessResult into_fifo = RunAsUser(Tool::kPack, "plain.bin", "shared/own.fifo");
  EXPECT_EQ(into_fifo.exit_status, 0) << into_fifo.standard_error;
  std::string received(5000, '\0');
  const ssize_t count = read(reader, received.data(), received.size());
  close(reader);
  EXPECT_EQ(received.substr(0, static_cast<std::size_t>(std::max<ssize_t>(count, 0))),
            scratch_.Read("shared/expected.vp"));

  scratch_.MakeDirectory("mine", 0700);
  scratch_.GiveToUnprivilegedUser("mine");
  const std::string link = scratch_.PathOf("shared/own.vp");
  ASSERT_EQ(symlink(scratch_.PathOf("mine/made.vp").c_str(), link.c_str()), 0);
  ASSERT_EQ(lchown(link.c_str(), kUnprivilegedId, kUnprivilegedId), 0);
  const ProcessResult through_link = RunAsUser(Tool::kPack, "plain.bin", "shared/own.vp");
  EXPECT_EQ(through_link.exit_status, 0) << through_link.standard_error;
  EXPECT_EQ(scratch_.Read("mine/made.vp"), scratch_.Read("shared/expected.vp"));
}

}  // namespace
