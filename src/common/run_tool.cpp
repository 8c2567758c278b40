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

// What a stop from the console (Ctrl-C, Ctrl-Break, the console closing)
// says at each stage of the run. The key wait's prompt ends without a line
// break.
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

int RunRequest(const ToolProfile& profile, const std::vector<std::u16string>& arguments) {
  if (arguments.size() < 2) {
    return ShowUsage();
  }
  EndRunOnStop(FillText(kStoppedBeforeFiles, {}), kExitFailed);
  const std::u16string& source = arguments[0];
  const std::u16string& destination = arguments[1];
  // A view of the argument or of the channel's password, empty for none:
  // the routines take it as it is, and the entry point, or the channel's
  // holder here, clears the one copy there is.
  SecretFromDescriptor channel_password;
  std::u16string_view password;
  if (!TakeToolPassword(arguments, profile.password_asking, channel_password, password)) {
    return kExitRefused;
  }
  const KeyingMode mode = password.empty() ? KeyingMode::kKeyBlob : KeyingMode::kPassword;

  // A destination that is standard output itself (/dev/stdout into a pipe)
  // is to hold the data alone: the run's lines go to standard error, from
  // the guards' messages on.
  MeasuredSource measured_source;
  const GuardFindings found = {.source = measured_source,
                               .destination_is_output = IsStandardOutput(destination)};
  const ConsoleStream lines = found.Lines();

  // A stream is taken once its first read gives a byte: that read comes
  // here, before the destination is touched, so an empty one is refused as
  // an empty file is.
  MeasureSource(source, measured_source);
  if (measured_source.Empty()) {
    WriteConsoleBytes(lines, profile.source_empty_message);
    return kExitRefused;
  }
  if (RefuseDeviceName(destination)) {
    return kExitRefused;
  }
  if (FileSizeByName(destination) != 0) {
    WriteConsoleBytes(lines, profile.destination_not_empty_message);
    return kExitRefused;
  }
  if (!found.destination_is_output && RefusePlantedName(destination)) {
    return kExitRefused;
  }

  // From here on a stop ends the run at the piece loop's next piece, or
  // here after the routine's clean-up, rather than wherever a step stands.
  // Once the routine is through and this is decided, a stop changes
  // nothing: the outcome is what the routine did.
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
  WriteFilled(lines, FillText(profile.first_success_line, source));
  WriteFilled(lines, FillText(profile.second_success_line, destination));
  return kExitSuccess;
}

}  // namespace

int RunTool(const ToolProfile& profile, const std::vector<std::u16string>& arguments) {
  // The routines allocate nothing that can throw; should anything here run
  // out of memory all the same, the run ends with a report, not an abort.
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
