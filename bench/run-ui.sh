#!/bin/sh
# Builds and runs the window benchmarks under Xvfb: bench/run-ui.sh [build folder]
# The folder must hold a full (not core-only) configuration; build/ by default.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" -j2 bench_tree bench_pdf_open velnor_templates velnor_schemas velnor_rules velnor_locale >/dev/null
export VELNOR_TEMPLATES_DIR="$build/bin/templates" VELNOR_LOCALE_DIR="$build/bin/locale"
export QTWEBENGINE_DISABLE_SANDBOX=1
echo "== bench_tree"
if [ -z "${DISPLAY:-}" ]; then
  "$root/scripts/with-display.sh" "$build/bin/bench_tree"
else
  "$build/bin/bench_tree"
fi
echo "== bench_pdf_open"
QT_QPA_PLATFORM=offscreen "$build/bin/bench_pdf_open"
