#!/bin/sh
# Builds and runs every benchmark: bench/run.sh [build folder]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-bench"}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DVELNOR_CORE_ONLY=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
targets=$(for f in "$root"/bench/*.cpp; do basename "$f" .cpp; done)
# shellcheck disable=SC2086
ninja -C "$build" -j2 $targets >/dev/null
status=0
for t in $targets; do
  echo "== $t"
  "$build/bin/$t" || status=1
done
exit $status
