#!/usr/bin/env bash
# Builds the packages and checks what they hold:
#
#   packaging/check_packages.sh [--nocheck] [--mingw-build DIR]
#
# - The Debian package, built the Debian way: `dpkg-buildpackage -us -uc` in a
#   clean copy of the tree (its files as they stand, without build folders),
#   as an unprivileged user and, where the machine lets the check take them
#   away, with no pseudo-terminal and no network, as on a build machine; the
#   build runs the tests that need neither root nor a terminal, unless
#   --nocheck builds it with DEB_BUILD_OPTIONS=nocheck (for a caller that has
#   run the same sources' tests already).
#   lintian reports no error and no warning on the .changes, source and
#   binary (its informational and pedantic tags are shown but do not fail).
#   The .deb holds exactly the listed programs, their man pages and the
#   copyright and changelog, owned by root with Debian's modes, the text
#   files compressed as Debian compresses them; the programs are stripped
#   and built hardened. autopkgtest runs debian/tests against the package
#   installed on this machine (the null virtualisation server); then the
#   package is installed with apt, run, and removed, leaving no program.
# - The plain install: CMake's default generator builds the programs, and
#   `cmake --install --prefix DIR` puts exactly the programs and their
#   compressed man pages there.
# - With --mingw-build DIR (a configured mingw preset): its .zip holds exactly
#   README.txt, LICENSE.txt and the programs, the texts with Windows line ends.
#
# Installing and removing the package needs root (through sudo otherwise);
# two checks on one machine take turns at it. Needs what
# `scripts/install-deps.sh --with-packaging` installs. Ends with
# "N passed, N failed" and exits non-zero when anything failed.
set -u -o pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mingw_build=""
build_options=""
while [[ $# -gt 0 ]]; do
  case $1 in
    --nocheck) build_options="nocheck "; shift ;;
    --mingw-build) mingw_build=$(realpath "$2"); shift 2 ;;
    *) echo "usage: $0 [--nocheck] [--mingw-build DIR]" >&2; exit 2 ;;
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
# took STAGE: how long the stage that ends here took.
stage_start=$SECONDS
took() {
  echo "    ($1: $((SECONDS - stage_start)) s)"
  stage_start=$SECONDS
}

work=$(mktemp -d "${TMPDIR:-/tmp}/vaultpack-packages.XXXXXX")
chmod 0755 "$work"
trap 'rm -rf "$work"' EXIT

as_root=()
[[ $(id -u) == 0 ]] || as_root=(sudo)

# Runs a command as nobody when we are root, so that a check of what others
# may read is not passed by root's rights (lintian also asks not to run as root).
unprivileged() {
  if [[ $(id -u) == 0 ]]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/nonexistent "$@"
  else
    "$@"
  fi
}

# A folder for an unprivileged command to write in.
unprivileged_folder() {
  mkdir -m 0755 "$1" && { [[ $(id -u) != 0 ]] || chown 65534:65534 "$1"; }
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

# round_trip BIN DIR: the programs in BIN protect DIR/source and restore it,
# run as nobody: in password mode, and in key-blob mode with a key container
# made in DIR/home.
round_trip() {
  local mode
  for mode in password key-blob; do
    local password=("a password")
    [[ $mode == key-blob ]] && password=()
    unprivileged env HOME="$2/home" XDG_DATA_HOME= "$1/vaultpack" "$2/source" "$2/$mode.vp" "${password[@]}" \
      >/dev/null &&
      unprivileged env HOME="$2/home" XDG_DATA_HOME= "$1/vaultunpack" "$2/$mode.vp" "$2/$mode.restored" \
        "${password[@]}" >/dev/null &&
      ! cmp -s "$2/source" "$2/$mode.vp" && cmp -s "$2/source" "$2/$mode.restored" || return 1
  done
}

# a_run_folder DIR: DIR, nobody's, with a source to protect and a home.
a_run_folder() {
  unprivileged_folder "$1" && head -c 5000 /dev/urandom >"$1/source" &&
    mkdir -m 0700 "$1/home" && { [[ $(id -u) != 0 ]] || chown -R 65534:65534 "$1"; }
}

# clean_copy DIR: the tree's files as they stand (tracked, and new ones that
# git does not ignore), without build folders or anything a build left.
clean_copy() {
  mkdir -p "$1" || return 1
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' file; do
        [[ -e $file || -L $file ]] && printf '%s\0' "$file"
      done | tar --null -T - -cf - | tar -C "$1" -xf -
  else
    tar --exclude=./build --exclude=./out --exclude='./obj-*' -cf - . | tar -C "$1" -xf -
  fi
}

# like_a_build_machine COMMAND...: runs the command as a package build
# machine would: as nobody when we are root and, where we may make mount and
# network namespaces, with no network and no pseudo-terminal (an empty
# /dev/pts, and /dev/ptmx gone to /dev/null).
without_terminals='mount -t tmpfs -o mode=0755 none /dev/pts && mount --bind /dev/null /dev/ptmx && exec "$@"'
build_user=()
isolated=false
isolation="this user, with this machine's pseudo-terminals and network"
if [[ $(id -u) == 0 ]]; then
  build_user=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/nonexistent)
  isolation="an unprivileged user, with this machine's pseudo-terminals and network (no namespaces here)"
  if unshare --mount --net --propagation private sh -c "$without_terminals" sh true 2>/dev/null; then
    isolated=true
    isolation="an unprivileged user, with no pseudo-terminal and no network"
  fi
fi
like_a_build_machine() {
  if $isolated; then
    unshare --mount --net --propagation private sh -c "$without_terminals" sh "${build_user[@]}" "$@"
  else
    "${build_user[@]}" "$@"
  fi
}

# failed_tests_output LOG: what each test that failed in the package build
# printed (ctest runs there with --verbose, each line led by the test's number).
failed_tests_output() {
  local number
  sed -n '/^The following tests FAILED:/,/^Errors while running CTest/p' "$1" |
    sed -n 's/^[[:space:]]*\([0-9]*\) - .*/\1/p' | while read -r number; do
      grep "^$number: " "$1" | tail -n 60
    done
}

# ---------------------------------------------------------------- the .deb
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
out=$work/deb
source_tree=$out/vaultpack-$version
unprivileged_folder "$out"
clean_copy "$source_tree"
[[ $(id -u) == 0 ]] && chown -R 65534:65534 "$out"
# Built under the strictest umask, so that the modes checked below cannot
# come from the caller's umask.
if ! (cd "$source_tree" && umask 077 &&
  like_a_build_machine env DEB_BUILD_OPTIONS="${build_options}parallel=$jobs" dpkg-buildpackage -us -uc) </dev/null \
  >"$work/deb-build.log" 2>&1; then
  failed_tests_output "$work/deb-build.log"
  tail -n 60 "$work/deb-build.log"
  fail "dpkg-buildpackage -us -uc builds the source and binary packages, as $isolation"
  finish
  exit
fi
changes=$out/vaultpack_${version}_$arch.changes
deb=$out/vaultpack_${version}_$arch.deb
check "dpkg-buildpackage -us -uc builds the source and binary packages, as $isolation" \
  test -f "$changes" -a -f "$deb" -a -f "$out/vaultpack_$version.dsc"
sed -n '/^[0-9]*% tests passed/,/^Total Test time/p' "$work/deb-build.log" | sed 's/^/    /'
if [[ -z $build_options ]]; then
  check "the package build ran its tests" grep -q '^100% tests passed' "$work/deb-build.log"
fi
took "dpkg-buildpackage"
mapfile -t programs <"$source_tree/obj-$(dpkg-architecture -q DEB_HOST_GNU_TYPE)/packaged-programs.txt"

unprivileged_folder "$work/lintian-tmp"
if unprivileged env TMPDIR="$work/lintian-tmp" lintian --fail-on error,warning --display-info --pedantic \
  "$changes" </dev/null >"$work/lintian.log" 2>&1; then
  pass "lintian reports no error and no warning on the source and binary packages"
else
  fail "lintian reports no error and no warning on the source and binary packages"
fi
sed 's/^/    /' "$work/lintian.log"
took "lintian"

check "the .deb's version is the changelog's ($version)" \
  test "$(dpkg-deb -f "$deb" Version)" == "$version"

expected=(
  "drwxr-xr-x root/root ./"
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
dpkg-deb -c "$deb" | awk '{print $1, $2, $6}' | LC_ALL=C sort >"$work/deb-contents.txt"
if diff -u "$work/deb-expected.txt" "$work/deb-contents.txt"; then
  pass "the .deb holds ${programs[*]}, their man pages, the copyright and changelog; root's, with Debian's modes"
else
  fail "the .deb holds what it should, with Debian's modes"
fi

root=$work/root
mkdir -m 0755 "$root"
dpkg-deb -x "$deb" "$root"
doc=$root/usr/share/doc/vaultpack
for program in "${programs[@]}"; do
  check "man page of $program: docs/man/$program.1, compressed as gzip -9 -n" \
    compressed_copy_of "$root/usr/share/man/man1/$program.1.gz" "docs/man/$program.1"
done
check "changelog.gz: debian/changelog, compressed as gzip -9 -n" \
  compressed_copy_of "$doc/changelog.gz" debian/changelog
check "copyright: machine-readable, with the holders and licence text of LICENSE" \
  copyright_matches_licence "$doc/copyright"

# Hardening as Debian builds it: every C++ compile of the package build had the
# flags, and the linked programs show them.
compile_commands=$source_tree/obj-$(dpkg-architecture -q DEB_HOST_GNU_TYPE)/compile_commands.json
compiles=$(grep -c '"command": .*\.cpp\.o ' "$compile_commands")
hardened=$(grep '"command": .*\.cpp\.o ' "$compile_commands" |
  grep -- '-D_FORTIFY_SOURCE=2' | grep -c -- '-fstack-protector-strong')
check "all $compiles C++ compiles of the package build had -D_FORTIFY_SOURCE=2 and -fstack-protector-strong" \
  test "$compiles" -gt 0 -a "$compiles" == "$hardened"
for program in "${programs[@]}"; do
  check "$program is PIE, with RELRO, BIND_NOW and the stack protector" hardened "$root/usr/bin/$program"
  check "$program is stripped, without the compiler's notes" stripped "$root/usr/bin/$program"
done

# What follows installs packages on this machine: one check at a time, and
# never over a vaultpack that someone installed here.
installed() { dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null | grep -qx installed; }
remove_ours() {
  local ours=() package
  for package in vaultpack vaultpack-dbgsym; do
    installed "$package" && ours+=("$package")
  done
  [[ ${#ours[@]} == 0 ]] ||
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=600 \
      "${ours[@]}" </dev/null >>"$work/remove.log" 2>&1
}
lock_file=/run/lock/vaultpack-package-check.lock
[[ -w /run/lock ]] || lock_file=$work/lock
exec {lock}>>"$lock_file"
flock "$lock"
if installed vaultpack; then
  fail "the package can be installed here" "vaultpack is already installed on this machine; remove it first"
  finish
  exit
fi
trap 'remove_ours; rm -rf "$work"' EXIT

if "${as_root[@]}" autopkgtest --output-dir "$work/autopkgtest" --env VAULTPACK_JOBS="$jobs" \
  "$changes" -- null </dev/null >"$work/autopkgtest.log" 2>&1; then
  pass "autopkgtest: debian/tests against the installed package"
else
  tail -n 100 "$work/autopkgtest.log"
  fail "autopkgtest: debian/tests against the installed package"
fi
grep -h -e '% tests passed' "$work/autopkgtest/end-to-end-stdout" 2>/dev/null | sed 's/^/    end-to-end: /'
sed 's/^/    /' "$work/autopkgtest/summary" 2>/dev/null
took "autopkgtest"
remove_ours

install_deb() {
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "$deb" </dev/null >"$work/install.log" 2>&1 || { cat "$work/install.log"; false; }
}
check "apt installs the .deb" install_deb
a_run_folder "$work/run"
check "the installed programs protect and restore a file in both modes, as nobody" round_trip /usr/bin "$work/run"
check "vaultkey shows the pair that the run made" \
  test "$(unprivileged env HOME="$work/run/home" XDG_DATA_HOME= vaultkey show | cut -c1-16)" == "RSA 3072 SHA256:"
check "apt removes the package" remove_ours
leftovers=()
for program in "${programs[@]}"; do
  [[ -e /usr/bin/$program ]] && leftovers+=("/usr/bin/$program")
done
check "no program is left once it is removed" test ${#leftovers[@]} == 0 -a ! -e /usr/share/doc/vaultpack
took "install, run, remove"
trap 'rm -rf "$work"' EXIT
flock -u "$lock"

# ---------------------------------------------------------------- the plain install
# The first build a user tries: CMake's default generator and build type,
# and an install under a prefix of the user's choosing. It builds the
# programs alone: the tests only when asked.
plain=$work/plain
if ! (env -u CMAKE_GENERATOR cmake -S . -B "$plain" &&
  cmake --build "$plain" -j"$jobs" && cmake --install "$plain" --prefix "$work/prefix") \
  >"$work/plain.log" 2>&1; then
  cat "$work/plain.log"
  fail "the default generator builds the programs, and cmake --install installs them"
else
  pass "the default generator ($(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$plain/CMakeCache.txt")) builds the programs, and cmake --install installs them"
  check "the plain build builds no test" \
    test ! -e "$plain/tests" -a -z "$(find "$plain" -type f -name '*test*' -perm -u+x)"
  expected=()
  for program in "${programs[@]}"; do
    expected+=("bin/$program" "share/man/man1/$program.1.gz")
  done
  printf '%s\n' "${expected[@]}" | LC_ALL=C sort >"$work/plain-expected.txt"
  (cd "$work/prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort) >"$work/plain-contents.txt"
  if diff -u "$work/plain-expected.txt" "$work/plain-contents.txt"; then
    pass "cmake --install puts ${programs[*]} in bin and their compressed man pages in share/man/man1"
  else
    fail "cmake --install puts exactly the programs and their man pages under the prefix"
  fi
  for program in "${programs[@]}"; do
    check "installed man page of $program: docs/man/$program.1, compressed as gzip -9 -n" \
      compressed_copy_of "$work/prefix/share/man/man1/$program.1.gz" "docs/man/$program.1"
  done
  chmod -R a+rX "$work/prefix"
  a_run_folder "$work/plain-run"
  check "the installed programs protect and restore a file in both modes, as nobody" \
    round_trip "$work/prefix/bin" "$work/plain-run"
fi
took "the plain install"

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
