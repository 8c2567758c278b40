// vaultkey at the end of its exit holds no piece of the pair; holding it, the search finds one.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fault_fixture.h"
#include "key_pairs.h"

namespace {

// The private exponent's middle in both byte orders, and a base64 line from the PEM's middle.
std::vector<std::string> SecretPieces(const std::string& pem) {
  const std::string exponent = PrivateExponentOf(pem);
  const std::string middle = exponent.substr(exponent.size() / 2, 16);
  std::string reversed(middle.rbegin(), middle.rend());
  std::vector<std::string> lines;
  std::istringstream in(pem);
  for (std::string line; std::getline(in, line);) {
    if (line.find("-----") == std::string::npos) {
      lines.push_back(line);
    }
  }
  return {middle, reversed, lines[lines.size() / 2]};
}

struct SecretCase {
  const char* name;
  Tool tool;
  int exit_status;
  std::vector<std::string> arguments;
  // A call in which the program holds the pair: stopped there, the search
  // must find it.
  std::map<std::string, std::string> while_held;
};

class VaultkeySecrets : public ScratchTest {
 protected:
  // Runs vaultkey stopped once, in a call or at the very end of its exit,
  // and says whether its memory held a piece of the pair then.
  bool HeldWhenStopped(const SecretCase& test, const std::vector<std::string>& pieces, bool at_exit,
                       const std::string& passphrase = {},
                       const std::function<std::vector<std::string>()>& found_then = {}) {
    ProcessOptions options;
    std::map<std::string, std::string> fault;
    if (!at_exit) {
      fault = test.while_held;
      fault["VAULTPACK_FAULT_ACTION"] = "stop";
    }
    options.environment = FaultEnvironment(home_, fault);
    if (at_exit) {
      AddPreload(options.environment, VAULTPACK_STOP_AT_EXIT);
    }
    options.working_directory = scratch_.path();
    if (!passphrase.empty()) {
      options.environment.emplace_back("VAULTPACK_PASSWORD_FD=0");
      options.standard_input = passphrase + "\n";
    }
    bool found = false;
    options.on_stop = [&](pid_t pid) {
      std::vector<std::string> searched = pieces;
      if (found_then) {
        const std::vector<std::string> more = found_then();
        searched.insert(searched.end(), more.begin(), more.end());
      }
      const std::vector<bool> each = MemoryHoldsEach(pid, searched);
      found = std::find(each.begin(), each.end(), true) != each.end();
    };
    for (const char* made : {"secret-export.pem", "restored.bin"}) {  // made by the cases
      unlink(scratch_.PathOf(made).c_str());
    }
    if (test.tool == Tool::kPack) {
      unlink(scratch_.PathOf("packed.bin").c_str());
    }
    // An import that is to be done finds the container without a pair.
    if (test.exit_status == 0 && test.arguments[0] == "import") {
      unlink(KeyFileOf(home_).c_str());
    }
    const ProcessResult result = RunProcess(ToolCommand(test.tool, test.arguments), options);
    EXPECT_EQ(result.exit_status, test.exit_status) << test.name << result.standard_error;
    EXPECT_EQ(result.stops, 1) << test.name;
    return found;
  }
};

TEST_F(VaultkeySecrets, NoPairAtExit) {
  scratch_.MakeDirectory("home", 0700);
  const std::string pem = NewRsaPem(2048, PemForm::kPkcs8);
  scratch_.Write("secret-pair.pem", pem);
  scratch_.Write("other-pair.pem", NewRsaPem(2048, PemForm::kPkcs8));
  const SecretCase cases[] = {
      {"import, done",
       Tool::kKey,
       0,
       {"import", "secret-pair.pem"},
       {{"VAULTPACK_FAULT", "PEM_write_bio_PKCS8PrivateKey"}}},
      {"export, done",
       Tool::kKey,
       0,
       {"export", "secret-export.pem"},
       {{"VAULTPACK_FAULT", "write"}, {"VAULTPACK_FAULT_PATH", "secret-export.pem"}}},
      {"import, refused",
       Tool::kKey,
       2,
       {"import", "other-pair.pem"},
       {{"VAULTPACK_FAULT", "open"}, {"VAULTPACK_FAULT_PATH", "exchange-key.pem"}}},
      // The tools load the same pair from the same key file.
      {"vaultpack without a password, done",
       Tool::kPack,
       0,
       {"plain.bin", "packed.bin"},
       {{"VAULTPACK_FAULT", "EVP_PKEY_encrypt"}}},
      {"vaultunpack without a password, done",
       Tool::kUnpack,
       0,
       {"packed.bin", "restored.bin"},
       {{"VAULTPACK_FAULT", "EVP_PKEY_decrypt"}}},
  };
  scratch_.Write("plain.bin", PatternBytes(3000, 17));
  const std::vector<std::string> pieces = SecretPieces(pem);
  for (const SecretCase& test : cases) {
    if (test.exit_status == 2) {
      // The pair that is refused is another; the one held is the container's.
      EXPECT_FALSE(HeldWhenStopped(test, SecretPieces(scratch_.Read("other-pair.pem")), true))
          << test.name << ": a copy of the refused pair is left at exit";
      EXPECT_FALSE(HeldWhenStopped(test, pieces, true))
          << test.name << ": a copy of the container's pair is left at exit";
      continue;
    }
    EXPECT_TRUE(HeldWhenStopped(test, pieces, false))
        << test.name << ": the search does not find the pair while it is held";
    EXPECT_FALSE(HeldWhenStopped(test, pieces, true))
        << test.name << ": a copy of the private key is left at exit";
    if (test.arguments[0] == "export") {
      EXPECT_EQ(scratch_.Read("secret-export.pem"), pem);
    }
  }
}

// The forms of a passphrase to look for: its UTF-8 bytes, which the key is
// derived from, and its UTF-16 text, as the channel holds it.
std::vector<std::string> PassphraseForms(const std::string& passphrase) {
  std::string text;
  for (const char character : passphrase) {
    text += std::string{character, '\0'};
  }
  return {passphrase, text.substr(text.size() - 24)};
}

// The AES key of one of our own backups: PBKDF2 over HMAC-SHA-256 with the
// passphrase and the salt, which our writer puts at offset 36 of the DER.
std::string DerivedKeyOf(const std::string& pem, const std::string& passphrase) {
  std::string base64;
  std::istringstream in(pem);
  for (std::string line; std::getline(in, line);) {
    if (line.find("-----") == std::string::npos) {
      base64 += line;
    }
  }
  std::string der(base64.size(), '\0');
  EVP_DecodeBlock(reinterpret_cast<unsigned char*>(der.data()),
                  reinterpret_cast<const unsigned char*>(base64.data()),
                  static_cast<int>(base64.size()));
  std::string key(32, '\0');
  PKCS5_PBKDF2_HMAC(passphrase.data(), static_cast<int>(passphrase.size()),
                    reinterpret_cast<const unsigned char*>(der.data() + 36), 16, 600000,
                    EVP_sha256(), 32, reinterpret_cast<unsigned char*>(key.data()));
  return key;
}

// Neither pair, passphrase nor derived key is left at exit, also after a wrong passphrase.
TEST_F(VaultkeySecrets, NoBackupSecretAtExit) {
  scratch_.MakeDirectory("home", 0700);
  const std::string pem = NewRsaPem(2048, PemForm::kPkcs8);
  scratch_.Write("secret-pair.pem", pem);
  ASSERT_EQ(RunTool(Tool::kKey, {"import", "secret-pair.pem"}, scratch_.path(), home_).exit_status,
            0);
  const std::string passphrase = "Backup-Pa55phrase-of-the-pair";
  std::vector<std::string> pieces = SecretPieces(pem);
  pieces.pop_back();  // the plain PEM's line: an encrypted export never makes it
  const std::vector<std::string> passphrase_forms = PassphraseForms(passphrase);
  pieces.insert(pieces.end(), passphrase_forms.begin(), passphrase_forms.end());
  const SecretCase cases[] = {
      {"export --encrypt, done",
       Tool::kKey,
       0,
       {"export", "--encrypt", "backup.pem"},
       {{"VAULTPACK_FAULT", "write"}, {"VAULTPACK_FAULT_PATH", "backup.pem"}}},
      {"import of the encrypted backup, done",
       Tool::kKey,
       0,
       {"import", "backup.pem"},
       {{"VAULTPACK_FAULT", "PEM_write_bio_PKCS8PrivateKey"}}},
  };
  const auto export_backup = [&] {
    ProcessOptions options;
    options.environment = ToolEnvironment(home_);
    options.environment.emplace_back("VAULTPACK_PASSWORD_FD=0");
    options.standard_input = passphrase + "\n";
    options.working_directory = scratch_.path();
    return RunProcess(ToolCommand(Tool::kKey, {"export", "--encrypt", "backup.pem"}), options);
  };
  // At the end of the exit the backup is on disk: the key derived from its
  // salt is searched for too.
  const auto derived_key = [&] {
    const std::string key = DerivedKeyOf(scratch_.Read("backup.pem"), passphrase);
    return std::vector<std::string>{key.substr(0, 12), key.substr(20)};
  };
  for (const SecretCase& test : cases) {
    for (const bool at_exit : {false, true}) {
      unlink(scratch_.PathOf("backup.pem").c_str());
      if (test.arguments[0] == "import") {
        ASSERT_EQ(export_backup().exit_status, 0);
        unlink(KeyFileOf(home_).c_str());
      }
      const bool held =
          HeldWhenStopped(test, pieces, at_exit, passphrase,
                          at_exit ? derived_key : std::function<std::vector<std::string>()>());
      EXPECT_EQ(held, !at_exit)
          << test.name
          << (at_exit ? ": a copy of the pair, the passphrase or the derived key is left at exit"
                      : ": the search does not find what is held");
    }
  }
  // Read with a wrong passphrase, it fails and leaves no passphrase either.
  SecretCase wrong{"import with a wrong passphrase", Tool::kKey, 3, {"import", "backup.pem"}, {}};
  unlink(KeyFileOf(home_).c_str());
  EXPECT_FALSE(
      HeldWhenStopped(wrong, PassphraseForms(passphrase + "-wrong"), true, passphrase + "-wrong"));
}

}  // namespace
