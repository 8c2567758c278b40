// The standard descriptors a caller may have closed.
#pragma once

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null, so that
// no file the program opens later can take its number and receive the
// console's lines (or hand its bytes to the key wait). Where /dev/null
// cannot be opened, the descriptor is taken by one on which every read and
// write fails. Call it before anything else is opened.
void OpenMissingStandardDescriptors();
