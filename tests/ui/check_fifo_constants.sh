#!/usr/bin/env bash
# The desktop program given a FIFO as its constants file, as the start-up
# argument and as a recent file, refuses it at once and stays responsive:
# the box that says so comes up, Return closes it, and Ctrl+Q ends the
# program. Nobody ever writes into the FIFO, so a program that opened it
# to read would hang. Driven through a virtual X display with a window
# manager, by keys and clicks.
#
#   check_fifo_constants.sh FURNACE [SCREENSHOT-FOLDER]
set -u
furnace=$1 shots=${2:-}
. "$(dirname "$0")/virtual_display.sh"

fifo="$work/fifo"
mkfifo "$fifo"

# 1. The FIFO as the start-up argument: the refusal on standard error and in
# a box, then the main window.
"$furnace" "$fifo" 2>"$work/err" &
pid=$!
started+=($pid)
box=$(new_window $pid 100 "") || fail "start-up: no window within 10 s (the FIFO was waited on)"
grep -qxF "furnace: cannot read '$fifo': a FIFO, not a regular file" "$work/err" ||
  fail "start-up: the refusal is not on standard error"
shot startup-fifo-refused
xdotool windowactivate --sync "$box" key Return
main=$(new_window $pid 50 "$box") || fail "start-up: no main window after the box was closed"
quits $pid "$main" || fail "start-up: Ctrl+Q did not end the program"

# 2. The FIFO as the first recent file: File, then its key 1.
mkdir -p "$XDG_CONFIG_HOME/furnace"
printf '[constants]\nrecent=%s\n' "$fifo" >"$XDG_CONFIG_HOME/furnace/furnace.ini"
"$furnace" 2>"$work/err" &
pid=$!
started+=($pid)
main=$(new_window $pid 100 "") || fail "recent: no main window within 10 s"
sleep 0.3
xdotool windowactivate --sync "$main" mousemove --window "$main" 20 10 click 1
sleep 0.5
shot recent-fifo-menu
xdotool key 1
box=$(new_window $pid 50 "$main") || fail "recent: no box within 5 s of choosing the FIFO (the FIFO was waited on)"
shot recent-fifo-refused
xdotool windowactivate --sync "$box" key Return
for _ in $(seq 50); do windows_of $pid | grep -qx "$box" || break; sleep 0.1; done
windows_of $pid | grep -qx "$box" && fail "recent: Return did not close the box"
quits $pid "$main" || fail "recent: Ctrl+Q did not end the program"
echo "PASS"
