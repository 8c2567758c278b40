// The platform calls the tools make, by the platform's names, types and values, for Linux.
#pragma once

#include <cstddef>
#include <cstdint>

// Basic types.
using BOOL = int;
using BYTE = unsigned char;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using ALG_ID = unsigned int;
using ULONG_PTR = std::uintptr_t;
using WCHAR = char16_t;
using LPCWSTR = const WCHAR*;
using LPWSTR = WCHAR*;
using LPCSTR = const char*;
using LPSTR = char*;
using HANDLE = void*;
using HLOCAL = void*;
using PSID = void*;
using PSECURITY_DESCRIPTOR = void*;
using HCRYPTPROV = ULONG_PTR;
using HCRYPTKEY = ULONG_PTR;
using HCRYPTHASH = ULONG_PTR;
using NTSTATUS = LONG;
using UCHAR = unsigned char;
using PUCHAR = UCHAR*;
using ULONGLONG = std::uint64_t;
using BCRYPT_HANDLE = void*;
using BCRYPT_ALG_HANDLE = void*;
using BCRYPT_KEY_HANDLE = void*;

inline constexpr BOOL TRUE = 1;
// BOOL is an int, so a result is best tested against FALSE, as NativePath::Take does: a comparison
// with TRUE would miss any nonzero value but 1.
inline constexpr BOOL FALSE = 0;

// Left incomplete here: with this header alone a caller can pass a pointer, such as nullptr, but
// cannot make one.
struct OVERLAPPED;

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  void* lpSecurityDescriptor;
  BOOL bInheritHandle;
};

// Only the 64-bit view is offered, so code that wants 32-bit halves has to shift and mask
// QuadPart.
union LARGE_INTEGER {
  std::int64_t QuadPart;
};

// The time is high * 2^32 + low: a high half of 1 and a low half of 0 is 4294967296 units, about
// 429 seconds. Join the halves by shifting, not by a cast to a 64-bit pointer, since the struct is
// aligned to 4 bytes only.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  // Both halves are needed from 4 GiB up: a file of exactly that size has 1 here and 0 in the low
  // half.
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
};

// The level tells what the untyped pointer given to GetFileAttributesExW points at: for this one,
// a WIN32_FILE_ATTRIBUTE_DATA.
enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0 };

// A file's attributes and identity: its volume and its number there.
struct BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  // Two handles are of the same file only when this and both halves of the index agree; an index
  // alone may repeat on another volume.
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
};

// In 100-nanosecond units since 1601.
enum FILE_INFO_BY_HANDLE_CLASS { FileBasicInfo = 0 };

// Times are single 64-bit numbers here, not FILETIME halves, so join the halves before comparing
// the two forms. The members take 36 bytes, but on an ABI that aligns 64-bit integers to 8 the
// size is 40: pass sizeof as the length, not a sum.
struct FILE_BASIC_INFO {
  LARGE_INTEGER CreationTime;
  LARGE_INTEGER LastAccessTime;
  LARGE_INTEGER LastWriteTime;
  LARGE_INTEGER ChangeTime;
  DWORD FileAttributes;
};

// The process's standard handles.
inline constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
// The cast wraps modulo 2^32, so this is 0xFFFFFFF5: a selector for GetStdHandle, not itself a
// handle.
inline constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
inline constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

// The handle value of a failed open.
inline HANDLE const INVALID_HANDLE_VALUE =
    reinterpret_cast<HANDLE>(~static_cast<std::uintptr_t>(0));  // NOLINT(performance-no-int-to-ptr)

// File access, sharing, disposition and attributes.
inline constexpr DWORD FILE_READ_DATA = 0x0001;
// Access rights are bits and may be joined: reading and writing together is 0x0003.
inline constexpr DWORD FILE_WRITE_DATA = 0x0002;
inline constexpr DWORD FILE_READ_ATTRIBUTES = 0x0080;
// The sharing bits have the same values as the data access bits but go in another parameter of
// CreateFileW, so the compiler cannot notice a swap.
inline constexpr DWORD FILE_SHARE_READ = 0x0001;
inline constexpr DWORD FILE_SHARE_WRITE = 0x0002;
// Dispositions are alternatives, not bits: 3 is OPEN_EXISTING, not a union of 1 and 2. CREATE_NEW
// is the one that fails when the name is taken.
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
// Attributes are bits, so a directory is recognised by masking with this value; it may carry
// others as well.
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x0010;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x0080;

// What a handle stands for.
inline constexpr DWORD FILE_TYPE_UNKNOWN = 0;
// Alternatives again: compare for equality, since a pipe's 3 contains the bits of both 1 and 2.
inline constexpr DWORD FILE_TYPE_DISK = 1;
inline constexpr DWORD FILE_TYPE_CHAR = 2;
inline constexpr DWORD FILE_TYPE_PIPE = 3;

// Security descriptors in their text form.
inline constexpr DWORD SDDL_REVISION_1 = 1;

// The user an access token stands for.
enum TOKEN_INFORMATION_CLASS { TokenUser = 1 };

// Holds a pointer to the SID, not the SID: copying the struct leaves both copies dependent on the
// same memory, which must outlive them.
struct SID_AND_ATTRIBUTES {
  PSID Sid;
  DWORD Attributes;
};

struct TOKEN_USER {
  SID_AND_ATTRIBUTES User;
};

// Providers, algorithms, key specs, flags and blob types.
inline constexpr const WCHAR* MS_ENHANCED_PROV_W =
    u"Microsoft Enhanced Cryptographic Provider v1.0";
inline constexpr DWORD PROV_RSA_FULL = 1;
inline constexpr ALG_ID CALG_MD5 = 0x8003;
inline constexpr ALG_ID CALG_RC4 = 0x6801;
inline constexpr ALG_ID CALG_RSA_KEYX = 0xa400;
inline constexpr DWORD AT_KEYEXCHANGE = 1;
// A flag for a key being made or imported, whereas the next two are for CryptAcquireContextW.
inline constexpr DWORD CRYPT_EXPORTABLE = 0x0001;
inline constexpr DWORD CRYPT_NEWKEYSET = 0x0008;
// Four bits make up this one flag, so a test should compare the masked value with the whole
// constant.
inline constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000;
// Blob types are compared for equality: 0x7 contains the bits of both 0x1 and 0x6, so a mask would
// confuse them.
inline constexpr DWORD SIMPLEBLOB = 0x1;
inline constexpr DWORD PUBLICKEYBLOB = 0x6;
// The form in which a pair's numbers are checked when a key file is loaded. It holds the private
// key in the clear, so a buffer of it is cleansed after use.
inline constexpr DWORD PRIVATEKEYBLOB = 0x7;
inline constexpr BYTE CUR_BLOB_VERSION = 0x02;

// What CryptGetKeyParam tells of a key: its length in bits.
inline constexpr DWORD KP_KEYLEN = 9;

// A key blob's head, and an RSA blob's before its numbers, least significant byte first.
struct BLOBHEADER {
  // The header is 1 + 1 + 2 + 4 = 8 bytes without padding and RSAPUBKEY is 12, so an RSA blob's
  // numbers begin at byte 20. Changing a member's type or order would break the format.
  BYTE bType;
  BYTE bVersion;
  WORD reserved;
  ALG_ID aiKeyAlg;
};

struct RSAPUBKEY {
  DWORD magic;  // "RSA1" for a public key, "RSA2" for a private one
  // Sets the length of all that follows. For 2048 bits the modulus takes 256 bytes; a private blob
  // adds five numbers of 128 and an exponent of 256, so it is 20 + 1152 = 1172 bytes long.
  DWORD bitlen;
  // Only 32 bits wide: 65537 fits, but a key with a public exponent of 2^32 or more cannot be put
  // in this form.
  DWORD pubexp;
};

// Base64 text: without a header, and with line feeds alone as line ends.
inline constexpr DWORD CRYPT_STRING_BASE64 = 0x00000001;
// A modifier joined to the format: base64 with bare line feeds is 0x80000001.
inline constexpr DWORD CRYPT_STRING_NOCR = 0x80000000;

// CNG: PBKDF2's and AES-CBC's names, properties and flags, and its status codes.
inline constexpr const WCHAR* BCRYPT_SHA1_ALGORITHM = u"SHA1";
inline constexpr const WCHAR* BCRYPT_SHA256_ALGORITHM = u"SHA256";
inline constexpr const WCHAR* BCRYPT_AES_ALGORITHM = u"AES";
inline constexpr const WCHAR* BCRYPT_RNG_ALGORITHM = u"RNG";
inline constexpr const WCHAR* BCRYPT_CHAINING_MODE = u"ChainingMode";
inline constexpr const WCHAR* BCRYPT_CHAIN_MODE_CBC = u"ChainingModeCBC";
// Given when the algorithm is opened, not when it is used: PBKDF2 needs its hash opened as an
// HMAC.
inline constexpr ULONG BCRYPT_ALG_HANDLE_HMAC_FLAG = 0x00000008;
// Given to each encryption and decryption. Padding is always added, so 15 bytes become 16, and 16
// become 32.
inline constexpr ULONG BCRYPT_BLOCK_PADDING = 0x00000001;
inline constexpr ULONG BCRYPT_USE_SYSTEM_PREFERRED_RNG = 0x00000002;
inline constexpr NTSTATUS STATUS_SUCCESS = 0;
// NTSTATUS is signed, so the cast makes this -1073741823; failures of this kind are negative and
// can be told by a comparison with 0.
inline constexpr NTSTATUS STATUS_UNSUCCESSFUL = static_cast<NTSTATUS>(0xC0000001);
inline constexpr NTSTATUS STATUS_INVALID_HANDLE = static_cast<NTSTATUS>(0xC0000008);
inline constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000D);
inline constexpr NTSTATUS STATUS_NO_MEMORY = static_cast<NTSTATUS>(0xC0000017);
inline constexpr NTSTATUS STATUS_BUFFER_TOO_SMALL = static_cast<NTSTATUS>(0xC0000023);
inline constexpr NTSTATUS STATUS_NOT_SUPPORTED = static_cast<NTSTATUS>(0xC00000BB);
inline constexpr NTSTATUS STATUS_INVALID_BUFFER_SIZE = static_cast<NTSTATUS>(0xC0000206);
inline constexpr NTSTATUS STATUS_NOT_FOUND = static_cast<NTSTATUS>(0xC0000225);

// Error codes, as GetLastError gives them.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
// What NativePath::Take reports for an empty name.
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_DATA = 0xd;
inline constexpr DWORD ERROR_WRITE_PROTECT = 0x13;
inline constexpr DWORD ERROR_WRITE_FAULT = 0x1d;
inline constexpr DWORD ERROR_READ_FAULT = 0x1e;
inline constexpr DWORD ERROR_GEN_FAILURE = 0x1f;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 0x20;
inline constexpr DWORD ERROR_LOCK_VIOLATION = 0x21;
inline constexpr DWORD ERROR_HANDLE_EOF = 0x26;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 0x32;
// From PlaceKeyFile it means that another run's pair is already in place, as linking never
// replaces a name.
inline constexpr DWORD ERROR_FILE_EXISTS = 0x50;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 0x57;
inline constexpr DWORD ERROR_BROKEN_PIPE = 0x6d;
inline constexpr DWORD ERROR_DISK_FULL = 0x70;
// A buffer too small has two codes: the CryptoAPI calls on keys report ERROR_MORE_DATA instead, so
// a caller must test for the one its call uses.
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 0x7a;
inline constexpr DWORD ERROR_INVALID_NAME = 0x7b;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 0xce;
inline constexpr DWORD ERROR_FILE_TOO_LARGE = 0xdf;
inline constexpr DWORD ERROR_DIRECTORY = 0x10b;
inline constexpr DWORD ERROR_FILE_INVALID = 0x3ee;
inline constexpr DWORD ERROR_IO_DEVICE = 0x45d;
inline constexpr DWORD ERROR_NO_DATA = 0xe8;
inline constexpr DWORD ERROR_PIPE_NOT_CONNECTED = 0xe9;
inline constexpr DWORD ERROR_MORE_DATA = 0xea;
inline constexpr DWORD ERROR_UNKNOWN_REVISION = 0x519;
inline constexpr DWORD ERROR_INVALID_SECURITY_DESCR = 0x53a;
inline constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 0x781;
// From here on the codes have the top bit set, but DWORD is unsigned: unlike an NTSTATUS they are
// never below 0, so compare with ERROR_SUCCESS.
inline constexpr DWORD E_OUTOFMEMORY = 0x8007000e;
inline constexpr DWORD NTE_BAD_UID = 0x80090001;
inline constexpr DWORD NTE_BAD_HASH = 0x80090002;
inline constexpr DWORD NTE_BAD_KEY = 0x80090003;
inline constexpr DWORD NTE_BAD_LEN = 0x80090004;
inline constexpr DWORD NTE_BAD_DATA = 0x80090005;
inline constexpr DWORD NTE_BAD_VER = 0x80090007;
inline constexpr DWORD NTE_BAD_ALGID = 0x80090008;
inline constexpr DWORD NTE_BAD_FLAGS = 0x80090009;
inline constexpr DWORD NTE_BAD_TYPE = 0x8009000a;
inline constexpr DWORD NTE_BAD_HASH_STATE = 0x8009000c;
inline constexpr DWORD NTE_BAD_KEY_STATE = 0x8009000b;
inline constexpr DWORD NTE_NO_KEY = 0x8009000d;
inline constexpr DWORD NTE_NO_MEMORY = 0x8009000e;
inline constexpr DWORD NTE_EXISTS = 0x8009000f;
inline constexpr DWORD NTE_PERM = 0x80090010;
inline constexpr DWORD NTE_NOT_FOUND = 0x80090011;
inline constexpr DWORD NTE_BAD_PROVIDER = 0x80090013;
inline constexpr DWORD NTE_BAD_PROV_TYPE = 0x80090014;
inline constexpr DWORD NTE_BAD_PUBLIC_KEY = 0x80090015;
// MakeOwnDirectories gives this when a missing directory would have to go into one that is not the
// user's.
inline constexpr DWORD NTE_BAD_KEYSET = 0x80090016;
inline constexpr DWORD NTE_KEYSET_NOT_DEF = 0x80090019;
// Covers every way a key file's contents can be refused, from an oversized file to numbers that do
// not make a pair.
inline constexpr DWORD NTE_KEYSET_ENTRY_BAD = 0x8009001a;
inline constexpr DWORD NTE_FAIL = 0x80090020;
inline constexpr DWORD NTE_SYS_ERR = 0x80090021;

// The calling thread's last-error code.
DWORD GetLastError();
// Cleanup between a failure and its report may overwrite the code, so read it first and keep it.
void SetLastError(DWORD code);

// File handles.
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                   DWORD disposition, DWORD attributes, HANDLE template_file);
// Success with a count of 0 is the end of the file, so a read loop has to look at the count as
// well as the result.
BOOL ReadFile(HANDLE file, void* buffer, DWORD to_read, DWORD* read, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD to_write, DWORD* written,
               OVERLAPPED* overlapped);
BOOL CloseHandle(HANDLE object);
// Writes out what the handle holds back, then fsync.
BOOL FlushFileBuffers(HANDLE file);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
BOOL GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, void* information);
DWORD GetFileType(HANDLE file);
BOOL GetConsoleMode(HANDLE console, DWORD* mode);
BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information);
// Of the classes only FileBasicInfo is taken.
BOOL GetFileInformationByHandleEx(HANDLE file, FILE_INFO_BY_HANDLE_CLASS information_class,
                                  void* information, DWORD length);
HANDLE GetStdHandle(DWORD which);

// Of the options only DUPLICATE_SAME_ACCESS is taken.
inline constexpr DWORD DUPLICATE_SAME_ACCESS = 0x00000002;
// The same bits as INVALID_HANDLE_VALUE: this stands for the process only where a process handle
// is expected, and must not be tested as the result of an open.
inline HANDLE GetCurrentProcess() {
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
}
BOOL DuplicateHandle(HANDLE source_process, HANDLE source, HANDLE target_process, HANDLE* target,
                     DWORD access, BOOL inherit, DWORD options);

// The process's own user, and security descriptors from their text form.
inline HANDLE GetCurrentProcessToken() {
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-4));
}
// The length needed is not known beforehand: a first call without a buffer fails but sets needed,
// and a second one fills a buffer of that size.
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS information_class, void* information,
                         DWORD length, DWORD* needed);
// The text is allocated for the caller, who gives it back with LocalFree.
BOOL ConvertSidToStringSidW(PSID sid, LPWSTR* text);
BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR text, DWORD revision,
                                                          PSECURITY_DESCRIPTOR* descriptor,
                                                          ULONG* size);
// Null when the block was freed, or when memory was null; a pointer whose header lacks the tag
// comes back unchanged with ERROR_INVALID_HANDLE. The block is cleared before it is freed.
HLOCAL LocalFree(HLOCAL memory);

// Overwrites memory in a way the compiler may not leave out.
void* SecureZeroMemory(void* memory, std::size_t length);

// The cryptographic provider.
BOOL CryptAcquireContextW(HCRYPTPROV* provider, LPCWSTR container, LPCWSTR provider_name,
                          DWORD provider_type, DWORD flags);
// Destroy the hashes and keys made from a provider before releasing it.
BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags);
BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags,
                     HCRYPTHASH* hash);
BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD flags);
BOOL CryptDestroyHash(HCRYPTHASH hash);
BOOL CryptDeriveKey(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTHASH base, DWORD flags,
                    HCRYPTKEY* key);
// The upper 16 bits of flags carry the key length in bits: an exportable 2048-bit pair is asked
// for with 0x08000001.
BOOL CryptGenKey(HCRYPTPROV provider, ALG_ID algorithm, DWORD flags, HCRYPTKEY* key);
BOOL CryptGetUserKey(HCRYPTPROV provider, DWORD key_spec, HCRYPTKEY* key);
// With null data only the length is set, so the usual order is to ask, allocate and export.
BOOL CryptExportKey(HCRYPTKEY key, HCRYPTKEY exchange_key, DWORD blob_type, DWORD flags, BYTE* data,
                    DWORD* length);
BOOL CryptImportKey(HCRYPTPROV provider, const BYTE* data, DWORD length, HCRYPTKEY public_key,
                    DWORD flags, HCRYPTKEY* key);
// Works in place: length goes in as the plaintext's size and comes out as the ciphertext's, while
// capacity is the size of the whole buffer, which needs room for any padding.
BOOL CryptEncrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data,
                  DWORD* length, DWORD capacity);
BOOL CryptDecrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data,
                  DWORD* length);
BOOL CryptDestroyKey(HCRYPTKEY key);
BOOL CryptGetKeyParam(HCRYPTKEY key, DWORD parameter, BYTE* data, DWORD* length, DWORD flags);

// Hashes and base64 text (crypt32).
BOOL CryptHashCertificate2(LPCWSTR algorithm, DWORD flags, void* reserved, const BYTE* data,
                           DWORD length, BYTE* hash, DWORD* hash_length);
BOOL CryptBinaryToStringA(const BYTE* binary, DWORD length, DWORD flags, LPSTR text,
                          DWORD* characters);
// A characters value of 0 means that the text ends at its terminator.
BOOL CryptStringToBinaryA(LPCSTR text, DWORD characters, DWORD flags, BYTE* binary, DWORD* length,
                          DWORD* skipped, DWORD* used_flags);

// CNG (bcrypt): each returns STATUS_SUCCESS or the failure's status.
NTSTATUS BCryptOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* algorithm, LPCWSTR algorithm_id,
                                     LPCWSTR implementation, ULONG flags);
NTSTATUS BCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE algorithm, ULONG flags);
NTSTATUS BCryptSetProperty(BCRYPT_HANDLE object, LPCWSTR property, PUCHAR input, ULONG length,
                           ULONG flags);
NTSTATUS BCryptDeriveKeyPBKDF2(BCRYPT_ALG_HANDLE prf, PUCHAR password, ULONG password_length,
                               PUCHAR salt, ULONG salt_length, ULONGLONG iterations, PUCHAR derived,
                               ULONG derived_length, ULONG flags);
NTSTATUS BCryptGenerateSymmetricKey(BCRYPT_ALG_HANDLE algorithm, BCRYPT_KEY_HANDLE* key,
                                    PUCHAR key_object, ULONG key_object_length, PUCHAR secret,
                                    ULONG secret_length, ULONG flags);
// The iv buffer is changed by the call, so keep a copy if the same value is needed again, for
// example to store it beside the ciphertext.
NTSTATUS BCryptEncrypt(BCRYPT_KEY_HANDLE key, PUCHAR input, ULONG input_length, void* padding_info,
                       PUCHAR iv, ULONG iv_length, PUCHAR output, ULONG output_length,
                       ULONG* result, ULONG flags);
NTSTATUS BCryptDecrypt(BCRYPT_KEY_HANDLE key, PUCHAR input, ULONG input_length, void* padding_info,
                       PUCHAR iv, ULONG iv_length, PUCHAR output, ULONG output_length,
                       ULONG* result, ULONG flags);
NTSTATUS BCryptDestroyKey(BCRYPT_KEY_HANDLE key);
// The algorithm may be null only together with BCRYPT_USE_SYSTEM_PREFERRED_RNG. Check the status
// before using the buffer.
NTSTATUS BCryptGenRandom(BCRYPT_ALG_HANDLE algorithm, PUCHAR buffer, ULONG length, ULONG flags);
