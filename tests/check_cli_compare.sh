#!/usr/bin/env bash
# furnace-cli --compare: the default run against saved reports in both
# encodings, with one section changed, with lines that are no report, and
# with a file that is missing; the exit status tells them apart.
# Usage: check_cli_compare.sh CLI
set -u
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ok=1
fail() { echo "$*"; ok=0; }
cd "$work"

"$cli" --decimal-separator=, --encoding=cp1251 --output=1.txt || fail "saving 1.txt failed"
"$cli" --decimal-separator=, --output=utf8-comma.txt || fail "saving utf8-comma.txt failed"
# The same numbers written with ".".
sed 's/,/./g' utf8-comma.txt >utf8.txt

# The same run: identical, whatever the file's encoding or decimal separator.
for saved in 1.txt utf8.txt; do
  out=$("$cli" --decimal-separator=, --compare=$saved 2>err); status=$?
  [ $status = 0 ] || fail "$saved: status $status, expected 0: $out $(cat err)"
  [ "$out" = "identical: every section (this run 184 lines, $saved 184 lines ($([ $saved = 1.txt ] && echo Windows-1251 || echo UTF-8)))" ] ||
    fail "$saved: $out"
done

# T zad of section 5 changed: only section 5 differs.
printf 'T5=0,35\n' >t5.constants
"$cli" --decimal-separator=, --compare=1.txt t5.constants >out 2>err; status=$?
[ $status = 1 ] || fail "changed section: status $status, expected 1"
[ "$(grep -c '^section ' out)" = 1 ] && grep -q '^section 5: differs from line ' out ||
  fail "changed section: $(cat out)"
tail -n 1 out | grep -q '^1 of 42 sections differ' || fail "closing line: $(tail -n 1 out)"

# A file saved after two runs is compared by its last run.
cat 1.txt 1.txt >two-runs.txt
out=$("$cli" --decimal-separator=, --compare=two-runs.txt 2>&1); status=$?
[ $status = 0 ] || fail "two runs: status $status: $out"
echo "$out" | grep -q 'the last of its 2 runs' || fail "two runs: $out"

# Trouble: no report, a missing file, two constants files.
{ head -n 3 1.txt; printf 'hello\r\n'; } >bad.txt
"$cli" --decimal-separator=, --compare=bad.txt >out 2>err; status=$?
[ $status = 2 ] || fail "bad file: status $status, expected 2"
grep -qx 'furnace-cli: cannot compare with bad.txt: line 4 of the file: not a report line' err ||
  fail "bad file: $(cat err)"
"$cli" --compare=missing.txt >/dev/null 2>err; status=$?
[ $status = 2 ] && grep -q 'cannot read missing.txt' err || fail "missing file: status $status $(cat err)"
"$cli" --compare=1.txt t5.constants t5.constants >/dev/null 2>&1; status=$?
[ $status = 2 ] || fail "two constants files: status $status, expected 2"

[ $ok = 1 ] && echo "furnace-cli --compare: all checks passed"
[ $ok = 1 ]
