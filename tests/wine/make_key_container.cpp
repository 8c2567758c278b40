// The default container as vaultkey does not make it: empty, deleted, planted, or unwrapping.
//
//   make_key_container [--delete | --plant PRIVATE-KEY-BLOB | --unwrap PROTECTED PLAIN]
//
// Exit status 0 on success, 1 on a usage error, 2 when a call fails.
#include <windows.h>
// wincrypt.h needs the types of windows.h.
#include <wincrypt.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Reads the last error itself, so it must run before another call can replace that code. The 2 it
// returns serves directly as the exit status.
int Fail(const char* what) {
  std::fprintf(stderr, "make_key_container: %s failed, error %lx\n", what, GetLastError());
  return 2;
}

// Refuses files of 0x100000 bytes (1 MiB) or more, and counts a short read as a failure. After
// false, the content of bytes is not to be used, since it may already have been resized.
bool ReadWholeFile(const wchar_t* name, std::vector<BYTE>& bytes) {
  HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(file, &size) != FALSE && size.QuadPart < 0x100000;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD read = 0;
    ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) != FALSE &&
         read == bytes.size();
  }
  CloseHandle(file);
  return ok;
}

// CREATE_ALWAYS empties an existing file first, so a failed or short write leaves the old content
// lost.
bool WriteWholeFile(const wchar_t* name, const std::vector<BYTE>& bytes) {
  HANDLE file =
      CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  DWORD written = 0;
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != FALSE &&
      written == bytes.size();
  CloseHandle(file);
  return ok;
}

// A container that does not exist counts as deleted, so this can run repeatedly and before any
// container was made. With CRYPT_DELETEKEYSET no usable provider handle comes back, so there is
// none to release.
int DeleteContainer() {
  HCRYPTPROV provider = 0;
  if (CryptAcquireContextW(&provider, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL,
                           CRYPT_DELETEKEYSET) == FALSE &&
      GetLastError() != static_cast<DWORD>(NTE_BAD_KEYSET)) {
    return Fail("CryptAcquireContextW(CRYPT_DELETEKEYSET)");
  }
  return 0;
}

// CRYPT_NEWKEYSET makes a container without key pairs. One that already exists is a success too
// and stays as it is, with any pairs it holds; only --delete beforehand guarantees an empty one.
int CreateContainer() {
  HCRYPTPROV provider = 0;
  if (CryptAcquireContextW(&provider, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL,
                           CRYPT_NEWKEYSET) == FALSE) {
    if (GetLastError() != static_cast<DWORD>(NTE_EXISTS)) {
      return Fail("CryptAcquireContextW(CRYPT_NEWKEYSET)");
    }
    return 0;
  }
  CryptReleaseContext(provider, 0);
  return 0;
}

// The container made anew, holding the pair of the private-key blob as its
// exchange pair.
int PlantPair(const wchar_t* blob_name) {
  std::vector<BYTE> blob;
  if (!ReadWholeFile(blob_name, blob)) {
    return Fail("reading the private-key blob");
  }
  // CRYPT_NEWKEYSET fails on an existing container, so the old one goes first. The blob is read
  // before that, so an unreadable file costs no container.
  if (const int status = DeleteContainer(); status != 0) {
    return status;
  }
  HCRYPTPROV provider = 0;
  if (CryptAcquireContextW(&provider, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL,
                           CRYPT_NEWKEYSET) == FALSE) {
    return Fail("CryptAcquireContextW(CRYPT_NEWKEYSET)");
  }
  HCRYPTKEY pair = 0;
  int status = 0;
  // Importing a private-key blob stores the pair in the container, and destroying the handle
  // afterwards frees only the handle. CRYPT_EXPORTABLE lets the private key be exported again
  // later. If the import fails, the new container remains without the pair.
  if (CryptImportKey(provider, blob.data(), static_cast<DWORD>(blob.size()), 0, CRYPT_EXPORTABLE,
                     &pair) == FALSE) {
    status = Fail("CryptImportKey(PRIVATEKEYBLOB)");
  } else {
    CryptDestroyKey(pair);
  }
  CryptReleaseContext(provider, 0);
  return status;
}

// The protected file is a four-byte length, the session key's blob of that length, then the
// enciphered body.
int UnwrapFile(const wchar_t* protected_name, const wchar_t* plain_name) {
  std::vector<BYTE> file;
  if (!ReadWholeFile(protected_name, file) || file.size() < 4) {
    return Fail("reading the protected file");
  }
  // The length is little-endian: the bytes 8C 01 00 00 give 0x18C, which is 396.
  const DWORD blob_length = static_cast<DWORD>(file[0]) | (static_cast<DWORD>(file[1]) << 8U) |
                            (static_cast<DWORD>(file[2]) << 16U) |
                            (static_cast<DWORD>(file[3]) << 24U);
  // The size was checked to be at least 4, so the subtraction cannot wrap. A file of 400 bytes has
  // room for a blob of at most 396.
  if (blob_length > file.size() - 4) {
    return Fail("reading the key blob");
  }
  HCRYPTPROV provider = 0;
  if (CryptAcquireContextW(&provider, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL, 0) == FALSE) {
    return Fail("CryptAcquireContextW");
  }
  int status = 0;
  HCRYPTKEY exchange_key = 0;
  HCRYPTKEY session_key = 0;
  // The container's exchange pair unwraps the session key, so this works only in the container
  // whose public key wrapped it.
  if (CryptGetUserKey(provider, AT_KEYEXCHANGE, &exchange_key) == FALSE) {
    status = Fail("CryptGetUserKey(AT_KEYEXCHANGE)");
  } else if (CryptImportKey(provider, file.data() + 4, blob_length, exchange_key, 0,
                            &session_key) == FALSE) {
    status = Fail("CryptImportKey(SIMPLEBLOB)");
  } else {
    // The body is deciphered in place in a single final call, and the plain file is created only
    // after that succeeds.
    std::vector<BYTE> body(file.begin() + 4 + blob_length, file.end());
    DWORD length = static_cast<DWORD>(body.size());
    if (CryptDecrypt(session_key, 0, TRUE, 0, body.data(), &length) == FALSE) {
      status = Fail("CryptDecrypt");
    } else if (!WriteWholeFile(plain_name, body)) {
      status = Fail("writing the plaintext");
    }
  }
  // Zero marks a key that was never obtained. Keys are destroyed before the provider they belong
  // to is released.
  if (session_key != 0) {
    CryptDestroyKey(session_key);
  }
  if (exchange_key != 0) {
    CryptDestroyKey(exchange_key);
  }
  CryptReleaseContext(provider, 0);
  return status;
}

int Usage() {
  std::fputs("usage: make_key_container [--delete | --plant BLOB | --unwrap PROTECTED PLAIN]\n",
             stderr);
  return 1;
}

}  // namespace

// Each option is matched together with its exact argument count, so "--plant" without a file falls
// through to the usage error. No arguments at all means creating the container.
int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && std::wstring(argv[1]) == L"--delete") {
    return DeleteContainer();
  }
  if (argc == 3 && std::wstring(argv[1]) == L"--plant") {
    return PlantPair(argv[2]);
  }
  if (argc == 4 && std::wstring(argv[1]) == L"--unwrap") {
    return UnwrapFile(argv[2], argv[3]);
  }
  if (argc != 1) {
    return Usage();
  }
  return CreateContainer();
}
