#!/usr/bin/env bash
# Installs what is missing, builds Velnor (Release) and starts it on FILE, or on the bundled
# example invoice when no file is given.
set -euo pipefail
FILE=""
if [ $# -gt 0 ]; then FILE=$(realpath -- "$1"); fi
cd "$(dirname "$0")"
./scripts/install-deps.sh

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DVELNOR_BENCH=OFF >/dev/null
cmake --build build-release -j "$(nproc)"

if [ -z "$FILE" ]; then FILE="$PWD/build-release/bin/example/velnor-example.isdocx"; fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: start Velnor from a desktop session (or under xvfb-run)." >&2
  exit 1
fi
exec ./build-release/bin/velnor "$FILE"
