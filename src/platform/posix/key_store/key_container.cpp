/*
 * Finds, makes and checks the user's key container and moves the key-exchange pair in and out of
 * its key file. Both store functions go through PlacePair, which makes the directory, checks it,
 * encodes the pair and places the file; they differ in what they do when a key file is there
 * already. LoadExchangePair checks the opened file before it reads and decodes it. Results come
 * back as codes, and the pair's pointer is left empty on failure.
 */
#include "key_store/key_container.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "key_store/key_file.h"
#include "key_store/key_file_placement.h"
#include "key_store/own_directories.h"
#include "key_store/user_home.h"
#include "system/descriptor_io.h"
#include "system/error_codes.h"

namespace {

std::string KeyFilePath(const std::string& directory) {
  return directory + "/" + kExchangeKeyFileName;
}

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

// Compares with the effective user, and refuses whatever grants group or others something: 0700
// passes, 0750 leaves 050 and fails.
bool OwnedAndPrivate(const struct stat& status) {
  return status.st_uid == geteuid() && (status.st_mode & 077U) == 0;
}

bool IsPrivateDirectory(const std::string& directory) {
  struct stat status {};
  return lstat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         OwnedAndPrivate(status);
}

bool ReadWholeFile(int descriptor, std::vector<unsigned char>& contents) {
  // Room for the largest there may be: contents that moved would leave a key in freed memory.
  std::array<unsigned char, 4096> chunk{};
  contents.reserve(kLargestKeyFile + chunk.size());
  for (;;) {
    std::size_t count = 0;
    if (ReadFromDescriptor(descriptor, chunk.data(), chunk.size(), count) != ERROR_SUCCESS) {
      return false;
    }
    if (count == 0) {
      return true;
    }
    contents.insert(contents.end(), chunk.begin(),
                    chunk.begin() + static_cast<std::ptrdiff_t>(count));
    OPENSSL_cleanse(chunk.data(), count);
    // The size is checked on the bytes read as well, because the file can grow after
    // LoadExchangePair took its status.
    if (contents.size() > kLargestKeyFile) {
      return false;
    }
  }
}

}  // namespace

std::optional<std::string> DefaultContainerDirectory() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (IsAbsolute(data_home)) {
    return std::string(data_home) + "/vaultpack";
  }
  const std::optional<std::string> home = UserHomeDirectory();
  if (!home.has_value()) {
    return std::nullopt;
  }
  return *home + "/.local/share/vaultpack";
}

// A missing directory does not count, although the store functions and MakeContainer would make
// it.
bool ContainerAcquirable(const std::string& directory) { return IsPrivateDirectory(directory); }

DWORD LoadExchangePair(const std::string& directory, PkeyPointer& pair) {
  pair.reset();
  const std::string path = KeyFilePath(directory);
  const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) {
    // A missing directory gives ENOENT too, so it also reads as no key. A link in the file's place
    // is a bad entry, because O_NOFOLLOW makes open fail with another error.
    return errno == ENOENT ? NTE_NO_KEY : NTE_KEYSET_ENTRY_BAD;
  }
  struct stat status {};
  std::vector<unsigned char> pem;
  // The checks run on the descriptor, so they hold for the very file that is read, even if the
  // path is given to another meanwhile. Nothing is read until type, owner, mode and size have
  // passed.
  const bool usable =
      fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && OwnedAndPrivate(status) &&
      status.st_size <= static_cast<off_t>(kLargestKeyFile) && ReadWholeFile(descriptor, pem);
  close(descriptor);
  const DWORD code = usable ? ExchangePairFromKeyFile(pem, pair) : NTE_KEYSET_ENTRY_BAD;
  OPENSSL_cleanse(pem.data(), pem.size());
  return code;
}

namespace {

// The container made when missing; ERROR_FILE_EXISTS when it holds a key file already.
DWORD PlacePair(const std::string& directory, EVP_PKEY* pair) {
  DWORD code = MakeOwnDirectories(directory);
  // Checked after the making, so that no key goes into a directory that is a link, belongs to
  // another user or is open to others.
  if (code == ERROR_SUCCESS && !IsPrivateDirectory(directory)) {
    code = NTE_BAD_KEYSET;
  }
  BioPointer key_file;
  if (code == ERROR_SUCCESS) {
    code = KeyFileOfExchangePair(pair, key_file);
  }
  if (code == ERROR_SUCCESS) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(key_file.get(), &data);
    // The view points into key_file's memory, which must outlive this call.
    code = PlaceKeyFile(directory, std::string_view(data, static_cast<std::size_t>(length)));
  }
  return code;
}

}  // namespace

// On success pair stays as it was; otherwise it holds the pair already in the container, or
// nothing.
DWORD StoreExchangePair(const std::string& directory, PkeyPointer& pair) {
  const DWORD code = PlacePair(directory, pair.get());
  if (code == ERROR_SUCCESS) {
    return ERROR_SUCCESS;
  }
  pair.reset();
  // Of two first runs, the one that finds the other's pair in place takes it.
  return code == ERROR_FILE_EXISTS ? LoadExchangePair(directory, pair) : code;
}

DWORD StoreImportedPair(const std::string& directory, PkeyPointer& pair) {
  const DWORD code = PlacePair(directory, pair.get());
  if (code == ERROR_SUCCESS) {
    return ERROR_SUCCESS;
  }
  pair.reset();
  // An imported pair is a particular one, so the pair in place is not handed back for it as
  // StoreExchangePair would do.
  return code == ERROR_FILE_EXISTS ? NTE_EXISTS : code;
}

DWORD MakeContainer(const std::string& directory) {
  struct stat status {};
  // Whatever has the name counts as existing, even a plain file or a dangling link, since lstat
  // does not follow it.
  if (lstat(directory.c_str(), &status) == 0) {
    return NTE_EXISTS;
  }
  if (errno != ENOENT) {
    return ErrorCodeFromErrno(errno);
  }
  DWORD code = MakeOwnDirectories(directory);
  // Another process may have made the directory since the lstat above, so its owner and mode are
  // checked here too.
  if (code == ERROR_SUCCESS && !IsPrivateDirectory(directory)) {
    code = NTE_BAD_KEYSET;
  }
  return code;
}
