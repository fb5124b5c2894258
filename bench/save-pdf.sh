#!/usr/bin/env bash
# "Save as PDF" of the 1,000-line invoice: the searchable PDF against the page-picture path,
# under a display of its own when there is none.   bench/save-pdf.sh [build folder]
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then
  exec "$(dirname "$0")/../scripts/with-display.sh" "$0" "$@"
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" -j2 bench_save_pdf velnor_viewtemplates velnor_templates velnor_schemas velnor_rules \
  velnor_locale >/dev/null
python3 "$root/bench/make_invoices.py" "$root/tests/data/invoice-5.3.isdoc" "$work" 1000
export VELNOR_TEMPLATES_DIR="$build/bin/templates" VELNOR_LOCALE_DIR="$build/bin/locale"
export QTWEBENGINE_DISABLE_SANDBOX=1
"$build/bin/bench_save_pdf" "$work/invoice-1000.isdoc"
