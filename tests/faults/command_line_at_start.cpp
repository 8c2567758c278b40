// Preloaded: copies /proc/self/cmdline, as any local user reads it, into
// VAULTPACK_COMMAND_LINE_FILE from its initialiser, before libstdc++'s and libcrypto's, after only
// the program's preinit.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

__attribute__((constructor)) void CopyCommandLine() {
  const char* file = std::getenv("VAULTPACK_COMMAND_LINE_FILE");
  if (file == nullptr) {
    return;
  }
  char buffer[65536];
  const int in = open("/proc/self/cmdline", O_RDONLY);
  const ssize_t length = in < 0 ? -1 : read(in, buffer, sizeof buffer);
  const int out = open(file, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (length > 0 && out >= 0 && write(out, buffer, static_cast<std::size_t>(length)) < 0) {
    _exit(124);
  }
  close(in);
  close(out);
}

}  // namespace
