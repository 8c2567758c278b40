#!/usr/bin/env bash
# Builds the packages and checks what they hold:
#
#   packaging/check_packages.sh [--linux-build DIR] [--mingw-build DIR]
#
# - The .deb, built with the deb preset in build/deb: lintian reports no error
#   and no warning (its informational and pedantic tags are shown but do not
#   fail); it holds exactly the listed programs, their man pages and the
#   copyright and changelog, owned by root with Debian's modes, the text files
#   compressed as Debian compresses them; the programs are stripped and built
#   hardened; they run from the unpacked package.
# - With --linux-build DIR (a built dev preset): that build's end-to-end table
#   passes against the programs unpacked from the .deb.
# - With --mingw-build DIR (a configured mingw preset): its .zip holds exactly
#   README.txt, LICENSE.txt and the programs, the texts with Windows line ends.
#
# Needs dpkg-dev, lintian, unzip and file (scripts/install-deps.sh
# --with-packaging). Ends with "N passed, N failed" and exits non-zero when
# anything failed.
set -u -o pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
linux_build=""
mingw_build=""
while [[ $# -gt 0 ]]; do
  case $1 in
    --linux-build) linux_build=$(realpath "$2"); shift 2 ;;
    --mingw-build) mingw_build=$(realpath "$2"); shift 2 ;;
    *) echo "usage: $0 [--linux-build DIR] [--mingw-build DIR]" >&2; exit 2 ;;
  esac
done
cd "$repo" || exit 2
jobs=${JOBS:-4}

# shellcheck source=../tests/support/check_counts.sh
source "$repo/tests/support/check_counts.sh"
finish() {
  echo "$passed passed, $failed failed"
  [[ $failed == 0 ]]
}

work=$(mktemp -d "${TMPDIR:-/tmp}/vaultpack-packages.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs a command as nobody when we are root, so that a check of what others
# may read is not passed by root's rights (lintian also asks not to run as root).
unprivileged() {
  if [[ $(id -u) == 0 ]]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/nonexistent "$@"
  else
    "$@"
  fi
}

# The first ten bytes of a gzip stream as `gzip -9 -n` writes them: no name,
# no time stamp, best compression, Unix.
gzip_header_ok() {
  [[ $(od -An -tx1 -N10 "$1" | tr -d ' \n') == 1f8b0800000000000203 ]]
}

# compressed_copy_of GZ FILE: GZ is FILE compressed as Debian compresses documentation.
compressed_copy_of() {
  gzip_header_ok "$1" && zcat "$1" | cmp -s - "$2"
}

# Every line of the file ends in CR LF.
crlf_only() {
  ! LC_ALL=C grep -q -e $'[^\r]$' -e '^$' "$1"
}

# copyright_matches_licence COPYRIGHT: the machine-readable copyright file has
# the holders of LICENSE's copyright line, and its licence paragraph, with the
# indent and the " ." lines undone, is the text of LICENSE after that line.
copyright_matches_licence() {
  local holders
  holders=$(sed -n 's/^Copyright (c) //p' LICENSE)
  [[ $(head -1 "$1") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] &&
    grep -qxF "Copyright: $holders" "$1" &&
    cmp -s <(sed -n '/^License: Expat$/,$p' "$1" | tail -n +2 | sed 's/^ //; s/^\.$//') \
      <(sed '1,/^Copyright (c) /d' LICENSE | sed '1{/^$/d}')
}

# hardened PROGRAM: a position-independent executable, with RELRO, BIND_NOW and
# the stack protector (readelf's output is taken whole: grep -q would stop
# reading early and fail the pipeline).
hardened() {
  local header dynamic segments symbols
  header=$(readelf -hW "$1") && dynamic=$(readelf -dW "$1") && segments=$(readelf -lW "$1") &&
    symbols=$(readelf --dyn-syms -W "$1") || return 1
  [[ $header =~ Type:\ +DYN && $dynamic =~ FLAGS_1.*PIE && $dynamic =~ BIND_NOW &&
     $segments =~ GNU_RELRO && $symbols =~ __stack_chk_fail ]]
}

# stripped PROGRAM: no symbol table, no debug information, no compiler notes.
stripped() {
  local sections
  sections=$(readelf -SW "$1") && ! [[ $sections =~ \ \.(symtab|comment|debug_info)\  ]]
}

windows_console_program() {
  local kind
  kind=$(file -b "$1") && [[ $kind == "PE32+ executable (console) x86-64"* ]]
}

# round_trip BIN DIR: the programs in BIN protect DIR/source in password mode
# and restore it, run as nobody.
round_trip() {
  unprivileged "$1/vaultpack" "$2/source" "$2/protected" "a password" >/dev/null &&
    unprivileged "$1/vaultunpack" "$2/protected" "$2/restored" "a password" >/dev/null &&
    ! cmp -s "$2/source" "$2/protected" && cmp -s "$2/source" "$2/restored"
}

# ---------------------------------------------------------------- the .deb
# Built under the strictest umask, so that the modes checked below cannot come
# from the caller's umask.
deb_build=$repo/build/deb
rm -rf "$deb_build/packages"
if ! (umask 077 && cmake --preset deb && cmake --build --preset deb -j"$jobs") >"$work/deb-build.log" 2>&1; then
  cat "$work/deb-build.log"
  fail "the .deb builds"
  finish
  exit
fi
debs=("$deb_build"/packages/*.deb)
if [[ ${#debs[@]} != 1 || ! -f ${debs[0]} ]]; then
  fail "the .deb builds" "expected one .deb in $deb_build/packages, found: ${debs[*]}"
  finish
  exit
fi
pass "the .deb builds: ${debs[0]#"$repo"/}"
mapfile -t programs <"$deb_build/packaged-programs.txt"

# lintian looks at a copy that nobody may read, in a directory of its own.
mkdir -p "$work/lintian/tmp"
cp "${debs[0]}" "$work/lintian/"
chmod -R a+rX "$work"
[[ $(id -u) == 0 ]] && chown -R 65534:65534 "$work/lintian"
lintian_deb=$work/lintian/$(basename "${debs[0]}")
if unprivileged env TMPDIR="$work/lintian/tmp" lintian --fail-on error,warning --display-info --pedantic \
  "$lintian_deb" >"$work/lintian.log" 2>&1; then
  pass "lintian reports no error and no warning"
else
  fail "lintian reports no error and no warning"
fi
sed 's/^/    /' "$work/lintian.log"

version=$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)
check "the .deb's version is the changelog's ($version)" \
  test "$(dpkg-deb -f "${debs[0]}" Version)" == "$version"

expected=(
  "drwxr-xr-x root/root ./usr/"
  "drwxr-xr-x root/root ./usr/bin/"
  "drwxr-xr-x root/root ./usr/share/"
  "drwxr-xr-x root/root ./usr/share/doc/"
  "drwxr-xr-x root/root ./usr/share/doc/vaultpack/"
  "-rw-r--r-- root/root ./usr/share/doc/vaultpack/changelog.gz"
  "-rw-r--r-- root/root ./usr/share/doc/vaultpack/copyright"
  "drwxr-xr-x root/root ./usr/share/man/"
  "drwxr-xr-x root/root ./usr/share/man/man1/"
)
for program in "${programs[@]}"; do
  expected+=("-rwxr-xr-x root/root ./usr/bin/$program"
             "-rw-r--r-- root/root ./usr/share/man/man1/$program.1.gz")
done
printf '%s\n' "${expected[@]}" | LC_ALL=C sort >"$work/deb-expected.txt"
dpkg-deb -c "${debs[0]}" | awk '{print $1, $2, $6}' | LC_ALL=C sort >"$work/deb-contents.txt"
if diff -u "$work/deb-expected.txt" "$work/deb-contents.txt"; then
  pass "the .deb holds ${programs[*]}, their man pages, the copyright and changelog; root's, with Debian's modes"
else
  fail "the .deb holds what it should, with Debian's modes"
fi

root=$work/root
mkdir -m 0755 "$root"
dpkg-deb -x "${debs[0]}" "$root"
doc=$root/usr/share/doc/vaultpack
for program in "${programs[@]}"; do
  check "man page of $program: docs/man/$program.1, compressed as gzip -9 -n" \
    compressed_copy_of "$root/usr/share/man/man1/$program.1.gz" "docs/man/$program.1"
done
check "changelog.gz: packaging/debian/changelog, compressed as gzip -9 -n" \
  compressed_copy_of "$doc/changelog.gz" packaging/debian/changelog

check "copyright: machine-readable, with the holders and licence text of LICENSE" \
  copyright_matches_licence "$doc/copyright"

# Hardening as Debian builds it: every C++ compile of the package build had the
# flags, and the linked programs show them.
compiles=$(grep -c '"command": .*\.cpp\.o ' "$deb_build/compile_commands.json")
hardened=$(grep '"command": .*\.cpp\.o ' "$deb_build/compile_commands.json" |
  grep -- '-D_FORTIFY_SOURCE=2' | grep -c -- '-fstack-protector-strong')
check "all $compiles C++ compiles of the package build had -D_FORTIFY_SOURCE=2 and -fstack-protector-strong" \
  test "$compiles" -gt 0 -a "$compiles" == "$hardened"
for program in "${programs[@]}"; do
  check "$program is PIE, with RELRO, BIND_NOW and the stack protector" hardened "$root/usr/bin/$program"
  check "$program is stripped, without the compiler's notes" stripped "$root/usr/bin/$program"
done

# The unpacked programs run with the libraries that the package depends on.
mkdir -m 0755 "$work/run"
head -c 5000 /dev/urandom >"$work/run/source"
[[ $(id -u) == 0 ]] && chown -R 65534:65534 "$work/run"
check "the packaged programs protect and restore a file, as nobody" round_trip "$root/usr/bin" "$work/run"

if [[ -n $linux_build ]]; then
  e2e=$linux_build/tests/e2e/vaultpack_e2e_tests
  if [[ ! -x $e2e ]]; then
    fail "the end-to-end table against the packaged programs" "no $e2e: build the dev preset first"
  elif VAULTPACK_TOOL_DIR=$root/usr/bin timeout 600 "$e2e" --gtest_brief=1 >"$work/e2e.log" 2>&1; then
    pass "the end-to-end table against the packaged programs"
  else
    cat "$work/e2e.log"
    fail "the end-to-end table against the packaged programs"
  fi
fi

# ---------------------------------------------------------------- the .zip
if [[ -n $mingw_build ]]; then
  rm -rf "$mingw_build/packages"
  if ! (umask 077 && cmake --build "$mingw_build" --target package -j"$jobs") >"$work/zip-build.log" 2>&1; then
    cat "$work/zip-build.log"
    fail "the .zip builds"
  else
    zip=$mingw_build/packages/vaultpack-$version-win64.zip
    top=vaultpack-$version-win64
    check "the .zip builds: ${zip#"$repo"/}" test -f "$zip"
    mapfile -t windows_programs <"$mingw_build/packaged-programs.txt"
    expected=("$top/README.txt" "$top/LICENSE.txt" "$top/bin/")
    for program in "${windows_programs[@]}"; do
      expected+=("$top/bin/$program.exe")
    done
    printf '%s\n' "${expected[@]}" | LC_ALL=C sort >"$work/zip-expected.txt"
    unzip -Z1 "$zip" 2>/dev/null | grep -vxF "$top/" | LC_ALL=C sort >"$work/zip-contents.txt"
    if diff -u "$work/zip-expected.txt" "$work/zip-contents.txt"; then
      pass "the .zip holds README.txt, LICENSE.txt and ${windows_programs[*]}"
    else
      fail "the .zip holds what it should"
    fi
    mkdir -p "$work/zip"
    unzip -q "$zip" -d "$work/zip"
    for text in README.txt LICENSE.txt; do
      check "$text has Windows line ends only" crlf_only "$work/zip/$top/$text"
    done
    check "LICENSE.txt is LICENSE" cmp -s <(tr -d '\r' <"$work/zip/$top/LICENSE.txt") LICENSE
    check "README.txt names this version" \
      grep -q "vaultpack $version for 64-bit Windows" "$work/zip/$top/README.txt"
    check "README.txt has nothing left to fill in" \
      test "$(grep -c '@[A-Z_]*@' "$work/zip/$top/README.txt")" == 0
    for program in "${windows_programs[@]}"; do
      check "$program.exe is a 64-bit Windows console program" \
        windows_console_program "$work/zip/$top/bin/$program.exe"
    done
  fi
fi

finish
