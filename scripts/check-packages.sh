#!/usr/bin/env bash
# Checks the packages in dist/ (scripts/package.sh) without installing them: lintian without
# errors, the desktop entry (desktop-file-validate), the AppStream metainfo (appstreamcli),
# the split of the dependencies (no Qt for velnor-check, velnor-data for every architecture),
# the version, the packaged marker, and the files of deploy/ against the packages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
shopt -s nullglob
fail() { echo "check-packages: $*" >&2; exit 1; }
debs=(dist/velnor_*.deb dist/velnor-check_*.deb dist/velnor-data_*.deb)
[ ${#debs[@]} -eq 3 ] || fail "dist/ needs velnor, velnor-check and velnor-data (scripts/package.sh)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$work/root"; done
field() { dpkg-deb -f "dist/$1_"*.deb "$2"; }

version=$(sed -n 's/.*kProgramVersion = "\([0-9.]*\)".*/\1/p' src/settings/iVelnor.h)
for p in velnor velnor-check velnor-data; do
  [ "$(field "$p" Version)" = "$version" ] || fail "$p is not version $version"
done
[ "$(field velnor-data Architecture)" = "all" ] || fail "velnor-data is not Architecture: all"
if field velnor-check Depends | grep -iq qt; then fail "velnor-check depends on Qt: $(field velnor-check Depends)"; fi
field velnor Depends | grep -q 'libqt6webenginecore6-bin' || fail "velnor misses the browser engine's helper"
[ "$(cat "$work/root/usr/share/velnor/templates/packaged")" = "deb" ] || fail "the packaged marker is missing"
for p in velnor velnor-check velnor-data; do echo "$p: $(field "$p" Depends)"; done

echo "== desktop-file-validate"
desktop-file-validate "$work/root/usr/share/applications/velnor.desktop"
echo "== the thumbnailer"
[ -x "$work/root/usr/bin/velnor-thumbnailer" ] || fail "velnor misses velnor-thumbnailer"
[ -f "$work/root/usr/share/thumbnailers/velnor.thumbnailer" ] || fail "the thumbnailer entry is not in velnor"
grep -qx 'Exec=velnor-thumbnailer -s %s %i %o' "$work/root/usr/share/thumbnailers/velnor.thumbnailer" \
  || fail "the thumbnailer entry does not run velnor-thumbnailer"
echo "== appstreamcli validate"
appstreamcli validate --no-net "$work"/root/usr/share/metainfo/*.metainfo.xml

echo "== lintian"
# Errors fail; the warnings that stay are listed in README ("Install the package").
lintian --fail-on error --tag-display-limit 0 "${debs[@]}"

echo "== deploy/Containerfile installs what velnor-check depends on"
expected=$(field velnor-check Depends | tr ',' '\n' | sed 's/(.*)//; s/|.*//; s/ //g' \
  | grep -v '^velnor-data$' | sort -u)
listed=$(sed -n '/^# dependencies of velnor-check/,/&& rm/p' deploy/Containerfile \
  | grep -o '^ *[a-z0-9][a-z0-9.+-]* *\\$' | sed 's/[ \\]//g' | sort -u)
if [ "$expected" != "$listed" ]; then
  diff <(echo "$expected") <(echo "$listed") >&2 || true
  fail "deploy/Containerfile's package list differs from velnor-check's dependencies"
fi

echo "== deploy/velnor-check-job.yaml"
python3 "$root/deploy/check-job.py" "$root/deploy/velnor-check-job.yaml"
echo "check-packages: passed"
