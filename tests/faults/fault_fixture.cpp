#include "fault_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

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

void AddPreload(std::vector<std::string>& environment, const std::string& library) {
  for (std::string& entry : environment) {
    if (entry.starts_with("LD_PRELOAD=")) {
      entry.append(":").append(library);
      return;
    }
  }
  environment.push_back("LD_PRELOAD=" + library);
}

ToolRunResult RunTool(Tool tool, const std::vector<std::string>& arguments,
                      const std::string& directory, const std::string& home,
                      const std::map<std::string, std::string>& fault,
                      const std::function<void(pid_t)>& on_stop) {
  std::vector<std::string> argv = {ToolBinary(tool)};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ToolRunOptions options;
  options.environment = ToolEnvironment(home, fault);
  options.working_directory = directory;
  options.on_stop = on_stop;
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

std::string FailureReports(Tool tool, std::string_view message, std::uint32_t code) {
  return ErrorReport(message, code) + ErrorReport(FailureMessage(tool), code);
}

std::string_view WriteFailure(Tool tool) {
  return tool == Tool::kPack ? "Error writing ciphertext.\n" : "Error writing plaintext.\n";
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
