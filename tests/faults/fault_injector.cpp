// A fault injector loaded into the tools with LD_PRELOAD. It fails the n-th
// call of one chosen operation that the program itself makes (calls from the
// C library, the C++ runtime, libcrypto's insides or the dynamic loader are
// not counted), so that a test can reach each failure of each step without
// any switch inside the programs.
//
// Chosen by the environment:
//   VAULTPACK_FAULT         the operation: open, read, write, close, fstat, stat,
//                           lstat, mkdir, link, fsync, syncfs, getrandom, malloc, calloc,
//                           new and new_array (the non-throwing operator new and new[]),
//                           new_throwing, or a
//                           libcrypto function by its name (RAND_bytes, ...)
//   VAULTPACK_FAULT_AT      which matching call fails, counting from 1 (default 1)
//   VAULTPACK_FAULT_PATH    only calls on a path (or a descriptor opened with a
//                           path) that contains this text are counted; the
//                           standard streams go by <stdin>, <stdout>, <stderr>
//   VAULTPACK_FAULT_SIZE    only allocations of this many bytes are counted
//   VAULTPACK_FAULT_ERRNO   the errno of a failed system call: a name such as
//                           ENOSPC or a number (default EIO)
//   VAULTPACK_FAULT_ACTION  fail (default), or stop: the process stops itself
//                           with SIGSTOP in that call and, once continued,
//                           makes the call as usual
//   VAULTPACK_FAULT_TRACE   a file that receives one line per counted call
// MD5's own functions, which the provider hashes with, are deprecated.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <sys/auxv.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// Everything here is reached from inside malloc and the loader's early
// calls, so it keeps to fixed storage and the C library's plain calls.

namespace {

constexpr int kMaxRanges = 16;
constexpr int kMaxDescriptors = 1024;
constexpr int kMaxPath = 512;

struct Range {
  unsigned long begin;
  unsigned long end;
};

struct Settings {
  bool ready = false;
  char operation[64] = {};
  long at = 1;
  char path[kMaxPath] = {};
  long size = -1;
  int error_number = EIO;
  bool stop = false;
  char trace[kMaxPath] = {};
};

Settings settings;
long counted = 0;
Range program_ranges[kMaxRanges];
int program_range_count = 0;
char descriptor_paths[kMaxDescriptors][kMaxPath];

struct ErrnoName {
  const char* name;
  int value;
};

constexpr ErrnoName kErrnoNames[] = {
    {"EIO", EIO},         {"ENOSPC", ENOSPC},   {"EACCES", EACCES},
    {"EPERM", EPERM},     {"EROFS", EROFS},     {"ENOENT", ENOENT},
    {"ENOMEM", ENOMEM},   {"EMFILE", EMFILE},   {"EDQUOT", EDQUOT},
    {"EFBIG", EFBIG},     {"EINTR", EINTR},     {"EAGAIN", EAGAIN},
    {"ENOTDIR", ENOTDIR}, {"EISDIR", EISDIR},   {"ENAMETOOLONG", ENAMETOOLONG},
    {"ELOOP", ELOOP},     {"EBADF", EBADF},     {"EEXIST", EEXIST},
    {"EINVAL", EINVAL},   {"ETXTBSY", ETXTBSY},
};

int ParseErrno(const char* text) {
  for (const ErrnoName& entry : kErrnoNames) {
    if (std::strcmp(entry.name, text) == 0) {
      return entry.value;
    }
  }
  return static_cast<int>(std::strtol(text, nullptr, 10));
}

void CopyText(char* target, std::size_t capacity, const char* text) {
  if (text != nullptr) {
    std::snprintf(target, capacity, "%s", text);
  }
}

// The address ranges of the program's own code and data, from its program
// headers as the kernel handed them over.
void FindProgramRanges() {
  const auto* headers =
      reinterpret_cast<const Elf64_Phdr*>(getauxval(AT_PHDR));  // NOLINT(performance-no-int-to-ptr)
  const auto count = static_cast<int>(getauxval(AT_PHNUM));
  if (headers == nullptr) {
    return;
  }
  unsigned long bias = 0;
  for (int n = 0; n < count; ++n) {
    if (headers[n].p_type == PT_PHDR) {
      bias = reinterpret_cast<unsigned long>(headers) - headers[n].p_vaddr;
    }
  }
  for (int n = 0; n < count && program_range_count < kMaxRanges; ++n) {
    if (headers[n].p_type == PT_LOAD) {
      program_ranges[program_range_count++] = {bias + headers[n].p_vaddr,
                                               bias + headers[n].p_vaddr + headers[n].p_memsz};
    }
  }
}

__attribute__((constructor)) void ReadSettings() {
  FindProgramRanges();
  CopyText(settings.operation, sizeof settings.operation, std::getenv("VAULTPACK_FAULT"));
  if (const char* at = std::getenv("VAULTPACK_FAULT_AT")) {
    settings.at = std::strtol(at, nullptr, 10);
  }
  CopyText(settings.path, sizeof settings.path, std::getenv("VAULTPACK_FAULT_PATH"));
  if (const char* size = std::getenv("VAULTPACK_FAULT_SIZE")) {
    settings.size = std::strtol(size, nullptr, 10);
  }
  if (const char* error_number = std::getenv("VAULTPACK_FAULT_ERRNO")) {
    settings.error_number = ParseErrno(error_number);
  }
  const char* action = std::getenv("VAULTPACK_FAULT_ACTION");
  settings.stop = action != nullptr && std::strcmp(action, "stop") == 0;
  CopyText(settings.trace, sizeof settings.trace, std::getenv("VAULTPACK_FAULT_TRACE"));
  // The standard streams, which the program does not open itself.
  CopyText(descriptor_paths[STDIN_FILENO], kMaxPath, "<stdin>");
  CopyText(descriptor_paths[STDOUT_FILENO], kMaxPath, "<stdout>");
  CopyText(descriptor_paths[STDERR_FILENO], kMaxPath, "<stderr>");
  settings.ready = true;
}

bool FromProgram(const void* caller) {
  const auto address = reinterpret_cast<unsigned long>(caller);
  for (int n = 0; n < program_range_count; ++n) {
    if (address >= program_ranges[n].begin && address < program_ranges[n].end) {
      return true;
    }
  }
  return false;
}

void Trace(const char* operation, long index, const char* path, long size) {
  if (settings.trace[0] == '\0') {
    return;
  }
  const int descriptor = ::open(settings.trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (descriptor < 0) {
    return;
  }
  char line[kMaxPath + 128];
  const int length = std::snprintf(line, sizeof line, "%s %ld %s %ld\n", operation, index,
                                   path != nullptr ? path : "-", size);
  if (length > 0) {
    const ssize_t ignored = ::write(descriptor, line, static_cast<std::size_t>(length));
    (void)ignored;
  }
  ::close(descriptor);
}

// Whether this call of the operation is the one to fail (or to stop in).
// Counts only calls from the program that match the path and size filters.
bool Strikes(const char* operation, const void* caller, const char* path, long size) {
  if (!settings.ready || std::strcmp(settings.operation, operation) != 0 || !FromProgram(caller)) {
    return false;
  }
  if (settings.path[0] != '\0' &&
      (path == nullptr || std::strstr(path, settings.path) == nullptr)) {
    return false;
  }
  if (settings.size >= 0 && size != settings.size) {
    return false;
  }
  ++counted;
  Trace(operation, counted, path, size);
  if (counted != settings.at) {
    return false;
  }
  if (settings.stop) {
    std::raise(SIGSTOP);
    return false;
  }
  return true;
}

const char* PathOf(int descriptor) {
  if (descriptor < 0 || descriptor >= kMaxDescriptors || descriptor_paths[descriptor][0] == '\0') {
    return nullptr;
  }
  return descriptor_paths[descriptor];
}

void Remember(int descriptor, const char* path) {
  if (descriptor >= 0 && descriptor < kMaxDescriptors) {
    CopyText(descriptor_paths[descriptor], kMaxPath, path);
  }
}

void Forget(int descriptor) {
  if (descriptor >= 0 && descriptor < kMaxDescriptors) {
    descriptor_paths[descriptor][0] = '\0';
  }
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

#define VAULTPACK_NEXT(name) static const auto next = Next<decltype(&::name)>(#name)

// dlsym itself may allocate before the real allocator is known: such early
// blocks come from here and are never freed.
alignas(16) unsigned char early_arena[16384];
std::size_t early_used = 0;
bool resolving_allocator = false;

void* EarlyAllocate(std::size_t size) {
  const std::size_t rounded = (size + 15U) & ~static_cast<std::size_t>(15U);
  if (early_used + rounded > sizeof early_arena) {
    return nullptr;
  }
  void* block = early_arena + early_used;
  early_used += rounded;
  return block;
}

bool IsEarly(const void* block) {
  const auto* byte = static_cast<const unsigned char*>(block);
  return byte >= early_arena && byte < early_arena + sizeof early_arena;
}

using MallocFunction = void* (*)(std::size_t);
using CallocFunction = void* (*)(std::size_t, std::size_t);
using FreeFunction = void (*)(void*);

MallocFunction real_malloc = nullptr;
CallocFunction real_calloc = nullptr;
FreeFunction real_free = nullptr;

bool ResolveAllocator() {
  if (real_malloc != nullptr && real_calloc != nullptr && real_free != nullptr) {
    return true;
  }
  if (resolving_allocator) {
    return false;
  }
  resolving_allocator = true;
  real_malloc = Next<MallocFunction>("malloc");
  real_calloc = Next<CallocFunction>("calloc");
  real_free = Next<FreeFunction>("free");
  resolving_allocator = false;
  return real_malloc != nullptr && real_calloc != nullptr && real_free != nullptr;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  VAULTPACK_NEXT(open);
  mode_t mode = 0;
  if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  if (Strikes("open", __builtin_return_address(0), path, -1)) {
    errno = settings.error_number;
    return -1;
  }
  const int descriptor = next(path, flags, mode);
  Remember(descriptor, path);
  return descriptor;
}

// What _FORTIFY_SOURCE builds call for an open whose flags the compiler cannot see.
int __open_2(const char* path, int flags) {  // NOLINT(bugprone-reserved-identifier)
  static const auto next = Next<int (*)(const char*, int)>("__open_2");
  if (Strikes("open", __builtin_return_address(0), path, -1)) {
    errno = settings.error_number;
    return -1;
  }
  const int descriptor = next(path, flags);
  Remember(descriptor, path);
  return descriptor;
}

ssize_t read(int descriptor, void* data, std::size_t length) {
  VAULTPACK_NEXT(read);
  if (Strikes("read", __builtin_return_address(0), PathOf(descriptor), -1)) {
    errno = settings.error_number;
    return -1;
  }
  return next(descriptor, data, length);
}

ssize_t write(int descriptor, const void* data, std::size_t length) {
  VAULTPACK_NEXT(write);
  if (Strikes("write", __builtin_return_address(0), PathOf(descriptor), -1)) {
    errno = settings.error_number;
    return -1;
  }
  return next(descriptor, data, length);
}

// A failed close still releases the descriptor, as the kernel's does.
int close(int descriptor) {
  VAULTPACK_NEXT(close);
  const bool strikes = Strikes("close", __builtin_return_address(0), PathOf(descriptor), -1);
  Forget(descriptor);
  const int closed = next(descriptor);
  if (strikes) {
    errno = settings.error_number;
    return -1;
  }
  return closed;
}

int fstat(int descriptor, struct stat* status) {
  VAULTPACK_NEXT(fstat);
  if (Strikes("fstat", __builtin_return_address(0), PathOf(descriptor), -1)) {
    errno = settings.error_number;
    return -1;
  }
  return next(descriptor, status);
}

int stat(const char* path, struct stat* status) {
  VAULTPACK_NEXT(stat);
  if (Strikes("stat", __builtin_return_address(0), path, -1)) {
    errno = settings.error_number;
    return -1;
  }
  return next(path, status);
}

int lstat(const char* path, struct stat* status) {
  VAULTPACK_NEXT(lstat);
  if (Strikes("lstat", __builtin_return_address(0), path, -1)) {
    errno = settings.error_number;
    return -1;
  }
  return next(path, status);
}

int mkdir(const char* path, mode_t mode) {
  VAULTPACK_NEXT(mkdir);
  if (Strikes("mkdir", __builtin_return_address(0), path, -1)) {
    errno = settings.error_number;
    return -1;
  }
  return next(path, mode);
}

int link(const char* existing, const char* created) {
  VAULTPACK_NEXT(link);
  if (Strikes("link", __builtin_return_address(0), existing, -1)) {
    errno = settings.error_number;
    return -1;
  }
  return next(existing, created);
}

ssize_t getrandom(void* buffer, std::size_t length, unsigned int flags) {
  VAULTPACK_NEXT(getrandom);
  if (Strikes("getrandom", __builtin_return_address(0), nullptr, -1)) {
    errno = settings.error_number;
    return -1;
  }
  return next(buffer, length, flags);
}

int fsync(int descriptor) {
  VAULTPACK_NEXT(fsync);
  if (Strikes("fsync", __builtin_return_address(0), PathOf(descriptor), -1)) {
    errno = settings.error_number;
    return -1;
  }
  return next(descriptor);
}

int syncfs(int descriptor) {
  VAULTPACK_NEXT(syncfs);
  if (Strikes("syncfs", __builtin_return_address(0), PathOf(descriptor), -1)) {
    errno = settings.error_number;
    return -1;
  }
  return next(descriptor);
}

void* malloc(std::size_t size) {
  if (!ResolveAllocator()) {
    return EarlyAllocate(size);
  }
  if (Strikes("malloc", __builtin_return_address(0), nullptr, static_cast<long>(size))) {
    errno = ENOMEM;
    return nullptr;
  }
  return real_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  if (!ResolveAllocator()) {
    void* block = count != 0 && size > static_cast<std::size_t>(-1) / count
                      ? nullptr
                      : EarlyAllocate(count * size);
    if (block != nullptr) {
      std::memset(block, 0, count * size);
    }
    return block;
  }
  if (Strikes("calloc", __builtin_return_address(0), nullptr, static_cast<long>(count * size))) {
    errno = ENOMEM;
    return nullptr;
  }
  return real_calloc(count, size);
}

void free(void* block) {
  if (block == nullptr || IsEarly(block)) {
    return;
  }
  if (ResolveAllocator()) {
    real_free(block);
  }
}

// The libcrypto calls of our provider layer: each fails the way the library
// reports a failure (0 or null).
#define VAULTPACK_CRYPTO_FAULT(result, failure, name, parameters, arguments) \
  result name parameters {                                                   \
    VAULTPACK_NEXT(name);                                                    \
    if (Strikes(#name, __builtin_return_address(0), nullptr, -1)) {          \
      return failure;                                                        \
    }                                                                        \
    return next arguments;                                                   \
  }

VAULTPACK_CRYPTO_FAULT(int, 0, RAND_bytes, (unsigned char* data, int length), (data, length))
VAULTPACK_CRYPTO_FAULT(int, 0, MD5_Init, (MD5_CTX * state), (state))
VAULTPACK_CRYPTO_FAULT(int, 0, MD5_Update, (MD5_CTX * state, const void* data, size_t length),
                       (state, data, length))
VAULTPACK_CRYPTO_FAULT(int, 0, MD5_Final, (unsigned char* digest, MD5_CTX* state), (digest, state))
VAULTPACK_CRYPTO_FAULT(EVP_PKEY_CTX*, nullptr, EVP_PKEY_CTX_new_from_name,
                       (OSSL_LIB_CTX * library, const char* name, const char* query),
                       (library, name, query))
VAULTPACK_CRYPTO_FAULT(EVP_PKEY_CTX*, nullptr, EVP_PKEY_CTX_new_from_pkey,
                       (OSSL_LIB_CTX * library, EVP_PKEY* pair, const char* query),
                       (library, pair, query))
VAULTPACK_CRYPTO_FAULT(int, 0, EVP_PKEY_keygen_init, (EVP_PKEY_CTX * context), (context))
VAULTPACK_CRYPTO_FAULT(int, 0, EVP_PKEY_CTX_set_rsa_keygen_bits, (EVP_PKEY_CTX * context, int bits),
                       (context, bits))
VAULTPACK_CRYPTO_FAULT(int, 0, EVP_PKEY_generate, (EVP_PKEY_CTX * context, EVP_PKEY** pair),
                       (context, pair))
VAULTPACK_CRYPTO_FAULT(int, 0, EVP_PKEY_get_size, (const EVP_PKEY* pair), (pair))
VAULTPACK_CRYPTO_FAULT(int, 0, EVP_PKEY_encrypt_init, (EVP_PKEY_CTX * context), (context))
VAULTPACK_CRYPTO_FAULT(int, 0, EVP_PKEY_decrypt_init, (EVP_PKEY_CTX * context), (context))
VAULTPACK_CRYPTO_FAULT(int, 0, EVP_PKEY_CTX_set_rsa_padding, (EVP_PKEY_CTX * context, int padding),
                       (context, padding))
VAULTPACK_CRYPTO_FAULT(int, 0, EVP_PKEY_encrypt,
                       (EVP_PKEY_CTX * context, unsigned char* out, size_t* out_length,
                        const unsigned char* in, size_t in_length),
                       (context, out, out_length, in, in_length))
VAULTPACK_CRYPTO_FAULT(int, 0, EVP_PKEY_decrypt,
                       (EVP_PKEY_CTX * context, unsigned char* out, size_t* out_length,
                        const unsigned char* in, size_t in_length),
                       (context, out, out_length, in, in_length))
VAULTPACK_CRYPTO_FAULT(BIO*, nullptr, BIO_new, (const BIO_METHOD* method), (method))
VAULTPACK_CRYPTO_FAULT(BIO*, nullptr, BIO_new_mem_buf, (const void* data, int length),
                       (data, length))
VAULTPACK_CRYPTO_FAULT(int, 0, PEM_bytes_read_bio_secmem,
                       (unsigned char** data, long* length, char** label, const char* name, BIO* in,
                        pem_password_cb* callback, void* user),
                       (data, length, label, name, in, callback, user))
VAULTPACK_CRYPTO_FAULT(int, 0, PEM_write_bio_PKCS8PrivateKey,
                       (BIO * out, const EVP_PKEY* pair, const EVP_CIPHER* cipher,
                        const char* passphrase, int length, pem_password_cb* callback, void* user),
                       (out, pair, cipher, passphrase, length, callback, user))

}  // extern "C"

// The C++ allocations of the program: the non-throwing form answers null,
// the throwing form throws as the runtime's own does.
void* operator new(std::size_t size, const std::nothrow_t& tag) noexcept {
  using Function = void* (*)(std::size_t, const std::nothrow_t&) noexcept;
  static const auto next = Next<Function>("_ZnwmRKSt9nothrow_t");
  if (Strikes("new", __builtin_return_address(0), nullptr, static_cast<long>(size))) {
    return nullptr;
  }
  return next(size, tag);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  using Function = void* (*)(std::size_t, const std::nothrow_t&) noexcept;
  static const auto next = Next<Function>("_ZnamRKSt9nothrow_t");
  if (Strikes("new_array", __builtin_return_address(0), nullptr, static_cast<long>(size))) {
    return nullptr;
  }
  return next(size, tag);
}

void* operator new(std::size_t size) {
  using Function = void* (*)(std::size_t);
  static const auto next = Next<Function>("_Znwm");
  if (Strikes("new_throwing", __builtin_return_address(0), nullptr, static_cast<long>(size))) {
    throw std::bad_alloc();
  }
  return next(size);
}
