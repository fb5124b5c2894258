#!/usr/bin/env bash
# Builds the Debian packages velnor, velnor-check and velnor-data into dist/.
#   scripts/package.sh [build folder [cmake option...]]   (default folder: build-package)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build=${1:-build-package}
shift || true
# The dates in the packages are those of the last commit: the same sources give the same packages.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH
# Debug information is stripped from the packages; RelWithDebInfo shares the compiler cache
# with the test build.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DVELNOR_PACKAGE=ON -DBUILD_TESTING=OFF -DVELNOR_BENCH=OFF "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
rm -rf "$build/dist"
(cd "$build" && cpack -G DEB >/dev/null)
mkdir -p dist
rm -f dist/velnor*.deb
cp "$build"/dist/*.deb dist/
ls -1 dist/*.deb
