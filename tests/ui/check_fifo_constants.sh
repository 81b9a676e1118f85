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
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -s "$work/err" ] && sed 's/^/  stderr: /' "$work/err" >&2
  exit 1
}

# Xvfb picks a free display and writes its number to descriptor 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
unset LC_ALL LANGUAGE WAYLAND_DISPLAY
export DISPLAY=":$(head -n 1 "$work/display")" QT_QPA_PLATFORM=xcb LANG=C.UTF-8 LC_NUMERIC=ru_RU.UTF-8
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
mkdir -m 700 "$work/runtime"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

fifo="$work/fifo"
mkfifo "$fifo"

# The visible windows of process $1, one id a line.
windows_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | sort; }
# Waits up to $2 tenths of a second for process $1 to show a window that is
# not among $3 (ids); prints it.
new_window() {
  local w
  for _ in $(seq "$2"); do
    w=$(comm -13 <(printf '%s\n' $3 | sort) <(windows_of "$1") | head -n 1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
shot() { [ -n "$shots" ] && import -window root "$shots/$1.png" 2>/dev/null; }
# Ctrl+Q on window $2 ends process $1 within five seconds.
quits() {
  xdotool windowactivate --sync "$2" key ctrl+q 2>/dev/null
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}

# 1. The FIFO as the start-up argument: the refusal on standard error and in
# a box, then the main window.
"$furnace" "$fifo" 2>"$work/err" &
pid=$!
pids+=($pid)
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
pids+=($pid)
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
