#!/usr/bin/env bash
# Builds vaultpack and vaultunpack alone, then protects a file and restores
# it, in both modes.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== The demo: installs what building vaultpack and vaultunpack needs where it is missing" \
  "($(bash scripts/install-deps.sh --programs-only --list)), builds the two in build/demo," \
  "then protects a file and restores it, with a password and without"
bash scripts/install-deps.sh --programs-only
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build/demo --target vaultpack vaultunpack >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=build/demo/src
printf 'A file worth keeping safe.\n' >"$work/note.txt"

echo "== vaultpack with a password"
"$bin/vaultpack/vaultpack" "$work/note.txt" "$work/note.vp" "correct horse"
echo "== vaultunpack with the same password"
"$bin/vaultunpack/vaultunpack" "$work/note.vp" "$work/note.back" "correct horse"
cmp "$work/note.txt" "$work/note.back"
echo "== restored byte for byte"

echo "== vaultpack without a password (a key container in a scratch home)"
export HOME="$work/home" XDG_DATA_HOME=
mkdir -m 700 "$HOME"
"$bin/vaultpack/vaultpack" "$work/note.txt" "$work/note.kb"
"$bin/vaultunpack/vaultunpack" "$work/note.kb" "$work/note.kb.back"
cmp "$work/note.txt" "$work/note.kb.back"
echo "== restored byte for byte"
