// vaultkey's secrets stay out of reach: stopped at the very end of its exit,
// after an export or an import (done or refused), it holds no copy of the
// pair's private exponent, in either byte order, nor a line of the PEM text.
// Stopped while it holds the pair, the search does find it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fault_fixture.h"
#include "key_pairs.h"

namespace {

// Pieces of the pair that must not be left: the middle of the private
// exponent in both byte orders, and a base64 line from the middle of the
// PEM text.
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
  bool HeldWhenStopped(const SecretCase& test, const std::vector<std::string>& pieces,
                       bool at_exit) {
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
    bool found = false;
    options.on_stop = [&](pid_t pid) {
      for (const std::string& piece : pieces) {
        found = found || MemoryHolds(pid, piece);
      }
    };
    for (const char* made : {"secret-export.pem", "restored.bin"}) {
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

TEST_F(VaultkeySecrets, NoCopyOfThePairIsLeftAtExit) {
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

}  // namespace
