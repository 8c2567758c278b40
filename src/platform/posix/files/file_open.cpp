// CreateFileW over open(2), with the share modes kept among our own openers
// by open-file-description locks. A writer that makes its file keeps the
// file's folder open, for FlushFileBuffers. DuplicateHandle over dup(2).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <new>

#include "files/file_object.h"
#include "posix_api.h"
#include "process/security_descriptor.h"
#include "system/error_codes.h"
#include "system/native_path.h"

namespace {

int OpenFlags(bool readable, bool writable, DWORD disposition) {
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  flags |= readable && writable ? O_RDWR : (writable ? O_WRONLY : O_RDONLY);
  switch (disposition) {
    case CREATE_NEW:
      // Only a file this open makes: never a link's target.
      return flags | O_CREAT | O_EXCL | O_NOFOLLOW;
    case CREATE_ALWAYS:
      return flags | O_CREAT | O_TRUNC;
    case OPEN_ALWAYS:
      return flags | O_CREAT;
    case TRUNCATE_EXISTING:
      return flags | O_TRUNC;
    default:
      return flags;
  }
}

bool ValidDisposition(DWORD disposition) {
  return disposition >= CREATE_NEW && disposition <= TRUNCATE_EXISTING;
}

// Takes the lock that keeps others from what this open's share mode
// forbids: a writer excludes every other locked opener; a reader that does
// not share writing excludes writers. A reader that shares writing takes no
// lock and is never blocked. File systems without such locks go unlocked.
DWORD LockForShareMode(int descriptor, bool writable, DWORD share) {
  if (!writable && (share & FILE_SHARE_WRITE) != 0) {
    return ERROR_SUCCESS;
  }
  struct flock lock {};
  lock.l_type = writable ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  const bool refused =
      fcntl(descriptor, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES);
  return refused ? ERROR_SHARING_VIOLATION : ERROR_SUCCESS;
}

// How often a create that may find its file there tries again, when the
// name is there for the exclusive create and gone for the plain open.
constexpr int kCreationAttempts = 3;

// Opens as the flags ask and tells whether this open made the file. A
// create that may find the file there (OPEN_ALWAYS, CREATE_ALWAYS) is made
// exclusive first, and opens what is there only when that finds a file.
int OpenTellingCreation(const char* path, int flags, mode_t mode, bool& created) {
  created = false;
  if ((flags & O_CREAT) == 0) {
    return open(path, flags);
  }
  if ((flags & O_EXCL) == 0) {
    for (int attempt = 0; attempt < kCreationAttempts; ++attempt) {
      const int made = open(path, flags | O_EXCL, mode);
      if (made >= 0 || errno != EEXIST) {
        created = made >= 0;
        return made;
      }
      const int found = open(path, flags & ~O_CREAT);
      if (found >= 0 || errno != ENOENT) {
        return found;
      }
    }
  }
  // An exclusive create, or a name that an exclusive create finds and an
  // open does not: a symbolic link to nothing, whose target this makes.
  const int descriptor = open(path, flags, mode);
  created = descriptor >= 0;
  return descriptor;
}

// Opens the folder that holds a file this open made. A folder that the
// user may write in but not read is left unopened, with no code: there is
// nothing that could flush it.
void KeepFolder(const char* path, FileObject& file) {
  std::array<char, PATH_MAX> folder{};
  if (!FolderOfPath(path, folder)) {
    file.folder_code = ERROR_FILENAME_EXCED_RANGE;
    return;
  }
  file.folder_descriptor = open(folder.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (file.folder_descriptor < 0 && errno != EACCES) {
    file.folder_code = ErrorCodeFromErrno(errno);
  }
}

// Whether the path names a FIFO, whose open waits until the other end is
// open too, as every reader's or writer's of one does: a reader that did
// not wait would find no writer yet and take the FIFO for empty, a writer
// would be refused for want of a reader. Anything else is opened without
// waiting (a serial line's open would wait for its carrier).
bool WaitsForTheOtherEnd(const char* path) {
  struct stat information {};
  return stat(path, &information) == 0 && S_ISFIFO(information.st_mode);
}

HANDLE FailOpen(int descriptor, DWORD code) {
  if (descriptor >= 0) {
    close(descriptor);
  }
  SetLastError(code);
  return INVALID_HANDLE_VALUE;
}

// The handle for an open descriptor, which blocks from here on (the flag
// only kept the open from waiting). A writer of an empty regular file
// appends (see FileObject).
DWORD MakeFileObject(int descriptor, bool readable, bool writable, const struct stat& information,
                     FileObject*& made) {
  const bool checks_length = writable && S_ISREG(information.st_mode) && information.st_size == 0;
  const int status_flags = fcntl(descriptor, F_GETFL);
  if (status_flags < 0 ||
      fcntl(descriptor, F_SETFL, (status_flags & ~O_NONBLOCK) | (checks_length ? O_APPEND : 0)) !=
          0) {
    return ErrorCodeFromErrno(errno);
  }
  auto* file = new (std::nothrow) FileObject;
  if (file == nullptr) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  // A handle that both reads and writes goes unbuffered.
  if (readable != writable) {
    file->buffer.reset(new (std::nothrow) unsigned char[FileObject::kBufferCapacity]);
    if (file->buffer == nullptr) {
      delete file;
      return ERROR_NOT_ENOUGH_MEMORY;
    }
  }
  file->descriptor = descriptor;
  file->readable = readable;
  file->writable = writable;
  file->checks_length = checks_length;
  file->reads_always_end = S_ISREG(information.st_mode) || S_ISBLK(information.st_mode);
  made = file;
  return ERROR_SUCCESS;
}

// A handle for a file's attributes alone (O_PATH): nothing can be read or
// written through it, and a FIFO or a device is not opened as one.
HANDLE OpenForAttributes(const char* path) {
  const int descriptor = open(path, O_PATH | O_CLOEXEC);
  if (descriptor < 0) {
    return FailOpen(-1, errno == ENOENT ? MissingFileCode(path) : ErrorCodeFromErrno(errno));
  }
  auto* file = new (std::nothrow) FileObject;
  if (file == nullptr) {
    return FailOpen(descriptor, ERROR_NOT_ENOUGH_MEMORY);
  }
  file->descriptor = descriptor;
  return file;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                   DWORD disposition, DWORD /*attributes*/, HANDLE /*template_file*/) {
  const bool readable = (access & FILE_READ_DATA) != 0;
  const bool writable = (access & FILE_WRITE_DATA) != 0;
  const bool attributes_only = !readable && !writable && (access & FILE_READ_ATTRIBUTES) != 0 &&
                               disposition == OPEN_EXISTING;
  if (name == nullptr || !ValidDisposition(disposition) ||
      (!readable && !writable && !attributes_only)) {
    return FailOpen(-1, ERROR_INVALID_PARAMETER);
  }
  // A file that the open creates gets the mode its descriptor allows.
  mode_t creation_mode = 0;
  if (!CreationModeOf(security, creation_mode)) {
    return FailOpen(-1, ERROR_INVALID_SECURITY_DESCR);
  }
  NativePath path;
  if (const DWORD code = path.Take(name); code != ERROR_SUCCESS) {
    return FailOpen(-1, code);
  }
  if (attributes_only) {
    return OpenForAttributes(path.Get());
  }

  bool created = false;
  int flags = OpenFlags(readable, writable, disposition);
  if (WaitsForTheOtherEnd(path.Get())) {
    flags &= ~O_NONBLOCK;
  }
  const int descriptor = OpenTellingCreation(path.Get(), flags, creation_mode, created);
  if (descriptor < 0) {
    return FailOpen(-1, errno == ENOENT ? MissingFileCode(path.Get()) : ErrorCodeFromErrno(errno));
  }
  struct stat information {};
  if (fstat(descriptor, &information) != 0) {
    return FailOpen(descriptor, ErrorCodeFromErrno(errno));
  }
  if (S_ISDIR(information.st_mode)) {
    return FailOpen(descriptor, ERROR_ACCESS_DENIED);
  }
  if (const DWORD code = LockForShareMode(descriptor, writable, share); code != ERROR_SUCCESS) {
    return FailOpen(descriptor, code);
  }
  FileObject* file = nullptr;
  if (const DWORD code = MakeFileObject(descriptor, readable, writable, information, file);
      code != ERROR_SUCCESS || file == nullptr) {
    return FailOpen(descriptor, code);
  }
  if (created && writable) {
    KeepFolder(path.Get(), *file);
  }
  return file;
}

BOOL DuplicateHandle(HANDLE source_process, HANDLE source, HANDLE target_process, HANDLE* target,
                     DWORD /*access*/, BOOL /*inherit*/, DWORD options) {
  const FileObject* original = FileFromHandle(source);
  if (original == nullptr) {
    return FailWith(ERROR_INVALID_HANDLE);
  }
  if (source_process != GetCurrentProcess() || target_process != GetCurrentProcess() ||
      target == nullptr || options != DUPLICATE_SAME_ACCESS) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  const int descriptor = fcntl(original->descriptor, F_DUPFD_CLOEXEC, 0);
  if (descriptor < 0) {
    return FailWithErrno(errno);
  }
  struct stat information {};
  if (fstat(descriptor, &information) != 0) {
    FailOpen(descriptor, ErrorCodeFromErrno(errno));
    return FALSE;
  }
  FileObject* file = nullptr;
  if (const DWORD code =
          MakeFileObject(descriptor, original->readable, original->writable, information, file);
      code != ERROR_SUCCESS) {
    FailOpen(descriptor, code);
    return FALSE;
  }
  *target = file;
  return TRUE;
}
