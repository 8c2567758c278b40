#!/usr/bin/env bash
# Builds the Windows installer and tries it under Wine as a user would:
#
#   packaging/check_msi.sh [--mingw-build DIR]
#
# In a fresh Wine prefix, `msiexec /i ... /qn` installs the .msi silently:
# the programs, README.txt and LICENSE.txt under C:\Program Files\vaultpack,
# the same files as the build's install; the programs' folder on the
# system's PATH, and the product in the list of installed programs. A new
# console (cmd.exe) then finds vaultkey.exe, vaultpack.exe and vaultunpack.exe
# on PATH, and they restore a file byte for byte in both modes. A package of a
# newer version replaces the installed one, and so does a rebuild of the
# installed version; an older one is refused. `msiexec /x ... /qn` removes it and
# leaves nothing of it: no file in the prefix that was not there before, no
# PATH entry, no registry entry, no program that a console finds.
#
# DIR is a configured mingw preset (default build/mingw); the check builds its
# `msi` target. Needs wine (with wine64), wixl and msitools. Ends with
# "N passed, N failed" and exits non-zero when anything failed.
set -u -o pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mingw_build=$repo/build/mingw
while [[ $# -gt 0 ]]; do
  case $1 in
    --mingw-build) mingw_build=$(realpath "$2"); shift 2 ;;
    *) echo "usage: $0 [--mingw-build DIR]" >&2; exit 2 ;;
  esac
done
echo "== the Windows installer, installed, run, upgraded and removed under Wine"

# shellcheck source=../tests/support/check_counts.sh
source "$repo/tests/support/check_counts.sh"
finish() {
  echo "$passed passed, $failed failed"
  [[ $failed == 0 ]]
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$mingw_build/CMakeCache.txt")
msi=$mingw_build/packages/vaultpack-$version-win64.msi
stage=$mingw_build/msi-stage
if ! cmake --build "$mingw_build" --target msi >"$mingw_build/msi-build.log" 2>&1 || [[ ! -f $msi ]]; then
  cat "$mingw_build/msi-build.log"
  fail "the .msi builds"
  finish
  exit
fi
pass "the .msi builds: ${msi#"$repo"/}"
mapfile -t programs <"$mingw_build/packaged-programs.txt"
upgrade_code=$(sed -n 's/.*UpgradeCode="{\([0-9A-F-]*\)}".*/\1/p' "$mingw_build/vaultpack.wxs")

work=$(mktemp -d "${TMPDIR:-/tmp}/vaultpack-msi.XXXXXX")
# shellcheck source=../tests/wine/wine_prefix.sh
source "$repo/tests/wine/wine_prefix.sh"
trap 'wine_prefix_stop; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
if ! wine_prefix_start "$work/prefix"; then
  fail "a Wine prefix is set up"
  finish
  exit
fi

# msiexec takes a leading / for an option: the packages are named from
# their own folder. The newer one differs in its version alone.
packages=$work/packages
mkdir "$packages"
cp "$msi" "$packages/installed.msi"
newer_version=${version%.*}.$((${version##*.} + 1))
make_msi() { sh "$repo/packaging/windows/make_msi.sh" "$mingw_build/vaultpack.wxs" "$stage" "$@"; }
check "a package of version $newer_version builds from the same files" \
  make_msi "$newer_version" "$packages/newer.msi"
check "  and a rebuild of it" make_msi "$newer_version" "$packages/rebuilt.msi"
cd "$packages" || exit 2

program_folder=$WINEPREFIX/drive_c/Program\ Files/vaultpack
environment_key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
win() { timeout 120 wine "$@" </dev/null; }
fails() { ! "$@"; }
system_path() {
  win reg query "$environment_key" /v PATH | tr -d '\r' | sed -n 's/^ *PATH *REG_[A-Z_]* *//p'
}
# The product's lines in the list of installed programs ({code}|||name).
listed_products() { win uninstaller --list | tr -d '\r' | grep -F '|||vaultpack'; }
# listed_alone CODE VERSION: the one product listed, with that version.
listed_alone() {
  [[ $(listed_products) == "$1|||vaultpack" ]] &&
    win reg query "$uninstall_key\\$1" /v DisplayVersion | tr -d '\r' |
    grep -qE "^ *DisplayVersion +REG_SZ +$2\$"
}
product_code_of() { msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p'; }
# Everything in the prefix's drive C, Wine's own registry files aside.
drive_c_files() { (cd "$WINEPREFIX/drive_c" && find . | LC_ALL=C sort); }
# A GUID as the installer's registry keys spell it (each group reversed,
# the last two groups by byte).
packed_guid() {
  local hex=${1//-/} packed="" i
  reverse() { local text=$1 out="" j; for ((j = ${#text} - 1; j >= 0; j--)); do out+=${text:j:1}; done; echo "$out"; }
  packed=$(reverse "${hex:0:8}")$(reverse "${hex:8:4}")$(reverse "${hex:12:4}")
  for ((i = 16; i < 32; i += 2)); do packed+=$(reverse "${hex:i:2}"); done
  echo "$packed"
}

path_before=$(system_path)
drive_c_files >"$work/files-before.txt"

# ---------------------------------------------------------------- install
check "msiexec /i installs the .msi silently" win msiexec /i installed.msi /qn
expected=("LICENSE.txt" "README.txt" "bin")
for program in "${programs[@]}"; do
  expected+=("bin/$program.exe")
done
printf '%s\n' "${expected[@]}" | LC_ALL=C sort >"$work/installed-expected.txt"
(cd "$program_folder" 2>/dev/null && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort) \
  >"$work/installed.txt"
if diff -u "$work/installed-expected.txt" "$work/installed.txt"; then
  pass "C:\\Program Files\\vaultpack holds README.txt, LICENSE.txt and bin\\ with ${programs[*]}"
else
  fail "C:\\Program Files\\vaultpack holds what it should"
fi
same_files=true
for file in "${expected[@]}"; do
  [[ $file == bin ]] || cmp -s "$stage/$file" "$program_folder/$file" || same_files=false
done
check "the installed files are the build's install, byte for byte" $same_files
on_path='C:\Program Files\vaultpack\bin\;'
check "the system's PATH starts with C:\\Program Files\\vaultpack\\bin, followed by what it held" \
  test "$(system_path)" == "$on_path$path_before"
check "the list of installed programs holds vaultpack, version $version" \
  listed_alone "$(product_code_of installed.msi)" "$version"

# ---------------------------------------------------------------- run from PATH
# Each cmd.exe is a new console, with the environment that the system holds
# now; the files are here, where no program is.
files=$work/files
mkdir "$files"
cd "$files" || exit 2
head -c 100000 /dev/urandom >source.bin
in_new_console() { win cmd /c "$@"; }
quietly() { "$@" >/dev/null; }
# restored NAME: NAME.back is the source, and NAME.vp is not.
restored() { cmp -s source.bin "$1.back" && ! cmp -s source.bin "$1.vp"; }
check "vaultkey.exe --version from PATH prints vaultkey $version" \
  test "$(in_new_console vaultkey.exe --version | tr -d '\r')" == "vaultkey $version"
check "vaultkey.exe create from PATH makes the default key container" \
  quietly in_new_console vaultkey.exe create
check "vaultpack.exe and vaultunpack.exe from PATH restore a file with a password" \
  quietly in_new_console 'vaultpack.exe source.bin password.vp "a password" && vaultunpack.exe password.vp password.back "a password"'
check "  byte for byte, and the protected file is not the source" \
  restored password
check "vaultpack.exe and vaultunpack.exe from PATH restore a file without a password" \
  quietly in_new_console 'vaultpack.exe source.bin key-blob.vp && vaultunpack.exe key-blob.vp key-blob.back'
check "  byte for byte, and the protected file is not the source" \
  restored key-blob

# ---------------------------------------------------------------- upgrade
cd "$packages" || exit 2
check "msiexec /i installs version $newer_version over it" win msiexec /i newer.msi /qn
check "the list of installed programs holds one vaultpack, version $newer_version" \
  listed_alone "$(product_code_of newer.msi)" "$newer_version"
check "the system's PATH holds C:\\Program Files\\vaultpack\\bin once, in front" \
  test "$(system_path)" == "$on_path$path_before"
check "msiexec /i refuses version $version over it" fails win msiexec /i installed.msi /qn
check "  and leaves version $newer_version installed" \
  listed_alone "$(product_code_of newer.msi)" "$newer_version"

# Every build has a product code of its own: a rebuild of the installed
# version replaces it as well.
check "msiexec /i installs a rebuild of version $newer_version over it" win msiexec /i rebuilt.msi /qn
check "the list of installed programs holds one vaultpack, the rebuild" \
  listed_alone "$(product_code_of rebuilt.msi)" "$newer_version"
check "  whose product code is its own" \
  test "$(product_code_of rebuilt.msi)" != "$(product_code_of newer.msi)"

# ---------------------------------------------------------------- removal
check "msiexec /x removes it silently" win msiexec /x rebuilt.msi /qn
check "the list of installed programs no longer holds vaultpack" test "$(listed_products | wc -l)" == 0
# The first install makes the system's installer cache (C:\windows\Installer,
# which Windows always has); it must be empty again.
drive_c_files | grep -vxF ./windows/Installer >"$work/files-after.txt"
check "the installer's cache holds nothing of it" \
  test -z "$(ls -A "$WINEPREFIX/drive_c/windows/Installer" 2>/dev/null)"
if diff -u "$work/files-before.txt" "$work/files-after.txt"; then
  pass "no file or folder is left in the prefix, C:\\Program Files\\vaultpack included"
else
  fail "no file or folder is left in the prefix"
fi
check "the system's PATH is what it was before the install" test "$(system_path)" == "$path_before"
check "a new console finds no vaultpack.exe" fails quietly in_new_console vaultpack.exe 2>/dev/null
win regedit /E "$(winepath -w "$work/registry.reg")"
packed_upgrade_code=$(packed_guid "$upgrade_code")
if [[ -s $work/registry.reg ]]; then
  iconv -f UTF-16 -t UTF-8 "$work/registry.reg" >"$work/registry.txt"
  check "no registry entry names vaultpack or its upgrade code" \
    fails grep -iE "vaultpack|$upgrade_code|$packed_upgrade_code" "$work/registry.txt"
else
  fail "regedit exports the registry"
fi

finish
