// The file-length probes behind the front end's guards.
#pragma once

#include <cstdint>
#include <string>

class MeasuredSource;

// The destination's length in bytes, as the file system gives it, without
// opening the file; 0 also for a file that cannot be measured.
std::int64_t FileSizeByName(const std::u16string& name);

// Measures the source, opened for reading only and sharing with readers
// and writers: a file's length is taken and the file closed again; a
// stream, whose length cannot be taken, stays open with its first piece
// read (MeasuredSource). A source that cannot be opened measures 0.
void MeasureSource(const std::u16string& name, MeasuredSource& found);
