// The console front end of both tools: a tool's profile and RunTool.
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

using FileRoutine = RoutineOutcome (*)(const FileRequest& request);

struct ToolProfile {
  FileRoutine file_routine;
  std::string_view source_empty_message;           // narrow, written without a line break
  std::string_view destination_not_empty_message;  // narrow, written without a line break
  std::u16string_view first_success_line;          // "%s" takes the source name
  std::u16string_view second_success_line;         // "%s" takes the destination name
  std::u16string_view failure_message;             // handed to ReportError
  Asking password_asking;  // how often a terminal is asked for the channel's password
};

int RunTool(const ToolProfile& profile, const std::vector<std::u16string>& arguments);

// For memory that ran out before the routine: the failure text with E_OUTOFMEMORY.
int ReportOutOfMemory(const ToolProfile& profile);
