#include "pair_check.h"

#include <array>
#include <vector>

#include "key_container_steps.h"
#include "platform/key_sizes.h"
#include "report_error.h"

namespace {

constexpr std::u16string_view kNoProvider =
    u"A provider context to check the key-exchange pair in cannot be acquired.\n";
constexpr std::u16string_view kDoesNotWork =
    u"The file %s holds an RSA pair whose numbers do not work together; nothing has been "
    u"imported.\n";
constexpr std::size_t kProbeLength = 16;

bool Keystream(HCRYPTKEY key, std::array<BYTE, kProbeLength>& bytes) {
  bytes.fill(0);
  DWORD length = kProbeLength;
  return CryptEncrypt(key, 0, TRUE, 0, bytes.data(), &length, kProbeLength) != FALSE &&
         length == bytes.size();
}

// NTE_BAD_DATA when the session key did not come back whole, else the failing step's code.
DWORD RoundTrip(const ProviderHandle& provider, const SecretBytes& blob) {
  KeyHandle pair;
  KeyHandle session;
  KeyHandle unwrapped;
  if (CryptImportKey(provider.Get(), blob.data(), static_cast<DWORD>(blob.size()), 0, 0,
                     pair.Out()) == FALSE ||
      CryptGenKey(provider.Get(), CALG_RC4, kExportableRc4KeyOf128Bits, session.Out()) == FALSE) {
    return GetLastError();
  }
  DWORD length = 0;
  if (CryptExportKey(session.Get(), pair.Get(), SIMPLEBLOB, 0, nullptr, &length) == FALSE) {
    return GetLastError();
  }
  std::vector<BYTE> wrapped(length);
  if (CryptExportKey(session.Get(), pair.Get(), SIMPLEBLOB, 0, wrapped.data(), &length) == FALSE ||
      CryptImportKey(provider.Get(), wrapped.data(), length, pair.Get(), 0, unwrapped.Out()) ==
          FALSE) {
    return GetLastError();
  }
  std::array<BYTE, kProbeLength> sent{};
  std::array<BYTE, kProbeLength> received{};
  if (!Keystream(session.Get(), sent) || !Keystream(unwrapped.Get(), received)) {
    return GetLastError();
  }
  const bool whole = sent == received;
  SecureZeroMemory(sent.data(), sent.size());
  SecureZeroMemory(received.data(), received.size());
  return whole ? ERROR_SUCCESS : static_cast<DWORD>(NTE_BAD_DATA);
}

}  // namespace

bool PairWorksTogether(const SecretBytes& private_key_blob, const std::u16string& file) {
  ProviderHandle provider;
  if (CryptAcquireContextW(provider.Out(), nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL,
                           CRYPT_VERIFYCONTEXT) == FALSE) {
    ReportError(kNoProvider, GetLastError());
    return false;
  }
  const DWORD code = RoundTrip(provider, private_key_blob);
  if (code != ERROR_SUCCESS) {
    ReportError(FillText(kDoesNotWork, file), code);
    return false;
  }
  return true;
}
