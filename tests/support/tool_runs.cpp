/*
 * Supplies what a test needs to start one of the tools: its name, its built program, an
 * environment made from scratch, and a home with a key pair in it. The paths build on each other,
 * from home to container to key file, and PlantTestPair writes to the same path that KeyFileOf
 * gives the tests.
 */
#include "tool_runs.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "scratch_directory.h"

std::vector<std::string> ToolEnvironment(const std::string& home) {
  const char* path = std::getenv("PATH");
  return {"HOME=" + home, "LANG=C.UTF-8",
          std::string("PATH=") + (path == nullptr ? "/usr/bin:/bin" : path),
          // A preloaded library comes before the sanitizer's runtime.
          "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1:abort_on_error=0:exitcode=98",
          "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=98",
          "TSAN_OPTIONS=halt_on_error=1:exitcode=98"};
}

const char* ToolName(Tool tool) {
  switch (tool) {
    case Tool::kPack:
      return "vaultpack";
    case Tool::kUnpack:
      return "vaultunpack";
    case Tool::kKey:
      break;
  }
  // Reached by kKey through its break, so the function returns a value on every path.
  return "vaultkey";
}

std::string BuiltProgram(Tool tool) {
  switch (tool) {
    case Tool::kPack:
      return VAULTPACK_BINARY;
    case Tool::kUnpack:
      return VAULTUNPACK_BINARY;
    case Tool::kKey:
      break;
  }
  return VAULTKEY_BINARY;
}

std::string ContainerOf(const std::string& home) { return home + "/" + kContainerPath; }

std::string KeyFileOf(const std::string& home) { return ContainerOf(home) + "/" + kKeyFileName; }

const std::string& TestPairPem() {
  // Read once, at the first call; if the lambda throws, pem stays uninitialised and the next call
  // tries again.
  static const std::string pem = [] {
    std::string bytes = FileContents(VAULTPACK_TEST_PAIR);
    if (bytes.empty()) {
      throw std::runtime_error("cannot read " VAULTPACK_TEST_PAIR);
    }
    return bytes;
  }();
  return pem;
}

void PlantTestPair(const std::string& home) {
  mkdir(home.c_str(), 0700);
  std::string folder = home;
  for (const char* part : {"/.local", "/share", "/vaultpack"}) {
    folder += part;
    mkdir(folder.c_str(), 0700);
    // mkdir's mode is cut by the umask and does nothing to a folder already there; chmod settles
    // both cases.
    chmod(folder.c_str(), 0700);
  }
  const std::string key_file = KeyFileOf(home);
  std::ofstream(key_file, std::ios::binary | std::ios::trunc) << TestPairPem();
  chmod(key_file.c_str(), 0600);
}
