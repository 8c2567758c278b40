// RunTool: the arguments, the password, the guards, the file routine and the exit status.
#include <new>

#include "console_lines.h"
#include "device_destination.h"
#include "file_probes.h"
#include "planted_destination.h"
#include "platform/console_stop.h"
#include "report_error.h"
#include "standard_streams.h"
#include "steps/file_request.h"
#include "tool_password.h"
#include "tool_profile.h"

namespace {

// What a stop from the console says at each stage; the key wait's prompt has no line break.
constexpr std::u16string_view kStoppedAtKeyWait = u"\nStopped at the key wait.\n";
constexpr std::u16string_view kStoppedBeforeFiles = u"Stopped before any file was opened.\n";
constexpr std::u16string_view kStoppedInRoutine =
    u"Stopped before the end: the destination file %s may hold part of the output.\n";

int ShowUsage() {
  EndRunOnStop(FillText(kStoppedAtKeyWait, {}), kExitUsage);
  WriteConsoleText(ConsoleStream::Output,
                   u"Usage: <example.exe> <source file> <destination file> | <password>\n");
  WriteConsoleText(ConsoleStream::Output, u"<password> is optional.\n");
  WriteConsoleText(ConsoleStream::Output, u"Press any key to exit.");
  WaitForKeyPress();
  return kExitUsage;
}

// The guards in their order, each saying why; true when one refused the run.
bool GuardsRefuse(const ToolProfile& profile, const std::u16string& source,
                  const std::u16string& destination, const GuardFindings& found) {
  // A stream's first piece is read here, before the destination is touched.
  MeasureSource(source, found.source);
  if (found.source.Empty()) {
    WriteConsoleBytes(found.Lines(), profile.source_empty_message);
    return true;
  }
  if (RefuseDeviceName(destination)) {
    return true;
  }
  if (FileSizeByName(destination) != 0) {
    WriteConsoleBytes(found.Lines(), profile.destination_not_empty_message);
    return true;
  }
  return !found.destination_is_output && RefusePlantedName(destination);
}

int RunRequest(const ToolProfile& profile, const std::vector<std::u16string>& arguments) {
  if (arguments.size() < 2) {
    return ShowUsage();
  }
  EndRunOnStop(FillText(kStoppedBeforeFiles, {}), kExitFailed);
  const std::u16string& source = arguments[0];
  const std::u16string& destination = arguments[1];
  // The routines take a view of the one copy, which the entry point or channel_password clears.
  SecretFromDescriptor channel_password;
  std::u16string_view password;
  if (!TakeToolPassword(arguments, profile.password_asking, channel_password, password)) {
    return kExitRefused;
  }
  const KeyingMode mode = password.empty() ? KeyingMode::kKeyBlob : KeyingMode::kPassword;

  // /dev/stdout as the destination holds the data alone: the lines go to standard error.
  MeasuredSource measured_source;
  const GuardFindings found = {.source = measured_source,
                               .destination_is_output = IsStandardOutput(destination)};
  if (GuardsRefuse(profile, source, destination, found)) {
    return kExitRefused;
  }

  // From here a stop ends the run at its next piece or after the clean-up, never mid-step.
  constexpr int kStoppedStatus = kExitFailed;
  NoteStopsForRun(FillText(kStoppedInRoutine, destination), kStoppedStatus);
  const RoutineOutcome outcome = profile.file_routine({.source = source,
                                                       .destination = destination,
                                                       .mode = mode,
                                                       .password = password,
                                                       .found = found});
  if (outcome == RoutineOutcome::kStopped || !FinishUnlessStopped()) {
    EndStoppedRun();
    return kStoppedStatus;
  }
  if (outcome == RoutineOutcome::kRefused) {
    return kExitRefused;
  }
  if (outcome != RoutineOutcome::kSucceeded) {
    ReportError(profile.failure_message, GetLastError());
    return kExitFailed;
  }
  WriteFilled(found.Lines(), FillText(profile.first_success_line, source));
  WriteFilled(found.Lines(), FillText(profile.second_success_line, destination));
  return kExitSuccess;
}

}  // namespace

int RunTool(const ToolProfile& profile, const std::vector<std::u16string>& arguments) {
  // Should anything here run out of memory, the run ends with a report, not an abort.
  try {
    return RunRequest(profile, arguments);
  } catch (const std::bad_alloc&) {
    return ReportOutOfMemory(profile);
  }
}

int ReportOutOfMemory(const ToolProfile& profile) {
  ReportError(profile.failure_message, E_OUTOFMEMORY);
  return kExitFailed;
}
