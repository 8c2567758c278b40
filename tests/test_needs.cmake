# What a test needs beyond what an ordinary user's build gives, and which
# stages run it, as ctest labels. Read by ctest when it lists each test
# program's suites (cmake/RegisterTestSuites.cmake): every pattern of
# vaultpack_label_<label> is matched against PREFIX.Suite.Case.
#
# Every test needs nothing special unless it is listed here. The Debian
# package's build (debian/rules) runs the tests as an ordinary user and
# leaves out those labelled with what it cannot give; the package check in
# the test command runs that build as an unprivileged user with no
# pseudo-terminals and no network, so a test that needs either and is not
# listed fails there under its own name.
set(vaultpack_labels needs-root needs-terminal threads shipped)

set(vaultpack_label_needs-root
    "^unit\\.KeyFile/RefusedKeyFileTest\\..*/another_owner$"
    "^unit\\.OwnDirectories\\.MadeOnlyInsideDirectoriesOfTheUsersOwn$"
    "^unit\\.ProviderAcquire\\.NoPairIsStoredInAHomeOfAnotherUser$"
    "^unit\\.ProviderAcquire/RefusedContainer\\..*/another_owner$"
    "^unit\\.SetKernelObjectSecurity\\.MakesAnExistingFileTheUsersAlone$"
    "^unit\\.FileServicesTest\\.DestinationOpenRefusesWhatAnotherUserPlanted$"
    "^e2e\\.Cases/GuardTest\\..*/(UnreadableSource|WriteOnlyNonEmptyDestination)$"
    "^e2e\\.Damages/DamagedKeyFile\\..*/ForeignOwned$"
    "^e2e\\.Damages/VaultkeyNamesTheFault\\..*/key_file_of_another_user$"
    "^faults\\.BothToolsBothModes/FullDisk\\."
    "^faults\\.BothWays/ForeignHome\\."
    "^faults\\.BothWays/StoreKind\\.RemovesOnlyDeadRunsTemporaryFiles/"
    "^faults\\.Environment\\.BlockDeviceHoldingDataIsRefusedAsDestinationAndProtectedWholeAsSource$"
    "^faults\\.Environment\\.PseudoFileDestinationFailsTheRun$"
    "^faults\\.Environment\\.RefusedHeaderIsReportedAtItsOwnStep$"
    "^faults\\.MemoryPrivacy\\.ToolsRunUndumpable$"
    "^faults\\.OverlappedRun\\.RunThatCannotHaveItsThreadsIsANormalRun$"
    "^faults\\.Secrets\\.(KeysAreClearedFromMemoryOnceReleased|NoCopyOfThePasswordIsLeftAtExit|NoCopyOfThePasswordIsLeftAtExitWhereverTheStackLies|NoCopyOfARefusedChannelPasswordIsLeftAtExit)$"
    "^faults\\.AmongUsers\\."
    "^faults\\.Names/(VaultkeyExport|Tools)IntoPlanted\\."
    "^faults\\.VaultkeySecrets\\.(NoCopyOfThePairIsLeftAtExit|NothingOfAnEncryptedBackupIsLeftAtExit)$"
    "^faults\\.VaultkeyStore\\.AnExportNeverWritesOverABlockDeviceThatHoldsData$"
    "^faults\\.VaultkeyStore\\.AnExportThatCannotBeWrittenFails$"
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
    "^e2e\\.ToolTest\\.SignalsDuringARunKeepTheirDefaultMeaning$"
    "^e2e\\.PasswordOnATerminal\\.VaultkeyAsksTwiceToWriteABackupAndOnceToReadIt$"
    "^e2e\\.StreamTest\\.SocketsBothWays$"
    "^faults\\.OverlappedRun\\."
    "^faults\\.ChangingSource\\."
    "^faults\\.StableStorage\\."
    "^faults\\.ProgressOnTerminal\\."
    "^faults\\.Runs/ProgressCases\\."
    "^faults\\.BothModes/ParallelWriters\\."
    "^faults\\.Concurrency\\.EightFirstRunsOnAnEmptyContainerShareOnePair$"
    "^faults\\.Environment\\.LinesAnotherProgramAppendsDuringARunSurvive$"
    "^faults\\.RealFault\\.SourceThatIsADirectoryOrAFifoThatBringsNothingCountsAsEmpty$")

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
