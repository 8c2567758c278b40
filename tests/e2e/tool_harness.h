// Runs the real programs, each test in a scratch directory with a home (a container) of its own.
// VAULTPACK_TOOL_DIR, _SUFFIX and _LAUNCHER run another build (Windows under Wine), which keeps one
// container that VAULTPACK_KEY_CONTAINER_HELPER deletes ("--delete") and makes empty.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "process_runner.h"
#include "scratch_directory.h"
#include "tool_runs.h"

struct ToolOptions {
  std::optional<std::string> standard_input;
  bool as_unprivileged_user = false;
  std::optional<std::string> home;       // another home than the test's own
  std::vector<std::string> environment;  // NAME=value entries added to the tool's
};

// Whether the programs under test are a build for another platform.
bool RunningForeignBuild();

class ToolTest : public ::testing::Test {
 protected:
  ToolTest();

  // Runs the tool in the scratch directory; names are relative to it.
  ProcessResult Run(Tool tool, const std::vector<std::string>& arguments,
                    const ToolOptions& options = {}) const;

  // For a test that starts the programs itself.
  std::vector<std::string> EnvironmentOfRuns() const;
  static std::string ProgramOf(Tool tool);

  // The test's own container made anew, or a foreign build's one container by its helper.
  void StartWithEmptyContainer() const;

  // Takes the user's key container away, as a new user has none (for the
  // Linux build, with every folder the tools make on the way to it).
  void StartWithNoContainer() const;

  // The test pair (tool_runs.h), for a test that needs a pair but is not about making one.
  void PlantTestPair() const;

  // The key-exchange pair's file in the test's own container.
  std::string KeyFilePath() const;
  std::string ContainerPath() const;

  ScratchDirectory scratch_;
  std::string home_;
};

// Skips a case that only exists for the Linux build.
#define SKIP_FOR_FOREIGN_BUILD()                         \
  do {                                                   \
    if (RunningForeignBuild()) {                         \
      GTEST_SKIP() << "exists only for the Linux build"; \
    }                                                    \
  } while (false)

// Names a parameterised case after its label.
struct LabelOfCase {
  template <typename Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& case_info) const {
    return case_info.param.label;
  }
};
