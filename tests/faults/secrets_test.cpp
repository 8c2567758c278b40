// Secrets stay out of reach: undumpable, out of argv early, in no output, cleared, gone at exit.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fault_fixture.h"
#include "independent_check.h"

namespace {

// Runs the tools as child processes, halts them at a chosen call or at their exit, and searches
// what can be seen of them from outside: command line, output, memory and /proc ownership. The
// secrets to look for are worked out here from the password, the packed files and the planted PEM
// key, not taken from the tool. Stop callbacks run while the child is halted and leave their
// findings in captured locals, which are judged once the run has ended. Since an absent secret and
// a search that never ran look alike, the checks also count the stops or look for something that
// must be there.
constexpr const char* kPassword = "Secret-Pa55word-xyzzy";
// Seven characters: its UTF-16 text (14 bytes) and its password bytes fit
// in a string object's own buffer, where no heap block holds them.
constexpr const char* kShortPassword = "Qz7#kX9";
// Doubles as a marker: PasswordGoneWhileRunning expects this name in the command line where the
// password must be missing.
constexpr const char* kSourceName = "secret-source.bin";
// NoPasswordAtExit searches memory for the tail "tination.bin", so a new name here must keep that
// ending.
constexpr const char* kDestinationName = "secret-destination.bin";

// The bytes as hexadecimal digits, in capitals.
std::string UpperHexOf(const std::string& bytes) {
  std::string text = HexOf(bytes);
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char digit) { return static_cast<char>(std::toupper(digit)); });
  return text;
}

// The 16-byte MD5 digest of the password's bytes, computed here so that a test knows which key to
// search for.
std::string PasswordKey(const std::string& password) {
  const std::string bytes = PasswordBytesOf(password);
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr), 1);
  // The length is passed because a digest may contain zero bytes, at which a plain C string would
  // end.
  return {reinterpret_cast<const char*>(digest.data()), length};
}

// The session key of a key-blob file, unwrapped with the container's PEM key.
std::string SessionKeyOf(const std::string& file, const std::string& key_file) {
  // Too short for the length field and the header before the wrapped key. The empty result also
  // covers a destination whose header is not written yet; callers test for a size of 16.
  if (file.size() < 16) {
    return "";
  }
  // The length is stored low byte first: 0x0C 0x01 gives 0x010C, or 268. Without the casts to
  // unsigned char, a byte of 0x80 or more would be sign-extended and spoil the upper bits.
  const auto length = static_cast<std::size_t>(static_cast<unsigned char>(file[0])) |
                      (static_cast<std::size_t>(static_cast<unsigned char>(file[1])) << 8U);
  // The blob begins after four bytes, and its own first 12 are skipped, so the wrapped key starts
  // at offset 16. The length counts those 12: a blob of 268 bytes holds 256 of wrapped key, the
  // size for a 2048-bit RSA pair.
  std::string wrapped = file.substr(4 + 12, length - 12);
  // The file keeps the number with its least significant byte first; OpenSSL takes RSA ciphertext
  // with the most significant byte first.
  std::reverse(wrapped.begin(), wrapped.end());
  FILE* pem = std::fopen(key_file.c_str(), "r");
  if (pem == nullptr) {
    return "";
  }
  EVP_PKEY* pair = PEM_read_PrivateKey(pem, nullptr, nullptr, nullptr);
  std::fclose(pem);
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(pair, nullptr);
  std::array<unsigned char, 2048> unwrapped{};
  // Goes in as the buffer's capacity and comes back as the length of the decrypted key.
  std::size_t unwrapped_length = unwrapped.size();
  const bool decrypted =
      context != nullptr && EVP_PKEY_decrypt_init(context) == 1 &&
      EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) == 1 &&
      EVP_PKEY_decrypt(context, unwrapped.data(), &unwrapped_length,
                       reinterpret_cast<const unsigned char*>(wrapped.data()), wrapped.size()) == 1;
  // Reached on failure too; both free functions accept null.
  EVP_PKEY_CTX_free(context);
  EVP_PKEY_free(pair);
  return decrypted ? std::string(reinterpret_cast<const char*>(unwrapped.data()), unwrapped_length)
                   : "";
}

// The base64 lines of a PEM file, without its BEGIN and END lines.
std::vector<std::string> PemBodyLines(const std::string& pem) {
  std::vector<std::string> lines;
  std::istringstream in(pem);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.find("-----") == std::string::npos) {
      lines.push_back(line);
    }
  }
  return lines;
}

// A text's UTF-16LE form, as the tools hold it.
std::string Utf16Le(std::string_view text) {
  std::string bytes;
  // Right for ASCII only, where each character is one unit with a zero high byte: seven characters
  // become 14 bytes.
  for (const char character : text) {
    bytes.push_back(character);
    bytes.push_back('\0');
  }
  return bytes;
}

// The kernel reads this from the process's own memory at each call, so it shows what the process
// has overwritten since it started. Zero bytes separate the arguments.
std::string CommandLineOf(pid_t pid) {
  return FileContents("/proc/" + std::to_string(pid) + "/cmdline");
}

// Gives each test a plain file and two packed forms of it: first.bin under the planted key pair
// and password.bin under kPassword.
class Secrets : public ScratchTest {
 protected:
  void SetUp() override {
    scratch_.Write("plain.bin", PatternBytes(300000, 11));
    // Planted before the first pack, so that first.bin is wrapped with a key whose PEM file
    // SessionKeyOf can read.
    PlantTestPair(home_);
    ASSERT_EQ(Run(Tool::kPack, {"plain.bin", "first.bin"}).exit_status, 0);
    ASSERT_EQ(Run(Tool::kPack, {"plain.bin", "password.bin", kPassword}).exit_status, 0);
  }
};

// One moment at which to halt a run: the at-th call of the operation on the path.
struct StopCase {
  Tool tool;
  bool password_mode;
  const char* operation;
  const char* path;
  int at;
};

TEST_F(Secrets, PasswordGoneWhileRunning) {
  const StopCase cases[] = {
      {Tool::kPack, true, "open", kSourceName, 2},  // the routine opens the source
      {Tool::kPack, true, "read", kSourceName, 2},  // half-way through the body
      {Tool::kUnpack, true, "open", kSourceName, 2},
      {Tool::kUnpack, true, "read", kSourceName, 2},
  };
  for (const StopCase& stop : cases) {
    // Both tools read the same source name, so one fault path fits every case; only the contents
    // differ, plain for packing and packed for unpacking.
    scratch_.Write(kSourceName,
                   scratch_.Read(stop.tool == Tool::kPack ? "plain.bin" : "password.bin"));
    // The previous case left a full destination, which the tools refuse with status 2.
    unlink(scratch_.PathOf(kDestinationName).c_str());
    std::string command_line;
    const ProcessResult result = Run(stop.tool, {kSourceName, kDestinationName, kPassword},
                                     {{"VAULTPACK_FAULT", stop.operation},
                                      {"VAULTPACK_FAULT_PATH", stop.path},
                                      {"VAULTPACK_FAULT_AT", std::to_string(stop.at)},
                                      {"VAULTPACK_FAULT_ACTION", "stop"}},
                                     [&](pid_t pid) { command_line = CommandLineOf(pid); });
    // Without a stop the callback never runs, and the checks for absence below would pass on an
    // empty string.
    EXPECT_EQ(result.stops, 1) << stop.operation;
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_NE(command_line.find(kSourceName), std::string::npos) << command_line;
    EXPECT_EQ(command_line.find(kPassword), std::string::npos) << command_line;
    // A fragment from the middle, to catch a password that was only partly overwritten.
    EXPECT_EQ(command_line.find("Pa55"), std::string::npos) << command_line;
  }
}

// Out of argv before the first library starts (a preloaded initialiser runs first); zeros stay.
TEST_F(Secrets, PasswordGoneBeforeLibraries) {
  for (const Tool tool : {Tool::kPack, Tool::kUnpack}) {
    unlink(scratch_.PathOf(kDestinationName).c_str());
    ProcessOptions options;
    options.environment = ToolEnvironment(home_);
    AddPreload(options.environment, VAULTPACK_COMMAND_LINE_AT_START);
    // Tells the preloaded library where to write the command line it sees; the test reads that
    // file after the run.
    options.environment.push_back("VAULTPACK_COMMAND_LINE_FILE=" + scratch_.PathOf("cmdline"));
    options.working_directory = scratch_.path();
    const std::string source = tool == Tool::kPack ? "plain.bin" : "password.bin";
    const ProcessResult result =
        RunProcess(ToolCommand(tool, {source, kDestinationName, kPassword, "fourth"}), options);
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    const std::string seen = scratch_.Read("cmdline");
    // The password's 21 characters and their terminator appear as 22 zero bytes, so "fourth" keeps
    // its place behind them. An argument moved or shortened would fail the comparison as surely as
    // one left readable.
    const std::string expected = ToolBinary(tool) + '\0' + source + '\0' + kDestinationName + '\0' +
                                 std::string(std::strlen(kPassword) + 1, '\0') + "fourth" + '\0';
    EXPECT_EQ(seen, expected);
  }
}

TEST_F(Secrets, NoSecretInAnyOutput) {
  const std::string pem = scratch_.Read("home/.local/share/vaultpack/exchange-key.pem");
  ASSERT_FALSE(pem.empty());
  const std::string session_key = SessionKeyOf(scratch_.Read("first.bin"), KeyFileOf(home_));
  // A failed unwrap gives an empty key, which would then be "found" in every output.
  ASSERT_EQ(session_key.size(), 16U);
  std::vector<std::string> secrets = {kPassword, PasswordBytesOf(kPassword)};
  // Each key is sought as raw bytes, as HexOf writes it and in capitals, since a message could
  // print it in any of these ways.
  for (const std::string& key : {PasswordKey(kPassword), session_key}) {
    secrets.insert(secrets.end(), {key, HexOf(key), UpperHexOf(key)});
  }
  for (const std::string& line : PemBodyLines(pem)) {
    secrets.push_back(line);
  }

  struct OutputCase {
    Tool tool;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> fault;
  };
  // Mixes successes, wrong or missing passwords, files of the other mode and failures inside the
  // cryptographic, memory and write calls, as error paths print different text. Each run has its
  // own destination name, so none meets a file left by another.
  const OutputCase cases[] = {
      {Tool::kPack, {"plain.bin", "out1.bin", kPassword}, {}},
      {Tool::kUnpack, {"password.bin", "out2.bin", kPassword}, {}},
      {Tool::kUnpack, {"password.bin", "out3.bin", "wrong-password"}, {}},
      {Tool::kUnpack, {"password.bin", "out4.bin"}, {}},
      {Tool::kUnpack, {"first.bin", "out5.bin"}, {}},
      {Tool::kUnpack, {"first.bin", "out6.bin", kPassword}, {}},
      {Tool::kPack, {"plain.bin", "out7.bin", kPassword}, {{"VAULTPACK_FAULT", "MD5_Update"}}},
      {Tool::kPack, {"plain.bin", "out8.bin", kPassword}, {{"VAULTPACK_FAULT", "malloc"}}},
      {Tool::kPack, {"plain.bin", "out9.bin"}, {{"VAULTPACK_FAULT", "EVP_PKEY_encrypt"}}},
      {Tool::kUnpack, {"first.bin", "out10.bin"}, {{"VAULTPACK_FAULT", "EVP_PKEY_decrypt"}}},
      {Tool::kUnpack,
       {"first.bin", "out11.bin"},
       {{"VAULTPACK_FAULT", "write"}, {"VAULTPACK_FAULT_PATH", "out11.bin"}}},
      {Tool::kPack, {"plain.bin", "out12.bin", kPassword, "fourth"}, {}},
  };
  for (const OutputCase& run : cases) {
    const ProcessResult result = Run(run.tool, run.arguments, run.fault);
    // The cases end with different statuses, so only -1 is ruled out here.
    EXPECT_NE(result.exit_status, -1);
    const std::string output = result.standard_output + result.standard_error;
    for (const std::string& secret : secrets) {
      EXPECT_EQ(output.find(secret), std::string::npos)
          << "a secret in the output of " << run.arguments[1] << ":\n"
          << output;
    }
  }
}

struct ReleaseCase {
  const char* name;
  Tool tool;
  bool password_mode;
  // Counts writes to standard output: with 7, the run is halted at write 8. A progress line added
  // to or removed from the tool's output moves the stop, so this number must follow.
  int progress_lines;  // written before the first success line
};

// After the clean-up no key is held; half-way the search finds them, which shows it works.
TEST_F(Secrets, KeysClearedOnRelease) {
  const ReleaseCase cases[] = {
      {"pack with a password", Tool::kPack, true, 7},
      {"unpack with a password", Tool::kUnpack, true, 3},
      {"pack with the key pair", Tool::kPack, false, 11},
      {"unpack with the key pair", Tool::kUnpack, false, 3},
  };
  for (const ReleaseCase& test : cases) {
    const std::string source = test.tool == Tool::kPack
                                   ? "plain.bin"
                                   : (test.password_mode ? "password.bin" : "first.bin");
    // The same run twice: first halted at its second read of the source, while the key is in use,
    // then at its first success line, after the clean-up.
    for (const bool released : {false, true}) {
      unlink(scratch_.PathOf(kDestinationName).c_str());
      std::vector<std::string> arguments = {source, kDestinationName};
      if (test.password_mode) {
        arguments.emplace_back(kPassword);
      }
      const std::map<std::string, std::string> stop =
          released ? std::map<std::string, std::string>{{"VAULTPACK_FAULT", "write"},
                                                        {"VAULTPACK_FAULT_PATH", "<stdout>"},
                                                        {"VAULTPACK_FAULT_AT",
                                                         std::to_string(test.progress_lines + 1)},
                                                        {"VAULTPACK_FAULT_ACTION", "stop"}}
                   : std::map<std::string, std::string>{{"VAULTPACK_FAULT", "read"},
                                                        {"VAULTPACK_FAULT_PATH", source},
                                                        {"VAULTPACK_FAULT_AT", "2"},
                                                        {"VAULTPACK_FAULT_ACTION", "stop"}};
      bool key_found = false;
      std::string key;
      const ProcessResult result = Run(test.tool, arguments, stop, [&](pid_t pid) {
        if (test.password_mode) {
          // Computed in the test's own process, so it adds no copy to the memory being searched.
          key = PasswordKey(kPassword);
        } else {
          // vaultpack's session key is known once its header is on disk.
          const std::string file =
              test.tool == Tool::kPack ? scratch_.Read(kDestinationName) : scratch_.Read(source);
          key = SessionKeyOf(file, KeyFileOf(home_));
        }
        // Either half will do: the allocator's own bookkeeping may overwrite
        // part of a freed block.
        key_found = key.size() == 16 &&
                    (MemoryHolds(pid, key.substr(0, 8)) || MemoryHolds(pid, key.substr(8)));
      });
      EXPECT_EQ(result.exit_status, 0) << test.name << result.standard_error;
      EXPECT_EQ(result.stops, 1) << test.name;
      if (released) {
        // Without a full key nothing was searched, and the next check would pass for no reason.
        EXPECT_EQ(key.size(), 16U) << test.name;
        EXPECT_FALSE(key_found) << test.name << ": the key outlives its release";
      } else if (test.password_mode || test.tool == Tool::kUnpack) {
        EXPECT_TRUE(key_found) << test.name << ": the search does not find a held key";
      }
    }
  }
}

// Undumpable: its /proc files are root's, no core, no reading by the same user.
TEST(MemoryPrivacy, ToolsRunUndumpable) {
  Scratch scratch;
  scratch.MakeDirectory("home");
  scratch.Write("plain.bin", PatternBytes(3000, 12));
  struct PrivacyCase {
    const char* name;
    Tool tool;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> stop;
  };
  const PrivacyCase cases[] = {
      {"usage",
       Tool::kPack,
       {},
       {{"VAULTPACK_FAULT", "read"}, {"VAULTPACK_FAULT_PATH", "<stdin>"}}},
      {"pack with a password",
       Tool::kPack,
       {"plain.bin", "packed.bin", kPassword},
       {{"VAULTPACK_FAULT", "read"}, {"VAULTPACK_FAULT_PATH", "plain.bin"}}},
      {"unpack with a password",
       Tool::kUnpack,
       {"plain.bin", "unpacked.bin", kPassword},
       {{"VAULTPACK_FAULT", "read"}, {"VAULTPACK_FAULT_PATH", "plain.bin"}}},
  };
  // Comes after the files are made, so that they change hands too.
  scratch.GiveToUnprivilegedUser();
  for (const PrivacyCase& test : cases) {
    std::map<std::string, std::string> fault = test.stop;
    fault["VAULTPACK_FAULT_ACTION"] = "stop";
    const std::vector<std::string> argv = ToolCommand(test.tool, test.arguments);
    ProcessOptions options;
    options.environment = FaultEnvironment(scratch.PathOf("home"), fault);
    options.working_directory = scratch.path();
    options.as_unprivileged_user = true;
    std::string status_text;
    // The owners and the peer's result start with values that fail the checks, so a callback that
    // never ran cannot pass.
    uid_t status_owner = kUnprivilegedId;
    uid_t memory_owner = kUnprivilegedId;
    int peer_read = -1;
    options.on_stop = [&](pid_t pid) {
      const std::string proc = "/proc/" + std::to_string(pid);
      struct stat status {};
      // A failed stat gives 1, which is not root's id and so fails the check.
      status_owner = stat((proc + "/status").c_str(), &status) == 0 ? status.st_uid : 1;
      memory_owner = stat((proc + "/mem").c_str(), &status) == 0 ? status.st_uid : 1;
      status_text = FileContents(proc + "/status");
      // A process of the same user tries to read the tool's memory.
      const pid_t peer = fork();
      if (peer == 0) {
        // Groups go first and the user id last: once setuid has given up root, the process may no
        // longer change its groups.
        if (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 ||
            setuid(kUnprivilegedId) != 0) {
          _exit(2);
        }
        // The peer answers through its exit status: 0 if the open was refused, 1 if it succeeded,
        // 2 above if it could not change user. _exit keeps the forked copy from running the test
        // program's exit handlers or flushing its buffers.
        _exit(open((proc + "/mem").c_str(), O_RDONLY) < 0 ? 0 : 1);
      }
      int peer_status = 0;
      waitpid(peer, &peer_status, 0);
      peer_read = WIFEXITED(peer_status) ? WEXITSTATUS(peer_status) : -1;
    };
    const ProcessResult result = RunProcess(argv, options);
    EXPECT_EQ(result.stops, 1) << test.name;
    // Shows that the tool really runs as the unprivileged user; otherwise root's ownership of the
    // /proc files would prove nothing.
    EXPECT_NE(status_text.find("Uid:\t65534"), std::string::npos) << test.name << status_text;
    EXPECT_EQ(status_owner, 0U) << test.name;
    EXPECT_EQ(memory_owner, 0U) << test.name;
    EXPECT_EQ(peer_read, 0) << test.name << ": another process of the user read its memory";
  }
}

struct ExitCase {
  const char* name;
  Tool tool;
  int exit_status;
  std::vector<std::string> arguments;  // the password follows
};

// A long password's tails (the allocator overwrites a freed block's start); a short one whole and
// without its first unit, as a cleared string object and a moved-from copy leave it.
std::vector<std::string> PasswordForms(const std::string& password) {
  const std::string text = Utf16Le(password);
  const std::string bytes = PasswordBytesOf(password);
  // Above ten characters both tails exist: 11 characters make 22 bytes of UTF-16, enough for the
  // last 20. For kPassword those 20 bytes spell "word-xyzzy". The seven-character password gives
  // its 14 bytes whole and the 12 after the first unit.
  if (password.size() <= 10) {
    return {text, bytes, text.substr(2), bytes.substr(1)};
  }
  return {text.substr(text.size() - 20), bytes.substr(bytes.size() - 10)};
}

// At the end of its exit, however the run went, no copy of the password is left; the file names'
// freed copies still are, which shows the search finds an uncleared one.
TEST_F(Secrets, NoPasswordAtExit) {
  scratch_.Write("empty-source.bin", "");
  scratch_.Write("already-full-destination.bin", "already here");
  const ExitCase cases[] = {
      {"pack, empty source", Tool::kPack, 2, {"empty-source.bin", kDestinationName}},
      {"pack, destination not empty",
       Tool::kPack,
       2,
       {"plain.bin", "already-full-destination.bin"}},
      {"unpack, empty source", Tool::kUnpack, 2, {"empty-source.bin", kDestinationName}},
      {"unpack, destination not empty",
       Tool::kUnpack,
       2,
       {"password.bin", "already-full-destination.bin"}},
      {"pack, failed", Tool::kPack, 3, {"plain.bin", "missing/secret-destination.bin"}},
      {"unpack, failed", Tool::kUnpack, 3, {"password.bin", "missing/secret-destination.bin"}},
      {"pack, done", Tool::kPack, 0, {"plain.bin", kDestinationName}},
      {"unpack, done", Tool::kUnpack, 0, {"password.bin", kDestinationName}},
  };
  for (const ExitCase& test : cases) {
    // Every case runs four times, with the long and the short password, each as an argument and
    // through the channel, since each route makes its own copies.
    for (const auto& [password, through_channel] : {std::pair<std::string, bool>{kPassword, false},
                                                    {kShortPassword, false},
                                                    {kPassword, true},
                                                    {kShortPassword, true}}) {
      const std::vector<std::string> password_forms = PasswordForms(password);
      const std::string name = std::string(test.name) + ", password of " +
                               std::to_string(password.size()) + " characters" +
                               (through_channel ? " through VAULTPACK_PASSWORD_FD" : "");
      // Only this destination is removed; the already full one must stay for the cases that expect
      // a refusal.
      unlink(scratch_.PathOf(kDestinationName).c_str());
      std::vector<std::string> argv = ToolCommand(test.tool, test.arguments);
      ProcessOptions options;
      options.environment = ToolEnvironment(home_);
      if (through_channel) {
        // Descriptor 0 is standard input, where the password is written as one line. The argument
        // list then stays without it.
        options.environment.emplace_back("VAULTPACK_PASSWORD_FD=0");
        options.standard_input = password + "\n";
      } else {
        argv.push_back(password);
      }
      AddPreload(options.environment, VAULTPACK_STOP_AT_EXIT);
      options.working_directory = scratch_.path();
      bool password_found = false;
      bool name_found = false;
      options.on_stop = [&](pid_t pid) {
        // With the password's forms, the tail of the destination's name (the
        // start of a freed block is the allocator's).
        std::vector<std::string> needles = password_forms;
        // Must stay last, as the code below takes the final result for the name and those before
        // it for the password. Each destination in the table ends in these 12 characters.
        needles.push_back(Utf16Le("tination.bin"));
        const std::vector<bool> found = MemoryHoldsEach(pid, needles);
        // The last element is outside the search, so end() - 1 means that no password form was
        // found.
        password_found = std::find(found.begin(), found.end() - 1, true) != found.end() - 1;
        name_found = found.back();
      };
      const ProcessResult result = RunProcess(argv, options);
      EXPECT_EQ(result.exit_status, test.exit_status) << name << result.standard_error;
      EXPECT_EQ(result.stops, 1) << name;
      EXPECT_FALSE(password_found) << name << ": a copy of the password is left at exit";
      EXPECT_TRUE(name_found) << name << ": the search does not find a freed name";
    }
  }
}

// Where the stack lies decides which bytes later calls overwrite: at fixed addresses, the
// environment grown four bytes at a time, no run leaves a copy.
TEST_F(Secrets, NoPasswordAtExitAnyStack) {
  const std::vector<std::string> password_forms = PasswordForms(kPassword);
  for (const auto& [tool, source] :
       {std::pair<Tool, const char*>{Tool::kPack, "plain.bin"}, {Tool::kUnpack, "password.bin"}}) {
    // From 0 to 60, which makes 16 runs for each tool.
    for (std::size_t padding = 0; padding < 64; padding += 4) {
      const std::string name = std::string(ToolName(tool)) + ", " + std::to_string(padding) +
                               " bytes more in the environment";
      unlink(scratch_.PathOf(kDestinationName).c_str());
      ProcessOptions options;
      options.environment = ToolEnvironment(home_);
      // Present even with no padding, so that only its length changes from run to run.
      options.environment.push_back("PADDING=" + std::string(padding, 'x'));
      AddPreload(options.environment, VAULTPACK_STOP_AT_EXIT);
      options.working_directory = scratch_.path();
      // With randomised addresses the stack would move by itself, and the padding would no longer
      // decide where it lies.
      options.fixed_addresses = true;
      bool found = false;
      options.on_stop = [&](pid_t pid) {
        const std::vector<bool> held = MemoryHoldsEach(pid, password_forms);
        found = std::find(held.begin(), held.end(), true) != held.end();
      };
      const ProcessResult result =
          RunProcess(ToolCommand(tool, {source, kDestinationName, kPassword}), options);
      EXPECT_EQ(result.exit_status, 0) << name << result.standard_error;
      EXPECT_EQ(result.stops, 1) << name;
      EXPECT_FALSE(found) << name << ": a copy of the password is left at exit";
    }
  }
}

// A password that the channel refuses as too long leaves no copy at exit
// either: the line it was read into is cleared.
TEST_F(Secrets, NoRefusedPasswordAtExit) {
  std::string password;
  // Stops at 196 repeats, or 4116 characters, since 195 give only 4095; the resize then cuts the
  // text to exactly 4097.
  while (password.size() < 4097) {
    password += kPassword;
  }
  password.resize(4097);
  ProcessOptions options;
  options.environment = ToolEnvironment(home_);
  AddPreload(options.environment, VAULTPACK_STOP_AT_EXIT);
  options.environment.emplace_back("VAULTPACK_PASSWORD_FD=0");
  options.standard_input = password + "\n";
  options.working_directory = scratch_.path();
  bool found = false;
  // Forty bytes from well inside the line, clear of the start that the allocator may overwrite in
  // a freed block. They are sought as sent, one byte a character, because it is the line as read
  // that must be cleared.
  options.on_stop = [&](pid_t pid) { found = MemoryHolds(pid, password.substr(4000, 40)); };
  const ProcessResult result =
      RunProcess(ToolCommand(Tool::kPack, {"plain.bin", kDestinationName}), options);
  // Status 2 shows that the password was refused; a run that accepted it would test another path.
  EXPECT_EQ(result.exit_status, 2) << result.standard_error;
  EXPECT_EQ(result.stops, 1);
  EXPECT_FALSE(found) << "a copy of the refused password is left at exit";
}

}  // namespace
