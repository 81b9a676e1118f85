#!/usr/bin/env bash
# Runs furnace-cli and compares its standard output, standard error and exit
# status with expected ones.
# Usage: check_cli_run.sh CLI EXPECTED_STDOUT EXPECTED_STDERR STATUS [ARG...]
# An expected file named "-" means empty output.
set -u
cli=$1 expected_out=$2 expected_err=$3 expected_status=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cli" "$@" >"$work/out" 2>"$work/err" </dev/null
status=$?
[ "$expected_out" = - ] && expected_out=/dev/null
[ "$expected_err" = - ] && expected_err=/dev/null
ok=1
if ! cmp -s "$work/out" "$expected_out"; then
  echo "standard output differs from $expected_out:"
  diff "$expected_out" "$work/out" | head -20
  ok=0
fi
if ! cmp -s "$work/err" "$expected_err"; then
  echo "standard error differs from $expected_err:"
  diff "$expected_err" "$work/err" | head -20
  ok=0
fi
if [ "$status" != "$expected_status" ]; then
  echo "exit status $status, expected $expected_status"
  ok=0
fi
[ $ok = 1 ]
