#!/usr/bin/env bash
# Process start until the invoice page has finished loading: the program's window against a
# bare browser view loading the same HTML, for generated invoices of 10, 1,000 and 10,000 lines.
#   bench/open-to-render.sh [RUNS]
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then
  exec "$(dirname "$0")/../scripts/with-display.sh" "$0" "$@"
fi
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
build="$root/build-bench-ui"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" -j2 bench_open_render bench_bare_view velnor_viewtemplates velnor_templates \
  velnor_schemas velnor_rules velnor_locale >/dev/null
export VELNOR_TEMPLATES_DIR="$build/bin/templates" VELNOR_LOCALE_DIR="$build/bin/locale"
export QTWEBENGINE_DISABLE_SANDBOX=1 HOME="$work/home"
mkdir -p "$HOME"
python3 "$root/bench/make_invoices.py" "$root/tests/data/invoice-5.3.isdoc" "$work" 10 1000 10000

# Median wall time in milliseconds of a command run $runs times.
median() {
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    "$@" >"$work/out.txt" 2>/dev/null
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}

run() {
  printf '%-8s %-12s %-12s %-8s %s\n' lines velnor_ms bare_ms ratio transform_ms
  for n in 10 1000 10000; do
    doc="$work/invoice-$n.isdoc"
    html="$work/invoice-$n.html"
    xsltproc "$VELNOR_TEMPLATES_DIR/cs/default-5.0.xsl" "$doc" >"$html"
    v=$(median "$build/bin/bench_open_render" "$doc")
    t=$(awk '/transform_ms/ {print $2}' "$work/out.txt")
    b=$(median "$build/bin/bench_bare_view" "$html")
    printf '%-8s %-12s %-12s %-8s %s\n' "$n" "$v" "$b" "$(awk "BEGIN {printf \"%.2f\", $v / $b}")" "$t"
  done
}

run
