#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Velnor need.
# Idempotent and quick when everything is present.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config ccache gettext
  # libraries
  libxml2-dev libxslt1-dev libxmlsec1-dev libxmlsec1-openssl libzip-dev libpcre2-dev
  libcurl4-openssl-dev libssl-dev libqpdf-dev qt6-base-dev qt6-webengine-dev qt6-webengine-dev-tools
  libqt6webenginecore6-bin qt6-pdf-dev qt6-svg-dev qtkeychain-qt6-dev qt6-image-formats-plugins
  qt6-qpa-plugins libqrencode-dev liblzma-dev
  # Qt's own texts (standard buttons, file and print dialogs) in Czech and Slovak
  qt6-translations-l10n
  # fonts with Czech and Slovak letters for the window and the printed page
  fonts-dejavu-core fonts-liberation2
  # tests and benchmarks
  googletest libgtest-dev libbenchmark-dev libxml2-utils xsltproc xmlsec1 openssl time
  python3 python3-pyftpdlib tinyproxy-bin
  # window tests on a virtual display, PDF checks of printing
  xvfb xauth poppler-utils
  # payment QR codes read back from the rendered page and from PDF output
  zbar-tools
  # the accessibility tree as a screen reader reads it (tests/accessibility), its own buses
  at-spi2-core python3-pyatspi python3-dbus gir1.2-atspi-2.0
  # the proxy password test's own session bus and Secret Service
  dbus-daemon gnome-keyring
  # Debian packages (scripts/package.sh) and their validators (scripts/check-packages.sh)
  dpkg-dev fakeroot lintian appstream desktop-file-utils python3-yaml python3-jsonschema
  # the published EN 16931 rules (XSLT 2.0) as the oracle of our rules' tests; never run by the program
  default-jre-headless libsaxonhe-java
  # the scale-out recipes of velnor-check (tests/check/scale-out.sh)
  parallel
  # fuzzing (fuzz/run.sh): clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
)

missing=()
# The published ISDOC 6 rules as a test oracle (its engine comes from the npm registry). A
# machine may carry its own Node.js with npm inside, which Debian's npm package conflicts with.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# The payment-code oracles of the tests (pinned npm packages in build/npm), once node is there.
npm_oracles() { "$(dirname "$0")/../tests/oracles/install-npm-oracles.sh"; }
if [ ${#missing[@]} -eq 0 ]; then
  npm_oracles
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
npm_oracles
