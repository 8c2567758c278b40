// The console front end that both tools run: the tool profile and RunTool.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exit_status.h"
#include "keying_mode.h"
#include "password_channel.h"
#include "platform/platform.h"
#include "routine_outcome.h"

struct FileRequest;

// A tool's file routine.
using FileRoutine = RoutineOutcome (*)(const FileRequest& request);

// What sets one tool apart in the front end.
struct ToolProfile {
  FileRoutine file_routine;
  std::string_view source_empty_message;           // narrow, written without a line break
  std::string_view destination_not_empty_message;  // narrow, written without a line break
  std::u16string_view first_success_line;          // "%s" takes the source name
  std::u16string_view second_success_line;         // "%s" takes the destination name
  std::u16string_view failure_message;             // handed to ReportError
  Asking password_asking;  // how often a terminal is asked for the channel's password
};

// Runs one request: arguments, file-length guards, the file routine, outcome.
int RunTool(const ToolProfile& profile, const std::vector<std::u16string>& arguments);

// Reports a run that memory ran out for before its routine could take
// over, with the tool's failure text and E_OUTOFMEMORY; returns the status.
int ReportOutOfMemory(const ToolProfile& profile);
