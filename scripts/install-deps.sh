#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages.
# Usage: scripts/install-deps.sh [--list] [--programs-only] [--with-windows] [--with-bench] [--with-packaging]
#   --programs-only  what building the three programs needs, and nothing for the tests
#   --list           print the packages on one line instead, and install nothing
set -euo pipefail

# Building the programs.
packages=(cmake ninja-build g++ pkg-config libssl-dev)
# Building and running the tests.
test_packages=(openssl libgtest-dev valgrind clang-format clang-tidy clang-14 libclang-rt-14-dev)
list=false
for option in "$@"; do
  case "$option" in
    --list) list=true ;;
    --programs-only) test_packages=() ;;
    --with-windows) packages+=(g++-mingw-w64-x86-64 wine wine64 python3 strace msitools wixl) ;;
    --with-bench) packages+=(libbenchmark-dev hyperfine time dpkg-dev age) ;;
    --with-packaging) packages+=(dpkg-dev file lintian unzip)
                      # The Debian package: its build, and its tests on this machine.
                      packages+=(build-essential debhelper autopkgtest) ;;
    *) echo "unknown option: $option" >&2; exit 2 ;;
  esac
done
packages+=("${test_packages[@]}")
if $list; then
  echo "${packages[*]}"
  exit 0
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
