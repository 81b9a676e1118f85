#!/usr/bin/env bash
# The desktop program's default run and its export within 1,000,000 KB of
# address space (ulimit -v 1000000), on every core: "считать" clicked, the
# run ends with no box, and "Сохранить все результаты в фаил" writes the
# bytes furnace-cli reports. Driven through a virtual X display with a
# window manager, by clicks.
#
#   check_address_space.sh FURNACE FURNACE-CLI [SCREENSHOT-FOLDER]
set -u
furnace=$(realpath "$1") cli=$(realpath "$2") shots=${3:+$(realpath "$3")}
. "$(dirname "$0")/virtual_display.sh"

"$cli" --quiet --decimal-separator=, --encoding=cp1251 >"$work/expected" || fail "furnace-cli failed"
mkdir "$work/run"
cd "$work/run" || fail "no folder to run in"
(ulimit -v 1000000 && exec "$furnace") 2>"$work/err" &
pid=$!
started+=($pid)
main=$(new_window $pid 100 "") || fail "no main window within 10 s"
sleep 0.3
click_client "$main" 357 108  # считать
# The run is over when the main window is alone again (a failed run leaves
# its box up).
sleep 1
for _ in $(seq 600); do [ "$(windows_of $pid)" = "$main" ] && break; sleep 0.1; done
shot address-space-run
[ "$(windows_of $pid)" = "$main" ] || fail "the run did not end with the main window alone"
click_client "$main" 415 139  # Сохранить все результаты в фаил
for _ in $(seq 100); do cmp -s 1.txt "$work/expected" && break; sleep 0.1; done
cmp -s 1.txt "$work/expected" || fail "1.txt is not the report furnace-cli gives"
quits $pid "$main" || fail "Ctrl+Q did not end the program"
echo "PASS"
