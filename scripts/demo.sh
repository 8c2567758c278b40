#!/usr/bin/env bash
# Builds both programs, then protects a file and restores it, in both modes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target vaultpack vaultunpack >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=build/release/src
printf 'A file worth keeping safe.\n' >"$work/note.txt"

echo "== vaultpack with a password"
"$bin/vaultpack/vaultpack" "$work/note.txt" "$work/note.vp" "correct horse"
echo "== vaultunpack with the same password"
"$bin/vaultunpack/vaultunpack" "$work/note.vp" "$work/note.back" "correct horse"
cmp "$work/note.txt" "$work/note.back" && echo "== restored byte for byte"

echo "== vaultpack without a password (a key container in a scratch home)"
export HOME="$work/home" XDG_DATA_HOME=
mkdir -m 700 "$HOME"
"$bin/vaultpack/vaultpack" "$work/note.txt" "$work/note.kb"
"$bin/vaultunpack/vaultunpack" "$work/note.kb" "$work/note.kb.back"
cmp "$work/note.txt" "$work/note.kb.back" && echo "== restored byte for byte"
