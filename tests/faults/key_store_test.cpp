// A first run killed anywhere in the store leaves nothing, the whole pair, or a dead run's file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fault_fixture.h"

namespace {

// Runs the packing tool as a child process with its home in a scratch directory, and checks what
// its key store leaves there when a run is killed, a link fails or an unnamed file is refused.
// Pack builds the environment that selects the way of storing and the fault; Entries and
// ExpectOneWholePair then look into the container, and ExpectRestores unpacks with the same home.
// The container is the state that runs share: a second run in a test meets what the first one
// left.
constexpr const char* kTemporaryPrefix = ".exchange-key-";
constexpr int kPairBits = 3072;
constexpr std::uint32_t kNoPublicKeyCode = 0x45d;  // the EIO of the failed link

// Where the key file is written: an unnamed file, or a temporary name.
enum class Store { kUnnamedFile, kTemporaryName };
// What a killed run leaves in the container.
enum class Left { kNothing, kTemporaryFile, kWholePair };

class KeyStore : public testing::Test {
 protected:
  void SetUp() override { scratch_.Write("plain.bin", PatternBytes(2500, 31)); }

  std::string Container() const { return ContainerOf(home_); }

  // The container's entries; none when it does not exist.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    std::error_code absent;
    // With an error_code, a directory that cannot be opened gives the end iterator instead of an
    // exception, so the set stays empty.
    for (const auto& entry : std::filesystem::directory_iterator(Container(), absent)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // A first run of vaultpack in key-blob mode onto destination.
  ProcessResult Pack(Store store, const std::string& destination,
                     const std::map<std::string, std::string>& fault = {},
                     const std::function<void(pid_t)>& on_stop = {},
                     const std::vector<std::string>& more_environment = {}) {
    ProcessOptions options;
    options.environment = FaultEnvironment(home_, fault);
    AddPreload(options.environment, VAULTPACK_KEY_STORE_FAULTS);
    if (store == Store::kTemporaryName) {
      // The preloaded open only asks whether the variable is set, so its value does not matter.
      options.environment.emplace_back("VAULTPACK_NO_UNNAMED_FILES=1");
    }
    options.environment.insert(options.environment.end(), more_environment.begin(),
                               more_environment.end());
    options.working_directory = scratch_.path();
    options.on_stop = on_stop;
    return RunProcess({ToolBinary(Tool::kPack), "plain.bin", destination}, options);
  }

  // The container holds the one key file, a whole private pair of ours.
  void ExpectOneWholePair() const {
    // The whole set is compared, so a temporary file left beside the key file fails here too. An
    // ASSERT below returns from this helper only; the calling test goes on.
    EXPECT_EQ(Entries(), std::set<std::string>{kKeyFileName});
    struct stat status {};
    // lstat does not follow a symbolic link, so a link in the key file's place fails the
    // regular-file check.
    ASSERT_EQ(lstat((Container() + "/" + kKeyFileName).c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    // The mask keeps the set-user-ID, set-group-ID and sticky bits as well, so 0600 has to be the
    // exact mode.
    EXPECT_EQ(status.st_mode & 07777U, 0600U);
    std::FILE* file = std::fopen((Container() + "/" + kKeyFileName).c_str(), "r");
    ASSERT_NE(file, nullptr);
    EVP_PKEY* pair = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    // Closed before the assertion, which would return with the file still open.
    std::fclose(file);
    ASSERT_NE(pair, nullptr) << "the key file is not a whole private key";
    EXPECT_EQ(EVP_PKEY_get_bits(pair), kPairBits);
    EVP_PKEY_free(pair);
  }

  // Passes no password, so the unpacking depends on the key kept under home_. The result goes to
  // the packed name with ".restored" added, which a test that reuses a name has to remove itself.
  void ExpectRestores(const std::string& packed) {
    const std::string restored = packed + ".restored";
    const ProcessResult result = RunTool(Tool::kUnpack, {packed, restored}, scratch_.path(), home_);
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(scratch_.Read(restored), scratch_.Read("plain.bin"));
  }

  Scratch scratch_;
  // Initialized from scratch_, so it must stay declared after it.
  std::string home_ = scratch_.PathOf("home");
};

struct KillCase {
  const char* name;
  Store store;
  const char* operation;  // the injector stops the run in this call, and it is killed there
  // Null sets no path filter, for an operation that does not work on a named file.
  const char* path;
  // Which matching call stops the run, counted from 1.
  int at;
  Left left;
};

// The two fsync positions lie on either side of the link. Stopped in the first, the unnamed file
// has no entry yet and vanishes with the process; stopped in the second, the pair is already under
// its final name. With a temporary name, a kill before the link leaves that name behind, but by
// the second fsync it must be gone, because ExpectOneWholePair admits a single entry.
const KillCase kKillCases[] = {
    {"BeforeThePairIsEncoded", Store::kUnnamedFile, "PEM_write_bio_PKCS8PrivateKey", nullptr, 1,
     Left::kNothing},
    {"WhileUnnamedWritten", Store::kUnnamedFile, "write", kContainerPath, 1, Left::kNothing},
    {"BeforeUnnamedLinked", Store::kUnnamedFile, "fsync", kContainerPath, 1, Left::kNothing},
    {"OnceUnnamedLinked", Store::kUnnamedFile, "fsync", kContainerPath, 2, Left::kWholePair},
    {"WhileTemporaryWritten", Store::kTemporaryName, "write", kTemporaryPrefix, 1,
     Left::kTemporaryFile},
    {"BeforeTemporaryLinked", Store::kTemporaryName, "link", kTemporaryPrefix, 1,
     Left::kTemporaryFile},
    {"OnceTemporaryLinked", Store::kTemporaryName, "fsync", kContainerPath, 2, Left::kWholePair},
};

// WithParamInterface adds the parameter to the plain fixture, so KeyStore itself remains usable
// with TEST_F.
class KilledFirstRun : public KeyStore, public testing::WithParamInterface<KillCase> {};

TEST_P(KilledFirstRun, NextRunFindsOnePair) {
  const KillCase& test = GetParam();
  std::map<std::string, std::string> stop = {{"VAULTPACK_FAULT", test.operation},
                                             {"VAULTPACK_FAULT_AT", std::to_string(test.at)},
                                             {"VAULTPACK_FAULT_ACTION", "stop"}};
  if (test.path != nullptr) {
    stop["VAULTPACK_FAULT_PATH"] = test.path;
  }
  // SIGKILL ends a stopped process without its being continued, so the run does nothing after the
  // call it stopped in.
  const ProcessResult killed =
      Pack(test.store, "killed.bin", stop, [](pid_t pid) { kill(pid, SIGKILL); });
  // Shows that the chosen call was reached. A case whose operation, path or count no longer
  // matches the store's steps fails here instead of testing an undisturbed run.
  ASSERT_EQ(killed.stops, 1);
  ASSERT_EQ(killed.signal, SIGKILL);

  const std::set<std::string> left = Entries();
  switch (test.left) {
    case Left::kNothing:
      // The streamed message is evaluated only when the check fails, so begin() is not
      // dereferenced on an empty set.
      EXPECT_TRUE(left.empty()) << *left.begin();
      break;
    case Left::kTemporaryFile:
      // An ASSERT, since the next line dereferences the first entry.
      ASSERT_EQ(left.size(), 1U);
      EXPECT_TRUE(left.begin()->starts_with(kTemporaryPrefix)) << *left.begin();
      break;
    case Left::kWholePair:
      ExpectOneWholePair();
      break;
  }

  const ProcessResult next = Pack(test.store, "next.bin");
  EXPECT_EQ(next.exit_status, 0) << next.standard_error;
  // Compares two truth values, so it checks both directions: the message must appear when a whole
  // pair was left, and must be absent when the run had to make a new one.
  EXPECT_EQ(
      next.standard_output.find("The user public key has been retrieved. \n") != std::string::npos,
      test.left == Left::kWholePair);
  // After a kill that left a temporary file, this also requires the second run to have removed it.
  ExpectOneWholePair();
  ExpectRestores("next.bin");
}

INSTANTIATE_TEST_SUITE_P(StoreSteps, KilledFirstRun, testing::ValuesIn(kKillCases),
                         [](const testing::TestParamInfo<KillCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

class StoreKind : public KeyStore, public testing::WithParamInterface<Store> {};

std::string StoreName(const testing::TestParamInfo<Store>& param_info) {
  return param_info.param == Store::kUnnamedFile ? "UnnamedFile" : "TemporaryName";
}

// Only a dead run's temporary file goes: not a locked one, nor anything else of a like name.
TEST_P(StoreKind, RemovesOnlyDeadRunsTemporaryFiles) {
  scratch_.MakeDirectory("home");
  std::filesystem::create_directories(Container());
  for (const char* part : {"home/.local", "home/.local/share", "home/.local/share/vaultpack"}) {
    // create_directories takes its modes from the umask; this sets them to 0700 whatever the umask
    // is.
    ASSERT_EQ(chmod(scratch_.PathOf(part).c_str(), 0700), 0);
  }
  const std::string dead = ".exchange-key-0123456789abcdef.tmp";
  const std::string live = ".exchange-key-fedcba9876543210.tmp";
  const std::string others = ".exchange-key-00000000000000aa.tmp";
  // The first two have the same form of name as the dead file, and are kept for their lock and
  // their owner. The others each miss the form in one way: too few digits, a "g", upper-case
  // digits, no leading dot, and a further suffix.
  const std::set<std::string> kept_files = {live,
                                            others,
                                            ".exchange-key-0123.tmp",
                                            ".exchange-key-0123456789abcdeg.tmp",
                                            ".exchange-key-0123456789ABCDEF.tmp",
                                            "exchange-key-0123456789abcdef.tmp",
                                            ".exchange-key-0123456789abcdef.tmp.bak"};
  for (const std::string& name : kept_files) {
    scratch_.Write(std::string("home/") + kContainerPath + "/" + name, "not a key", 0600);
  }
  scratch_.Write(std::string("home/") + kContainerPath + "/" + dead, "a dead run's key", 0400);
  // Giving a file to another user needs privilege, so without it the test ends here.
  ASSERT_EQ(chown((Container() + "/" + others).c_str(), kUnprivilegedId, kUnprivilegedId), 0);
  const std::string directory = ".exchange-key-00000000000000bb.tmp";
  const std::string link = ".exchange-key-00000000000000cc.tmp";
  ASSERT_EQ(mkdir((Container() + "/" + directory).c_str(), 0700), 0);
  // The relative target resolves inside the container to the live file. Neither the link nor the
  // directory is a regular file, though both names have the right form.
  ASSERT_EQ(symlink(live.c_str(), (Container() + "/" + link).c_str()), 0);

  // The live writer: this process, holding its lock as a writer does.
  const int held = open((Container() + "/" + live).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // Zeroed start and length, with SEEK_SET, cover the whole file however long it grows; l_pid must
  // be zero for an open file description lock.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);

  const ProcessResult result = Pack(GetParam(), "out.bin");
  // Only after the run: the lock goes with the last descriptor of this open file, and without it
  // the live file would look like a dead one.
  close(held);
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  std::set<std::string> expected = kept_files;
  expected.insert({directory, link, kKeyFileName});
  EXPECT_EQ(Entries(), expected);
  ExpectRestores("out.bin");
}

// A link that fails is reported with its code, and leaves nothing behind:
// the unnamed file vanishes with its descriptor, the temporary name goes.
TEST_P(StoreKind, FailedLinkLeavesNothing) {
  // The two ways need different faults. The injector's "link" covers the temporary name, while the
  // unnamed file is linked by linkat, which the preloaded library fails. That library parses a
  // number, hence 5, which is EIO on Linux, so both ways expect the same code.
  const bool unnamed = GetParam() == Store::kUnnamedFile;
  const ProcessResult result = Pack(
      GetParam(), "out.bin",
      unnamed ? std::map<std::string, std::string>{}
              : std::map<std::string, std::string>{{"VAULTPACK_FAULT", "link"},
                                                   {"VAULTPACK_FAULT_PATH", kTemporaryPrefix},
                                                   {"VAULTPACK_FAULT_ERRNO", "EIO"}},
      {},
      unnamed ? std::vector<std::string>{"VAULTPACK_LINKAT_ERRNO=5"} : std::vector<std::string>{});
  EXPECT_EQ(result.exit_status, 3);
  EXPECT_EQ(result.standard_error,
            FailureReports(Tool::kPack, "Could not create a user public key.\n", kNoPublicKeyCode));
  EXPECT_TRUE(Entries().empty()) << *Entries().begin();
}

TEST_P(StoreKind, FirstRunStoresOneWholePair) {
  const ProcessResult result = Pack(GetParam(), "out.bin");
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  // The test did not create the container, so this is the mode the run gave it.
  EXPECT_EQ(scratch_.ModeOf(std::string("home/") + kContainerPath), 0700U);
  ExpectOneWholePair();
  ExpectRestores("out.bin");
}

INSTANTIATE_TEST_SUITE_P(BothWays, StoreKind,
                         testing::Values(Store::kUnnamedFile, Store::kTemporaryName), StoreName);

struct RefusedUnnamedCase {
  const char* error_number;
  std::uint32_t code;  // ERROR_SUCCESS: the store falls back to a temporary name
};

// Refusals of a file system without unnamed files send the store to a temporary name; others fail.
TEST_F(KeyStore, FallsBackToATemporaryName) {
  // The first three must end in a normal run; EACCES must end in exit status 3 with code 5 in the
  // report, and no entry in the container.
  const RefusedUnnamedCase cases[] = {
      {"95", 0},  // EOPNOTSUPP
      {"EISDIR", 0}, {"EINVAL", 0}, {"EACCES", 5}, {"ENOSPC", 0x70},
  };
  for (const RefusedUnnamedCase& test : cases) {
    // A key file left by the previous case would be found, and the run would have no need to store
    // a new one.
    std::filesystem::remove_all(home_);
    // The opens of the container: the key file looked for, then the
    // unnamed file.
    const ProcessResult result =
        RunTool(Tool::kPack, {"plain.bin", "out.bin"}, scratch_.path(), home_,
                {{"VAULTPACK_FAULT", "open"},
                 {"VAULTPACK_FAULT_PATH", kContainerPath},
                 {"VAULTPACK_FAULT_AT", "2"},
                 {"VAULTPACK_FAULT_ERRNO", test.error_number}});
    if (test.code == 0) {
      EXPECT_EQ(result.exit_status, 0) << test.error_number << result.standard_error;
      ExpectOneWholePair();
      ExpectRestores("out.bin");
    } else {
      EXPECT_EQ(result.exit_status, 3) << test.error_number;
      EXPECT_EQ(result.standard_error,
                FailureReports(Tool::kPack, "Could not create a user public key.\n", test.code));
      EXPECT_TRUE(Entries().empty()) << test.error_number;
    }
    // Clears the output so that the next case cannot pass on this one's files; remove accepts a
    // missing file, as after a failed run.
    std::filesystem::remove(scratch_.PathOf("out.bin"));
    std::filesystem::remove(scratch_.PathOf("out.bin.restored"));
  }
}

}  // namespace
