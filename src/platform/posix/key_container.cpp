/*
 * Keeps the key-exchange pair as a key file in a per-user directory, under XDG_DATA_HOME or else
 * the home directory. Storing makes the directory, encodes the pair in memory and places the file;
 * loading opens the file, checks it through its descriptor, reads it and decodes it. Storing
 * demands a directory, and loading a file, that the user owns and that gives others no
 * permissions. A store that finds a key file already there loads that one instead.
 */
#include "key_container.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "error_codes.h"
#include "key_file.h"
#include "key_file_placement.h"
#include "own_directories.h"
#include "user_home.h"

namespace {

std::string KeyFilePath(const std::string& directory) {
  return directory + "/" + kExchangeKeyFileName;
}

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

// Group and others may have no bits at all: 0600 & 077 is 0 and passes, 0640 & 077 is 040 and
// fails.
bool OwnedAndPrivate(const struct stat& status) {
  return status.st_uid == geteuid() && (status.st_mode & 077U) == 0;
}

bool IsPrivateDirectory(const std::string& directory) {
  struct stat status {};
  return lstat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         OwnedAndPrivate(status);
}

bool ReadWholeFile(int descriptor, std::vector<unsigned char>& contents) {
  // Room for the largest file there may be, so that the contents never move
  // and leave a copy of the key behind in freed memory.
  std::array<unsigned char, 4096> chunk{};
  // Before a read contents holds at most 65536 bytes, and a read adds at most 4096, so the 69632
  // reserved are enough.
  contents.reserve(kLargestKeyFile + chunk.size());
  for (;;) {
    const ssize_t count = read(descriptor, chunk.data(), chunk.size());
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      return false;
    }
    if (count == 0) {
      return true;
    }
    contents.insert(contents.end(), chunk.begin(), chunk.begin() + count);
    OPENSSL_cleanse(chunk.data(), static_cast<std::size_t>(count));
    if (contents.size() > kLargestKeyFile) {
      return false;
    }
  }
}

}  // namespace

std::optional<std::string> DefaultContainerDirectory() {
  const char* data_home = std::getenv("XDG_DATA_HOME");  // NOLINT(concurrency-mt-unsafe)
  if (IsAbsolute(data_home)) {
    return std::string(data_home) + "/vaultpack";
  }
  const std::optional<std::string> home = UserHomeDirectory();
  if (!home.has_value()) {
    return std::nullopt;
  }
  return *home + "/.local/share/vaultpack";
}

// A missing directory counts as acquirable, since StoreExchangePair makes it; other lstat failures
// do not.
bool ContainerAcquirable(const std::string& directory) {
  struct stat status {};
  if (lstat(directory.c_str(), &status) == 0) {
    return S_ISDIR(status.st_mode) && OwnedAndPrivate(status);
  }
  return errno == ENOENT;
}

EVP_PKEY* LoadExchangePair(const std::string& directory, DWORD& code) {
  // The code for the failures below, except a missing file. Success is told by the returned
  // pointer, not by code.
  code = NTE_KEYSET_ENTRY_BAD;
  const std::string path = KeyFilePath(directory);
  // A link in the file's place makes open fail, and O_NONBLOCK keeps a FIFO there from holding the
  // call up until a writer comes.
  const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) {
    if (errno == ENOENT) {
      code = NTE_NO_KEY;
    }
    return nullptr;
  }
  struct stat status {};
  std::vector<unsigned char> pem;
  const bool usable =
      fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && OwnedAndPrivate(status) &&
      status.st_size <= static_cast<off_t>(kLargestKeyFile) && ReadWholeFile(descriptor, pem);
  close(descriptor);
  EVP_PKEY* pair = usable ? ExchangePairFromKeyFile(pem) : nullptr;
  OPENSSL_cleanse(pem.data(), pem.size());
  return pair;
}

// Takes over pair: it is returned on success and freed on failure, so the caller must go on with
// the returned pointer only.
EVP_PKEY* StoreExchangePair(const std::string& directory, EVP_PKEY* pair, DWORD& code) {
  code = MakeOwnDirectories(directory);
  if (code == ERROR_SUCCESS && !IsPrivateDirectory(directory)) {
    code = NTE_BAD_KEYSET;
  }
  BIO* key_file = code == ERROR_SUCCESS ? KeyFileOfExchangePair(pair) : nullptr;
  if (code == ERROR_SUCCESS && key_file == nullptr) {
    code = NTE_FAIL;
  }
  if (key_file != nullptr) {
    char* data = nullptr;
    // data points into the BIO's own memory, so the file must be placed before BIO_free.
    const long length = BIO_get_mem_data(key_file, &data);
    code = PlaceKeyFile(directory, std::string_view(data, static_cast<std::size_t>(length)));
    BIO_free(key_file);
  }
  if (code == ERROR_SUCCESS) {
    return pair;
  }
  EVP_PKEY_free(pair);
  // Of two first runs, the one that finds the other's pair in place takes
  // that one.
  return code == ERROR_FILE_EXISTS ? LoadExchangePair(directory, code) : nullptr;
}
