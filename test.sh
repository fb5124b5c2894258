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
scripts/package.sh build-package -DVELNOR_WERROR=$WERROR
scripts/check-packages.sh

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
