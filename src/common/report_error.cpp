#include "platform/console.h"
#include "text_format.h"
#include "tool_profile.h"

void ReportError(std::u16string_view message, DWORD code) {
  WriteConsoleText(ConsoleStream::Error, u"An error occurred in the program. \n");
  WriteConsoleText(ConsoleStream::Error, FormatWithText(u"%s\n", message));
  WriteConsoleText(ConsoleStream::Error, FormatWithHex(u"Error number %x.\n", code));
}
