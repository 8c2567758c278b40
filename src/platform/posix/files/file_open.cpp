// CreateFileW over open(2), share modes as OFD locks, planted names refused; DuplicateHandle.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <new>

#include "files/file_object.h"
#include "files/planted_names.h"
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
    case OPEN_ALWAYS:
      return flags | O_CREAT;
    default:
      return flags;
  }
}

// The dispositions the programs open with; nothing here truncates a file.
bool ValidDisposition(DWORD disposition) {
  return disposition == CREATE_NEW || disposition == OPEN_EXISTING || disposition == OPEN_ALWAYS;
}

// A writer excludes every locked opener, a reader that shares no writing excludes writers.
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

// Tries again when what the create found was gone or had changed before it was opened.
constexpr int kCreationAttempts = 3;

// How a creating open came to its file.
struct Creation {
  bool created = false;       // this open made the file
  bool through_link = false;  // the name was a link, followed to its file
};

bool SameFile(int descriptor, const struct stat& entry) {
  struct stat opened {};
  return fstat(descriptor, &opened) == 0 && opened.st_dev == entry.st_dev &&
         opened.st_ino == entry.st_ino;
}

int Refused(int descriptor) {
  if (descriptor >= 0) {
    close(descriptor);
  }
  errno = EACCES;
  return -1;
}

// Where the rule lets a link be followed; what it finds must pass the rule where it really lies.
int OpenThroughLink(const char* path, int flags, mode_t mode, Creation& creation) {
  struct stat target {};
  const bool missing = stat(path, &target) != 0 && errno == ENOENT;
  const int descriptor = open(path, flags, mode);
  if (descriptor < 0) {
    return -1;
  }
  creation.through_link = true;
  creation.created = missing;
  return PlantedBehind(descriptor) != PlantedName::kNone ? Refused(descriptor) : descriptor;
}

// Exclusive first; a name that is there opens only as the planted rule allows, O_CREAT kept.
int OpenMayCreate(const char* path, int flags, mode_t mode, Creation& creation) {
  for (int attempt = 0; attempt < kCreationAttempts; ++attempt) {
    const int made = open(path, flags | O_EXCL | O_NOFOLLOW, mode);
    if (made >= 0 || errno != EEXIST) {
      creation.created = made >= 0;
      return made;
    }
    struct stat entry {};
    if (lstat(path, &entry) != 0) {
      if (errno == ENOENT) {
        continue;
      }
      return -1;
    }
    if (PlantedAtName(path, entry) != PlantedName::kNone) {
      return Refused(-1);
    }
    if (S_ISLNK(entry.st_mode)) {
      return OpenThroughLink(path, flags, mode, creation);
    }
    const int found = open(path, flags | O_NOFOLLOW, mode);
    if (found < 0) {
      if (errno == ELOOP) {
        continue;  // a link now
      }
      return -1;
    }
    if (SameFile(found, entry)) {
      return found;
    }
    // Another file than the one looked at: this open may have made it.
    creation.created = true;
    return PlantedBehind(found) != PlantedName::kNone ? Refused(found) : found;
  }
  errno = EEXIST;
  return -1;
}

int OpenTellingCreation(const char* path, int flags, mode_t mode, Creation& creation) {
  if ((flags & O_CREAT) == 0) {
    return open(path, flags);
  }
  if ((flags & O_EXCL) == 0) {
    return OpenMayCreate(path, flags, mode, creation);
  }
  const int descriptor = open(path, flags, mode);
  creation.created = descriptor >= 0;
  return descriptor;
}

// So that the flush makes the new name last; a folder that cannot be opened gets a syncfs.
void KeepFolder(const char* path, const Creation& creation, FileObject& file) {
  std::array<char, PATH_MAX> folder{};
  std::array<char, PATH_MAX> resolved{};
  const bool known = creation.through_link ? PathOfDescriptor(file.descriptor, resolved) &&
                                                 FolderOfPath(resolved.data(), folder)
                                           : FolderOfPath(path, folder);
  if (known) {
    file.folder_descriptor = open(folder.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  file.syncs_file_system = file.folder_descriptor < 0;
}

// A FIFO's open waits for its other end, as the platform's does; a serial line's must not.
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

// Blocking from here on; a writer of an empty regular file appends (see FileObject).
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

// O_PATH: nothing read or written, and a FIFO or a device not opened as one.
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

  Creation creation;
  int flags = OpenFlags(readable, writable, disposition);
  if (WaitsForTheOtherEnd(path.Get())) {
    flags &= ~O_NONBLOCK;
  }
  const int descriptor = OpenTellingCreation(path.Get(), flags, creation_mode, creation);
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
  if (creation.created && writable) {
    KeepFolder(path.Get(), creation, *file);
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
