// The user's default key container, $XDG_DATA_HOME/vaultpack or ~/.local/share/vaultpack.
#pragma once

#include <optional>
#include <string>

#include "crypto/openssl_pointers.h"
#include "posix_api.h"

// Nothing without a usable home.
std::optional<std::string> DefaultContainerDirectory();

// A directory, not a link, the user's and no one else's to enter; an absent one is not opened.
bool ContainerAcquirable(const std::string& directory);

// NTE_NO_KEY without a key file, NTE_KEYSET_ENTRY_BAD for one unusable (a link, open to others...).
DWORD LoadExchangePair(const std::string& directory, PkeyPointer& pair);

// Whole or not at all, the container made on the way (NTE_BAD_KEYSET in another user's folder),
// never over a pair: where another process stored one first, pair becomes that one.
DWORD StoreExchangePair(const std::string& directory, PkeyPointer& pair);

// As StoreExchangePair, but a pair already there is neither replaced nor taken: NTE_EXISTS.
DWORD StoreImportedPair(const std::string& directory, PkeyPointer& pair);

// As storing a pair makes it; NTE_EXISTS when there is one already, whoever's it is.
DWORD MakeContainer(const std::string& directory);
