#!/usr/bin/env bash
# The scale-out recipes of the README, run with the real tools on this machine: GNU parallel
# and xargs -P over a file list, and the Kubernetes indexed Job's shard script. Each must
# report every document once, with the verdicts of one velnor-check run over the whole list.
#   scale-out.sh VELNOR_CHECK SOURCE_DIR
set -euo pipefail
check=$1
source=$2
command -v parallel >/dev/null || { echo "GNU parallel is not installed (parallel)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A mixed list: valid, failing the rules, unreadable, and a name with a space.
valid="$source/tests/data/invoice-5.3.isdoc"
for i in $(seq 1 12); do
  case $((i % 3)) in
    0) cp "$valid" "$work/doc $i.isdoc" ;;
    1) sed 's/<PayableAmount>1815.00/<PayableAmount>9999.00/' "$valid" >"$work/doc $i.isdoc" ;;
    2) echo "not XML" >"$work/doc $i.isdoc" ;;
  esac
  echo "$work/doc $i.isdoc" >>"$work/list.txt"
done

status=0
"$check" --no-crl --format jsonl --files-from "$work/list.txt" >"$work/single.jsonl" || status=$?
[ "$status" -eq 1 ] || { echo "one run: exit $status, expected 1"; exit 1; }
[ "$(wc -l <"$work/single.jsonl")" -eq 12 ] || { echo "one run: not 12 lines"; exit 1; }

# GNU parallel: blocks of the list to two workers, output kept in list order.
parallel --will-cite --pipe -N 5 -k -j 2 "$check" --no-crl --format jsonl --jobs 1 --files-from - \
  <"$work/list.txt" >"$work/parallel.jsonl" || true
cmp "$work/single.jsonl" "$work/parallel.jsonl" || { echo "GNU parallel: other results"; exit 1; }
echo "GNU parallel: the same 12 results in list order"

# xargs -P: NUL-separated names, in any order, so the results are compared sorted.
tr '\n' '\0' <"$work/list.txt" |
  xargs -0 -n 5 -P 2 "$check" --no-crl --format jsonl --jobs 1 >"$work/xargs.jsonl" || true
cmp <(sort "$work/single.jsonl") <(sort "$work/xargs.jsonl") || { echo "xargs -P: other results"; exit 1; }
echo "xargs -P: the same 12 results"

# The Kubernetes Job's shard script for every index.
python3 "$source/deploy/check-job.py" "$source/deploy/velnor-check-job.yaml" --run "$check" \
  "$work/list.txt"
