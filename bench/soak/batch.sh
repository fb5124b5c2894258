#!/bin/sh
# Builds velnor-check and the batch generator in BUILD and generates the mixed batch of COUNT
# documents once (BUILD/soak-COUNT); prints the batch's folder.
#   bench/soak/batch.sh COUNT BUILD
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
count=$1
build=$2
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DVELNOR_CORE_ONLY=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
nice -n 10 ninja -C "$build" -j2 velnor-check soak_documents >/dev/null

batch="$build/soak-$count"
if [ ! -f "$batch/complete" ]; then
  rm -rf "$batch"
  start=$(date +%s)
  "$build/bin/soak_documents" "$batch" "$count" >&2
  touch "$batch/complete"
  echo "generated $count documents in $(( $(date +%s) - start )) s ($(du -sh "$batch/docs" | cut -f1))" >&2
fi
echo "$batch"
