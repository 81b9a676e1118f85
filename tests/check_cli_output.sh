#!/usr/bin/env bash
# Runs furnace-cli with --output into a fresh folder and compares the file's
# bytes with the expected report lines (UTF-8, LF) in the given encoding;
# standard output must stay empty.
# Usage: check_cli_output.sh CLI EXPECTED_LINES utf-8|cp1251 STATUS [ARG...]
set -u
cli=$1 expected=$2 encoding=$3 expected_status=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cli" --output="$work/report.txt" --encoding="$encoding" "$@" >"$work/stdout" 2>"$work/stderr" </dev/null
status=$?
if [ "$encoding" = cp1251 ]; then
  iconv -f UTF-8 -t CP1251 "$expected" | sed 's/$/\r/' >"$work/expected"
else
  cp "$expected" "$work/expected"
fi
ok=1
if ! cmp "$work/report.txt" "$work/expected"; then ok=0; fi
if [ -s "$work/stdout" ]; then echo "standard output not empty"; ok=0; fi
if [ "$status" != "$expected_status" ]; then echo "exit status $status, expected $expected_status"; cat "$work/stderr"; ok=0; fi
# Nothing but the report is left in the folder (no temporary file).
if [ "$(ls -A "$work" | sort | tr '\n' ' ')" != "expected report.txt stderr stdout " ]; then
  echo "left in the folder: $(ls -A "$work")"; ok=0
fi
[ $ok = 1 ]
