#!/usr/bin/env bash
# Times velnor-check --no-crl against the pipeline a user would script with the plain tools
# (xmllint, xsltproc, xmlsec1, sha256sum) on the same generated documents.
#
#   bench/compare-plain-tools.sh [build folder]
#
# Prints one line per case: seconds for velnor-check, seconds for the plain pipeline, and the
# ratio ours / plain (lower is better).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-bench"}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DVELNOR_CORE_ONLY=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" -j2 velnor-check velnor_templates velnor_schemas velnor_rules velnor_locale >/dev/null
check="$build/bin/velnor-check"
templates="$build/bin/templates"
for tool in xmllint xsltproc xmlsec1 sha256sum openssl python3; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool (run scripts/install-deps.sh)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
lang=cs
schema="$templates/isdoc-invoice-5.3-dsig.xsd"
rules="$templates/isdoc-invoice-5.3-check-schematron_$lang.xsl"
render="$templates/isdoc-invoice-result-schematron-svrl.xsl"

# --- documents -----------------------------------------------------------------------------
python3 "$root/bench/make_invoices.py" "$root/tests/data/invoice-5.3.isdoc" "$work" 10 1000 10000

mkdir -p "$work/trust"
openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=Velnor Bench Signer" \
  -keyout "$work/key.pem" -out "$work/trust/signer.pem" 2>/dev/null
template='<ds:Signature xmlns:ds="http://www.w3.org/2000/09/xmldsig#"><ds:SignedInfo><ds:CanonicalizationMethod Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/><ds:SignatureMethod Algorithm="http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"/><ds:Reference URI=""><ds:Transforms><ds:Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature"/></ds:Transforms><ds:DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/><ds:DigestValue/></ds:Reference></ds:SignedInfo><ds:SignatureValue/><ds:KeyInfo><ds:X509Data/></ds:KeyInfo></ds:Signature>'
for n in 10 1000 10000; do
  sed "s|</Invoice>|$template</Invoice>|" "$work/invoice-$n.isdoc" > "$work/tmpl-$n.xml"
  xmlsec1 --sign --privkey-pem "$work/key.pem,$work/trust/signer.pem" \
    --output "$work/signed-$n.isdoc" "$work/tmpl-$n.xml" 2>/dev/null
done

# An archive: the 10-line invoice with three declared supplements.
python3 - "$work" <<'PY'
import base64, hashlib, os, sys, zipfile
work = sys.argv[1]
files = {"faktura.pdf": os.urandom(2 * 1024 * 1024), "logo.png": os.urandom(100 * 1024),
         "dodaci-list.pdf": os.urandom(512 * 1024)}
xml = open(f"{work}/invoice-10.isdoc", encoding="utf-8").read()
items = "".join(
    f'<Supplement><Filename>{name}</Filename>'
    f'<DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/>'
    f'<DigestValue>{base64.b64encode(hashlib.sha256(data).digest()).decode()}</DigestValue></Supplement>'
    for name, data in files.items())
xml = xml.replace("  <AccountingSupplierParty>", f"<SupplementsList>{items}</SupplementsList>\n  <AccountingSupplierParty>", 1)
with zipfile.ZipFile(f"{work}/archive.isdocx", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("faktura.isdoc", xml)
    for name, data in files.items():
        z.writestr(name, data)
PY

# The batch: 200 small documents, every other one signed.
mkdir -p "$work/batch"
for i in $(seq 1 200); do
  if [ $((i % 2)) -eq 0 ]; then cp "$work/signed-10.isdoc" "$work/batch/doc-$i.isdoc"
  else cp "$work/invoice-10.isdoc" "$work/batch/doc-$i.isdoc"; fi
done

# --- the two ways to check ------------------------------------------------------------------
ours() { "$check" --no-crl --lang "$lang" --trust-dir "$work/trust" "$@" >/dev/null || true; }

plain_xml() {  # the schema, the rules rendered to text, the signature when there is one
  xmllint --noout --nonet --schema "$schema" "$1" 2>/dev/null || true
  xsltproc "$rules" "$1" | xsltproc "$render" - >/dev/null || true
  if grep -q "SignatureValue" "$1"; then
    xmlsec1 --verify --trusted-pem "$work/trust/signer.pem" "$1" >/dev/null 2>&1 || true
  fi
}

plain_archive() {
  local dir="$work/unpacked"
  rm -rf "$dir"
  python3 -m zipfile -e "$1" "$dir"
  plain_xml "$dir/faktura.isdoc"
  sha256sum "$dir/faktura.pdf" "$dir/logo.png" "$dir/dodaci-list.pdf" >/dev/null
}

plain_batch() { for f in "$work"/batch/*.isdoc; do plain_xml "$f"; done; }

now() { date +%s%N; }
# Mean seconds of REPS runs of a command.
timeit() {
  local reps=$1; shift
  "$@"  # warm the caches once
  local start end
  start=$(now)
  for _ in $(seq 1 "$reps"); do "$@"; done
  end=$(now)
  awk -v s="$start" -v e="$end" -v r="$reps" 'BEGIN { printf "%.4f", (e - s) / r / 1e9 }' 
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
printf "%-28s %10s %10s %8s\n" "case" "ours [s]" "plain [s]" "ratio"
row() {
  local name=$1 reps=$2 a b
  a=$(timeit "$reps" ours "$3")
  b=$(timeit "$reps" "$4" "$3")
  printf "%-28s %10s %10s %8s\n" "$name" "$a" "$b" "$(ratio "$a" "$b")"
}
row "unsigned, 10 lines" 10 "$work/invoice-10.isdoc" plain_xml
row "unsigned, 1000 lines" 5 "$work/invoice-1000.isdoc" plain_xml
row "unsigned, 10000 lines" 2 "$work/invoice-10000.isdoc" plain_xml
row "signed, 10 lines" 10 "$work/signed-10.isdoc" plain_xml
row "signed, 1000 lines" 5 "$work/signed-1000.isdoc" plain_xml
row "signed, 10000 lines" 2 "$work/signed-10000.isdoc" plain_xml
row "archive, 3 supplements" 5 "$work/archive.isdocx" plain_archive
a=$(timeit 1 ours "$work/batch")
b=$(timeit 1 plain_batch)
printf "%-28s %10s %10s %8s\n" "batch of 200 files" "$a" "$b" "$(ratio "$a" "$b")"
