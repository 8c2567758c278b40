#!/usr/bin/env bash
# Makes the fuzz targets' seed corpus with our own vaultpack, the test key
# and openssl:
#   make_seed_corpus.sh VAULTPACK KEY.pem CORPUS-DIRECTORY [OPENSSL]
# decrypt_file_fuzzer seeds are a mode byte (0: key-blob, 1: password) and a
# whole protected file; import_key_fuzzer seeds are the key blobs alone,
# key_blob_layout_fuzzer seeds the head of the key-blob files; key_file_fuzzer
# seeds are key files the loader takes or refuses, and pem_key_reading_fuzzer
# takes the same and a key with CR LF line ends; encrypted_key_reading_fuzzer
# seeds are openssl's encrypted PKCS #8 keys under the passphrase "fuzz" in
# the schemes vaultkey takes (with low counts, so that each is derived) and
# in some it refuses; session_key_unpadding_fuzzer
# seeds padded blocks for its 256-bit test pair; utf_text_fuzzer seeds names.
set -euo pipefail
vaultpack=$1
key=$2
corpus=$3
openssl=${4:-openssl}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/.local/share/vaultpack"
chmod 700 "$work/home" "$work/home/.local" "$work/home/.local/share" "$work/home/.local/share/vaultpack"
install -m 600 "$key" "$work/home/.local/share/vaultpack/exchange-key.pem"

rm -rf "$corpus"
mkdir -p "$corpus/decrypt_file_fuzzer" "$corpus/import_key_fuzzer" "$corpus/key_blob_layout_fuzzer" \
  "$corpus/key_file_fuzzer" "$corpus/session_key_unpadding_fuzzer" "$corpus/utf_text_fuzzer" \
  "$corpus/pem_key_reading_fuzzer" "$corpus/encrypted_key_reading_fuzzer"
for length in 1 16 999 1000 1001 2500; do
  head -c "$length" /dev/zero | tr '\0' 'v' > "$work/plain-$length"
  HOME=$work/home "$vaultpack" "$work/plain-$length" "$work/kb-$length" > /dev/null
  HOME=$work/home "$vaultpack" "$work/plain-$length" "$work/pw-$length" fuzz > /dev/null
  { printf '\0'; cat "$work/kb-$length"; } > "$corpus/decrypt_file_fuzzer/key-blob-$length"
  { printf '\1'; cat "$work/pw-$length"; } > "$corpus/decrypt_file_fuzzer/password-$length"
  # The blob: after the 4-byte length, 140 bytes for the 1024-bit test key.
  tail -c +5 "$work/kb-$length" | head -c 140 > "$corpus/import_key_fuzzer/blob-$length"
done
head -c 144 "$work/kb-1000" > "$corpus/key_blob_layout_fuzzer/header-1024-bit"
head -c 4 "$work/pw-1000" > "$corpus/key_blob_layout_fuzzer/password-file-head"

files=$corpus/key_file_fuzzer
cp "$key" "$files/pkcs8-1024"
"$openssl" pkey -in "$key" -traditional -out "$files/traditional-1024"
"$openssl" pkey -in "$key" -pubout -out "$files/public-only"
"$openssl" pkey -in "$key" -aes-128-cbc -passout pass:fuzz -out "$files/pass-phrase"
"$openssl" genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:512 -out "$files/rsa-512" 2> /dev/null
"$openssl" genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$files/ec-p256" 2> /dev/null
cp "$files"/* "$corpus/pem_key_reading_fuzzer/"
sed 's/$/\r/' "$key" > "$corpus/pem_key_reading_fuzzer/pkcs8-1024-crlf"

encrypted=$corpus/encrypted_key_reading_fuzzer
topk8() {  # name, options...
  local name=$1
  shift
  "$openssl" pkcs8 -topk8 -in "$key" -passout pass:fuzz -out "$encrypted/$name" "$@"
}
topk8 aes-256-cbc-sha256 -v2 aes-256-cbc -v2prf hmacWithSHA256 -iter 1
topk8 aes-128-cbc-sha1 -v2 aes-128-cbc -v2prf hmacWithSHA1 -iter 2
topk8 aes-256-cbc-sha1 -v2 aes-256-cbc -v2prf hmacWithSHA1 -iter 1000
topk8 aes-128-cbc-sha256 -v2 aes-128-cbc -v2prf hmacWithSHA256 -iter 2048
topk8 aes-192-cbc -v2 aes-192-cbc -iter 1
topk8 des3 -v2 des3 -iter 1
topk8 hmac-sha512 -v2 aes-256-cbc -v2prf hmacWithSHA512 -iter 1
topk8 pbes1-sha1-3des -v1 PBE-SHA1-3DES -iter 1
topk8 scrypt -scrypt -scrypt_N 2 -scrypt_r 1 -scrypt_p 1
"$openssl" pkey -in "$key" -aes256 -passout pass:fuzz -out "$encrypted/pkey-aes256"

# 00 02, 13 bytes of padding, 00 and a 16-byte key: a block of the 256-bit
# test pair.
blocks=$corpus/session_key_unpadding_fuzzer
{ printf '\0\2'; head -c 13 /dev/zero | tr '\0' 'p'; printf '\0'; printf 'k%.0s' {1..16}; } \
  > "$blocks/well-padded"
{ printf '\0\2'; head -c 10 /dev/zero | tr '\0' 'p'; printf '\0'; printf 'k%.0s' {1..19}; } \
  > "$blocks/key-of-19-bytes"

names=$corpus/utf_text_fuzzer
printf 'plain-name.txt' > "$names/ascii"
printf 'za\305\274\303\263\305\202\304\207 g\304\231\305\233l\304\205' > "$names/polish"
printf '\360\237\224\221 key' > "$names/four-byte"
printf 'bad\377\300\200\355\240\200end' > "$names/invalid"
touch "$corpus/made"
