#include "tool_harness.h"

#include <cstdlib>
#include <cstring>

namespace {

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
  return value == nullptr ? std::string() : std::string(value);
}

std::string ToolPath(Tool tool) {
  const std::string directory = EnvironmentValue("VAULTPACK_TOOL_DIR");
  if (directory.empty()) {
    return tool == Tool::kPack ? VAULTPACK_BINARY : VAULTUNPACK_BINARY;
  }
  const std::string name = tool == Tool::kPack ? "vaultpack" : "vaultunpack";
  return directory + "/" + name + EnvironmentValue("VAULTPACK_TOOL_SUFFIX");
}

std::vector<std::string> ToolEnvironment(const std::string& home) {
  std::vector<std::string> environment = {"HOME=" + home, "LANG=C.UTF-8",
                                          "PATH=" + EnvironmentValue("PATH")};
  if (RunningForeignBuild()) {
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (std::strncmp(*entry, "WINE", 4) == 0 || std::strncmp(*entry, "DISPLAY=", 8) == 0) {
        environment.emplace_back(*entry);
      }
    }
  }
  return environment;
}

}  // namespace

bool RunningForeignBuild() { return !EnvironmentValue("VAULTPACK_TOOL_LAUNCHER").empty(); }

ToolTest::ToolTest() : home_(scratch_.PathOf("home")) { scratch_.MakeDirectory("home", 0700); }

ProcessResult ToolTest::Run(Tool tool, const std::vector<std::string>& arguments,
                            const ToolOptions& options) const {
  std::vector<std::string> argv;
  const std::string launcher = EnvironmentValue("VAULTPACK_TOOL_LAUNCHER");
  if (!launcher.empty()) {
    argv.push_back(launcher);
  }
  argv.push_back(ToolPath(tool));
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ProcessOptions process;
  process.environment = ToolEnvironment(options.home.value_or(home_));
  process.environment.insert(process.environment.end(), options.environment.begin(),
                             options.environment.end());
  process.standard_input = options.standard_input;
  process.as_unprivileged_user = options.as_unprivileged_user;
  process.working_directory = scratch_.path();
  ProcessResult result = RunProcess(argv, process);
  // Under an emulator the launcher itself now and then fails to start the
  // program: status 1 with no output at all, which the programs never give
  // (their status 1 always comes with the usage text). Such a run is tried
  // once more.
  if (RunningForeignBuild() && result.exit_status == 1 && result.standard_output.empty() &&
      result.standard_error.empty()) {
    result = RunProcess(argv, process);
  }
  return result;
}

std::string ToolTest::ContainerPath() const { return home_ + "/.local/share/vaultpack"; }

std::string ToolTest::KeyFilePath() const { return ContainerPath() + "/exchange-key.pem"; }
