# What a test needs beyond what an ordinary user's build gives, as ctest
# labels. Included by ctest after each test program's discovered tests
# (tests/CMakeLists.txt), with VAULTPACK_DISCOVERED_TESTS naming them.
#
# Every test needs nothing special unless it is listed here. The Debian
# package's build (debian/rules) runs the tests as an ordinary user and
# leaves out those labelled with what it cannot give; the package check in
# the test command runs that build as an unprivileged user with no
# pseudo-terminals and no network, so a test that needs either and is not
# listed fails there under its own name.
#
# needs-root: runs the programs as another user, hands files or homes to
# one, reads another process's memory, attaches a loop device, or makes a
# device node of its own (FullDevice: without one the full-disk cases share
# the system's /dev/full, and the tools' sharing check refuses all but one
# of the runs that are on it at once).
set(vaultpack_needs_root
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
set(vaultpack_needs_terminal
    "^e2e\\.StreamOnATerminal\\."
    "^e2e\\.UsageOnATerminal\\."
    "^e2e\\.ToolTest\\.NamesOnATerminal"
    "^e2e\\.PasswordOnATerminal\\."
    "^faults\\.EveryEnd/KeyWait\\."
    "^faults\\.ProgressOnTerminal\\."
    "^faults\\.Runs/ProgressCases\\.")

foreach(test IN LISTS VAULTPACK_DISCOVERED_TESTS)
  set(labels)
  foreach(need IN ITEMS root terminal)
    foreach(pattern IN LISTS vaultpack_needs_${need})
      if(test MATCHES "${pattern}")
        list(APPEND labels needs-${need})
        break()
      endif()
    endforeach()
  endforeach()
  if(labels)
    set_tests_properties("${test}" PROPERTIES LABELS "${labels}")
  endif()
endforeach()
