// The exit statuses of the three programs, so that a script can tell a refused from a failed run.
#pragma once

enum ExitStatus : int {
  kExitSuccess = 0,
  kExitUsage = 1,    // after the usage text
  kExitRefused = 2,  // refused before anything was written
  kExitFailed = 3,   // the work failed; the destination may hold part of the output
};
