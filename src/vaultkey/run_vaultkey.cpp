// vaultkey's command line: one command, and the file of export and import.
#include <new>
#include <string_view>

#include "console_lines.h"
#include "exit_status.h"
#include "key_container_steps.h"
#include "platform/console_stop.h"
#include "platform/entry.h"
#include "report_error.h"
#include "vaultkey_commands.h"

namespace {

constexpr std::u16string_view kUsage =
    u"Usage: vaultkey create | show | export [--encrypt] <file> | import <file>\n"
    u"  create         make the default key container and its key-exchange pair when missing\n"
    u"  show           print the pair's size and fingerprint\n"
    u"  export <file>  write the pair to <file> as an unencrypted PKCS #8 PEM private key\n"
    u"  export --encrypt <file>\n"
    u"                 the same, encrypted under a passphrase (VAULTPACK_PASSWORD_FD, or typed\n"
    u"                 twice at the terminal)\n"
    u"  import <file>  make a PEM RSA pair (PKCS #8, encrypted or not, or PKCS #1) the "
    u"container's\n"
    u"                 key-exchange pair\n";
// VAULTPACK_VERSION is the project's version, defined by the build.
constexpr std::u16string_view kVersionLine = u"vaultkey " VAULTPACK_VERSION "\n";
constexpr std::u16string_view kOutOfMemory = u"Out of memory.\n";
// A stop from the console ends a command where it stands, never with status 0.
constexpr std::u16string_view kStopped = u"Stopped before the end.\n";

int ShowUsage(int exit_status) {
  WriteConsoleText(ConsoleStream::Output, kUsage);
  return exit_status;
}

// "-..." is an option, never a file: "export --encrypt" without its file would write the pair
// unencrypted into "--encrypt". "./-x" names such a file.
bool IsFileName(const std::u16string& argument) { return !argument.starts_with(u'-'); }

int RunCommand(const std::vector<std::u16string>& arguments) {
  if (arguments.size() == 1 && (arguments[0] == u"--help" || arguments[0] == u"-h")) {
    return ShowUsage(kExitSuccess);
  }
  if (arguments.size() == 1 && arguments[0] == u"--version") {
    WriteConsoleText(ConsoleStream::Output, kVersionLine);
    return kExitSuccess;
  }
  if (arguments.size() == 1 && arguments[0] == u"create") {
    return CreatePair();
  }
  if (arguments.size() == 1 && arguments[0] == u"show") {
    return ShowPair();
  }
  if (arguments.size() == 2 && arguments[0] == u"export" && IsFileName(arguments[1])) {
    return ExportPair(arguments[1], ExportForm::kUnencrypted);
  }
  if (arguments.size() == 3 && arguments[0] == u"export" && arguments[1] == u"--encrypt" &&
      IsFileName(arguments[2])) {
    return ExportPair(arguments[2], ExportForm::kEncrypted);
  }
  if (arguments.size() == 2 && arguments[0] == u"import" && IsFileName(arguments[1])) {
    return ImportPair(arguments[1]);
  }
  return ShowUsage(kExitUsage);
}

}  // namespace

// A passphrase comes through the password channel alone.
const bool kTakesPasswordArgument = false;

int ToolMain(const std::vector<std::u16string>& arguments) {
  EndRunOnStop(FillText(kStopped, {}), kExitFailed);
  try {
    return RunCommand(arguments);
  } catch (const std::bad_alloc&) {
    return ToolOutOfMemory();
  }
}

int ToolOutOfMemory() {
  ReportError(kOutOfMemory, E_OUTOFMEMORY);
  return kExitFailed;
}
