#!/usr/bin/env bash
# The desktop program's --help and --version print and exit, without a
# display and before Qt could take an argument.
# Usage: check_help_and_version.sh FURNACE VERSION
set -u
furnace=$1 version=$2
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
failed=0
got=$("$furnace" --version) || failed=1
[ "$got" = "furnace $version" ] || { echo "--version printed: $got"; failed=1; }
"$furnace" a.txt --help >"${TMPDIR:-/tmp}/furnace-help.$$" || failed=1
head -1 "${TMPDIR:-/tmp}/furnace-help.$$" | grep -qx 'Usage: furnace \[--decimal-separator=C\] \[--\] \[CONSTANTS-FILE\]' ||
  { echo "--help printed: $(head -3 "${TMPDIR:-/tmp}/furnace-help.$$")"; failed=1; }
rm -f "${TMPDIR:-/tmp}/furnace-help.$$"
exit $failed
