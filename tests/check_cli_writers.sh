#!/usr/bin/env bash
# Every file furnace-cli writes (the report, the constants dump, the history
# CSV, the PNG and SVG pictures) goes through the one safe writer: a FIFO, a
# link to a device node, a directory are refused at once with the reason and
# left as they were; a full file system leaves the old file whole; a link to
# a regular file is followed and the file's permissions kept. Nothing else is
# ever left in the folder. Device nodes are made here (mknod), never the
# system's; the full file system is a small tmpfs in a private mount
# namespace, skipped where it cannot be mounted.
# Usage: check_cli_writers.sh CLI [pictures]
set -u
if [ "${FURNACE_PRIVATE_MOUNTS:-}" != 1 ] && unshare -m true 2>/dev/null; then
  FURNACE_PRIVATE_MOUNTS=1 exec unshare -m "$0" "$@"
fi
cli=$1 pictures=${2:-}
work=$(mktemp -d)
trap 'umount "$work/disk" 2>/dev/null; rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The writers: a name, the target's file name, and the options (T = target).
writers=(
  "report|t.txt|--decimal-separator=, --output=T"
  "constants|t.txt|--dump-constants --output=T"
  "history|t.csv|--decimal-separator=, --history=2 --output=T"
)
if [ "$pictures" = pictures ]; then
  writers+=(
    "png|t.png|--decimal-separator=, --history=2 --plot=T"
    "svg|t.svg|--decimal-separator=, --history=2 --plot=T"
  )
fi

full_disk=0
mkdir "$work/disk"
mount -t tmpfs -o size=64k tmpfs "$work/disk" 2>/dev/null && full_disk=1 && umount "$work/disk"
[ $full_disk = 1 ] || echo "skipped: the full file system rows (cannot mount a tmpfs here)"

# case WRITER NAME OPTIONS TARGET-KIND: makes the target in a fresh folder,
# runs the writer and checks status, message and what the folder holds.
case_of() {
  local writer=$1 name=$2 options=$3 kind=$4
  local dir="$work/$writer-$kind"
  mkdir "$dir"
  local status=2 reason="not a regular file" listing check
  case $kind in
    fifo) mkfifo "$dir/$name"; check="[ -p '$dir/$name' ]" ;;
    device) mknod "$dir/node" c 1 3; ln -s node "$dir/$name"
      check="[ -L '$dir/$name' ] && [ -c '$dir/node' ]" ;;
    full-device) mknod "$dir/node" c 1 7; ln -s node "$dir/$name"
      check="[ -L '$dir/$name' ] && [ -c '$dir/node' ]" ;;
    directory) mkdir "$dir/$name"; reason="Is a directory"
      check="[ -d '$dir/$name' ] && [ -z \"\$(ls -A '$dir/$name')\" ]" ;;
    full-disk)
      mount -t tmpfs -o size=64k tmpfs "$dir" || { fail "$writer $kind: mount"; return; }
      printf 'old\n' >"$dir/$name"
      dd if=/dev/zero of="$dir/filler" bs=4k 2>/dev/null  # up to the last block
      status=1 reason="No space left on device"
      check="[ \"\$(cat '$dir/$name')\" = old ]" ;;
    link) printf 'old\n' >"$dir/real"; chmod 0640 "$dir/real"; ln -s real "$dir/$name"
      status=0 reason=
      check="[ -L '$dir/$name' ] && [ \"\$(stat -c %a '$dir/real')\" = 640 ] && [ -s '$dir/real' ] && ! printf 'old\\n' | cmp -s - '$dir/real'" ;;
  esac
  listing=$(ls -A "$dir")
  local target="$dir/$name"
  # shellcheck disable=SC2086
  timeout 60 "$cli" ${options//T/$target} </dev/null >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" = "$status" ] || fail "$writer $kind: status $got, expected $status: $(cat "$work/err")"
  if [ -n "$reason" ]; then
    grep -qxF "furnace-cli: cannot write $target: $reason" "$work/err" ||
      fail "$writer $kind: message $(cat "$work/err")"
  fi
  [ -s "$work/out" ] && fail "$writer $kind: wrote to standard output"
  eval "$check" || fail "$writer $kind: the target changed: $(ls -la "$dir")"
  [ "$(ls -A "$dir")" = "$listing" ] || fail "$writer $kind: the folder holds $(ls -A "$dir")"
  [ "$kind" = full-disk ] && umount "$dir"
}

for entry in "${writers[@]}"; do
  IFS='|' read -r writer name options <<<"$entry"
  for kind in fifo device full-device directory link $([ $full_disk = 1 ] && echo full-disk); do
    case_of "$writer" "$name" "$options" "$kind"
  done
done
[ $failed = 0 ]
