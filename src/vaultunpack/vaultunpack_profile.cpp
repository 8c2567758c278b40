/*
 * Fills in the profile by which the front end runs decryption: the file routine, the texts for
 * refused files, success and failure, and a password asked for once.
 */
#include "vaultunpack_profile.h"

#include "decrypt_file_contents.h"

const ToolProfile kVaultunpackProfile = {
    .file_routine = DecryptFileContents,
    .source_empty_message = "Blad! Plik z danymi do deszyfrowania jest pusty",
    .destination_not_empty_message =
        "Blad! Plik, do ktorego maja zostac zapisane zdeszyfrowane dane nie jest pusty",
    .first_success_line = u"Decryption of the file %s was successful. \n",
    .second_success_line = u"The decrypted data is in file %s.\n",
    .failure_message = u"Error decrypting file!\n",
    .password_asking = Asking::kOnce,
};
