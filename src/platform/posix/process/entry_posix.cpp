// The Linux entry point: the password moved out of argv first, the arguments decoded losslessly.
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

// Cleared and unmapped once decoded.
char* moved_password = nullptr;
std::size_t moved_length = 0;
bool password_lost = false;

// Runs from .preinit_array, before any library is initialised: moves the password out of argv,
// which every local user can read, and zeroes it there. Nothing is set up yet, so only system
// calls and plain loops.
void MovePasswordOutOfSight(int argc, char** argv, char** /*environment*/) {
  // Not dumpable from the start: see KeepMemoryPrivate.
  syscall(SYS_prctl, PR_SET_DUMPABLE, 0, 0, 0, 0);
  if (!kTakesPasswordArgument || argc <= kPasswordInArgv) {
    return;
  }
  volatile char* password = argv[kPasswordInArgv];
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
    argv[kPasswordInArgv] = moved_password;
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

// A console gone and a file-size limit (then EFBIG at the write's step) would end a run unreported.
void IgnoreRunEndingSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

// Given back at the first failed allocation, so its exception can be made: the C++ runtime's own
// reserve is none where the heap was full at load. From malloc, which no exception stands behind.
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
  // Without the password the run must not go on (it would be key-blob mode).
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
    ClearPasswordArgument(arguments);
    GiveBackAllocationReserve();
    return ToolOutOfMemory();
  }
  ClearMovedPassword();
  const int status = ToolMain(arguments);
  ClearPasswordArgument(arguments);
  GiveBackAllocationReserve();
  return status;
}
