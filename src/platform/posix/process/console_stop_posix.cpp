// On Linux Ctrl-C, a kill and a hang-up are signals, which keep their
// default meaning during a run: the program ends as the signal says and the
// shell sees which signal it was. Nothing is ever noted as a stop here.
#include "platform/console_stop.h"

namespace {

int stop_status = 0;

}  // namespace

void EndRunOnStop(const FilledFormat& /*line*/, int status) { stop_status = status; }

void NoteStopsForRun(const FilledFormat& /*line*/, int status) { stop_status = status; }

bool StopRequested() { return false; }

bool FinishUnlessStopped() { return true; }

int EndStoppedRun() { return stop_status; }
