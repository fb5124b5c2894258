#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) into
# build-fuzz/ and runs each for SECONDS (default 60), one after another, at the lowest
# priority. Crashes, leaks and timeouts are kept as files in build-fuzz/crashes/<target>/.
#
#   fuzz/run.sh [SECONDS] [TARGET...]     TARGET: document zip signature update_list crl
#                                         xml_syntax pdf ocsp
#   fuzz/run.sh --repro TARGET FILE       runs one input again, with the full report
#
# Corpora: the generated seeds (build-fuzz/seeds/), the committed regression inputs
# (fuzz/regressions/<target>/), the published samples from ../shared when present (copied
# into build-fuzz/shared-seeds/ at run time) and what the runs learn (build-fuzz/corpus/).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
OUT="$ROOT/build-fuzz"
ALL_TARGETS=(document zip signature update_list crl xml_syntax pdf ocsp)

if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a \
    >/dev/null 2>&1; then
  echo "fuzz: clang with libFuzzer (clang, libclang-rt-14-dev) is not installed" >&2
  exit 3
fi

build() {
  if [ ! -f "$OUT/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$ROOT" -B "$OUT" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVELNOR_FUZZ=ON -DVELNOR_CORE_ONLY=ON -DVELNOR_BENCH=OFF -DBUILD_TESTING=OFF >/dev/null
  fi
  nice -n 10 cmake --build "$OUT" -j 2 --target velnor_fuzz >/dev/null
}

dict_of() {
  case "$1" in
    zip) echo "$ROOT/fuzz/zip.dict" ;;
    pdf) echo "$ROOT/fuzz/pdf.dict" ;;
    crl|ocsp) echo "" ;;
    *) echo "$ROOT/fuzz/xml.dict" ;;
  esac
}

# The invoices, archives and signed samples published with the ISDOC material.
copy_shared_seeds() {
  local shared="${VELNOR_SHARED_DIR:-$ROOT/../shared}/isdoc-data/samples"
  rm -rf "$OUT/shared-seeds"
  mkdir -p "$OUT/shared-seeds"/{document,zip,signature,xml_syntax,pdf}
  [ -d "$shared" ] || { echo "fuzz: no published samples at $shared, own seeds only"; return; }
  local n=0
  while IFS= read -r -d '' f; do
    n=$((n + 1))
    case "$f" in
      *.pdf) cp "$f" "$OUT/shared-seeds/pdf/$n.pdf"; continue ;;
    esac
    cp "$f" "$OUT/shared-seeds/document/$n-$(basename "$f")"
    case "$f" in
      *.isdocx) cp "$f" "$OUT/shared-seeds/zip/$n.zip" ;;
      *)
        cp "$f" "$OUT/shared-seeds/xml_syntax/$n.xml"
        grep -q 'Signature' "$f" && cp "$f" "$OUT/shared-seeds/signature/$n.xml" ;;
    esac
  done < <(find "$shared" -type f \( -iname '*.isdoc' -o -iname '*.isdocx' -o -iname '*.pdf' \) -print0)
  echo "fuzz: $n published samples copied into the seeds"
}

run_target() {
  local target="$1" seconds="$2"
  local corpus="$OUT/corpus/$target" crashes="$OUT/crashes/$target" log="$OUT/logs/$target.log"
  mkdir -p "$corpus" "$crashes" "$OUT/logs"
  local dirs=("$corpus" "$OUT/seeds/$target")
  [ -d "$ROOT/fuzz/regressions/$target" ] && dirs+=("$ROOT/fuzz/regressions/$target")
  [ -d "$OUT/shared-seeds/$target" ] && dirs+=("$OUT/shared-seeds/$target")
  local args=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 -print_final_stats=1
              -artifact_prefix="$crashes/")
  local dict; dict="$(dict_of "$target")"
  [ -n "$dict" ] && args+=(-dict="$dict")
  local status=0 start=$SECONDS
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    nice -n 19 "$OUT/bin/fuzz_$target" "${args[@]}" "${dirs[@]}" >"$log" 2>&1 || status=$?
  local runs; runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  if [ "$status" -eq 0 ]; then
    echo "fuzz: $target clean, ${runs:-?} executions in $((SECONDS - start)) s"
  else
    echo "fuzz: $target FAILED after ${runs:-?} executions in $((SECONDS - start)) s; log $log"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|velnor fuzz:|.*runtime error)' "$log" | head -5 || true
    for f in "$crashes"/*; do
      [ -e "$f" ] && echo "  reproduce: fuzz/run.sh --repro $target $f"
    done
  fi
  return "$status"
}

if [ "${1:-}" = "--repro" ]; then
  [ $# -eq 3 ] || { echo "usage: fuzz/run.sh --repro TARGET FILE" >&2; exit 2; }
  build
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    exec "$OUT/bin/fuzz_$2" -timeout=30 -rss_limit_mb=2560 "$3"
fi

SECONDS_EACH="${1:-60}"
[ $# -gt 0 ] && shift
TARGETS=("${ALL_TARGETS[@]}")
[ $# -gt 0 ] && TARGETS=("$@")

build
mkdir -p "$OUT/seeds"
"$OUT/bin/fuzz_seeds" "$OUT/seeds"
copy_shared_seeds
failed=0
for t in "${TARGETS[@]}"; do
  run_target "$t" "$SECONDS_EACH" || failed=1
done
exit "$failed"
