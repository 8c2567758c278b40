// What the fault tests share: this build's programs, a scratch container, a run with a fault.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "expected_output.h"
#include "process_runner.h"
#include "scratch_directory.h"
#include "tool_runs.h"

// A temporary directory, removed with everything in it.
using Scratch = ScratchDirectory;

// The program of a tool.
std::string ToolBinary(Tool tool);

// The program of a tool followed by the arguments.
std::vector<std::string> ToolCommand(Tool tool, const std::vector<std::string>& arguments);

// The environment of a run with the key container under home; the fault
// variables (VAULTPACK_FAULT...) bring the injector in.
std::vector<std::string> FaultEnvironment(const std::string& home,
                                          const std::map<std::string, std::string>& fault);

// Adds a library to the environment's LD_PRELOAD, after any there already.
void AddPreload(std::vector<std::string>& environment, const std::string& library);

// Runs a tool in directory with the arguments after the program name;
// on_stop is called each time it stops itself (a "stop" fault).
ProcessResult RunTool(Tool tool, const std::vector<std::string>& arguments,
                      const std::string& directory, const std::string& home,
                      const std::map<std::string, std::string>& fault = {},
                      const std::function<void(pid_t)>& on_stop = {});

// A tool and the mode it runs in, and the four of them.
struct ToolMode {
  Tool tool;
  bool password_mode;
};
inline constexpr ToolMode kToolModes[] = {
    {Tool::kPack, true}, {Tool::kPack, false}, {Tool::kUnpack, true}, {Tool::kUnpack, false}};

// "vaultpack with a password", "vaultunpack with the key pair", ...
std::string NameOf(const ToolMode& run);

// The arguments of a run from source to destination in the run's mode,
// with the password in password mode.
std::vector<std::string> ModeArguments(const ToolMode& run, const std::string& source,
                                       const std::string& destination, const std::string& password);

// plain.bin, or the files protected from it, password.bin and key-blob.bin.
std::string SourceOf(const ToolMode& run);

// From the lowest at which the program starts, doubling from 128 KiB above it, to the highest.
std::vector<std::size_t> AddressSpaceLimits(std::size_t lowest, std::size_t highest);

// The 4 bytes of a little-endian length.
std::string LittleEndian32(std::uint32_t value);

// Like /dev/full but the scratch directory's own, so no other opener shares its lock.
std::string FullDevice(const Scratch& scratch);

// A loop device of the test's own, holding data, detached afterwards.
class LoopDevice {
 public:
  explicit LoopDevice(const std::string& image);
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  ~LoopDevice();

  const std::string& path() const { return path_; }
  const std::string& why() const { return why_; }

 private:
  std::string path_;
  std::string why_;
};

// Whether a byte string shows up anywhere in the writable memory of a
// process (stopped, and ours to read).
bool MemoryHolds(pid_t pid, const std::string& needle);

// The same for several byte strings at once, in one pass over the memory
// (a sanitized process has a lot of it): whether each shows up.
std::vector<bool> MemoryHoldsEach(pid_t pid, const std::vector<std::string>& needles);

// A test with a scratch directory of its own and its key container under
// the home there.
class ScratchTest : public testing::Test {
 protected:
  // Runs the tool in the scratch directory; see RunTool.
  ProcessResult Run(Tool tool, const std::vector<std::string>& arguments,
                    const std::map<std::string, std::string>& fault = {},
                    const std::function<void(pid_t)>& on_stop = {}) const;

  Scratch scratch_;
  std::string home_ = scratch_.PathOf("home");
};
