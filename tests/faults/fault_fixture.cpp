#include "fault_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

Scratch::Scratch() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vpfault-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
  chmod(path_.c_str(), 0755);
}

Scratch::~Scratch() {
  std::error_code ignored;
  // A tree made read-only by a test must still go.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    if (entry.is_directory(ignored)) {
      chmod(entry.path().c_str(), 0700);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string Scratch::PathOf(std::string_view name) const { return path_ + "/" + std::string(name); }

void Scratch::Write(std::string_view name, std::string_view contents) const {
  std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + PathOf(name));
  }
}

std::string Scratch::Read(std::string_view name) const {
  std::ifstream in(PathOf(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Scratch::Exists(std::string_view name) const {
  struct stat status {};
  return lstat(PathOf(name).c_str(), &status) == 0;
}

void Scratch::MakeDirectory(std::string_view name) const {
  std::filesystem::create_directories(PathOf(name));
}

void Scratch::GiveToUnprivilegedUser(std::string_view name) const {
  const std::string top = name.empty() ? path_ : PathOf(name);
  if (lchown(top.c_str(), kUnprivilegedUser, kUnprivilegedUser) != 0) {
    throw std::runtime_error("cannot hand over " + top);
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
    if (lchown(entry.path().c_str(), kUnprivilegedUser, kUnprivilegedUser) != 0) {
      throw std::runtime_error("cannot hand over " + entry.path().string());
    }
  }
}

std::string ToolBinary(Tool tool) {
  return tool == Tool::kPack ? VAULTPACK_BINARY : VAULTUNPACK_BINARY;
}

std::vector<std::string> ToolEnvironment(const std::string& home,
                                         const std::map<std::string, std::string>& fault) {
  std::vector<std::string> environment = {
      "HOME=" + home, "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
      // A sanitized build: the injector comes first, and every finding fails the run.
      "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1:abort_on_error=0:exitcode=98",
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=98"};
  if (!fault.empty()) {
    environment.emplace_back(std::string("LD_PRELOAD=") + VAULTPACK_FAULT_INJECTOR);
  }
  for (const auto& [name, value] : fault) {
    environment.push_back(name);
    environment.back().append("=").append(value);
  }
  return environment;
}

ToolRunResult RunTool(Tool tool, const std::vector<std::string>& arguments,
                      const std::string& directory, const std::string& home,
                      const std::map<std::string, std::string>& fault) {
  std::vector<std::string> argv = {ToolBinary(tool)};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ToolRunOptions options;
  options.environment = ToolEnvironment(home, fault);
  options.working_directory = directory;
  return RunToolProcess(argv, options);
}

std::string ErrorReport(std::string_view message, std::uint32_t code) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%x", code);
  return "An error occurred in the program. \n" + std::string(message) + "\nError number " +
         digits + ".\n";
}

std::string_view FailureMessage(Tool tool) {
  return tool == Tool::kPack ? "Error encrypting file!\n" : "Error decrypting file!\n";
}

std::string PatternBytes(std::size_t length, unsigned seed) {
  std::string bytes(length, '\0');
  std::uint32_t state = seed * 2654435761U + 1U;
  for (char& byte : bytes) {
    state = state * 1664525U + 1013904223U;
    byte = static_cast<char>(state >> 24U);
  }
  return bytes;
}

std::string LittleEndian32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (std::size_t n = 0; n < 4; ++n) {
    bytes[n] = static_cast<char>((value >> (8 * n)) & 0xFFU);
  }
  return bytes;
}

std::string KeyFileOf(const std::string& home) {
  return home + "/.local/share/vaultpack/exchange-key.pem";
}
