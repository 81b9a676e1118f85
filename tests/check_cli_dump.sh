#!/usr/bin/env bash
# --dump-constants of a constants file: its output holds all 129 fields, reads
# back to itself, and a run over it gives the same standard output, standard
# error and exit status as a run over the original file.
# Usage: check_cli_dump.sh CLI CONSTANTS-FILE [ARG...]
set -u
cli=$1 file=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cli" "$@" --dump-constants "$file" >"$work/dump" || { echo "dump failed"; exit 1; }
ok=1
fields=$(grep -cv '^#' "$work/dump")
if [ "$fields" != 129 ]; then echo "$fields lines of fields, expected 129"; ok=0; fi
"$cli" "$@" --dump-constants "$work/dump" >"$work/dump2"
if ! cmp "$work/dump" "$work/dump2"; then echo "the dump does not read back to itself"; ok=0; fi
"$cli" "$@" "$file" >"$work/out1" 2>"$work/err1"; status1=$?
"$cli" "$@" "$work/dump" >"$work/out2" 2>"$work/err2"; status2=$?
if ! cmp "$work/out1" "$work/out2" || ! cmp "$work/err1" "$work/err2" || [ $status1 != $status2 ]; then
  echo "a run over the dump differs from a run over $file"; ok=0
fi
[ $ok = 1 ]
