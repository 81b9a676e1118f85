# Sourced by the window tests that drive the real desktop program: a virtual
# X display (Xvfb, on a display number it picks itself) with a window
# manager, and helpers to find, click and wait for the program's windows.
# Sets $work (a temporary folder, removed at exit) and DISPLAY.

work=$(mktemp -d)
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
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
started+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
unset LC_ALL LANGUAGE WAYLAND_DISPLAY
export DISPLAY=":$(head -n 1 "$work/display")" QT_QPA_PLATFORM=xcb LANG=C.UTF-8 LC_NUMERIC=ru_RU.UTF-8
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
mkdir -m 700 "$work/runtime"
openbox >/dev/null 2>&1 &
started+=($!)
sleep 0.5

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
# A picture of the screen into $shots/$1.png, when a folder was given.
shot() { [ -n "${shots:-}" ] && import -window root "$shots/$1.png" 2>/dev/null; }
# Ctrl+Q on window $2 ends process $1 within five seconds.
quits() {
  xdotool windowactivate --sync "$2" key ctrl+q 2>/dev/null
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}
# The main window's menu bar is this many pixels high above the designed
# client area (its controls' positions are the client area's).
kMenuBar=22
# Clicks the main window $1 at (x, y) of its client area.
click_client() { xdotool windowactivate --sync "$1" mousemove --window "$1" "$2" $(($3 + kMenuBar)) click 1; }
