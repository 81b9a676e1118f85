#!/usr/bin/env bash
# furnace-cli's input that is refused before anything runs: files that cannot
# be read, standard input named twice, bad decimal separators; and the
# escaping of control characters in its messages.
# Usage: check_cli_input.sh CLI
set -u
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# expect STATUS EXPECTED_STDERR STDIN_FILE ARG...: the tool prints nothing
# on standard output, exactly EXPECTED_STDERR (one line, or nothing) on
# standard error, and ends with STATUS.
expect() {
  local status=$1 message=$2 input=$3
  shift 3
  "$cli" "$@" <"$input" >"$work/out" 2>"$work/err"
  local got=$?
  if [ -n "$message" ]; then printf '%s\n' "$message" >"$work/want"; else : >"$work/want"; fi
  if [ "$got" != "$status" ] || [ -s "$work/out" ] || ! cmp -s "$work/err" "$work/want"; then
    echo "FAIL: furnace-cli $* (status $got, expected $status)"
    echo "  standard error: $(cat -v "$work/err")"
    echo "  expected:       $(cat -v "$work/want")"
    failed=1
  fi
}

printf 'K=3\n' >"$work/k.txt"
: >"$work/large.txt"
truncate -s $((16 * 1024 * 1024 + 1)) "$work/large.txt"  # sparse: nothing is written
esc=$'bad\e[2J.txt'
printf 'K=1\nD99=1\n' >"$work/$esc"
# Every section without points and texts that parse with any separator.
{
  echo 'A=1'
  for n in $(seq 1 42); do echo "D$n=0"; echo "T$n=1"; done
} >"$work/empty-run.txt"

too_large='more than 16 MB (16777216 bytes), the limit of a constants file'
expect 2 "furnace-cli: cannot read '/proc/self/mem': Input/output error" /dev/null /proc/self/mem
expect 2 "furnace-cli: cannot read '$work/none.txt': No such file or directory" /dev/null "$work/none.txt"
expect 2 "furnace-cli: cannot read '$work': Is a directory" /dev/null "$work/k.txt" "$work"
expect 2 "furnace-cli: cannot read '$work/large.txt': $too_large" /dev/null "$work/large.txt"
expect 2 "furnace-cli: cannot read '/dev/zero': $too_large" /dev/null /dev/zero
expect 2 "furnace-cli: cannot read standard input: Is a directory" "$work" -
expect 2 "furnace-cli: standard input (-) is named twice: it can be read only once" "$work/k.txt" - -
expect 2 "furnace-cli: standard input (-) is named twice: it can be read only once" "$work/k.txt" - "$work/k.txt" -
expect 2 "furnace-cli: $work/bad\\x1b[2J.txt:2: unknown field name 'D99'" /dev/null "$work/$esc"
expect 2 "furnace-cli: cannot read '$work/\\xff\\x1b': No such file or directory" /dev/null "$work/"$'\xff\e'
expect 2 "furnace-cli: unknown option --x\\x1b[0m (see --help)" /dev/null $'--x\e[0m'

# --help and --version print, exit 0 and run nothing, wherever they stand.
for option in --help --version; do
  "$cli" "$work/k.txt" "$option" </dev/null >"$work/out" 2>"$work/err"
  got=$?
  [ "$got" = 0 ] && [ ! -s "$work/err" ] || { echo "FAIL: furnace-cli $option: status $got, $(cat "$work/err")"; failed=1; }
  case $option in
    --version) grep -qxE 'furnace-cli [0-9]+(\.[0-9]+)+' "$work/out" || { echo "FAIL: --version printed: $(cat "$work/out")"; failed=1; } ;;
    --help) grep -q -- '--version' "$work/out" || { echo "FAIL: --help does not name --version"; failed=1; } ;;
  esac
done

refused='furnace-cli: --decimal-separator needs one printable ASCII character, not a digit, +, -, E or e'
for separator in $'\xff' $'\t' 5 + - e E ',,' ''; do
  expect 2 "$refused" /dev/null "--decimal-separator=$separator" "$work/empty-run.txt"
done
for separator in , . ';' ' ' '/' x '~'; do
  expect 0 "" "$work/empty-run.txt" "--decimal-separator=$separator" -
done

# A run's message holds a field's text: raw into a file or pipe, escaped on a
# terminal.
printf 'A=\e[31mred\n' >"$work/red.txt"
expect 1 $'furnace-cli: field A\n\'\e[31mred\' is not a valid floating point value.' /dev/null --decimal-separator=, "$work/red.txt"
script -qec "'$cli' --decimal-separator=, '$work/red.txt'" /dev/null >"$work/terminal" </dev/null
if [ "$(tr -d '\r' <"$work/terminal")" != "furnace-cli: field A
'\\x1b[31mred' is not a valid floating point value." ]; then
  echo "FAIL: on a terminal the run message is $(cat -v "$work/terminal")"
  failed=1
fi

exit $failed
