// Backups under a passphrase: openssl reads vaultkey's and vaultkey openssl's; refusals store none.
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "key_pairs.h"
#include "tool_harness.h"
#include "vaultkey_output.h"

namespace {

constexpr const char* kPassphrase = "a long pass phrase, with ü";

// What follows the last colon of openssl asn1parse's lines of one kind, in order.
std::vector<std::string> ParsedValues(const std::string& parsed, const std::string& kind) {
  std::vector<std::string> values;
  std::istringstream lines(parsed);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(kind) != std::string::npos) {
      values.push_back(line.substr(line.rfind(':') + 1));
    }
  }
  return values;
}

ToolOptions WithPassphrase(const std::string& passphrase) {
  ToolOptions options;
  options.environment = {"VAULTPACK_PASSWORD_FD=0"};
  options.standard_input = passphrase + "\n";
  return options;
}

class VaultkeyBackup : public ToolTest {
 protected:
  void SetUp() override { StartWithEmptyContainer(); }

  ProcessResult Key(const std::vector<std::string>& arguments, const ToolOptions& options = {}) {
    return Run(Tool::kKey, arguments, options);
  }

  // openssl, in the scratch directory.
  ProcessResult Openssl(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), "openssl");
    ProcessOptions options;
    options.environment = ToolEnvironment(home_);
    options.working_directory = scratch_.path();
    return RunProcess(arguments, options);
  }

  // The container's pair as vaultkey show prints it.
  std::string Shown() { return Key({"show"}).standard_output; }

  void ExpectNothingMade() {
    if (RunningForeignBuild()) {
      EXPECT_EQ(Key({"show"}).exit_status, 3);
    } else {
      EXPECT_TRUE(std::filesystem::is_empty(ContainerPath()));
    }
  }
};

TEST_F(VaultkeyBackup, EncryptedOpensWithOpenssl) {
  PlantTestPair();
  const std::string shown = Shown();
  ASSERT_EQ(Key({"export", "plain.pem"}).exit_status, 0);
  const ProcessResult exported =
      Key({"export", "--encrypt", "backup.pem"}, WithPassphrase(kPassphrase));
  EXPECT_EQ(exported.exit_status, 0) << exported.standard_error;
  EXPECT_EQ(exported.standard_output, ExportedLine("backup.pem"));
  EXPECT_EQ(exported.standard_error,
            "backup.pem holds the key-exchange pair encrypted under the passphrase: keep the "
            "passphrase, since nothing restores the pair without it.\n");
  const std::string backup = scratch_.Read("backup.pem");
  EXPECT_TRUE(backup.starts_with("-----BEGIN ENCRYPTED PRIVATE KEY-----\n")) << backup;

  // openssl opens it with the passphrase, and finds the pair there.
  const ProcessResult opened =
      Openssl({"pkey", "-in", "backup.pem", "-passin", std::string("pass:") + kPassphrase});
  EXPECT_EQ(opened.exit_status, 0) << opened.standard_error;
  EXPECT_EQ(opened.standard_output, scratch_.Read("plain.pem"));

  // The algorithms, the count and the sizes, as the file's DER holds them.
  const std::string parsed = Openssl({"asn1parse", "-in", "backup.pem"}).standard_output;
  for (const char* wanted : {":PBES2", ":PBKDF2", ":hmacWithSHA256", ":aes-256-cbc"}) {
    EXPECT_NE(parsed.find(wanted), std::string::npos) << wanted << "\n" << parsed;
  }
  const std::vector<std::string> counts = ParsedValues(parsed, "prim: INTEGER");
  ASSERT_EQ(counts.size(), 1U) << parsed;
  EXPECT_GE(std::stoul(counts[0], nullptr, 16), 600000U);
  const std::vector<std::string> salt_and_iv = ParsedValues(parsed, "l=  16 prim: OCTET STRING");
  ASSERT_EQ(salt_and_iv.size(), 2U) << "a 16-byte salt and IV\n" << parsed;
  EXPECT_EQ(salt_and_iv[0].size(), 32U);
  // A second export has a salt and an IV of its own.
  ASSERT_EQ(Key({"export", "--encrypt", "again.pem"}, WithPassphrase(kPassphrase)).exit_status, 0);
  const std::string again = Openssl({"asn1parse", "-in", "again.pem"}).standard_output;
  EXPECT_EQ(again.find(salt_and_iv[0]), std::string::npos);
  EXPECT_EQ(again.find(salt_and_iv[1]), std::string::npos);

  // Imported into a container of its own, the same pair.
  StartWithEmptyContainer();
  const ProcessResult imported = Key({"import", "backup.pem"}, WithPassphrase(kPassphrase));
  EXPECT_EQ(imported.exit_status, 0) << imported.standard_error;
  EXPECT_EQ(Shown(), shown);
}

struct OpensslForm {
  const char* label;
  std::vector<std::string> arguments;  // between "openssl" and "-in pair.pem -out in.pem"
};

// openssl's own encrypted keys: what pkey -aes256 writes, and pkcs8 -topk8
// with AES-128-CBC or AES-256-CBC and either PRF.
TEST_F(VaultkeyBackup, ImportsOpensslsEncryptedKeys) {
  const std::string& pair = RsaPemOfBits(2048);
  scratch_.Write("pair.pem", pair);
  const OpensslForm forms[] = {
      {"pkey -aes256", {"pkey", "-aes256"}},
      {"AES-128-CBC, hmacWithSHA1",
       {"pkcs8", "-topk8", "-v2", "aes-128-cbc", "-v2prf", "hmacWithSHA1"}},
      {"AES-256-CBC, hmacWithSHA1",
       {"pkcs8", "-topk8", "-v2", "aes-256-cbc", "-v2prf", "hmacWithSHA1"}},
      {"AES-128-CBC, hmacWithSHA256",
       {"pkcs8", "-topk8", "-v2", "aes-128-cbc", "-v2prf", "hmacWithSHA256"}},
      {"AES-256-CBC, hmacWithSHA256",
       {"pkcs8", "-topk8", "-v2", "aes-256-cbc", "-v2prf", "hmacWithSHA256", "-iter", "1000"}},
  };
  for (const OpensslForm& form : forms) {
    StartWithEmptyContainer();
    std::vector<std::string> arguments = form.arguments;
    arguments.insert(arguments.end(), {"-in", "pair.pem", "-passout",
                                       std::string("pass:") + kPassphrase, "-out", "in.pem"});
    std::filesystem::remove(scratch_.PathOf("in.pem"));
    ASSERT_EQ(Openssl(arguments).exit_status, 0) << form.label;
    const ProcessResult imported = Key({"import", "in.pem"}, WithPassphrase(kPassphrase));
    EXPECT_EQ(imported.exit_status, 0) << form.label << imported.standard_error;
    EXPECT_EQ(Shown(), FingerprintOf(pair) + "\n") << form.label;
  }
}

struct RefusedImport {
  const char* label;
  std::vector<std::string> openssl;  // how the file is made from pair.pem; none: kept as made
  std::string passphrase;            // none: no variable, standard input not a terminal
  std::string message;               // after "The file in.pem "
};

const std::string kNothingImported = "; nothing has been imported.\n";

std::string OtherScheme(const std::string& name) {
  return "is encrypted with " + name +
         ", which vaultkey import does not take (it takes PBES2 with PBKDF2 over hmacWithSHA1 or "
         "hmacWithSHA256 and AES-128-CBC or AES-256-CBC, which \"openssl pkcs8 -topk8 -v2 "
         "aes-256-cbc -in <file> -out <new file>\" writes)" +
         kNothingImported;
}

std::vector<RefusedImport> RefusedImports() {
  const std::vector<std::string> pkcs8 = {"pkcs8", "-topk8", "-passout", "pass:pw"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> arguments = pkcs8;
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  };
  const std::string wrong =
      "cannot be decrypted with that passphrase: the passphrase is wrong, or the file is damaged" +
      kNothingImported;
  return {
      {"a wrong passphrase", with({"-v2", "aes-256-cbc"}), "wrong", wrong},
      {"a passphrase that differs in case", with({"-v2", "aes-128-cbc"}), "PW", wrong},
      {"no passphrase to be had", with({"-v2", "aes-256-cbc"}), "",
       "holds an encrypted private key, and a passphrase is needed to read it: give it through "
       "VAULTPACK_PASSWORD_FD (\"VAULTPACK_PASSWORD_FD=3 vaultkey import <file> "
       "3<passphrase.txt\") or run vaultkey import on a terminal" +
           kNothingImported},
      {"PBES1", with({"-v1", "PBE-MD5-DES", "-provider", "legacy", "-provider", "default"}), "pw",
       OtherScheme("PBES1 (pbeWithMD5AndDES-CBC)")},
      {"PKCS #12's scheme", with({"-v1", "PBE-SHA1-3DES"}), "pw",
       OtherScheme("PKCS #12 PBE (pbeWithSHAAnd3-KeyTripleDES-CBC)")},
      {"scrypt", with({"-scrypt"}), "pw", OtherScheme("scrypt")},
      {"DES-EDE3-CBC", with({"-v2", "des3"}), "pw", OtherScheme("PBES2 with DES-EDE3-CBC")},
      {"AES-192-CBC", with({"-v2", "aes-192-cbc"}), "pw", OtherScheme("PBES2 with AES-192-CBC")},
      {"hmacWithSHA512", with({"-v2", "aes-256-cbc", "-v2prf", "hmacWithSHA512"}), "pw",
       OtherScheme("PBKDF2 with hmacWithSHA512")},
  };
}

TEST_F(VaultkeyBackup, RefusesUnreadableBackups) {
  scratch_.Write("pair.pem", RsaPemOfBits(2048));
  for (const RefusedImport& test : RefusedImports()) {
    std::vector<std::string> arguments = test.openssl;
    arguments.insert(arguments.end(), {"-in", "pair.pem", "-out", "in.pem"});
    std::filesystem::remove(scratch_.PathOf("in.pem"));
    ASSERT_EQ(Openssl(arguments).exit_status, 0) << test.label;
    const ProcessResult imported =
        Key({"import", "in.pem"},
            test.passphrase.empty() ? ToolOptions{} : WithPassphrase(test.passphrase));
    EXPECT_EQ(imported.exit_status, 3) << test.label;
    EXPECT_EQ(imported.standard_output, "") << test.label;
    EXPECT_EQ(imported.standard_error, "The file in.pem " + test.message) << test.label;
    ExpectNothingMade();
  }
}

// Damage in the ciphertext or the structure is refused, whatever comes of it; nothing is stored.
TEST_F(VaultkeyBackup, ADamagedBackupStoresNothing) {
  PlantTestPair();
  ASSERT_EQ(Key({"export", "--encrypt", "backup.pem"}, WithPassphrase(kPassphrase)).exit_status, 0);
  const std::string backup = scratch_.Read("backup.pem");
  StartWithEmptyContainer();
  const std::size_t body = backup.find('\n') + 1;
  const std::size_t end = backup.rfind("\n-----END");
  // Characters of the base64 text: in the PBES2 identifier, in the salt,
  // in the first and in the last blocks of the ciphertext.
  for (const std::size_t at : {body + 8, body + 50, body + 150, end - 6}) {
    std::string damaged = backup;
    const std::size_t where = damaged[at] == '\n' ? at - 1 : at;
    damaged[where] = damaged[where] == 'A' ? 'B' : 'A';
    scratch_.Write("in.pem", damaged);
    const ProcessResult imported = Key({"import", "in.pem"}, WithPassphrase(kPassphrase));
    EXPECT_EQ(imported.exit_status, 3) << at;
    EXPECT_TRUE(imported.standard_error.starts_with("The file in.pem ")) << imported.standard_error;
    ExpectNothingMade();
  }
}

struct PaddingCase {
  const char* label;
  // What follows the key's DER, given the count that its block padding
  // takes (2 to 16).
  std::string (*padding)(std::size_t count);
  bool taken;
};

// A test pair whose key leaves two bytes or more to the block padding, so
// that every case can be made.
const std::string& PairPaddedWithTwoOrMore() {
  static const std::string& pair = []() -> const std::string& {
    for (const int bits : {2048, 1024, 3072}) {
      if (Pkcs8DerOf(RsaPemOfBits(bits)).size() % 16 != 15) {
        return RsaPemOfBits(bits);
      }
    }
    throw std::runtime_error("no test pair leaves room for the padding's cases");
  }();
  return pair;
}

class BackupPadding : public VaultkeyBackup, public ::testing::WithParamInterface<PaddingCase> {};

// The last block's padding judged byte by byte alike on both builds (Wine's reads the last byte).
TEST_P(BackupPadding, IsTakenWhole) {
  const std::string& pair = PairPaddedWithTwoOrMore();
  const std::size_t count = 16 - Pkcs8DerOf(pair).size() % 16;
  scratch_.Write("in.pem", EncryptedPemWithPadding(pair, kPassphrase, GetParam().padding(count)));
  const ProcessResult imported = Key({"import", "in.pem"}, WithPassphrase(kPassphrase));
  if (GetParam().taken) {
    EXPECT_EQ(imported.standard_output, ImportedLine(FingerprintOf(pair)));
    EXPECT_EQ(imported.standard_error, "");
    EXPECT_EQ(imported.exit_status, 0);
    EXPECT_EQ(Shown(), FingerprintOf(pair) + "\n");
  } else {
    EXPECT_EQ(imported.standard_output, "");
    EXPECT_EQ(imported.standard_error,
              "The file in.pem cannot be decrypted with that passphrase: the passphrase is wrong, "
              "or the file is damaged; nothing has been imported.\n");
    EXPECT_EQ(imported.exit_status, 3);
    ExpectNothingMade();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupPadding,
    ::testing::Values(PaddingCase{"whole",
                                  [](std::size_t count) {
                                    return std::string(count, static_cast<char>(count));
                                  },
                                  true},
                      PaddingCase{"zeros_before_the_count",
                                  [](std::size_t count) {
                                    return std::string(count - 1, '\0') + static_cast<char>(count);
                                  },
                                  false},
                      PaddingCase{"a_count_of_zero",
                                  [](std::size_t count) {
                                    return std::string(count - 1, static_cast<char>(count)) + '\0';
                                  },
                                  false},
                      PaddingCase{"a_count_beyond_a_block",
                                  [](std::size_t count) {
                                    return std::string(count + 16, static_cast<char>(count + 16));
                                  },
                                  false}),
    LabelOfCase());

// An encrypted export without a passphrase, with an empty one, or onto a
// name that is there writes nothing, with status 2.
TEST_F(VaultkeyBackup, EncryptedNeedsPassphrase) {
  PlantTestPair();
  const ProcessResult none = Key({"export", "--encrypt", "backup.pem"});
  EXPECT_EQ(none.exit_status, 2);
  EXPECT_EQ(none.standard_error,
            "vaultkey export --encrypt needs a passphrase: give it through VAULTPACK_PASSWORD_FD "
            "(\"VAULTPACK_PASSWORD_FD=3 vaultkey export --encrypt <file> 3<passphrase.txt\") or "
            "run it on a terminal; nothing has been written.\n");
  const ProcessResult empty = Key({"export", "--encrypt", "backup.pem"}, WithPassphrase(""));
  EXPECT_EQ(empty.exit_status, 2);
  EXPECT_EQ(empty.standard_error,
            "The passphrase on descriptor 0 is empty; an encrypted backup of the pair needs a "
            "passphrase; nothing has been written.\n");
  EXPECT_FALSE(scratch_.Exists("backup.pem"));
  scratch_.Write("there.pem", "");
  const ProcessResult there = Key({"export", "--encrypt", "there.pem"}, WithPassphrase("pw"));
  EXPECT_EQ(there.exit_status, 2);
  EXPECT_EQ(there.standard_error, ExportExists("there.pem"));
  EXPECT_EQ(scratch_.Read("there.pem"), "");
}

}  // namespace
