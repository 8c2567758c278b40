#!/bin/sh
# Makes the Windows installer from an install of the mingw build:
#
#   packaging/windows/make_msi.sh WXS STAGE VERSION OUT
#
# WXS is vaultpack.wxs as the build configured it, STAGE the install
# (`cmake --install build/mingw --prefix STAGE --strip`), OUT the .msi to write.
# wixl (Debian's msitools) builds the package; it has no element for the
# environment, so msibuild then adds the row that puts the programs' folder on
# the system's PATH at install and takes it off at removal ("=-*": set,
# removed with the product, system-wide), and the two standard actions that
# apply it. The folder goes in front of what is there (";[~]"): Wine's removal
# of an entry appended at the end leaves its separator behind, an empty entry
# that makes Wine's cmd.exe take any unknown command for a success. Only
# administrators can write to the folder, so nothing can be planted there.
# The row that finds an older version to replace is written again to take in
# the same version too (attributes 0x201: its maximum inclusive, the
# features' states carried over), which wixl cannot say: every build has a
# product code of its own, and a rebuilt package of the installed version
# would otherwise be installed beside it, listed twice.
set -eu
[ $# -eq 4 ] || { echo "usage: $0 WXS STAGE VERSION OUT" >&2; exit 2; }
wxs=$(realpath "$1") version=$3 out=$(realpath "$4")
# wixl finds the files (bin/vaultpack.exe, README.txt...) from where it runs.
cd "$2"

# Built beside OUT and moved into place whole, so that a failure leaves no
# package that a build would take for done.
part=$out.part
rm -f "$part"
trap 'rm -f "$part"' EXIT
wixl --arch x64 --define "Version=$version" --output "$part" "$wxs"
upgrade_code=$(msiinfo export "$part" Property | tr -d '\r' | sed -n 's/^UpgradeCode\t//p' | tr a-f A-F)
msibuild "$part" \
  -q "CREATE TABLE Environment (Environment CHAR(72) NOT NULL, Name CHAR(255) NOT NULL LOCALIZABLE,
      Value CHAR(255) LOCALIZABLE, Component_ CHAR(72) NOT NULL PRIMARY KEY Environment)" \
  -q "INSERT INTO Environment (Environment, Name, Value, Component_)
      VALUES ('ProgramsOnPath', '=-*PATH', '[BINDIR];[~]', 'Programs')" \
  -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveEnvironmentStrings', 3300)" \
  -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('WriteEnvironmentStrings', 5200)" \
  -q "DELETE FROM Upgrade WHERE ActionProperty = 'WIX_UPGRADE_DETECTED'" \
  -q "INSERT INTO Upgrade (UpgradeCode, VersionMax, Attributes, ActionProperty)
      VALUES ('$upgrade_code', '$version', 513, 'WIX_UPGRADE_DETECTED')"

# msibuild ends with 0 after some queries that failed: the rows are read back.
rows() { msiinfo export "$part" "$1" | tr -d '\r'; }
tab=$(printf '\t')
rows Environment | grep -qxF "ProgramsOnPath$tab=-*PATH$tab[BINDIR];[~]${tab}Programs" &&
  rows InstallExecuteSequence | grep -qxF "RemoveEnvironmentStrings$tab${tab}3300" &&
  rows InstallExecuteSequence | grep -qxF "WriteEnvironmentStrings$tab${tab}5200" &&
  rows Upgrade | grep -qxF "$upgrade_code$tab$tab$version$tab${tab}513$tab${tab}WIX_UPGRADE_DETECTED" ||
  { echo "$0: msibuild did not write the rows it was given into $part" >&2; exit 1; }
mv -f "$part" "$out"
