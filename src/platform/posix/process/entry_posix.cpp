// The programs' entry point: the arguments arrive as bytes and are decoded
// once, losslessly, into the UTF-16 texts the tools keep.
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/entry.h"
#include "platform/platform.h"
#include "process/memory_privacy.h"
#include "process/standard_descriptors.h"
#include "text/password_bytes.h"
#include "text/utf_text.h"

namespace {

// The password is the third argument after the program name.
constexpr int kPasswordArgument = 3;

// The password, moved out of the process's argument memory before any
// other code of the program or its libraries runs; the memory it stood in
// is blanked. Cleared and unmapped once decoded.
char* moved_password = nullptr;
std::size_t moved_length = 0;
bool password_lost = false;

// The first code the program runs, from the executable's pre-initialisation
// array: the dynamic loader calls it before the initialisers of libstdc++,
// libcrypto and every other library, with the arguments that main gets.
// The password moves to memory of its own, and its bytes in the argument
// memory, which /proc/PID/cmdline and ps show to every local user, become
// zeros: what stays visible is its length. Nothing here may call into a
// library that has not been set up yet (a sanitizer's runtime among them),
// so it makes system calls and moves bytes by hand.
void MovePasswordOutOfSight(int argc, char** argv, char** /*environment*/) {
  // Not dumpable from the start: see KeepMemoryPrivate.
  syscall(SYS_prctl, PR_SET_DUMPABLE, 0, 0, 0, 0);
  if (!kTakesPasswordArgument || argc <= kPasswordArgument) {
    return;
  }
  volatile char* password = argv[kPasswordArgument];
  std::size_t length = 0;
  while (password[length] != '\0') {
    ++length;
  }
  const auto mapped = syscall(SYS_mmap, nullptr, length + 1, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == -1) {
    password_lost = true;
  } else {
    moved_password = reinterpret_cast<char*>(mapped);  // NOLINT(performance-no-int-to-ptr)
    moved_length = length;
    volatile char* copy = moved_password;
    for (std::size_t n = 0; n < length; ++n) {
      copy[n] = password[n];
    }
    argv[kPasswordArgument] = moved_password;
  }
  for (std::size_t n = 0; n < length; ++n) {
    password[n] = '\0';
  }
}

[[gnu::section(".preinit_array"),
  gnu::used]] void (*const kMovePasswordFirst)(int, char**, char**) = MovePasswordOutOfSight;

void ClearMovedPassword() {
  if (moved_password != nullptr) {
    SecureZeroMemory(moved_password, moved_length);
    munmap(moved_password, moved_length + 1);
    moved_password = nullptr;
  }
}

void ClearDecodedPassword(std::vector<std::u16string>& arguments) {
  if (kTakesPasswordArgument && arguments.size() >= kPasswordArgument) {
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

// Memory set aside at the start and given back at the first allocation
// that fails, so that the exception that reports the failure can still be
// made: the C++ runtime takes its own reserve for exceptions as the
// program loads, and where the heap had no room then it has none, and a
// failed allocation (the non-throwing forms of new among them, which
// throw and catch inside) would end the program without a report. Taken
// from the C library's allocator, which no exception stands behind.
constexpr std::size_t kAllocationReserve = std::size_t{64} * 1024;
void* allocation_reserve = nullptr;

void GiveBackAllocationReserve() {
  std::free(allocation_reserve);
  allocation_reserve = nullptr;
  std::set_new_handler(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  OpenMissingStandardDescriptors();
  IgnoreRunEndingSignals();
  KeepMemoryPrivate();
  // No memory could take the password in (the run must not go on without
  // it, as key-blob mode would), or none is left to set aside.
  allocation_reserve = std::calloc(1, kAllocationReserve);
  if (password_lost || allocation_reserve == nullptr) {
    ClearMovedPassword();
    return ToolOutOfMemory();
  }
  std::set_new_handler(GiveBackAllocationReserve);
  std::vector<std::u16string> arguments;
  try {
    arguments.reserve(static_cast<std::size_t>(argc));
    // Decoded in place, so that no temporary copy of the password is left.
    for (int n = 1; n < argc; ++n) {
      DecodeUtf8LosslessInto(argv[n], arguments.emplace_back());
    }
  } catch (const std::bad_alloc&) {
    ClearMovedPassword();
    ClearDecodedPassword(arguments);
    GiveBackAllocationReserve();
    return ToolOutOfMemory();
  }
  ClearMovedPassword();
  const int status = ToolMain(arguments);
  ClearDecodedPassword(arguments);
  GiveBackAllocationReserve();
  return status;
}
