#!/usr/bin/env bash
# Installs what is missing, builds Velnor and runs every test, then builds the
# Qt-free core again with AddressSanitizer + UndefinedBehaviorSanitizer and runs its tests,
# and last runs every fuzz target briefly (fuzz/run.sh).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
# The package build shares the test build's compiles through the compiler cache, wherever the
# checkout lies.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

# Every compile's cache result is logged (ccache's stats log), so the hit rates printed at the
# end are this run's own, whatever else uses the cache meanwhile.
mkdir -p build
export CCACHE_STATSLOG="$PWD/build/ccache-stats.log"
rm -f "$CCACHE_STATSLOG"
hit_rate() {  # the hits of a stats log, as "H of N compiles (P%)"
  CCACHE_STATSLOG="$1" ccache --show-log-stats 2>/dev/null |
    awk '/^ *Hits:/ {h = $2; n = $4} END {if (n) printf "%d of %d compiles from the cache (%d%%)", h, n, 100 * h / n; else print "no compiles"}'
}

JOBS=$(nproc)
WERROR=OFF
if [ "${CI:-}" = "true" ]; then WERROR=ON; fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELNOR_WERROR=$WERROR >/dev/null
cmake --build build -j "$JOBS"
# Window tests need a display: a virtual one of their own when none is there.
XVFB=()
if [ -z "${DISPLAY:-}" ]; then XVFB=(scripts/with-display.sh); fi
"${XVFB[@]}" ctest --test-dir build --output-on-failure -j "$JOBS" --timeout 600

# The Debian packages from the same sources, and their validators (lintian, desktop-file-validate,
# appstreamcli, the dependency split, deploy/). Compiles are compiler-cache hits of build/.
package_start=$SECONDS
mkdir -p build-package
rm -f build-package/ccache-stats.log
CCACHE_STATSLOG="$PWD/build-package/ccache-stats.log" scripts/package.sh build-package -DVELNOR_WERROR=$WERROR
package_time=$((SECONDS - package_start))
scripts/check-packages.sh
# The installed packages as an ordinary user runs them: only where this machine may install.
if [ "$(id -u)" -eq 0 ] || sudo -n true 2>/dev/null; then
  scripts/package-test.sh
else
  echo "package-test: skipped, installing packages needs root or sudo without a password here"
fi

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELNOR_WERROR=$WERROR \
  -DVELNOR_SANITIZE=ON -DVELNOR_CORE_ONLY=ON -DVELNOR_BENCH=OFF >/dev/null
cmake --build build-asan -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$JOBS" --timeout 900

# Short fuzz pass: every libFuzzer target over its seeds for a bounded time, so the harnesses
# build and the seeds pass. The long runs are fuzz/run.sh on a developer's machine.
if command -v clang++ >/dev/null && ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  fuzz/run.sh "${VELNOR_FUZZ_SECONDS:-15}"
else
  echo "fuzz: skipped, clang with libFuzzer is not installed (clang, libclang-rt-14-dev)"
fi

if command -v ccache >/dev/null; then
  echo "compiler cache: package build $(hit_rate build-package/ccache-stats.log) in ${package_time} s;" \
    "the rest of this run $(hit_rate "$CCACHE_STATSLOG")"
fi
