#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Velnor need.
# Idempotent and quick when everything is present.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config ccache gettext
  # libraries
  libxml2-dev libxslt1-dev libxmlsec1-dev libxmlsec1-openssl libzip-dev libpcre2-dev
  libcurl4-openssl-dev libssl-dev qt6-base-dev
  # tests and benchmarks
  googletest libgtest-dev libbenchmark-dev libxml2-utils xsltproc xmlsec1 openssl
  python3 python3-pyftpdlib tinyproxy-bin
  # fuzzing (fuzz/run.sh): clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
