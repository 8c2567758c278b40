// What the front end hands a tool's file routine: the run it asks for, and
// what its guards found of the two files.
#pragma once

#include <string>
#include <string_view>

#include "keying_mode.h"
#include "platform/console.h"
#include "steps/source_reads.h"

struct GuardFindings {
  // The source as its guard measured it: a file, or a stream already open
  // with its first piece read, which the routine takes over.
  MeasuredSource& source;
  // Whether the destination is the process's own standard output, which
  // the routine then writes through that handle.
  bool destination_is_output = false;

  // Where the run's own lines go: standard error when standard output is
  // to hold the data alone.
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
