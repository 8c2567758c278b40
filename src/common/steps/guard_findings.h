// What the front end's guards found of a run's two files, handed to the
// file routine for its opens.
#pragma once

#include "steps/source_reads.h"

struct GuardFindings {
  // The source as its guard measured it: a file, or a stream already open
  // with its first piece read, which the routine takes over.
  MeasuredSource& source;
  // Whether the destination is the process's own standard output, which
  // the routine then writes through that handle (and every line of the run
  // goes to standard error).
  bool destination_is_output = false;
};
