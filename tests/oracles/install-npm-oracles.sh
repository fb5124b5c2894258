#!/usr/bin/env bash
# Installs the independent payment-code readers the tests compare ours with, at pinned
# versions, into a folder of the test build (default build/npm): bysquare decodes PAY by square,
# spayd writes QR Platba strings. Quick when they are there; says why when it cannot.
set -euo pipefail
DIR="${1:-$(cd "$(dirname "$0")/../.." && pwd)/build/npm}"
PACKAGES=(bysquare@4.0.1 spayd@3.0.4)

if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  echo "npm oracles: node or npm is not installed, the payment-code oracle tests will skip"
  exit 0
fi
installed=1
for p in "${PACKAGES[@]}"; do
  name="${p%@*}" version="${p##*@}"
  json="$DIR/node_modules/$name/package.json"
  if [ ! -f "$json" ] || ! grep -q "\"version\": *\"$version\"" "$json"; then installed=0; fi
done
[ "$installed" = 1 ] && exit 0
mkdir -p "$DIR"
if ! npm install --prefix "$DIR" --no-audit --no-fund --no-save --loglevel=error "${PACKAGES[@]}"; then
  echo "npm oracles: could not be installed into $DIR, the payment-code oracle tests will skip"
fi
