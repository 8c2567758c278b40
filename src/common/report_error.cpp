#include "report_error.h"

#include "console_lines.h"

void ReportError(std::u16string_view message, DWORD code) {
  WriteConsoleText(ConsoleStream::Error, u"An error occurred in the program. \n");
  WriteFilled(ConsoleStream::Error, FillText(u"%s\n", message));
  const NumberDigits digits(code, 16);
  WriteFilled(ConsoleStream::Error, FillHex(u"Error number %x.\n", digits));
}
