#!/usr/bin/env bash
# Times velnor-thumbnailer as a file manager runs it, one process per file: the example archive,
# the test invoice and generated invoices of 10 and 1,000 lines. Goal: a median well under
# 100 ms per file (at most 100 ms), printed as met or not met with the machine's load.
# bench/thumbnail.sh [build folder] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-15}
bin="$build/bin/velnor-thumbnailer"
[ -x "$bin" ] || { echo "thumbnail.sh: build velnor-thumbnailer first ($bin)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/make_invoices.py" "$root/tests/data/invoice-5.3.isdoc" "$work" 10 1000 >/dev/null
files=("$build/bin/example/velnor-example.isdocx" "$root/tests/data/invoice-5.3.isdoc"
       "$work/invoice-10.isdoc" "$work/invoice-1000.isdoc")
export VELNOR_TEMPLATES_DIR="$build/bin/templates" VELNOR_LOCALE_DIR="$build/bin/locale"
# Wall time and processor time (user + system) of each run; under load the wall time grows with
# the queue, the processor time much less.
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
worst_wall=0
worst_cpu=0
for file in "${files[@]}"; do
  "$bin" -s 256 "$file" "$work/warm.png" 2>/dev/null || { echo "thumbnail.sh: no picture of $file" >&2; exit 1; }
  : >"$work/times"
  for _ in $(seq "$runs"); do
    /usr/bin/time -a -o "$work/times" -f "%e %U %S" "$bin" -s 256 "$file" "$work/out.png" 2>/dev/null
  done
  wall=$(awk '{print int($1 * 1000)}' "$work/times" | median)
  cpu=$(awk '{print int(($2 + $3) * 1000)}' "$work/times" | median)
  printf '%-28s median %5d ms wall, %5d ms processor over %d runs\n' "$(basename "$file")" "$wall" "$cpu" "$runs"
  if [ "$wall" -gt "$worst_wall" ]; then worst_wall=$wall; fi
  if [ "$cpu" -gt "$worst_cpu" ]; then worst_cpu=$cpu; fi
done
load=$(cut -d' ' -f1 /proc/loadavg)
verdict() { if [ "$1" -le 100 ]; then echo met; else echo "not met"; fi; }
echo "thumbnail: worst median $worst_wall ms wall per file: $(verdict "$worst_wall") (goal at most 100 ms; load $load on $(nproc) cores)"
echo "thumbnail: worst median $worst_cpu ms processor per file: $(verdict "$worst_cpu") (goal at most 100 ms)"
