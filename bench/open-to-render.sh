#!/usr/bin/env bash
# Process start until the invoice page has finished loading: the program started from its own
# entry on the document, against a bare browser view of the same size loading the same HTML,
# for generated invoices of 10, 1,000 and 10,000 lines. The two sides run in turn, run by run,
# so that a busy machine weighs on both alike; the figure is the median of the runs.
#   bench/open-to-render.sh [RUNS]   (7 by default)
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then
  exec "$(dirname "$0")/../scripts/with-display.sh" "$0" "$@"
fi
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-7}
build="${BENCH_BUILD:-$root/build-bench-ui}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" -j2 bench_open_render bench_bare_view velnor_viewtemplates velnor_templates \
  velnor_schemas velnor_rules velnor_locale >/dev/null
export VELNOR_TEMPLATES_DIR="$build/bin/templates" VELNOR_LOCALE_DIR="$build/bin/locale"
export QTWEBENGINE_DISABLE_SANDBOX=1 HOME="$work/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
# A user's settings with the test switch on, so that no run reaches a server of the outside
# world, and the preview options folded away as a returning user has them.
mkdir -p "$HOME/.config/Velnor"
printf '[General]\nTestMode=0\nXSLPreviewShowOptions=2\n' >"$HOME/.config/Velnor/Velnor.conf"
python3 "$root/bench/make_invoices.py" "$root/tests/data/invoice-5.3.isdoc" "$work" 10 1000 10000

# One run: its output, with "ready_ms" (since its launch) in it.
run() { BENCH_LAUNCH_NS=$(date +%s%N) timeout 300 "$@" 2>/dev/null || true; }
value() { awk -v key="$1" '$1 == key {print $2}' <<<"$2" | head -1; }

median() { printf '%s\n' "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p"; }

goal() {  # lines ratio
  local limit=1.25
  [ "$1" -ge 10000 ] && limit=1.5
  awk -v r="$2" -v l="$limit" 'BEGIN {print (r <= l ? "met" : "not met") " (goal at most " l "x)"}'
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); runs: $runs, interleaved, median"
printf '%-8s %-10s %-10s %-7s %-13s %s\n' lines velnor_ms bare_ms ratio transform_ms goal
for n in 10 1000 10000; do
  doc="$work/invoice-$n.isdoc"
  html="$work/invoice-$n.html"
  # The page exactly as the program made it, and the size of its view.
  size=$(value view_size "$(BENCH_HTML_OUT="$html" run "$build/bin/bench_open_render" "$doc")")
  velnor=() bare=() transform=()
  for _ in $(seq "$runs"); do
    out=$(run "$build/bin/bench_open_render" "$doc")
    velnor+=("$(value ready_ms "$out")")
    transform+=("$(value transform_ms "$out")")
    bare+=("$(value ready_ms "$(run "$build/bin/bench_bare_view" "$html" "$size")")")
  done
  v=$(median "${velnor[@]}")
  b=$(median "${bare[@]}")
  ratio=$(awk -v v="$v" -v b="$b" 'BEGIN {printf "%.2f", v / b}')
  printf '%-8s %-10s %-10s %-7s %-13s %s\n' "$n" "$v" "$b" "${ratio}x" "$(median "${transform[@]}")" \
    "$(goal "$n" "$ratio")"
  echo "  runs velnor: ${velnor[*]}; bare: ${bare[*]}; page view ${size}" >&2
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
