#!/usr/bin/env bash
# Makes the fuzz targets' seed corpus with our own vaultpack and the test key:
#   make_seed_corpus.sh VAULTPACK KEY.pem CORPUS-DIRECTORY
# decrypt_file_fuzzer seeds are a mode byte (0: key-blob, 1: password) and a
# whole protected file; import_key_fuzzer seeds are the key blobs alone.
set -euo pipefail
vaultpack=$1
key=$2
corpus=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/.local/share/vaultpack"
chmod 700 "$work/home" "$work/home/.local" "$work/home/.local/share" "$work/home/.local/share/vaultpack"
install -m 600 "$key" "$work/home/.local/share/vaultpack/exchange-key.pem"

rm -rf "$corpus"
mkdir -p "$corpus/decrypt_file_fuzzer" "$corpus/import_key_fuzzer"
for length in 1 16 999 1000 1001 2500; do
  head -c "$length" /dev/zero | tr '\0' 'v' > "$work/plain-$length"
  HOME=$work/home "$vaultpack" "$work/plain-$length" "$work/kb-$length" > /dev/null
  HOME=$work/home "$vaultpack" "$work/plain-$length" "$work/pw-$length" fuzz > /dev/null
  { printf '\0'; cat "$work/kb-$length"; } > "$corpus/decrypt_file_fuzzer/key-blob-$length"
  { printf '\1'; cat "$work/pw-$length"; } > "$corpus/decrypt_file_fuzzer/password-$length"
  # The blob: after the 4-byte length, 140 bytes for the 1024-bit test key.
  tail -c +5 "$work/kb-$length" | head -c 140 > "$corpus/import_key_fuzzer/blob-$length"
done
touch "$corpus/made"
