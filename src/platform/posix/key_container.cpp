#include "key_container.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "error_codes.h"

namespace {

constexpr mode_t kPrivateDirectory = 0700;
constexpr mode_t kPrivateFile = 0600;
constexpr off_t kLargestKeyFile = off_t{64} * 1024;
constexpr int kSmallestModulusBits = 1024;
constexpr int kLargestModulusBits = 16384;

std::string KeyFilePath(const std::string& directory) {
  return directory + "/" + kExchangeKeyFileName;
}

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

bool OwnedAndPrivate(const struct stat& status) {
  return status.st_uid == geteuid() && (status.st_mode & 077U) == 0;
}

// Creates the directory and any missing parents, each for the user alone.
bool MakeDirectories(const std::string& directory) {
  for (std::size_t at = 1; at <= directory.size(); ++at) {
    if (at != directory.size() && directory[at] != '/') {
      continue;
    }
    const std::string prefix = directory.substr(0, at);
    if (mkdir(prefix.c_str(), kPrivateDirectory) != 0 && errno != EEXIST) {
      return false;
    }
  }
  return true;
}

bool ReadWholeFile(int descriptor, std::vector<unsigned char>& contents) {
  // Room for the largest file there may be, so that the contents never move
  // and leave a copy of the key behind in freed memory.
  std::array<unsigned char, 4096> chunk{};
  contents.reserve(static_cast<std::size_t>(kLargestKeyFile) + chunk.size());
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
    if (contents.size() > static_cast<std::size_t>(kLargestKeyFile)) {
      return false;
    }
  }
}

// The pair is stored without a pass phrase; a file that wants one is not
// ours, and the library must not prompt for it on the console.
int RefusePassPhrase(char* /*buffer*/, int /*size*/, int /*writing*/, void* /*data*/) { return -1; }

EVP_PKEY* ParseExchangePair(const std::vector<unsigned char>& pem) {
  BIO* memory = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (memory == nullptr) {
    return nullptr;
  }
  EVP_PKEY* pair = PEM_read_bio_PrivateKey(memory, nullptr, RefusePassPhrase, nullptr);
  BIO_free(memory);
  if (pair == nullptr) {
    return nullptr;
  }
  const int bits = EVP_PKEY_get_bits(pair);
  if (EVP_PKEY_get_base_id(pair) != EVP_PKEY_RSA || bits < kSmallestModulusBits ||
      bits > kLargestModulusBits) {
    EVP_PKEY_free(pair);
    return nullptr;
  }
  return pair;
}

bool WriteEvery(int descriptor, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t count = write(descriptor, data, length);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      return false;
    }
    data += count;
    length -= static_cast<std::size_t>(count);
  }
  return true;
}

// Writes the pair into a new file of the user's alone, flushed to disk.
// Returns ERROR_SUCCESS, the code of the failed file operation, or NTE_FAIL
// when the pair could not be encoded.
DWORD WritePairFile(const std::string& path, EVP_PKEY* pair) {
  BIO* memory = BIO_new(BIO_s_secmem());
  if (memory == nullptr) {
    return NTE_FAIL;
  }
  if (PEM_write_bio_PKCS8PrivateKey(memory, pair, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    BIO_free(memory);
    return NTE_FAIL;
  }
  char* data = nullptr;
  const long length = BIO_get_mem_data(memory, &data);
  DWORD code = ERROR_SUCCESS;
  const int descriptor =
      open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFile);
  if (descriptor < 0) {
    code = ErrorCodeFromErrno(errno);
  } else {
    if (fchmod(descriptor, kPrivateFile) != 0 ||
        !WriteEvery(descriptor, data, static_cast<std::size_t>(length)) || fsync(descriptor) != 0) {
      code = ErrorCodeFromErrno(errno);
    }
    if (close(descriptor) != 0 && code == ERROR_SUCCESS) {
      code = ErrorCodeFromErrno(errno);
    }
  }
  BIO_free(memory);
  return code;
}

// A name for the pair's file while it is written, unguessable to others;
// nothing when no random bytes could be had.
std::optional<std::string> TemporaryPath(const std::string& directory) {
  std::array<unsigned char, 8> random{};
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
    return std::nullopt;
  }
  std::string name = directory + "/.exchange-key-";
  constexpr std::string_view kHex = "0123456789abcdef";
  for (const unsigned char byte : random) {
    name.push_back(kHex[byte >> 4U]);
    name.push_back(kHex[byte & 0xFU]);
  }
  return name + ".tmp";
}

void SyncDirectory(const std::string& directory) {
  const int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor >= 0) {
    fsync(descriptor);
    close(descriptor);
  }
}

}  // namespace

std::optional<std::string> DefaultContainerDirectory() {
  const char* data_home = std::getenv("XDG_DATA_HOME");  // NOLINT(concurrency-mt-unsafe)
  if (IsAbsolute(data_home)) {
    return std::string(data_home) + "/vaultpack";
  }
  const char* home = std::getenv("HOME");  // NOLINT(concurrency-mt-unsafe)
  if (!IsAbsolute(home)) {
    return std::nullopt;
  }
  return std::string(home) + "/.local/share/vaultpack";
}

bool ContainerDirectoryUsable(const std::string& directory) {
  struct stat status {};
  if (lstat(directory.c_str(), &status) != 0) {
    return errno == ENOENT;
  }
  return S_ISDIR(status.st_mode) && OwnedAndPrivate(status);
}

EVP_PKEY* LoadExchangePair(const std::string& directory, DWORD& code) {
  code = NTE_KEYSET_ENTRY_BAD;
  const std::string path = KeyFilePath(directory);
  const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) {
    if (errno == ENOENT) {
      code = NTE_NO_KEY;
    }
    return nullptr;
  }
  struct stat status {};
  std::vector<unsigned char> pem;
  const bool usable = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
                      OwnedAndPrivate(status) && status.st_size <= kLargestKeyFile &&
                      ReadWholeFile(descriptor, pem);
  close(descriptor);
  EVP_PKEY* pair = usable ? ParseExchangePair(pem) : nullptr;
  OPENSSL_cleanse(pem.data(), pem.size());
  return pair;
}

EVP_PKEY* StoreExchangePair(const std::string& directory, EVP_PKEY* pair, DWORD& code) {
  code = NTE_FAIL;
  if (!MakeDirectories(directory)) {
    code = ErrorCodeFromErrno(errno);
    EVP_PKEY_free(pair);
    return nullptr;
  }
  if (!ContainerDirectoryUsable(directory)) {
    code = NTE_BAD_KEYSET;
    EVP_PKEY_free(pair);
    return nullptr;
  }
  const std::optional<std::string> temporary_path = TemporaryPath(directory);
  if (!temporary_path.has_value()) {
    EVP_PKEY_free(pair);
    return nullptr;
  }
  const std::string& temporary = *temporary_path;
  const DWORD written = WritePairFile(temporary, pair);
  if (written != ERROR_SUCCESS) {
    code = written;
    unlink(temporary.c_str());
    EVP_PKEY_free(pair);
    return nullptr;
  }
  // link() never replaces: of two first runs, one places its pair and the
  // other takes that one.
  const bool placed = link(temporary.c_str(), KeyFilePath(directory).c_str()) == 0;
  const int link_error = errno;
  unlink(temporary.c_str());
  if (placed) {
    SyncDirectory(directory);
    return pair;
  }
  EVP_PKEY_free(pair);
  if (link_error != EEXIST) {
    code = ErrorCodeFromErrno(link_error);
    return nullptr;
  }
  return LoadExchangePair(directory, code);
}
