// Stops from the console (Ctrl-C, Ctrl-Break, a closing): Windows events, Linux signals untouched.
#pragma once

#include "text/text_format.h"

// A stop writes the line and ends the process with the status at once; the line must outlive it.
void EndRunOnStop(const FilledFormat& line, int status);

// A stop is only noted, for the run's next safe point; a run held up for seconds is ended at once.
void NoteStopsForRun(const FilledFormat& line, int status);

bool StopRequested();

// From now on a stop changes nothing; false when a stop came first (then EndStoppedRun).
bool FinishUnlessStopped();

// Writes the stop's line (once, whoever writes it) and gives the console its modes back.
void EndStoppedRun();
