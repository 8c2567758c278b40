#include <new>

#include "console_lines.h"
#include "device_destination.h"
#include "measure_file_length.h"
#include "planted_destination.h"
#include "platform/console_stop.h"
#include "report_error.h"
#include "standard_streams.h"
#include "steps/found_files.h"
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

// A destination that is standard output itself (/dev/stdout into a pipe)
// is to hold the tool's data alone: every line that would go there goes to
// standard error instead, from the guards' messages on. Otherwise nothing
// changes.
bool KeepDestinationForData(const std::u16string& destination) {
  if (!IsStandardOutput(destination)) {
    return false;
  }
  MoveOutputToStandardError();
  return true;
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
  ChannelSecret channel_password;
  std::u16string_view password;
  if (!TakeToolPassword(arguments, profile.password_asking, channel_password, password)) {
    return kExitRefused;
  }
  const KeyingMode mode = password.empty() ? KeyingMode::kKeyBlob : KeyingMode::kPassword;

  const bool destination_is_output = KeepDestinationForData(destination);

  // A stream is taken once its first read gives a byte: that read comes
  // here, before the destination is touched, so an empty one is refused as
  // an empty file is.
  MeasuredSource measured_source;
  MeasureSource(source, measured_source);
  if (measured_source.Empty()) {
    WriteConsoleBytes(ConsoleStream::Output, profile.source_empty_message);
    return kExitRefused;
  }
  if (RefuseDeviceName(destination)) {
    return kExitRefused;
  }
  if (MeasureFileLength(destination) != 0) {
    WriteConsoleBytes(ConsoleStream::Output, profile.destination_not_empty_message);
    return kExitRefused;
  }
  if (!destination_is_output && RefusePlantedName(destination)) {
    return kExitRefused;
  }

  // From here on a stop ends the run at the piece loop's next piece, or
  // here after the routine's clean-up, rather than wherever a step stands.
  // Once the routine is through and this is decided, a stop changes
  // nothing: the outcome is what the routine did.
  NoteStopsForRun(FillText(kStoppedInRoutine, destination), kExitFailed);
  const FoundFiles found = {.source = measured_source,
                            .destination_is_output = destination_is_output};
  const bool succeeded = profile.file_routine(source, destination, mode, password, found);
  if (!FinishUnlessStopped()) {
    return EndStoppedRun();
  }
  if (!succeeded) {
    if (DestinationRefusedAsDevice() || DestinationRefusedAsPlanted()) {
      return kExitRefused;
    }
    ReportError(profile.failure_message, GetLastError());
    return kExitFailed;
  }
  WriteFilled(ConsoleStream::Output, FillText(profile.first_success_line, source));
  WriteFilled(ConsoleStream::Output, FillText(profile.second_success_line, destination));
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
