// What the fault, secret and concurrency tests share: the tools, a scratch
// directory with a key container, the environment of a run, and the texts
// of an error report.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "scratch_directory.h"
#include "tool_run.h"

enum class Tool { kPack, kUnpack };

// A temporary directory, removed with everything in it.
using Scratch = ScratchDirectory;

// The program of a tool.
std::string ToolBinary(Tool tool);

// The environment of a run with the key container under home; the fault
// variables (VAULTPACK_FAULT...) bring the injector in.
std::vector<std::string> ToolEnvironment(const std::string& home,
                                         const std::map<std::string, std::string>& fault = {});

// Adds a library to the environment's LD_PRELOAD, after any there already.
void AddPreload(std::vector<std::string>& environment, const std::string& library);

// Runs a tool in directory with the arguments after the program name;
// on_stop is called each time it stops itself (a "stop" fault).
ToolRunResult RunTool(Tool tool, const std::vector<std::string>& arguments,
                      const std::string& directory, const std::string& home,
                      const std::map<std::string, std::string>& fault = {},
                      const std::function<void(pid_t)>& on_stop = {});

// The three lines that the tools write on standard error for one failure.
std::string ErrorReport(std::string_view message, std::uint32_t code);

// The front end's failure text of a tool.
std::string_view FailureMessage(Tool tool);

// What a failed run writes on standard error: the step's report, then the
// front end's, both with the step's code.
std::string FailureReports(Tool tool, std::string_view message, std::uint32_t code);

// A tool's failure text for a write to the destination.
std::string_view WriteFailure(Tool tool);

// The 4 bytes of a little-endian length.
std::string LittleEndian32(std::uint32_t value);

// The key-exchange pair's PEM file in the container under home.
std::string KeyFileOf(const std::string& home);
