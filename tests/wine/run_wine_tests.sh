#!/usr/bin/env bash
# Runs the Windows build under Wine: the end-to-end table against the .exe
# programs, and the checks that files cross between the Linux and the Windows
# builds. Builds nothing: build the dev and mingw presets first.
#
#   tests/wine/run_wine_tests.sh [--linux-build DIR] [--mingw-build DIR]
#
# Defaults: build/dev and build/mingw under the repository. Needs wine (with
# wine64), openssl, python3 and strace. Ends with "N passed, N failed" and exits
# non-zero when anything failed. Wine keeps its server's socket under TMPDIR;
# the suite takes TMPDIR as it finds it and hands it on to every run.
set -u -o pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
linux_build=$repo/build/dev
mingw_build=$repo/build/mingw
while [[ $# -gt 0 ]]; do
  case $1 in
    --linux-build) linux_build=$(realpath "$2"); shift 2 ;;
    --mingw-build) mingw_build=$(realpath "$2"); shift 2 ;;
    *) echo "usage: $0 [--linux-build DIR] [--mingw-build DIR]" >&2; exit 2 ;;
  esac
done

win_pack=$mingw_build/src/vaultpack/vaultpack.exe
win_unpack=$mingw_build/src/vaultunpack/vaultunpack.exe
win_key=$mingw_build/src/vaultkey/vaultkey.exe
# What vaultkey must not do: make an empty container, delete one, and unwrap
# a file's session key apart from the tools.
helper=$mingw_build/tests/wine/make_key_container.exe
no_handles_launcher=$mingw_build/tests/wine/run_without_standard_handles.exe
# The name rule beside Wine's own reading of names, and a program's console
# input mode before and after it.
device_rule=$mingw_build/tests/wine/device_name_rule.exe
console_mode_around=$mingw_build/tests/wine/console_mode_around.exe
# The server end of a named pipe, which starts the program it serves.
pipe_server=$mingw_build/tests/wine/pipe_server.exe
# A program's command line read from outside while it runs.
read_command_line=$mingw_build/tests/wine/read_command_line.exe
# A file opened for writing as another Windows program would.
open_for_writing=$mingw_build/tests/wine/open_for_writing.exe
linux_pack=$linux_build/src/vaultpack/vaultpack
linux_unpack=$linux_build/src/vaultunpack/vaultunpack
linux_key=$linux_build/src/vaultkey/vaultkey

# shellcheck source=../support/check_counts.sh
source "$repo/tests/support/check_counts.sh"

for tool in "$win_pack" "$win_unpack" "$win_key" "$helper" "$no_handles_launcher" "$device_rule" \
  "$console_mode_around" "$pipe_server" "$read_command_line" "$open_for_writing"; do
  if [[ ! -f $tool ]]; then
    echo "missing $tool: build the mingw preset first" >&2
    echo "0 passed, 1 failed"
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vaultpack-wine.XXXXXX")
# shellcheck source=wine_prefix.sh
source "$repo/tests/wine/wine_prefix.sh"
finish() {
  wine_prefix_stop
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM

if ! wine_prefix_start "$work/prefix"; then
  echo "0 passed, 1 failed"
  exit 1
fi

# Starts the wine server and its services again should they have stopped.
ensure_server() {
  if wineserver -p 2>/dev/null; then
    echo "NOTE the wine server had stopped before: $1; started it again"
    timeout 60 wine cmd.exe /c exit </dev/null >/dev/null 2>&1
  fi
}

# The programs run with the scratch directory as the working directory, so
# file names on the command line are the same for both builds.
scratch=$work/files
mkdir -p "$scratch"
cd "$scratch" || exit 1

win() { timeout 60 wine "$@"; }

# --- the user's default key container -----------------------------------------

# Password mode needs no container (CRYPT_VERIFYCONTEXT) and makes none, so
# show still finds none afterwards.
printf 'probe' >probe.txt
win "$win_pack" probe.txt probe.bin secret >no-container.out 2>no-container.err
status=$?
win "$win_unpack" probe.bin probe.back secret >no-container.back.out 2>&1
back_status=$?
if [[ $status == 0 && ! -s no-container.err && $back_status == 0 && $(<probe.back) == probe ]]; then
  pass "without a default container password mode protects and restores"
else
  fail "without a default container password mode protects and restores" "status $status, $back_status"
fi
win "$win_key" show >no-container.show.out 2>no-container.show.err
status=$?
expected_err=$'An error occurred in the program. \nThe default key container does not exist or cannot be opened.\n\nError number 80090016.'
if [[ $status == 3 && $(<no-container.show.err) == "$expected_err" && ! -s no-container.show.out ]]; then
  pass "vaultkey.exe show without a default container fails (80090016)"
else
  fail "vaultkey.exe show without a default container fails (80090016)" "status $status"
fi

# The pair's line as show prints it: "RSA <bits> SHA256:<hex>", worked out
# by openssl from a PEM pair.
openssl_line() {
  local bits digest
  bits=$(openssl pkey -in "$1" -noout -text 2>/dev/null | sed -n '1s/.*(\([0-9]*\) bit.*/\1/p')
  digest=$(openssl pkey -in "$1" -pubout -outform DER 2>/dev/null | sha256sum | cut -d' ' -f1)
  echo "RSA $bits SHA256:$digest"
}

# vaultkey.exe create on the fresh prefix: the container and a 3072-bit pair
# (the size in CryptGenKey's flags, as the Linux build makes it); a second
# create changes nothing.
win "$win_key" create >create.out 2>create.err
status=$?
win "$win_key" show >show.out 2>&1
wine_line=$(<show.out)
if [[ $status == 0 && ! -s create.err && $wine_line =~ ^RSA\ 3072\ SHA256:[0-9a-f]{64}$ &&
  $(<create.out) == "A key-exchange pair has been created: $wine_line" ]]; then
  pass "vaultkey.exe create makes the default container and a 3072-bit pair"
else
  fail "vaultkey.exe create makes the default container and a 3072-bit pair" "status $status, $(<create.out)"
fi
win "$win_key" create >create2.out 2>&1
check "a second vaultkey.exe create changes nothing" test "$(<create2.out)" = \
  "The default key container already holds a key-exchange pair: $wine_line"$'\n'"Nothing has been changed."
# The usage path waits for no key, even with standard input open and empty.
timeout 20 wine "$win_key" < <(exec sleep 30 2>/dev/null) >key-usage.out 2>&1
status=$?
check "vaultkey.exe without a command shows its usage and waits for no key" \
  test "$status" = 1 -a "$(head -1 key-usage.out)" = "Usage: vaultkey create | show | export [--encrypt] <file> | import <file>"

# --- password mode across the builds ------------------------------------------

ensure_server "password mode across the builds"

# The RC4 key of a password: MD5 of the first N bytes of its UTF-16LE form,
# N being its length in UTF-16 code units.
password_key() {
  python3 -c '
import hashlib, sys
units = sys.argv[1].encode("utf-16-le")
print(hashlib.md5(units[: len(units) // 2]).hexdigest())' "$1"
}
openssl_rc4() {  # openssl_rc4 KEY IN OUT
  openssl enc -rc4 -nosalt -K "$1" -provider legacy -provider default -in "$2" -out "$3"
}

have_linux=1
if [[ ! -x $linux_pack || ! -x $linux_unpack || ! -x $linux_key ]]; then
  have_linux=0
  fail "Linux build present" "missing $linux_pack, $linux_unpack or $linux_key: build the dev preset first"
fi

run_password_case() {  # run_password_case LENGTH PASSWORD
  local length=$1 password=$2 name="password mode, $1 bytes, password '$2'"
  local key
  key=$(password_key "$password")
  head -c "$length" /dev/urandom >"p$length.src"
  openssl_rc4 "$key" "p$length.src" "p$length.openssl" || { fail "$name: openssl"; return; }

  rm -f "p$length.win" "p$length.win.out"
  win "$win_pack" "p$length.src" "p$length.win" "$password" >"p$length.win.out" 2>&1
  check "$name: the Windows build writes what openssl writes" cmp -s "p$length.win" "p$length.openssl"
  rm -f "p$length.win.back"
  win "$win_unpack" "p$length.win" "p$length.win.back" "$password" >/dev/null 2>&1
  check "$name: the Windows build restores its own file" cmp -s "p$length.win.back" "p$length.src"

  [[ $have_linux == 1 ]] || return
  rm -f "p$length.lin" "p$length.lin.out" "p$length.lin.back" "p$length.cross"
  "$linux_pack" "p$length.src" "p$length.lin" "$password" >"p$length.lin.out" 2>&1
  check "$name: the Linux build writes what openssl writes" cmp -s "p$length.lin" "p$length.openssl"
  sed "s/p$length\.lin/p$length.win/g" "p$length.lin.out" >"p$length.lin.renamed"
  check "$name: both builds print the same bytes" cmp -s "p$length.lin.renamed" "p$length.win.out"
  win "$win_unpack" "p$length.lin" "p$length.cross" "$password" >/dev/null 2>&1
  check "$name: the Windows build restores the Linux file" cmp -s "p$length.cross" "p$length.src"
  "$linux_unpack" "p$length.win" "p$length.lin.back" "$password" >/dev/null 2>&1
  check "$name: the Linux build restores the Windows file" cmp -s "p$length.lin.back" "p$length.src"
}

run_password_case 999 abc
run_password_case 1000 'k🔑yz'
run_password_case 2500 'hasło €uro'

# --- no standard handles --------------------------------------------------------

# Started with no standard handles at all, as a detached process is, the
# tools write nothing and still do their work; a failure still fails.
no_handles() { win "$no_handles_launcher" "$(winepath -w "$1")" "${@:2}" </dev/null >no-handles.out 2>&1; }
rm -f no-handles.win no-handles.back
no_handles "$win_pack" p2500.src no-handles.win 'hasło €uro'
check "with no standard handles vaultpack.exe succeeds, writes nothing and its file is whole" \
  test $? = 0 -a ! -s no-handles.out
check "  ... the same file as with handles" cmp -s no-handles.win p2500.win
no_handles "$win_unpack" no-handles.win no-handles.back 'hasło €uro'
check "with no standard handles vaultunpack.exe restores it" cmp -s no-handles.back p2500.src
no_handles "$win_pack" p2500.src missing-folder/no-handles.win 'hasło €uro'
check "with no standard handles a failed run still ends with status 3" test $? = 3

# --- key-blob mode under Wine -------------------------------------------------

ensure_server "key-blob mode under Wine"

# Checks the head of a key-blob-mode file written under Wine for a source of
# LENGTH bytes: N = 396 (a 3072-bit pair) and the SIMPLEBLOB layout.
check_blob_layout() {  # check_blob_layout FILE LENGTH NAME
  local head
  head=$(head -c 16 "$1" | od -An -tx1 | tr -d ' \n')
  if [[ $head == 8c010000010200000168000000a40000 && $(stat -c %s "$1") == $((4 + 396 + $2)) ]]; then
    pass "$3: N = 396 and the SIMPLEBLOB layout"
  else
    fail "$3: N = 396 and the SIMPLEBLOB layout" "head $head, size $(stat -c %s "$1")"
  fi
}

# The blob length N at the head of a key-blob-mode file; fails when the file
# is too short to hold the length and the blob.
blob_length() {
  local n
  [[ $(stat -c %s "$1") -ge 4 ]] || return 1
  n=$(head -c 4 "$1" | od -An -tu4 | tr -d ' ')
  [[ $(stat -c %s "$1") -ge $((4 + n)) ]] && echo "$n"
}

# Unwraps the session key of FILE with the PEM pair and deciphers its body
# with openssl; the result goes to OUT.
openssl_unwrap() {  # openssl_unwrap FILE PEM OUT
  local n session
  n=$(blob_length "$1") || return 1
  tail -c +17 "$1" | head -c $((n - 12)) | python3 -c '
import sys; sys.stdout.buffer.write(sys.stdin.buffer.read()[::-1])' >"$1.wrapped"
  session=$(openssl pkeyutl -decrypt -inkey "$2" -in "$1.wrapped" | od -An -tx1 | tr -d ' \n')
  [[ ${#session} == 32 ]] || return 1
  tail -c +$((n + 5)) "$1" >"$1.body"
  openssl_rc4 "$session" "$1.body" "$3"
}

# restore_with_windows NAME PROTECTED SOURCE: vaultunpack.exe without a
# password restores the file, with no report and status 0; the helper, which
# hands the exchange key to the import itself, checks the blob apart from the
# tools.
restore_with_windows() {
  local name=$1 protected=$2 source=$3 status
  rm -f "$protected.back" "$protected.helper"
  win "$win_unpack" "$protected" "$protected.back" >"$protected.out" 2>"$protected.err"
  status=$?
  if [[ $status == 0 && ! -s $protected.err ]] && cmp -s "$protected.back" "$source"; then
    pass "$name: vaultunpack.exe restores it"
  else
    fail "$name: vaultunpack.exe restores it" "status $status, $(tr '\n' ' ' <"$protected.err")"
  fi
  win "$helper" --unwrap "$protected" "$protected.helper" >/dev/null 2>&1
  check "$name: Wine's provider unwraps it with the container's pair" cmp -s "$protected.helper" "$source"
}

head -c 2500 /dev/urandom >k.src
win "$win_pack" k.src k.win >k.win.out 2>&1
check_blob_layout k.win 2500 "a key-blob file written under Wine"
check "vaultpack.exe takes the pair that vaultkey.exe created" \
  grep -q '^The user public key has been retrieved. $' k.win.out
restore_with_windows "a key-blob file written under Wine" k.win k.src

# The Wine container's pair, exported by vaultkey.exe: a PKCS #8 PEM pair
# that openssl reads as it is, with the line show prints, kept from others.
rm -f wine-pair.pem
win "$win_key" export wine-pair.pem >export.out 2>export.err
status=$?
if [[ $status == 0 && $(<export.out) == "The key-exchange pair has been written to wine-pair.pem." ]] &&
  grep -q '^Warning: wine-pair.pem holds the key-exchange pair as an unencrypted private key' export.err &&
  cmp -s wine-pair.pem <(openssl pkey -in wine-pair.pem 2>/dev/null) &&
  [[ $(openssl_line wine-pair.pem) == "$wine_line" ]]; then
  pass "vaultkey.exe export writes the pair as PKCS #8 PEM with the line show prints"
else
  fail "vaultkey.exe export writes the pair as PKCS #8 PEM with the line show prints" "status $status"
fi
check "the exported file gives others no access (Wine maps its ACL to $(stat -c %A wine-pair.pem))" \
  test $(($(stat -c '0%a' wine-pair.pem) & 8#007)) = 0
openssl_unwrap k.win wine-pair.pem k.win.openssl
check "openssl unwraps the Wine session key and deciphers the body" cmp -s k.win.openssl k.src

# --- key-blob files across the builds -----------------------------------------

ensure_server "key-blob files across the builds"

if [[ $have_linux == 1 ]]; then
  # Windows to Linux: the pair that vaultkey.exe exported, imported by the
  # Linux vaultkey into a fresh container.
  linux_home=$work/linux-from-wine
  mkdir -m 0700 "$linux_home"
  XDG_DATA_HOME=$linux_home "$linux_key" import wine-pair.pem >import.lin.out 2>&1
  check "the Linux vaultkey imports the Wine-exported pair" \
    test "$(<import.lin.out)" = "The key-exchange pair has been imported: $wine_line"
  check "vaultkey show prints the same line for the Wine pair on both builds" \
    test "$(XDG_DATA_HOME=$linux_home "$linux_key" show 2>&1)" = "$wine_line"
  rm -f k.win.lin
  XDG_DATA_HOME=$linux_home "$linux_unpack" k.win k.win.lin >k.win.lin.out 2>&1
  check "a key-blob file written under Wine restores with the Linux build and the Wine pair" \
    cmp -s k.win.lin k.src

  # Linux to Windows: a pair made by the Linux build, imported into a fresh
  # Wine container.
  linux_home=$work/linux-own
  mkdir -m 0700 "$linux_home"
  head -c 1000 /dev/urandom >l.src
  XDG_DATA_HOME=$linux_home "$linux_pack" l.src l.lin >l.lin.out 2>&1
  linux_key_file=$linux_home/vaultpack/exchange-key.pem
  check "the Linux build creates its exchange pair" test -s "$linux_key_file"
  rm -f linux-pair.pem
  XDG_DATA_HOME=$linux_home "$linux_key" export linux-pair.pem >/dev/null 2>&1
  check "the Linux vaultkey exports its pair as the key file holds it" cmp -s linux-pair.pem "$linux_key_file"
  linux_line=$(XDG_DATA_HOME=$linux_home "$linux_key" show 2>&1)
  # vaultkey never replaces a pair: the Wine container is deleted by hand.
  win "$win_key" import linux-pair.pem >import.win.out 2>import.win.err
  status=$?
  check "vaultkey.exe refuses to replace the container's pair (status 2)" \
    test "$status" = 2 -a "$(head -1 import.win.err)" = \
    "The default key container already holds a key-exchange pair: $wine_line"
  win "$helper" --delete >/dev/null 2>&1
  win "$win_key" import linux-pair.pem >import.win.out 2>&1
  check "vaultkey.exe imports the Linux pair into a fresh default container" \
    test "$(<import.win.out)" = "The key-exchange pair has been imported: $linux_line"
  check "vaultkey show prints the same line for the Linux pair on both builds" \
    test "$(win "$win_key" show 2>&1)" = "$linux_line" -a "$linux_line" = "$(openssl_line "$linux_key_file")"
  rm -f linux-pair.win.pem
  win "$win_key" export linux-pair.win.pem >/dev/null 2>&1
  check "vaultkey.exe exports the Linux pair byte for byte as the Linux build does" \
    cmp -s linux-pair.win.pem linux-pair.pem
  restore_with_windows "a key-blob file written by the Linux build" l.lin l.src
  modulus_bits=$(openssl rsa -in "$linux_key_file" -noout -text 2>/dev/null |
    sed -n '1s/.*(\([0-9]*\) bit.*/\1/p')
  check "the Linux blob is 12 bytes plus the modulus of its pair" \
    test "$(blob_length l.lin)" = $((12 + modulus_bits / 8))
  openssl_unwrap l.lin "$linux_key_file" l.lin.openssl
  check "openssl unwraps the Linux session key and deciphers the body" cmp -s l.lin.openssl l.src

  # Backups under a passphrase, both ways: each build's encrypted export
  # opens with openssl and imports into a fresh container of the other.
  printf 'a pass phrase, typed\n' >passphrase.txt
  rm -f wine-backup.pem linux-backup.pem
  VAULTPACK_PASSWORD_FD=0 win "$win_key" export --encrypt wine-backup.pem <passphrase.txt \
    >wine-backup.out 2>&1
  check "vaultkey.exe export --encrypt writes a backup that openssl opens with the passphrase" \
    cmp -s <(openssl pkey -in wine-backup.pem -passin file:passphrase.txt 2>/dev/null) linux-pair.pem
  check "vaultkey.exe writes PBES2, PBKDF2 over hmacWithSHA256 and AES-256-CBC" \
    test "$(openssl asn1parse -in wine-backup.pem | grep -c -e ':PBES2' -e ':PBKDF2' \
      -e ':hmacWithSHA256' -e ':aes-256-cbc')" = 4
  mkdir -m 0700 "$work/linux-from-backup"
  XDG_DATA_HOME=$work/linux-from-backup VAULTPACK_PASSWORD_FD=0 "$linux_key" import wine-backup.pem \
    <passphrase.txt >import.backup.lin.out 2>&1
  check "the Linux vaultkey imports the backup that vaultkey.exe wrote" \
    test "$(<import.backup.lin.out)" = "The key-exchange pair has been imported: $linux_line"
  XDG_DATA_HOME=$linux_home VAULTPACK_PASSWORD_FD=0 "$linux_key" export --encrypt linux-backup.pem \
    <passphrase.txt >/dev/null 2>&1
  win "$helper" --delete >/dev/null 2>&1
  win "$helper" >/dev/null 2>&1
  printf 'a pass phrase, mistyped\n' >wrong-passphrase.txt
  VAULTPACK_PASSWORD_FD=0 win "$win_key" import linux-backup.pem <wrong-passphrase.txt \
    >import.backup.wrong.out 2>&1
  status=$?
  check "vaultkey.exe refuses the Linux backup under a wrong passphrase (status 3) and stores nothing" \
    test "$status" = 3 -a "$(win "$win_key" show >/dev/null 2>&1; echo $?)" = 3
  VAULTPACK_PASSWORD_FD=0 win "$win_key" import linux-backup.pem <passphrase.txt \
    >import.backup.win.out 2>&1
  check "vaultkey.exe imports the backup that the Linux build wrote" \
    test "$(<import.backup.win.out)" = "The key-exchange pair has been imported: $linux_line"

  # A file wrapped for another pair: the Wine container now holds the Linux
  # pair, and k.win was written for the one made under Wine, both 3072 bits.
  # The blob is as long as the Linux pair makes it, so the import fails with
  # NTE_BAD_DATA when the wrapped key does not unwrap, as in the Linux build,
  # and the destination stays empty.
  printf '%s\n' 'The source encrypted file, k.win, is open. ' 'The destination file, k.wrong, is open. ' \
    'A cryptographic provider has been acquired. ' >k.wrong.out.expected
  printf '%s\n' 'An error occurred in the program. ' 'Error during CryptImportKey!/n' \
    'Error number 80090005.' 'An error occurred in the program. ' 'Error decrypting file!' '' \
    'Error number 80090005.' >k.wrong.err.expected
  rm -f k.wrong
  win "$win_unpack" k.win k.wrong >k.wrong.out 2>k.wrong.err
  status=$?
  if [[ $status == 3 && -f k.wrong && ! -s k.wrong ]] && cmp -s k.wrong.out k.wrong.out.expected &&
    cmp -s k.wrong.err k.wrong.err.expected; then
    pass "vaultunpack.exe refuses a file wrapped for another pair at the import (80090005)"
  else
    fail "vaultunpack.exe refuses a file wrapped for another pair at the import (80090005)" \
      "status $status, $(tr '\n' ' ' <k.wrong.err)"
  fi
fi

# --- named pipes ----------------------------------------------------------------

ensure_server "named pipes"

# A pipe named \\.\pipe\NAME as the source and as the destination, served by
# pipe_server.exe, which starts the tool once the pipe is there. Its length is
# not known: the source is taken once its first read gives a byte (the server
# sends one byte, pauses, then the rest), its end is the server's closing, and
# a pipe destination is never measured.
pipe_run() {  # pipe_run send|receive FILE NAME PAUSE PROGRAM ARGUMENT...
  win "$pipe_server" "$@" </dev/null
}
pipe_lines() {  # the lines of a successful password-mode vaultpack run
  printf '%s\n' "The source plaintext file, $1, is open. " "The destination file, $2, is open. " \
    'A cryptographic provider has been acquired. ' 'A hash object has been created. ' \
    'The password has been added to the hash. ' 'An encryption key is derived from the password hash. ' \
    'Memory has been allocated for the buffer. ' "Encryption of the file $1 was successful. " \
    "The encrypted data is in file $2."
}
rm -f pipe.src.win pipe.dst.win
pipe_run send p2500.src vp-source 1 "$win_pack" '\\.\pipe\vp-source' pipe.src.win 'hasło €uro' \
  >pipe.src.out 2>pipe.src.err
status=$?
pipe_lines '\\.\pipe\vp-source' pipe.src.win >pipe.src.expected
if [[ $status == 0 && ! -s pipe.src.err ]] && cmp -s pipe.src.out pipe.src.expected &&
  cmp -s pipe.src.win p2500.openssl; then
  pass "vaultpack.exe takes a named pipe as its source: its lines, and what openssl writes"
else
  fail "vaultpack.exe takes a named pipe as its source: its lines, and what openssl writes" \
    "status $status, $(head -c 300 pipe.src.err | tr '\n' ' ')"
fi
pipe_run receive pipe.dst.win vp-destination 0 "$win_pack" p2500.src '\\.\pipe\vp-destination' \
  'hasło €uro' >pipe.dst.out 2>pipe.dst.err
status=$?
pipe_lines p2500.src '\\.\pipe\vp-destination' >pipe.dst.expected
if [[ $status == 0 && ! -s pipe.dst.err ]] && cmp -s pipe.dst.out pipe.dst.expected &&
  cmp -s pipe.dst.win p2500.openssl; then
  pass "vaultpack.exe writes into a named pipe: its lines, and what openssl writes"
else
  fail "vaultpack.exe writes into a named pipe: its lines, and what openssl writes" \
    "status $status, $(head -c 300 pipe.dst.err | tr '\n' ' ')"
fi
rm -f pipe.back
pipe_run send p2500.win vp-unpack 999 "$win_unpack" '\\.\pipe\vp-unpack' pipe.back 'hasło €uro' \
  >/dev/null 2>&1
check "vaultunpack.exe restores a password-mode file from a named pipe" cmp -s pipe.back p2500.src
# Key-blob mode both ways: the header goes into the pipe, and comes out of
# one, cut after 100 bytes by the server's pause.
rm -f pipe.kb pipe.kb.back
pipe_run receive pipe.kb vp-kb-out 0 "$win_pack" k.src '\\.\pipe\vp-kb-out' >/dev/null 2>&1
pipe_run send pipe.kb vp-kb-in 100 "$win_unpack" '\\.\pipe\vp-kb-in' pipe.kb.back >/dev/null 2>&1
check "key-blob mode through named pipes both ways restores the source" cmp -s pipe.kb.back k.src
# An empty pipe: the empty-source guard, status 2, no destination made.
: >empty.src
rm -f pipe.empty
pipe_run send empty.src vp-empty 0 "$win_pack" '\\.\pipe\vp-empty' pipe.empty pw \
  >pipe.empty.out 2>pipe.empty.err
status=$?
check "an empty named pipe is refused as an empty source (status 2) and nothing is made" test \
  "$status" = 2 -a "$(<pipe.empty.out)" = "Blad! Plik z danymi do szyfrowania jest pusty" -a \
  ! -s pipe.empty.err -a ! -e pipe.empty
# A reader that leaves after 100000 bytes: status 3, with the code of a pipe
# being closed, as the Linux build gives it.
head -c 4000000 /dev/urandom >pipe.long.src
pipe_run receive pipe.part vp-leaving 100000 "$win_pack" pipe.long.src '\\.\pipe\vp-leaving' pw \
  >/dev/null 2>pipe.part.err
status=$?
printf '%s\n' 'An error occurred in the program. ' 'Error writing ciphertext.' '' 'Error number e8.' \
  'An error occurred in the program. ' 'Error encrypting file!' '' 'Error number e8.' >pipe.part.expected
if [[ $status == 3 ]] && cmp -s pipe.part.err pipe.part.expected; then
  pass "a named pipe whose reader leaves fails the run with status 3 and e8"
else
  fail "a named pipe whose reader leaves fails the run with status 3 and e8" \
    "status $status, $(head -c 300 pipe.part.err | tr '\n' ' ')"
fi
rm -f pipe.long.src pipe.part

# --- the flush before success ----------------------------------------------

ensure_server "the flush before success"

# A success is on stable storage: under Wine, FlushFileBuffers is an fsync
# that the program's own process makes, on the destination, and it comes
# before the success line.
flushed_before_success() {  # flushed_before_success DESTINATION SUCCESS_TEXT PROGRAM ARGUMENT...
  local destination=$1 success=$2 flush_at success_at
  shift 2
  local attempt status
  # Wine now and then fails to start a program (status 1, nothing done), as
  # the end-to-end harness knows: such a run is made once more.
  for attempt in 1 2; do
    rm -f "$destination" flush.trace
    timeout 60 strace -f -y -s 100 -e trace=fsync,fdatasync,write -o flush.trace wine "$@" \
      </dev/null >/dev/null 2>&1
    status=$?
    [[ $status == 1 && ! -e $destination ]] || break
  done
  if [[ $status != 0 ]]; then
    echo "  status $status (attempt $attempt)"
    return 1
  fi
  flush_at=$(grep -n -F "<$(realpath "$destination")>) = 0" flush.trace |
    grep -E '^[0-9]+:[0-9]+ +f(data)?sync\(' | head -1 | cut -d: -f1)
  success_at=$(grep -n -F "$success" flush.trace | head -1 | cut -d: -f1)
  [[ -n $flush_at && -n $success_at && $flush_at -lt $success_at ]] && return 0
  echo "  flush at line ${flush_at:-none}, success at line ${success_at:-none} of the trace:"
  grep -E 'f(data)?sync\(|exited' flush.trace | tail -5
  return 1
}
if ! command -v strace >/dev/null; then
  fail "strace present" "install it with scripts/install-deps.sh --with-windows"
else
  check "vaultpack.exe with a password flushes its destination before its success line" \
    flushed_before_success flush-pw.win "was successful" "$win_pack" p2500.src flush-pw.win 'hasło €uro'
  check "vaultpack.exe with the key pair flushes its destination before its success line" \
    flushed_before_success flush-kb.win "was successful" "$win_pack" k.src flush-kb.win
  check "vaultunpack.exe with a password flushes its destination before its success line" \
    flushed_before_success flush-pw.back "was successful" "$win_unpack" flush-pw.win flush-pw.back 'hasło €uro'
  check "vaultunpack.exe with the key pair flushes its destination before its success line" \
    flushed_before_success flush-kb.back "was successful" "$win_unpack" flush-kb.win flush-kb.back
  check "  ... the password-mode file restores its source" cmp -s flush-pw.back p2500.src
  check "  ... the key-blob file restores its source" cmp -s flush-kb.back k.src
  check "vaultkey.exe export flushes the file it writes before its success line" \
    flushed_before_success flush-pair.pem "has been written to" "$win_key" export flush-pair.pem
  rm -f flush-pair.pem flush.trace
fi

# --- a source rewritten during a run -------------------------------------------

ensure_server "a source rewritten during a run"

# Another program writes 4 bytes that the run has read and 4 that it has not,
# in place, while the run is held at its destination, a FIFO that is read
# only once that is done. Under Wine the run's share mode keeps a Windows
# writer out; a Linux program's writes reach the file all the same, and both
# builds fail the run at the read step with 3ee, with the same report.
rewritten_run() {  # rewritten_run WINDOWS(0|1) PROGRAM...: the run's status
  local windows=$1 reader run status
  shift
  head -c 8000000 /dev/urandom >rewritten.src
  rm -f rewritten.fifo
  mkfifo rewritten.fifo
  "$@" rewritten.src rewritten.fifo pw </dev/null >rewritten.out 2>rewritten.err &
  run=$!
  exec {reader}<rewritten.fifo
  head -c 10 <&"$reader" >/dev/null
  if [[ $windows == 1 ]]; then
    win "$open_for_writing" rewritten.src </dev/null >rewritten.writer 2>&1
  fi
  printf 'ABCD' | dd of=rewritten.src bs=1 seek=10 conv=notrunc status=none
  printf 'WXYZ' | dd of=rewritten.src bs=1 seek=7999990 conv=notrunc status=none
  cat <&"$reader" >/dev/null
  exec {reader}<&-
  wait "$run"
  status=$?
  rm -f rewritten.src rewritten.fifo
  return "$status"
}
printf '%s\n' 'An error occurred in the program. ' 'Error reading plaintext!' '' 'Error number 3ee.' \
  'An error occurred in the program. ' 'Error encrypting file!' '' 'Error number 3ee.' >rewritten.expected
rewritten_run 1 win "$win_pack"
status=$?
check "while vaultpack.exe reads its source, a Windows writer is kept out (20)" \
  test "$(tr -d '\r' <rewritten.writer)" = 20
if [[ $status == 3 ]] && cmp -s rewritten.err rewritten.expected; then
  pass "a source rewritten in place during a vaultpack.exe run fails it at the read step (3ee)"
else
  fail "a source rewritten in place during a vaultpack.exe run fails it at the read step (3ee)" \
    "status $status, $(head -c 300 rewritten.err | tr '\n' ' ')"
fi
if [[ $have_linux == 1 ]]; then
  rewritten_run 0 "$linux_pack"
  status=$?
  check "  ... and the Linux build reports it the same way" test "$status" = 3 -a \
    "$(<rewritten.err)" = "$(<rewritten.expected)"
fi
rm -f rewritten.out rewritten.err rewritten.expected rewritten.writer

# --- the console -------------------------------------------------------------

ensure_server "the console"

printf '%s\n%s\n%s' 'Usage: <example.exe> <source file> <destination file> | <password>' \
  '<password> is optional.' 'Press any key to exit.' >usage.expected
for stdin_form in "/dev/null" "one byte" "closed"; do
  case $stdin_form in
    /dev/null) win "$win_pack" probe.txt </dev/null >usage.out 2>usage.err ;;
    "one byte") printf 'x' | win "$win_pack" probe.txt >usage.out 2>usage.err ;;
    closed) win "$win_pack" <&- >usage.out 2>usage.err ;;
  esac
  status=$?
  if [[ $status == 1 ]] && cmp -s usage.out usage.expected && [[ ! -s usage.err ]]; then
    pass "usage text and status 1 with standard input $stdin_form"
  else
    fail "usage text and status 1 with standard input $stdin_form" "status $status"
  fi
done
printf 'plain' >'źródło ✓.txt'
rm -f 'cel ✓.bin'
win "$win_pack" 'źródło ✓.txt' 'cel ✓.bin' 'x' >names.out 2>&1
check "a non-ASCII file name is printed as UTF-8 to a redirected stream" \
  grep -q '^The source plaintext file, źródło ✓.txt, is open. $' names.out

check "the usage path on a terminal waits for one key, read without echo" \
  timeout 90 python3 "$repo/tests/wine/usage_on_terminal.py" "$(command -v wine)" "$win_pack"

# --- the password channel and the command line ------------------------------------

ensure_server "the password channel and the command line"

# The password from a file on standard input (CR LF, as Windows writes a
# line): the file that the argument makes, on both builds.
printf '%s\r\n' 'hasło €uro' >channel-password.txt
rm -f channel.win channel.back
VAULTPACK_PASSWORD_FD=0 win "$win_pack" p2500.src channel.win <channel-password.txt >/dev/null 2>&1
check "vaultpack.exe takes the password from a file on standard input: the file the argument makes" \
  cmp -s channel.win p2500.win
VAULTPACK_PASSWORD_FD=0 win "$win_unpack" channel.win channel.back <channel-password.txt >/dev/null 2>&1
check "vaultunpack.exe takes it the same way and restores the file" cmp -s channel.back p2500.src
if [[ $have_linux == 1 ]]; then
  rm -f channel.lin
  VAULTPACK_PASSWORD_FD=3 "$linux_pack" p2500.src channel.lin 3<channel-password.txt >/dev/null 2>&1
  check "the Linux build writes the same file from descriptor 3" cmp -s channel.lin channel.win
fi
VAULTPACK_PASSWORD_FD=3 win "$win_pack" p2500.src channel-3.win 3<channel-password.txt \
  </dev/null >/dev/null 2>channel-3.err
status=$?
check "vaultpack.exe refuses descriptor 3 with exit 2 and opens nothing" test "$status" = 2 -a ! -e channel-3.win \
  -a "$(<channel-3.err)" = "VAULTPACK_PASSWORD_FD names descriptor 3; on Windows the password can come from descriptor 0 alone (standard input: a file, a pipe or the console); nothing has been opened."
# On a console: the prompts, the echo off, the same file.
rm -f channel-console.win channel-console.back
check "on a console vaultpack.exe asks twice for the password, without echo" \
  timeout 120 python3 "$repo/tests/wine/password_on_terminal.py" 2 'hasło €uro' "$(command -v wine)" \
  "$win_pack" p2500.src channel-console.win
check "  ... and writes the file that the argument makes" cmp -s channel-console.win p2500.win
check "on a console vaultunpack.exe asks once, without echo" \
  timeout 120 python3 "$repo/tests/wine/password_on_terminal.py" 1 'hasło €uro' "$(command -v wine)" \
  "$win_unpack" channel-console.win channel-console.back
check "  ... and restores the file" cmp -s channel-console.back p2500.src

# A second program reads the tool's command line from its process
# parameters once the tool is at work (its destination holds bytes), as
# Task Manager or WMI would: the password is no longer there.
truncate -s 512M command-line.src
rm -f command-line.win command-line.back
seen_line() {  # seen_line DESTINATION PROGRAM ARGUMENT...
  win "$read_command_line" "$1" "${@:2}" </dev/null 2>/dev/null | tail -1
}
seen=$(seen_line command-line.win "$win_pack" command-line.src command-line.win 'a secret of the command line')
check "read from outside during a run, vaultpack.exe's command line holds no password ($seen)" \
  test "${seen/command-line.src/}" != "$seen" -a "${seen/secret/}" = "$seen"
seen=$(seen_line command-line.back "$win_unpack" command-line.win command-line.back 'a secret of the command line')
check "read from outside during a run, vaultunpack.exe's command line holds no password ($seen)" \
  test "${seen/command-line.win/}" != "$seen" -a "${seen/secret/}" = "$seen"
check "  ... and the run restores the source" cmp -s command-line.back command-line.src
rm -f command-line.src command-line.win command-line.back

# --- the progress line ---------------------------------------------------------

ensure_server "the progress line"

# A source that takes the programs well over the quiet first second (a
# sparse file, so nothing is written for it). Redirected, not one byte of
# the line may reach either stream; on a terminal the line is drawn and the
# screen still holds exactly the tools' own lines.
truncate -s 512M long.src
printf '%s\n' 'The source plaintext file, long.src, is open. ' 'The destination file, long.win, is open. ' \
  'A cryptographic provider has been acquired. ' 'A hash object has been created. ' \
  'The password has been added to the hash. ' 'An encryption key is derived from the password hash. ' \
  'Memory has been allocated for the buffer. ' 'Encryption of the file long.src was successful. ' \
  'The encrypted data is in file long.win.' >long.pack.expected
printf '%s\n' 'The source encrypted file, long.win, is open. ' 'The destination file, long.back, is open. ' \
  'A cryptographic provider has been acquired. ' 'Decryption of the file long.win was successful. ' \
  'The decrypted data is in file long.back.' >long.unpack.expected
long_run() {  # long_run NAME EXPECTED PROGRAM ARGUMENT...: redirected, unchanged, over a second
  local name=$1 expected=$2 started elapsed status
  shift 2
  started=$EPOCHREALTIME
  win "$@" >long.out 2>long.err
  status=$?
  elapsed=$(python3 -c "print(round($EPOCHREALTIME - $started, 1))")
  if [[ $status == 0 ]] && cmp -s long.out "$expected" && [[ ! -s long.err ]] &&
    python3 -c "import sys; sys.exit(0 if $elapsed > 1.2 else 1)"; then
    pass "$name (${elapsed} s)"
  else
    fail "$name" "status $status, ${elapsed} s (more than 1.2 s needed), $(head -c 300 long.err | tr '\n' ' ')"
  fi
}
rm -f long.win long.back
long_run "a long vaultpack.exe run with both streams redirected writes exactly its lines" \
  long.pack.expected "$win_pack" long.src long.win secret
long_run "a long vaultunpack.exe run with both streams redirected writes exactly its lines" \
  long.unpack.expected "$win_unpack" long.win long.back secret
check "  ... and restores the long source" cmp -s long.back long.src
rm -f long.win long.back
check "on a console the progress line is drawn and the screen holds exactly vaultpack.exe's lines" \
  python3 "$repo/tests/wine/progress_on_terminal.py" on long.pack.expected "$(command -v wine)" \
  "$win_pack" long.src long.win secret
rm -f long.win
check "on a console VAULTPACK_PROGRESS=0 turns the progress line off" \
  env VAULTPACK_PROGRESS=0 python3 "$repo/tests/wine/progress_on_terminal.py" off long.pack.expected "$(command -v wine)" \
  "$win_pack" long.src long.win secret
rm -f long.src long.win long.out long.err

# --- destinations that Windows turns into devices -----------------------------

ensure_server "destinations that Windows turns into devices"

# The guard's name rule against Wine's own reading of each name
# (GetFullPathNameW, through device_name_rule.exe): NAME|WINE|RULE, "-" for
# a file. Wine maps the superscript digits of COM¹ to COM³ and LPT¹ to LPT³
# to nothing, where Windows documents them as devices; the rule takes
# Windows's side, so such a name is refused under Wine although Wine would
# make a file.
device_rule_cases=(
  'nul.vp|NUL|NUL' 'backup\nul.vp|NUL|NUL' 'backup/NUL.tar.gz|NUL|NUL' 'NUL.|NUL|NUL'
  'nul |NUL|NUL' 'nul:|NUL|NUL' 'nul:stream|NUL|NUL' 'nul .txt|NUL|NUL' 'C:\nul.vp|NUL|NUL'
  'c:nul|NUL|NUL' 'con.vp|CON|CON' 'Prn.txt|PRN|PRN' 'aux|AUX|AUX' 'COM1|COM1|COM1'
  'com9 .vp|COM9|COM9' 'LPT1|LPT1|LPT1' 'lpt9.a.b|LPT9|LPT9' 'CONIN$|CONIN$|CONIN$'
  'conout$.txt|CONOUT$|CONOUT$' 'backup\CONOUT$|CONOUT$|CONOUT$' 'COM¹|-|COM¹'
  'lpt³.vp|-|LPT³' 'COM0|-|-' 'LPT0.vp|-|-' 'COM10|-|-' 'nulx|-|-' ' nul|-|-' 'nul\|-|-'
  '\\.\NUL|-|-' '//./nul|-|-' '\\?\C:\backup\nul|-|-' '\\server\share\nul.vp|-|-'
)
names=()
expected_rule=""
for entry in "${device_rule_cases[@]}"; do
  names+=("${entry%%|*}")
  expected_rule+="${entry#*|}"$'\n'
done
win "$device_rule" "${names[@]}" </dev/null >device-rule.out 2>&1
if [[ $(<device-rule.out) == "${expected_rule%$'\n'}" ]]; then
  pass "the name rule reads ${#names[@]} names as Wine does, the superscript digits as Windows does"
else
  fail "the name rule reads ${#names[@]} names as Wine does, the superscript digits as Windows does" \
    "$(diff <(printf '%s' "$expected_rule") device-rule.out | tr '\n' ' ')"
fi

# Each destination through both tools and vaultkey export: exit 2, the
# refusal's line, nothing made anywhere, the source untouched.
mkdir -p devices/backup
printf 'the only copy of a thesis' >devices/thesis.txt
cp devices/thesis.txt "$work/thesis.original"
device_run() {  # device_run TOOL DESTINATION, in the folder devices
  case $1 in
    vaultpack.exe) (cd devices && win "$win_pack" thesis.txt "$2" pw) ;;
    vaultunpack.exe) (cd devices && win "$win_unpack" thesis.txt "$2" pw) ;;
    vaultkey.exe) (cd devices && win "$win_key" export "$2") ;;
  esac </dev/null >"$work/device.out" 2>"$work/device.err"
}
device_destinations=('nul.vp|NUL' 'backup\nul.vp|NUL' 'NUL|NUL' 'NUL.|NUL' 'nul |NUL' 'nul:|NUL'
  'con.vp|CON' 'COM9.vp|COM9')
for entry in "${device_destinations[@]}"; do
  destination=${entry%%|*}
  device=${entry#*|}
  for tool in vaultpack.exe vaultunpack.exe vaultkey.exe; do
    name="$tool into '$destination'"
    find "$scratch" | sort >"$work/tree.before"
    device_run "$tool" "$destination"
    status=$?
    if [[ $status == 2 && ! -s $work/device.out &&
      $(<"$work/device.err") == "The name $destination stands for the device $device on this system: no file would be written." ]] &&
      cmp -s devices/thesis.txt "$work/thesis.original" &&
      find "$scratch" | sort | cmp -s - "$work/tree.before"; then
      pass "$name: refused with exit 2, nothing made, the source untouched"
    else
      fail "$name: refused with exit 2, nothing made, the source untouched" \
        "status $status, $(tr '\n' ' ' <"$work/device.err")"
    fi
  done
done

# What the name rule cannot foresee, the open shows: a name that leads to
# the null device (a Unix symbolic link here, a link or a mount point on
# Windows) is closed again and refused the same way, unwritten.
ln -s /dev/null devices/link.vp
device_run vaultpack.exe link.vp
status=$?
check "a name that opens as a device is refused after the open with exit 2" test "$status" = 2 -a \
  "$(<"$work/device.err")" = "The name link.vp stands for a device on this system, not a file: no file would be written." -a \
  "$(<"$work/device.out")" = "The source plaintext file, thesis.txt, is open. "
rm -f devices/link.vp
# A device named by its device path is what the user asked for.
device_run vaultpack.exe '\\.\NUL'
check "a destination named by its device path (\\\\.\\NUL) is written as it is" \
  grep -q '^The encrypted data is in file \\\\.\\NUL.$' "$work/device.out"

# --- stops from the console -------------------------------------------------------

ensure_server "stops from the console"

# Ctrl-C typed at a long run on a console (through a pty): status 3, and the
# screen holds the run's lines up to the piece loop and the stop's line.
truncate -s 512M long.src
printf '%s\n' 'The source plaintext file, long.src, is open. ' 'The destination file, long.win, is open. ' \
  'A cryptographic provider has been acquired. ' 'A hash object has been created. ' \
  'The password has been added to the hash. ' 'An encryption key is derived from the password hash. ' \
  'Memory has been allocated for the buffer. ' \
  'Stopped before the end: the destination file long.win may hold part of the output.' >long.stop.expected
rm -f long.win
check "Ctrl-C during a long vaultpack.exe run on a console: status 3 and the stop's line" \
  timeout 120 python3 "$repo/tests/wine/stop_on_terminal.py" run long.stop.expected "$(command -v wine)" \
  "$win_pack" long.src long.win secret
check "  ... the destination holds part of the output" test "$(stat -c %s long.win)" -lt "$(stat -c %s long.src)"
rm -f long.src long.win
check "Ctrl-C at the key wait: status 1, the stop's line, the console's input mode given back" \
  timeout 90 python3 "$repo/tests/wine/stop_on_terminal.py" key-wait "$(command -v wine)" \
  "$console_mode_around" "$win_pack"
# Ctrl-C at moments up to and past the end of a run, the last write and the
# success lines among them: each run either finished (status 0, its
# success lines) or stopped (status 3, the stop's line), never a mix.
truncate -s 128M short.src
rm -f short.win
started=$EPOCHREALTIME
win "$win_pack" short.src short.win secret >/dev/null 2>&1
run_seconds=$(python3 -c "print($EPOCHREALTIME - $started)")
outcomes=""
for fraction in 0.2 0.7 0.9 0.95 1.0 1.05 1.2; do
  rm -f short.win
  outcome=$(timeout 90 python3 "$repo/tests/wine/stop_on_terminal.py" at \
    "$(python3 -c "print($run_seconds * $fraction)")" 'The encrypted data is in file short.win.' \
    "$(command -v wine)" "$win_pack" short.src short.win secret) || outcome="wrong: $outcome"
  outcomes+="$outcome "
done
check "Ctrl-C at 7 moments of a run, its end among them: finished or stopped, never both ($outcomes)" \
  test "${outcomes/wrong/}" = "$outcomes"
rm -f short.src short.win

# --- paths longer than 260 characters -------------------------------------------

ensure_server "paths longer than 260 characters"

# The programs carry their manifest (as the resource of type 24, number 1):
# long paths, the supportedOS entries of current Windows, asInvoker.
manifest=$repo/src/platform/win32/vaultpack.manifest
for program in "$win_pack" "$win_unpack" "$win_key"; do
  check "${program##*/} holds its application manifest" python3 -c '
import sys
import xml.etree.ElementTree as tree
manifest = open(sys.argv[1], "rb").read()
if manifest not in open(sys.argv[2], "rb").read():
    sys.exit(1)
text = tree.tostring(tree.fromstring(manifest))
for wanted in (b"longPathAware>true<", b"level=\"asInvoker\"", b"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"):
    if wanted not in text:
        sys.exit(1)' "$manifest" "$program"
  check "  ... as resource 24/1" bash -c "x86_64-w64-mingw32-objdump -p '$program' |
    tr -s ' ' | grep -A3 'Entry: ID: 0x000018' | grep -q 'Entry: ID: 0x000001'"
done
# A round trip through a folder whose path is over 300 characters long.
long_dir=long-$(printf 'a%.0s' {1..60})/$(printf 'b%.0s' {1..60})/$(printf 'c%.0s' {1..60})/$(printf 'd%.0s' {1..60})/$(printf 'e%.0s' {1..40})
mkdir -p "$long_dir"
long_source="$long_dir/source with a long name.bin"
head -c 2500 /dev/urandom >"$long_source"
win "$win_pack" "$long_source" "$long_dir/protected with a long name.vp" 'a password' >long-path.out 2>&1
status=$?
win "$win_unpack" "$long_dir/protected with a long name.vp" "$long_dir/restored with a long name.bin" \
  'a password' >>long-path.out 2>&1
if [[ $status == 0 && ${#long_source} -gt 300 ]] &&
  cmp -s "$long_source" "$long_dir/restored with a long name.bin" &&
  ! cmp -s "$long_source" "$long_dir/protected with a long name.vp"; then
  pass "a round trip through a path of ${#long_source} characters"
else
  fail "a round trip through a path of ${#long_source} characters" "status $status, $(tail -3 long-path.out | tr '\n' ' ')"
fi
rm -rf "${long_dir%%/*}"

# --- the end-to-end table against the Windows build ---------------------------

ensure_server "the end-to-end table against the Windows build"

e2e=$linux_build/tests/e2e/vaultpack_e2e_tests
if [[ ! -x $e2e ]]; then
  fail "end-to-end table under Wine" "no $e2e: build the dev preset first"
else
  # A fresh default container with no exchange pair, as a new user has it;
  # the cases whose output depends on it start it over with the helper.
  win "$helper" --delete >/dev/null 2>&1
  win "$helper" >/dev/null 2>&1
  tools=$work/tools
  mkdir -p "$tools"
  cp "$win_pack" "$win_unpack" "$win_key" "$tools/"
  if VAULTPACK_TOOL_DIR=$tools VAULTPACK_TOOL_SUFFIX=.exe VAULTPACK_TOOL_LAUNCHER=$(command -v wine) \
    VAULTPACK_KEY_CONTAINER_HELPER=$helper timeout 600 "$e2e" --gtest_brief=1 >e2e.log 2>&1; then
    pass "end-to-end table under Wine ($(grep -o 'PASSED  \] [0-9]* test' e2e.log | grep -o '[0-9]*') cases passed)"
  else
    cat e2e.log
    fail "end-to-end table under Wine"
  fi
fi

# Every run reached the one server started above: a run that lost TMPDIR
# would have started a server of its own under /tmp.
if [[ $(realpath -m "${TMPDIR:-/tmp}") != /tmp ]]; then
  name=$(wine_server_directory)
  check "every run used the suite's one wine server" test -n "$name" -a ! -e "/tmp/$name"
fi

echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
