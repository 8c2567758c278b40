// The probes behind the front end's guards: the destination's length and the source measured.
#pragma once

#include <cstdint>
#include <string>

class MeasuredSource;

// Asked of the file system without opening the file; 0 also for a file that cannot be measured.
std::int64_t FileSizeByName(const std::u16string& name);

// A file's length, or a stream kept open with its first piece read; 0 when it cannot be opened.
void MeasureSource(const std::u16string& name, MeasuredSource& found);
