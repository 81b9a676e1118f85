#!/usr/bin/env bash
# furnace-plot called directly, and reached through furnace-cli --plot with
# the constants on standard input (furnace-cli must hand it over unread).
# Usage: check_furnace_plot.sh PLOT CLI
set -u
plot=$1 cli=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ok=1
fail() { echo "$*"; ok=0; }
is_png() { [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ]; }

# Directly: a PNG and an SVG with the section's constants as the title; the
# separator from the environment.
LC_ALL=ru_RU.UTF-8 "$plot" --history=3 --plot="$work/s3.png" >"$work/out" 2>"$work/err" ||
  fail "furnace-plot png failed: $(cat "$work/err")"
[ -s "$work/out" ] && fail "furnace-plot printed: $(head -c 200 "$work/out")"
is_png "$work/s3.png" || fail "s3.png is not a PNG"
LC_ALL=ru_RU.UTF-8 "$plot" --history=3 --plot="$work/s3.svg" 2>"$work/err" ||
  fail "furnace-plot svg failed: $(cat "$work/err")"
grep -q 'Секция 3: D = 7, L = 10, T zad = 0,3; S = 100, K = 4, A = 0,2' "$work/s3.svg" ||
  fail "s3.svg lacks the constants title"

# Through furnace-cli, the constants read from standard input by furnace-plot.
printf 'D3=2\nL3=5\n' | "$cli" --decimal-separator=, --threads=1 --history=3 --plot="$work/in.svg" - \
  2>"$work/err" || fail "furnace-cli --plot over standard input failed: $(cat "$work/err")"
grep -q 'Секция 3: D = 2, L = 5, T zad = 0,3; S = 100, K = 4, A = 0,2' "$work/in.svg" ||
  fail "in.svg lacks the constants read from standard input"

# A run that stops with an error still gives its picture, the message and 1.
printf 'D3=x\n' | "$plot" --decimal-separator=, --history=3 --plot="$work/bad.png" - 2>"$work/err"
[ $? = 1 ] && [ -s "$work/err" ] && is_png "$work/bad.png" ||
  fail "a run ending in an error: status, message or picture wrong: $(cat "$work/err")"

# Refusals: nothing to draw, a bad name, a bad option, an unwritable file.
for args in "--history=3" "--plot=$work/x.png" "--history=3 --plot=$work/x.jpg" \
  "--history=43 --plot=$work/x.png" "--history=3 --plot=$work/x.png --quiet"; do
  # shellcheck disable=SC2086
  "$plot" $args >/dev/null 2>"$work/err"; status=$?
  [ $status = 2 ] && grep -q '^furnace-plot: ' "$work/err" || fail "'$args' gave $status: $(cat "$work/err")"
done
[ -e "$work/x.png" ] && fail "a refused call wrote x.png"
# A picture that cannot be opened is refused before anything runs.
"$plot" --history=3 --plot="$work/missing/s3.png" 2>"$work/err"
[ $? = 2 ] && grep -q "^furnace-plot: cannot write $work/missing/s3.png: " "$work/err" ||
  fail "an unwritable picture was not refused: $(cat "$work/err")"

# A furnace-cli without furnace-plot beside it refuses --plot and says why.
mkdir "$work/alone" && cp "$cli" "$work/alone/furnace-cli"
"$work/alone/furnace-cli" --history=3 --plot="$work/alone.png" 2>"$work/err"; status=$?
[ $status = 2 ] && grep -q '^furnace-cli: --plot needs the picture program: .*furnace-plot' "$work/err" ||
  fail "furnace-cli without furnace-plot gave $status: $(cat "$work/err")"
[ $ok = 1 ]
