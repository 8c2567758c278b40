// The user's default key container: a directory of the user's alone,
// $XDG_DATA_HOME/vaultpack or ~/.local/share/vaultpack, that holds the
// key-exchange pair as a PKCS #8 PEM file.
#pragma once

#include <optional>
#include <string>

#include "crypto/openssl_pointers.h"
#include "posix_api.h"

// Where the container lives, or nothing without a usable home.
std::optional<std::string> DefaultContainerDirectory();

// Whether the provider may open the container: a directory (not a link)
// owned by the user that no one else may enter. One that is absent is not
// opened, as the platform opens none (CRYPT_NEWKEYSET makes it).
bool ContainerAcquirable(const std::string& directory);

// Takes the container's pair into pair. ERROR_SUCCESS, NTE_NO_KEY when the
// container holds no key file, or NTE_KEYSET_ENTRY_BAD when the file is
// unusable (not readable or parsable, a link, another owner's, open to
// others).
DWORD LoadExchangePair(const std::string& directory, PkeyPointer& pair);

// Stores the new pair so that it appears whole or not at all, creating the
// container when missing (NTE_BAD_KEYSET where it would go into another
// user's directory); an existing pair is never replaced. When another
// process stored one first, pair becomes that one. ERROR_SUCCESS, or the
// failure's code with pair freed.
DWORD StoreExchangePair(const std::string& directory, PkeyPointer& pair);

// Stores a pair brought in from outside, as StoreExchangePair does, except
// that a pair already in the container is neither replaced nor taken:
// NTE_EXISTS then. ERROR_SUCCESS, or the failure's code with pair freed.
DWORD StoreImportedPair(const std::string& directory, PkeyPointer& pair);

// Makes the container where there is none, as storing a pair makes it.
// ERROR_SUCCESS, NTE_EXISTS when there is one already (whoever's it is),
// NTE_BAD_KEYSET where it would go into another user's directory, or the
// code of the call that failed.
DWORD MakeContainer(const std::string& directory);
