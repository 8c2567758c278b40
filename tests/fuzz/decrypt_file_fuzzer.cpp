// Whole files through DecryptFileContents (first byte odd: password mode); no crash, exact lengths.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "decrypt_file_contents.h"
#include "fuzz_container.h"
#include "steps/file_request.h"
#include "text/utf_text.h"

namespace {

std::string source_path;
std::string destination_path;

// Opening with "wb" empties the file first, so a shorter input leaves no tail of a longer one
// behind.
bool WriteSource(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(source_path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  // fclose comes first so that the file is closed even after a short write, and because buffered
  // bytes may fail only when they are flushed here.
  return std::fclose(file) == 0 && written;
}

// A missing file gives -1, which equals no expected length, so an absent destination is told apart
// from an empty one.
long LengthOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? static_cast<long>(status.st_size) : -1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  const std::string home = UseFixedContainer();
  source_path = home + "/source.bin";
  destination_path = home + "/destination.bin";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const bool password_mode = (data[0] & 1U) != 0;
  const std::size_t length = size - 1;
  if (!WriteSource(data + 1, length)) {
    __builtin_trap();
  }
  // Output left by the previous input would otherwise be measured as this one's.
  unlink(destination_path.c_str());
  const KeyingMode mode = password_mode ? KeyingMode::kPassword : KeyingMode::kKeyBlob;
  const std::u16string_view password = password_mode ? u"fuzz" : u"";
  MeasuredSource measured;
  measured.SetFileLength(static_cast<std::int64_t>(length));
  const GuardFindings found = {.source = measured};
  const std::u16string source = DecodeUtf8Lossless(source_path);
  const std::u16string destination = DecodeUtf8Lossless(destination_path);
  const bool decrypted = DecryptFileContents({.source = source,
                                              .destination = destination,
                                              .mode = mode,
                                              .password = password,
                                              .found = found}) == RoutineOutcome::kSucceeded;
  const long written = LengthOf(destination_path);
  // Any body must decrypt in password mode, with one byte out for each byte in; a lone mode byte
  // must still leave an empty destination file.
  if (password_mode && (!decrypted || written != static_cast<long>(length))) {
    __builtin_trap();
  }
  // A refusal is accepted here, but a success must fit: a 150-byte file gives 6 bytes. Testing the
  // minimum first keeps the unsigned subtraction from wrapping.
  if (!password_mode && decrypted) {
    // Key-blob mode: the body follows the 4-byte length and a blob of the
    // test key's length.
    if (length < 4 + 140 || written != static_cast<long>(length - 4 - 140)) {
      __builtin_trap();
    }
  }
  return 0;
}
