#!/usr/bin/env bash
# One run per file, as a user protects a folder of documents one file at a
# time (bench/small_files.sh times it):
#
#   file_loop.sh SOURCES OUT FORM PROGRAM ARGUMENTS...
#
# runs PROGRAM once for every file of the folder SOURCES, its output going to
# the file of the same name in the folder OUT. FORM says where the names go:
#   tool     PROGRAM SOURCE DESTINATION ARGUMENTS...   (vaultpack, vaultunpack)
#   openssl  PROGRAM ARGUMENTS... -in SOURCE -out DESTINATION
#   none     PROGRAM ARGUMENTS...                       (the loop's own floor)
# Stops at the first run that fails.
set -eu

sources=$1
out=$2
form=$3
shift 3
for source in "$sources"/*; do
  destination="$out/${source##*/}"
  case "$form" in
    tool) "$1" "$source" "$destination" "${@:2}" ;;
    openssl) "$@" -in "$source" -out "$destination" ;;
    none) "$@" ;;
  esac
done
