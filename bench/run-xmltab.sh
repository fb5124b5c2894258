#!/bin/sh
# Builds and runs the XML-tab benchmark (needs the user interface build):
# bench/run-xmltab.sh [build folder] [--screenshots DIR]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-bench-ui"}
[ $# -gt 0 ] && shift
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" -j2 bench_xmltab >/dev/null
export QTWEBENGINE_DISABLE_SANDBOX=1
if [ -z "${DISPLAY:-}" ]; then
  exec "$root/scripts/with-display.sh" "$build/bin/bench_xmltab" "$@"
fi
exec "$build/bin/bench_xmltab" "$@"
