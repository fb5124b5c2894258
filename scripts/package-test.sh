#!/usr/bin/env bash
# Installs the packages of dist/ (scripts/package.sh) on this machine and uses them as a person
# does: a new ordinary user with a home of its own opens, on a virtual display, an invoice that
# fails its business rules, a signed invoice, an archive with attachments and an ISDOC.PDF in
# the installed velnor, each judged from a screenshot (the verdict colour of the status bar, the
# payment code or the page's text), and runs the installed velnor-check on the same files.
# Nothing may be written outside that user's home and the temporary folders: /usr, /etc, /opt
# and /var (the package database, apt's files and the logs apart) are listed before and after.
# Then the packages are purged, the user removed, and nothing of the packages may stay in /usr.
# It changes the machine (root, or sudo): ./test.sh runs it only where it may.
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
shared="${VELNOR_SHARED_DIR:-$root/../shared}/isdoc-data/samples"
# The tools of the test itself: a virtual display, screenshots, payment codes and page text.
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
  xvfb xauth x11-utils x11-apps xdg-utils python3 zbar-tools tesseract-ocr tesseract-ocr-eng \
  passwd util-linux >/dev/null

user="velnorpt$$"
work=$(mktemp -d)
chmod 755 "$work"
purged=
purge() {
  [ -n "$purged" ] && return
  purged=1
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get purge -y -qq velnor velnor-check velnor-data >/dev/null || true
}
cleanup() {
  purge
  if id "$user" >/dev/null 2>&1; then $SUDO userdel --remove "$user" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
step() { echo "== $*"; }

step "install ${debs[*]##*/}"
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${debs[@]}" >/dev/null
dpkg-query -W -f='${Package} ${Version} ${Architecture}\n' velnor velnor-check velnor-data
version=$(dpkg-query -W -f='${Version}' velnor)

step "a new ordinary user: $user"
$SUDO useradd --create-home --user-group --shell /bin/sh "$user"
home=$(getent passwd "$user" | cut -d: -f6)
echo "home $home"

# The documents, readable by the user, in a temporary folder.
cd "$work"
example=/usr/share/velnor/example/velnor-example.isdocx
python3 - "$example" "$work/rule-fails.isdoc" <<'PY'
import re, sys, zipfile
# The example's invoice with a payable amount its lines do not add up to: valid against the
# schema, failing a business rule.
with zipfile.ZipFile(sys.argv[1]) as z:
    name = next(n for n in z.namelist() if n.endswith(".isdoc") and "/" not in n)
    xml = z.read(name).decode("utf-8")
xml, n = re.subn(r"(<PayableAmount>)[^<]*(</PayableAmount>)", r"\g<1>1.00\g<2>", xml, count=1)
assert n == 1
open(sys.argv[2], "w", encoding="utf-8").write(xml)
PY
# name|file|what the window must show: "findings" (the error preview), "qr" (the page's payment
# code) or "page" (a rendered invoice page); the status colour comes from velnor-check's verdict.
docs=("rule|$work/rule-fails.isdoc|findings" "archive|$example|qr")
if [ -f "$shared/isdoc-dsig-demo/priklad-podepsany.isdoc" ]; then
  cp "$shared/isdoc-dsig-demo/priklad-podepsany.isdoc" "$work/signed.isdoc"
  docs+=("signed|$work/signed.isdoc|page")
else
  echo "skipped: the signed sample is absent (VELNOR_SHARED_DIR or ../shared)"
fi
if [ -f "$shared/abragen-isdoc-pdf/test001.isdoc.pdf" ]; then
  cp "$shared/abragen-isdoc-pdf/test001.isdoc.pdf" "$work/invoice-isdoc.pdf"
  docs+=("pdf|$work/invoice-isdoc.pdf|page")
else
  echo "skipped: the ISDOC.PDF sample is absent (VELNOR_SHARED_DIR or ../shared)"
fi
chmod 644 "$work"/*.isdoc* 2>/dev/null || true
printf '%s\n' "${docs[@]}" >docs.txt

cat >listing.py <<'PY'
# Every path under /usr, /etc, /opt and /var with its type, size, mode and modification time;
# the package database, apt's files, the logs and the temporary folder are left out.
import os, sys
skip = ("/var/lib/dpkg", "/var/lib/apt", "/var/cache/apt", "/var/cache/debconf", "/var/log",
        "/var/tmp", "/var/cache/man")
out = []
for top in ("/usr", "/etc", "/opt", "/var"):
    for base, dirs, files in os.walk(top):
        dirs[:] = [d for d in dirs if not os.path.join(base, d).startswith(skip)]
        for name in [""] + files:
            path = os.path.join(base, name) if name else base
            try:
                st = os.lstat(path)
            except OSError:
                continue
            out.append(f"{path}\t{st.st_mode:o}\t{st.st_size}\t{st.st_mtime_ns}")
open(sys.argv[1], "w").write("\n".join(sorted(out)) + "\n")
PY
cat >shot.py <<'PY'
# Reads an X window dump (xwd -root) of a 24-bit screen: "colour FILE" prints the status colour
# that fills the most pixels (green, orange, red or none); "ppm FILE OUT" writes it as a PPM.
import struct, sys
STATUS = {"green": (75, 189, 24), "orange": (219, 116, 19), "red": (254, 54, 38)}
data = open(sys.argv[2], "rb").read()
header = struct.unpack(">25I", data[:100])
size, width, height, order, bpp, line, ncolors = (header[0], header[4], header[5], header[7],
                                                   header[11], header[12], header[19])
assert bpp in (24, 32), f"unexpected {bpp} bits per pixel"
step = bpp // 8
pixels = data[size + ncolors * 12:]
rgb = bytearray(width * height * 3)
for y in range(height):
    row = pixels[y * line:y * line + width * step]
    target = memoryview(rgb)[y * width * 3:(y + 1) * width * 3]
    # LSBFirst puts a pixel as blue, green, red (and pad); MSBFirst as (pad,) red, green, blue.
    lead = 0 if order == 0 or step == 3 else 1
    r, g, b = ((row[2::step], row[1::step], row[0::step]) if order == 0 else
               (row[lead::step], row[lead + 1::step], row[lead + 2::step]))
    target[0::3], target[1::3], target[2::3] = r, g, b
if sys.argv[1] == "ppm":
    open(sys.argv[3], "wb").write(b"P6\n%d %d\n255\n" % (width, height) + bytes(rgb))
else:
    counts = {name: bytes(rgb).count(bytes(c)) for name, c in STATUS.items()}
    best = max(counts, key=counts.get)
    print(best if counts[best] > 2000 else "none")
PY

cat >as-user.sh <<'SH'
#!/usr/bin/env bash
# Runs as the new user: velnor-check on the documents, then each in the window on a display
# of the user's own.
set -uo pipefail
work=$1 version=$2
cd "$work"
out="$HOME/package-test"
mkdir -p "$out"
fail() { echo "FAIL: $*"; exit 1; }

[ "$(velnor --version)" = "Velnor $version" ] || fail "velnor --version: $(velnor --version)"
[ "$(velnor-check --version)" = "velnor-check $version" ] || fail "velnor-check --version"
velnor --help | grep -q -- '--version' || fail "velnor --help names no --version"

files=()
while IFS='|' read -r _ file _; do files+=("$file"); done <docs.txt
velnor-check --no-crl --lang en --format jsonl "${files[@]}" >"$out/check.jsonl"
echo "velnor-check exit status $? (1: some document has findings)"
python3 - "$out/check.jsonl" docs.txt "$out/expected.txt" <<'PY'
import json, sys
# Status colours as the window paints them (the signature's status code 0 to 7).
colour = {0: "green", 1: "red", 2: "orange", 3: "red", 4: "orange", 5: "red", 6: "red", 7: "orange"}
results = {d["file"]: d for d in map(json.loads, open(sys.argv[1]))}
lines = []
for entry in open(sys.argv[2]).read().split("\n"):
    if not entry:
        continue
    name, file, show = entry.split("|")
    d = results[file]
    want = "invalid" if name == "rule" else "ok"
    assert d["outcome"] == want, f"{name}: {d['outcome']}, expected {want}"
    statuses = [s["status"] for s in d.get("signatures", [])]
    # The window shows the worst signature: red before orange before green.
    rank = ["red", "orange", "green"]
    expected = "none" if show == "findings" or not statuses else min(
        (colour[s] for s in statuses), key=rank.index)
    print(f"velnor-check {name}: {d['outcome']}, signatures {statuses} -> status bar {expected}")
    lines.append(f"{name}|{file}|{show}|{expected}")
open(sys.argv[3], "w").write("\n".join(lines) + "\n")
PY
[ $? -eq 0 ] || fail "velnor-check's verdicts"

# The browser engine's sandbox needs user namespaces; a container may not allow them.
if ! unshare --user true 2>/dev/null; then
  echo "note: no user namespaces here, the browser engine runs without its sandbox"
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi

mkfifo "$out/display"
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1600x1200x24 3>"$out/display" 2>"$out/xvfb.log" &
xpid=$!
read -r number <"$out/display" || fail "no virtual display"
export DISPLAY=":$number"
trap 'kill $xpid 2>/dev/null' EXIT

status=0
while IFS='|' read -r name file show colour; do
  velnor "$file" >"$out/$name.log" 2>&1 &
  pid=$!
  verdict=""
  for _ in $(seq 1 90); do
    sleep 1
    xwd -root -silent >"$out/$name.xwd" 2>/dev/null || continue
    python3 "$work/shot.py" ppm "$out/$name.xwd" "$out/$name.ppm" || continue
    seen=$(python3 "$work/shot.py" colour "$out/$name.xwd")
    [ "$seen" = "$colour" ] || { verdict="status bar $seen, expected $colour"; continue; }
    case $show in
      qr)
        code=$(zbarimg --quiet --raw "$out/$name.ppm" 2>/dev/null | head -n1)
        case $code in SPD\*1.0\*ACC:*) verdict=ok; echo "$name: payment code $code" ;;
                      *) verdict="no payment code on the page" ;; esac ;;
      findings)
        text=$(tesseract "$out/$name.ppm" - 2>/dev/null | tr '\n' ' ')
        if grep -q "PayableAmount" <<<"$text"; then verdict=ok; echo "$name: findings shown"; else verdict="no findings on the page"; fi ;;
      page)
        text=$(tesseract "$out/$name.ppm" - 2>/dev/null | tr '\n' ' ')
        if grep -qiE "invoice|faktura" <<<"$text"; then verdict=ok; echo "$name: page shown"; else verdict="no invoice page"; fi ;;
    esac
    [ "$verdict" = ok ] && break
  done
  echo "$name: status bar $colour; ${verdict:-no window}"
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  if [ "$verdict" != ok ]; then status=1; cat "$out/$name.log"; fi
  rm -f "$out/$name.xwd"
done <"$out/expected.txt"
exit $status
SH
chmod 755 as-user.sh
# English texts on the user's page and in velnor-check.
$SUDO runuser -u "$user" -- mkdir -p "$home/.config/Velnor"
printf '[General]\nLanguage=en\n' | $SUDO runuser -u "$user" -- tee "$home/.config/Velnor/Velnor.conf" >/dev/null

python3 listing.py before.txt
step "velnor and velnor-check as $user"
user_status=0
$SUDO runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" SHELL=/bin/sh \
  PATH=/usr/bin:/bin LANG=C.UTF-8 TMPDIR=/tmp "$work/as-user.sh" "$work" "$version" || user_status=$?
python3 listing.py after.txt

step "nothing written outside the user's home and the temporary folders"
if ! diff before.txt after.txt >changes.txt; then
  echo "written outside the home:"; grep '^[<>]' changes.txt | cut -f1 | sort -u
  user_status=1
fi
log="$home/.local/state/Velnor/ISDOCLog.xml"
if $SUDO grep -q "<Bug>" "$log"; then echo "the error log is in $log"; else echo "no error log in $log"; user_status=1; fi
if [ "$user_status" -ne 0 ]; then
  keep=$(mktemp -d /tmp/velnor-package-test.XXXXXX)
  $SUDO cp -r "$home/package-test" "$keep/" 2>/dev/null || true
  echo "package-test: failed; screenshots and logs in $keep"
  exit 1
fi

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
