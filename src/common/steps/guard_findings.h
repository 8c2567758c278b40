// What the front end's guards found of a run's two files, handed to the
// file routine for its opens.
#pragma once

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
