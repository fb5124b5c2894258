#!/usr/bin/env bash
# Installs the packages of dist/ (scripts/package.sh) on this machine and checks them from
# their installed paths only: velnor-check on the bundled example and a signed invoice, the
# window on the example under a virtual display, the default application of ISDOC files; then
# purges them and checks that nothing of them stays in /usr. It changes the machine: for
# release checks, not for ./test.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
shopt -s nullglob
debs=("$root"/dist/velnor_*.deb "$root"/dist/velnor-check_*.deb "$root"/dist/velnor-data_*.deb)
if [ ${#debs[@]} -ne 3 ]; then
  echo "package-test: dist/ needs velnor, velnor-check and velnor-data (scripts/package.sh)" >&2
  exit 2
fi
# The tools of the test itself.
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
  xvfb xauth x11-utils xdg-utils python3 >/dev/null

purged=
purge() {
  [ -n "$purged" ] && return
  purged=1
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get purge -y -qq velnor velnor-check velnor-data >/dev/null || true
}
work=$(mktemp -d)
trap 'purge; rm -rf "$work"' EXIT

step() { echo "== $*"; }

step "install ${debs[*]##*/}"
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${debs[@]}" >/dev/null
dpkg-query -W -f='${Package} ${Version} ${Architecture}\n' velnor velnor-check velnor-data

# Nothing from the build tree: a folder of its own, no data folders from the environment.
cd "$work"
unset VELNOR_TEMPLATES_DIR VELNOR_LOCALE_DIR
example=/usr/share/velnor/example/velnor-example.isdocx

step "velnor-check on the example"
/usr/bin/velnor-check --no-crl --lang en "$example"

step "velnor-check on a signed invoice"
signed="${VELNOR_SHARED_DIR:-$root/../shared}/isdoc-data/samples/isdoc-dsig-demo/priklad-podepsany.isdoc"
if [ -f "$signed" ]; then
  /usr/bin/velnor-check --no-crl --lang en --format jsonl "$signed" >signed.jsonl
  python3 - signed.jsonl <<'PY'
import json, sys
d = json.loads(open(sys.argv[1]).readline())
assert d["outcome"] == "ok", d["outcome"]
statuses = [s["status"] for s in d["signatures"]]
assert statuses and 5 not in statuses, statuses
print(f'{d["file"]}: {d["outcome"]}, signature statuses {statuses}')
PY
else
  echo "skipped: the published signed sample is absent (VELNOR_SHARED_DIR or ../shared)"
fi

step "velnor shows the example"
cat >show.sh <<'SH'
#!/usr/bin/env bash
set -u
QTWEBENGINE_DISABLE_SANDBOX=1 /usr/bin/velnor "$1" >velnor.log 2>&1 &
pid=$!
caption=
for _ in $(seq 1 120); do
  caption=$(xwininfo -root -tree 2>/dev/null | grep -o '"[^"]*velnor-example.isdocx) - Velnor"' | head -n1)
  [ -n "$caption" ] && break
  sleep 0.5
done
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
if [ -z "$caption" ]; then echo "no window showing the example"; cat velnor.log; exit 1; fi
echo "window caption: $caption"
SH
chmod +x show.sh
"$root/scripts/with-display.sh" ./show.sh "$example"

step "default application of application/x-isdoc"
default=$(xdg-mime query default application/x-isdoc)
echo "$default"
[ "$default" = "velnor.desktop" ]

step "purge"
purge
left=$(find /usr \( -iname '*velnor*' -o -name 'x-isdoc*' \) 2>/dev/null || true)
if [ -n "$left" ]; then echo "left behind:"; echo "$left"; exit 1; fi
echo "nothing of velnor left in /usr"
echo "package-test: passed"
