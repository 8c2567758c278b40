// Preloaded beside (after) the fault injector, for what it has no operation
// for: a file system without unnamed files, and a failing linkat.
//   VAULTPACK_NO_UNNAMED_FILES  set: every open with O_TMPFILE fails with
//                               EOPNOTSUPP, as on a file system that has none
//   VAULTPACK_LINKAT_ERRNO      every linkat fails with this errno (a number)
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>

extern "C" {

int open(const char* path, int flags, ...) {
  static const auto next =
      reinterpret_cast<int (*)(const char*, int, ...)>(dlsym(RTLD_NEXT, "open"));
  mode_t mode = 0;
  if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    // A false report of the analyzer: va_start is called just above.
    mode =
        static_cast<mode_t>(va_arg(arguments, int));  // NOLINT(clang-analyzer-valist.Uninitialized)
    va_end(arguments);
  }
  if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("VAULTPACK_NO_UNNAMED_FILES") != nullptr) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return next(path, flags, mode);
}

int linkat(int from_directory, const char* from, int to_directory, const char* to, int flags) {
  static const auto next = reinterpret_cast<int (*)(int, const char*, int, const char*, int)>(
      dlsym(RTLD_NEXT, "linkat"));
  if (const char* error_number = std::getenv("VAULTPACK_LINKAT_ERRNO")) {
    errno = static_cast<int>(std::strtol(error_number, nullptr, 10));
    return -1;
  }
  return next(from_directory, from, to_directory, to, flags);
}

}  // extern "C"
