#!/usr/bin/env bash
# furnace-cli --history and --plot over the default texts.
# Usage: check_cli_section_history.sh CLI [pictures]
set -u
cli=$1 pictures=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ok=1
fail() { echo "$*"; ok=0; }

"$cli" --decimal-separator=, --history=1 >"$work/csv" 2>"$work/err" || fail "--history=1 failed: $(cat "$work/err")"
[ -s "$work/err" ] && fail "unexpected standard error: $(cat "$work/err")"
[ "$(sed -n 1p "$work/csv")" = "step,StepTime,point 1,point 2,point 3,point 4,point 5" ] ||
  fail "history header: $(sed -n 1p "$work/csv")"
# Step 2 of D = 5, L = 10, K = 4, A = 0.2, S = 100: about 0.2477499 at points
# 1 and 4 and 0.3920184 at points 2 and 3; point 5 lies at x = L.
grep -qx '2,100,0.24774986707718144,0.39201840272663036,0.39201840272663036,0.24774986707718144,-2.4063468351677054e-20' "$work/csv" ||
  fail "step 2: $(sed -n 3p "$work/csv")"
rows=$(sed -n '2,/^$/p' "$work/csv" | grep -c '^[0-9]')
[ "$rows" = 1000 ] || fail "$rows step rows, expected 1000"
[ "$(sed -n 1002,1003p "$work/csv")" = "$(printf '\nevent,step,point,SwitchTime')" ] ||
  fail "no event table after the steps"
# The first event: point 5, recorded in step 2, at the time of step 1.
[ "$(sed -n 1004p "$work/csv")" = "1,2,5,0" ] || fail "first event: $(sed -n 1004p "$work/csv")"
events=$(($(wc -l <"$work/csv") - 1003))
[ "$events" -gt 0 ] || fail "no events"

# --output takes the same bytes as standard output; cp1251 ends each line
# with CR LF; a file that cannot be made is refused before anything runs.
"$cli" --decimal-separator=, --history=1 --output="$work/h.csv" >"$work/out" 2>"$work/err" ||
  fail "--history=1 --output failed: $(cat "$work/err")"
[ -s "$work/out" ] && fail "--history --output printed to standard output"
cmp -s "$work/h.csv" "$work/csv" || fail "--history --output differs from standard output"
"$cli" --decimal-separator=, --history=1 --output="$work/h1251.csv" --encoding=cp1251 ||
  fail "--history --encoding=cp1251 failed"
sed 's/$/\r/' "$work/csv" | cmp -s - "$work/h1251.csv" || fail "--encoding=cp1251: not the lines with CR LF"
"$cli" --decimal-separator=, --history=1 --output="$work/missing/h.csv" 2>"$work/err"
[ $? = 2 ] && grep -qx "furnace-cli: cannot write $work/missing/h.csv: No such file or directory" "$work/err" ||
  fail "an unwritable --output of --history was not refused: $(cat "$work/err")"

"$cli" --history=0 >/dev/null 2>&1; [ $? = 2 ] || fail "--history=0 not refused"
"$cli" --plot=x.png >/dev/null 2>&1; [ $? = 2 ] || fail "--plot without --history not refused"

if [ "$pictures" = pictures ]; then
  "$cli" --decimal-separator=, --history=3 --plot="$work/s3.png" >"$work/out" 2>"$work/err" ||
    fail "--plot png failed: $(cat "$work/err")"
  [ -s "$work/out" ] && fail "--plot printed the history too"
  [ "$(head -c 8 "$work/s3.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    fail "s3.png is not a PNG"
  "$cli" --decimal-separator=, --history=3 --plot="$work/s3.svg" 2>"$work/err" ||
    fail "--plot svg failed: $(cat "$work/err")"
  grep -q '<svg' "$work/s3.svg" || fail "s3.svg is not SVG"
  grep -q 'Секция 3: D = 7, L = 10, T zad = 0,3; S = 100, K = 4, A = 0,2' "$work/s3.svg" ||
    fail "s3.svg lacks the constants"
  "$cli" --history=3 --plot=x.jpg >/dev/null 2>&1; [ $? = 2 ] || fail "--plot=x.jpg not refused"
  # A picture that cannot be made is refused before anything runs.
  "$cli" --decimal-separator=, --history=3 --plot="$work/missing/s3.png" 2>"$work/err"
  [ $? = 2 ] && grep -qx "furnace-cli: cannot write $work/missing/s3.png: No such file or directory" "$work/err" ||
    fail "an unwritable picture was not refused: $(cat "$work/err")"
  "$cli" --history=3 --plot="$work/s.png" --output="$work/s.csv" 2>"$work/err"
  [ $? = 2 ] && [ ! -e "$work/s.png" ] && [ ! -e "$work/s.csv" ] || fail "--plot with --output not refused"
fi
[ $ok = 1 ]
