// Stops from the console: Ctrl-C, Ctrl-Break and the console's closing.
// On Windows they reach a program as console control events, whose default
// ends it at once, with no word, wherever it is (under Wine with status 0).
// Here a stop ends the run with a status and a line of its own instead, and
// the run says when a stop may end it at once and when only at its next
// safe point. On Linux they are signals, which keep their default meaning
// (the shell sees the signal): there these calls change nothing.
#pragma once

#include "text/text_format.h"

// From now on a stop writes the line to standard error, gives the console
// its modes back and ends the process with the status, at once. The line's
// pieces must stay valid while this holds.
void EndRunOnStop(const FilledFormat& line, int status);

// From now on a stop is only noted, and the run ends itself at its next
// safe point (StopRequested, FinishUnlessStopped, EndStoppedRun); a run
// held up in a call for a few seconds is ended as EndRunOnStop says, with
// this line and status.
void NoteStopsForRun(const FilledFormat& line, int status);

// Whether a stop has come.
bool StopRequested();

// The run's work is done: from now on a stop changes nothing. False when a
// stop came first; the run then ends through EndStoppedRun.
bool FinishUnlessStopped();

// Ends a stopped run: writes the stop's line (once, whoever writes it) and
// gives the console its modes back. The run then ends with the stop's
// status.
void EndStoppedRun();
