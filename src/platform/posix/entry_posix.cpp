// The programs' entry point: the arguments arrive as bytes and are decoded
// once, losslessly, into the UTF-16 texts the tools keep.
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "password_bytes.h"
#include "platform/entry.h"
#include "utf_text.h"

namespace {

// The password is the third argument after the program name.
constexpr int kPasswordArgument = 3;

// Overwrites the password in the process's own argument memory, so that
// other users listing processes do not see it during a run.
void HidePassword(int argc, char** argv) {
  if (argc > kPasswordArgument) {
    char* password =
        argv[kPasswordArgument];  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    std::memset(password, 0, std::strlen(password));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A console that has gone away must not end a run half-way.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::u16string> arguments;
  arguments.reserve(static_cast<std::size_t>(argc));
  for (int n = 1; n < argc; ++n) {
    arguments.push_back(
        DecodeUtf8Lossless(argv[n]));  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  }
  HidePassword(argc, argv);
  const int status = ToolMain(arguments);
  if (arguments.size() >= kPasswordArgument) {
    ClearPassword(arguments[kPasswordArgument - 1]);
  }
  return status;
}
