// What the front end hands a file routine: the run asked for and what its guards found.
#pragma once

#include <string>
#include <string_view>

#include "keying_mode.h"
#include "platform/console.h"
#include "steps/source_reads.h"

struct GuardFindings {
  // A file, or a stream already open with its first piece read, for the routine to take over.
  MeasuredSource& source;
  bool destination_is_output = false;

  // Standard error when standard output is to hold the data alone.
  ConsoleStream Lines() const {
    return destination_is_output ? ConsoleStream::Error : ConsoleStream::Output;
  }
};

struct FileRequest {
  const std::u16string& source;
  const std::u16string& destination;
  KeyingMode mode;
  std::u16string_view password;  // password mode's, a view of the one copy
  const GuardFindings& found;
};
