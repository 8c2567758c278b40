#include "tool_harness.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "key_pairs.h"

namespace {

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string ToolPath(Tool tool) {
  const std::string directory = EnvironmentValue("VAULTPACK_TOOL_DIR");
  if (directory.empty()) {
    return BuiltProgram(tool);
  }
  return directory + "/" + ToolName(tool) + EnvironmentValue("VAULTPACK_TOOL_SUFFIX");
}

// Wine's settings, the display, the user (the container's name), TMPDIR (the server's socket).
bool LauncherNeeds(const char* entry) {
  return std::strncmp(entry, "WINE", 4) == 0 || std::strncmp(entry, "DISPLAY=", 8) == 0 ||
         std::strncmp(entry, "USER=", 5) == 0 || std::strncmp(entry, "TMPDIR=", 7) == 0;
}

// A run's environment, with what a foreign build's launcher needs.
std::vector<std::string> RunEnvironment(const std::string& home) {
  std::vector<std::string> environment = ToolEnvironment(home);
  if (RunningForeignBuild()) {
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (LauncherNeeds(*entry)) {
        environment.emplace_back(*entry);
      }
    }
  }
  return environment;
}

// Runs a program, through the launcher when there is one.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const ProcessOptions& process) {
  std::vector<std::string> argv;
  const std::string launcher = EnvironmentValue("VAULTPACK_TOOL_LAUNCHER");
  if (!launcher.empty()) {
    argv.push_back(launcher);
  }
  argv.push_back(program);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ProcessResult result = RunProcess(argv, process);
  // An emulator now and then fails to start the program (status 1, no output): once more.
  if (!launcher.empty() && result.exit_status == 1 && result.standard_output.empty() &&
      result.standard_error.empty()) {
    result = RunProcess(argv, process);
  }
  return result;
}

}  // namespace

bool RunningForeignBuild() { return !EnvironmentValue("VAULTPACK_TOOL_LAUNCHER").empty(); }

ToolTest::ToolTest() : home_(scratch_.PathOf("home")) { scratch_.MakeDirectory("home", 0700); }

ProcessResult ToolTest::Run(Tool tool, const std::vector<std::string>& arguments,
                            const ToolOptions& options) const {
  ProcessOptions process;
  process.environment = RunEnvironment(options.home.value_or(home_));
  process.environment.insert(process.environment.end(), options.environment.begin(),
                             options.environment.end());
  process.standard_input = options.standard_input;
  process.as_unprivileged_user = options.as_unprivileged_user;
  process.working_directory = scratch_.path();
  return RunProgram(ToolPath(tool), arguments, process);
}

namespace {

// Runs the foreign build's set-up helper with each list of arguments.
void RunContainerHelper(const std::vector<std::vector<std::string>>& runs,
                        const ProcessOptions& process) {
  const std::string helper = EnvironmentValue("VAULTPACK_KEY_CONTAINER_HELPER");
  ASSERT_FALSE(helper.empty()) << "VAULTPACK_KEY_CONTAINER_HELPER names no set-up helper";
  for (const std::vector<std::string>& arguments : runs) {
    const ProcessResult result = RunProgram(helper, arguments, process);
    ASSERT_EQ(result.exit_status, 0) << helper << " " << (arguments.empty() ? "" : arguments[0])
                                     << ": " << result.standard_error;
  }
}

}  // namespace

void ToolTest::StartWithEmptyContainer() const {
  if (!RunningForeignBuild()) {
    StartWithNoContainer();
    // Each directory on the way as the tools make it, for the user alone.
    for (const char* directory : {"/.local", "/.local/share", "/.local/share/vaultpack"}) {
      const std::string path = home_ + directory;
      ASSERT_TRUE(std::filesystem::is_directory(path) || mkdir(path.c_str(), 0700) == 0) << path;
    }
    return;
  }
  RunContainerHelper({{"--delete"}, {}},
                     {.environment = RunEnvironment(home_), .working_directory = scratch_.path()});
}

void ToolTest::StartWithNoContainer() const {
  if (!RunningForeignBuild()) {
    std::filesystem::remove_all(home_ + "/.local");
    return;
  }
  RunContainerHelper({{"--delete"}},
                     {.environment = RunEnvironment(home_), .working_directory = scratch_.path()});
}

void ToolTest::PlantTestPair() const {
  if (!RunningForeignBuild()) {
    std::filesystem::remove_all(ContainerPath());
    ::PlantTestPair(home_);
    return;
  }
  scratch_.Write("test-pair.blob", PrivateKeyBlobOf(TestPairPem()));
  RunContainerHelper({{"--plant", "test-pair.blob"}},
                     {.environment = RunEnvironment(home_), .working_directory = scratch_.path()});
}

std::vector<std::string> ToolTest::EnvironmentOfRuns() const { return RunEnvironment(home_); }

std::string ToolTest::ProgramOf(Tool tool) { return ToolPath(tool); }

std::string ToolTest::ContainerPath() const { return ContainerOf(home_); }

std::string ToolTest::KeyFilePath() const { return KeyFileOf(home_); }
