/*
 * Fills in the profile by which the front end runs encryption: the file routine, the texts for
 * refused files, success and failure, and how often the password is asked for.
 */
#include "vaultpack_profile.h"

#include "encrypt_file_contents.h"

const ToolProfile kVaultpackProfile = {
    .file_routine = EncryptFileContents,
    .source_empty_message = "Blad! Plik z danymi do szyfrowania jest pusty",
    .destination_not_empty_message =
        "Blad! Plik, do ktorego maja zostac zapisane zaszyfrowane dane nie jest pusty",
    .first_success_line = u"Encryption of the file %s was successful. \n",
    .second_success_line = u"The encrypted data is in file %s.\n",
    .failure_message = u"Error encrypting file!\n",
    // A mistyped password makes a file that nothing restores.
    .password_asking = Asking::kTwiceOnATerminal,
};
