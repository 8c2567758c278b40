// The file-length probe behind the front end's guards.
#pragma once

#include <cstdint>
#include <string>

enum class ProbeForm {
  Source,       // opened for reading only, sharing with readers and writers
  Destination,  // never opened: the size comes from the file system
};

// The file's length in bytes; 0 also for a file that cannot be measured.
std::int64_t MeasureFileLength(const std::u16string& name, ProbeForm form);
