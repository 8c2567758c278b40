# What a test needs beyond an ordinary user's build, as ctest labels matched against
# PREFIX.Suite.Case (cmake/RegisterTestSuites.cmake); keep each pattern in step with its test.
set(vaultpack_labels needs-root needs-terminal threads shipped)

set(vaultpack_label_needs-root
    "^unit\\.KeyFile/RefusedKeyFileTest\\..*/another_owner$"
    "^unit\\.OwnDirectories\\.OnlyInsideOwnDirectories$"
    "^unit\\.ProviderAcquire\\.NothingInAnotherUsersHome$"
    "^unit\\.ProviderAcquire/RefusedContainer\\..*/another_owner$"
    "^unit\\.FileServicesTest\\.DestinationRefusesPlanted$"
    "^e2e\\.Cases/GuardTest\\..*/(UnreadableSource|WriteOnlyNonEmptyDestination)$"
    "^e2e\\.Damages/DamagedKeyFile\\..*/ForeignOwned$"
    "^e2e\\.Damages/VaultkeyNamesTheFault\\..*/key_file_of_another_user$"
    "^faults\\.BothToolsBothModes/FullDisk\\."
    "^faults\\.BothWays/ForeignHome\\."
    "^faults\\.BothWays/StoreKind\\.RemovesOnlyDeadRunsTemporaryFiles/"
    "^faults\\.Environment\\.BlockDeviceWithData$"
    "^faults\\.Environment\\.PseudoFileDestinationFailsTheRun$"
    "^faults\\.Environment\\.RefusedHeaderAtItsStep$"
    "^faults\\.MemoryPrivacy\\.ToolsRunUndumpable$"
    "^faults\\.OverlappedRun\\.NoThreadsNormalRun$"
    "^faults\\.Secrets\\.(KeysClearedOnRelease|NoPasswordAtExit|NoPasswordAtExitAnyStack|NoRefusedPasswordAtExit)$"
    "^faults\\.AmongUsers\\."
    "^faults\\.Names/(VaultkeyExport|Tools)IntoPlanted\\."
    "^faults\\.VaultkeySecrets\\.(NoPairAtExit|NoBackupSecretAtExit)$"
    "^faults\\.VaultkeyStore\\.ExportSparesBlockDevice$"
    "^faults\\.VaultkeyStore\\.UnwritableExportFails$"
    "^faults\\.VaultkeyStore\\.NothingIsMadeInAnotherUsersHome$")

# needs-terminal: runs the programs on a pseudo-terminal.
set(vaultpack_label_needs-terminal
    "^e2e\\.StreamOnATerminal\\."
    "^e2e\\.UsageOnATerminal\\."
    "^e2e\\.ToolTest\\.NamesOnATerminal"
    "^e2e\\.PasswordOnATerminal\\."
    "^faults\\.EveryEnd/KeyWait\\."
    "^faults\\.ProgressOnTerminal\\."
    "^faults\\.Runs/ProgressCases\\.")

# threads: starts a thread in the programs (the file layer's I/O threads,
# the notice of a slow step) or in the test; the ThreadSanitizer stage runs
# these alone.
set(vaultpack_label_threads
    "^unit\\.OverlappedFiles\\."
    "^unit\\.FileSizeLimit\\."
    "^unit\\.Lengths/AroundTheThreshold\\."
    "^e2e\\.Modes/LongPipeline\\."
    "^e2e\\.Wirings/StreamRoundTrip\\..*Large"
    "^e2e\\.Lengths/(Password|KeyBlob)RoundTrip\\."
    "^e2e\\.ToolTest\\.SignalsKeepTheirMeaning$"
    "^e2e\\.PasswordOnATerminal\\.VaultkeyBackupPrompts$"
    "^e2e\\.StreamTest\\.SocketsBothWays$"
    "^faults\\.OverlappedRun\\."
    "^faults\\.ChangingSource\\."
    "^faults\\.StableStorage\\."
    "^faults\\.ProgressOnTerminal\\."
    "^faults\\.Runs/ProgressCases\\."
    "^faults\\.BothModes/ParallelWriters\\."
    "^faults\\.Concurrency\\.FirstRunsShareOnePair$"
    "^faults\\.Environment\\.AppendedLinesSurvive$"
    "^faults\\.RealFault\\.DirectoryOrEmptyFifoSource$")

# shipped: needs the code as it ships, which the sanitizer build does not
# run: the RC4 assembly, clearing that an optimiser could drop, limits that
# a sanitizer's runtime cannot start under, and the end-to-end table once.
# The release stage runs these alone (and valgrind, labelled where it is
# added).
set(vaultpack_label_shipped
    "^unit\\.Rc4"
    "^unit\\.AllVectors/Rc4Rfc6229\\."
    "^unit\\.Lengths/KeystreamAcrossPieces\\."
    "^e2e\\."
    "^faults\\.(Environment|OverlappedRun)\\.AddressSpaceLimits"
    "^faults\\.Secrets\\."
    "^faults\\.VaultkeySecrets\\.")
