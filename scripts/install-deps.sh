#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages.
# Usage: scripts/install-deps.sh [--with-windows] [--with-bench] [--with-packaging]
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libssl-dev openssl libgtest-dev valgrind
          clang-format clang-tidy clang-14 libclang-rt-14-dev)
for option in "$@"; do
  case "$option" in
    --with-windows) packages+=(g++-mingw-w64-x86-64 wine wine64 python3 strace) ;;
    --with-bench) packages+=(libbenchmark-dev hyperfine time dpkg-dev age) ;;
    --with-packaging) packages+=(dpkg-dev file lintian unzip)
                      # The Debian package: its build, and its tests on this machine.
                      packages+=(build-essential debhelper autopkgtest) ;;
    *) echo "unknown option: $option" >&2; exit 2 ;;
  esac
done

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
