// On Linux Ctrl-C, a kill and a hang-up are signals that keep their meaning: nothing is noted.
#include "platform/console_stop.h"

void EndRunOnStop(const FilledFormat& /*line*/, int /*status*/) {}

void NoteStopsForRun(const FilledFormat& /*line*/, int /*status*/) {}

bool StopRequested() { return false; }

bool FinishUnlessStopped() { return true; }

void EndStoppedRun() {}
