// The programs' entry point: the arguments arrive as bytes and are decoded
// once, losslessly, into the UTF-16 texts the tools keep.
#include <csignal>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/entry.h"
#include "process/memory_privacy.h"
#include "process/standard_descriptors.h"
#include "text/password_bytes.h"
#include "text/utf_text.h"

namespace {

// The password is the third argument after the program name.
constexpr int kPasswordArgument = 3;

// Overwrites the password in the process's own argument memory, so that
// other users listing processes do not see it during a run.
void HidePassword(int argc, char** argv) {
  if (argc > kPasswordArgument) {
    char* password = argv[kPasswordArgument];
    std::memset(password, 0, std::strlen(password));
  }
}

void ClearDecodedPassword(std::vector<std::u16string>& arguments) {
  if (arguments.size() >= kPasswordArgument) {
    ClearPassword(arguments[kPasswordArgument - 1]);
  }
}

// Signals that would end a run half-way, with nothing reported: a console
// that has gone away, and a file-size limit, which then fails the write
// that passes it (EFBIG) and is reported at its step.
void IgnoreRunEndingSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
  OpenMissingStandardDescriptors();
  IgnoreRunEndingSignals();
  KeepMemoryPrivate();
  std::vector<std::u16string> arguments;
  try {
    arguments.reserve(static_cast<std::size_t>(argc));
    // Decoded in place, so that no temporary copy of the password is left.
    for (int n = 1; n < argc; ++n) {
      DecodeUtf8LosslessInto(argv[n], arguments.emplace_back());
    }
  } catch (const std::bad_alloc&) {
    HidePassword(argc, argv);
    ClearDecodedPassword(arguments);
    return ToolOutOfMemory();
  }
  HidePassword(argc, argv);
  const int status = ToolMain(arguments);
  ClearDecodedPassword(arguments);
  return status;
}
