#!/usr/bin/env bash
# Runs a command on a virtual display of its own. The X server picks a free display number
# itself (-displayfd), so no other display started at the same moment can take it, and it
# never resets: by default it does when its last client leaves, and a window test that
# connects during that reset finds no display.
set -euo pipefail
if [ $# -eq 0 ]; then echo "usage: $0 COMMAND [ARG...]" >&2; exit 2; fi
tmp=$(mktemp -d)
xpid=
cleanup() {
  if [ -n "$xpid" ]; then kill "$xpid" 2>/dev/null || true; wait "$xpid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
mkfifo "$tmp/display"
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1600x1200x24 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xpid=$!
number=
read -r number <"$tmp/display" || true
if [ -z "$number" ]; then
  echo "the virtual display did not start:" >&2
  cat "$tmp/xvfb.log" >&2
  exit 1
fi
status=0
DISPLAY=":$number" "$@" || status=$?
exit "$status"
