#!/bin/sh
# Signs an update list for publishing: an enveloped XML signature over the whole list (the
# reference URI="" with only the enveloped-signature transform and exclusive C14N), made
# with the publisher's private key and carrying the publisher's certificate, as the last
# child of <updates>. Programs with the publisher certificate installed download only what a
# list signed so names.
#
#   scripts/sign-update-list.sh KEY.pem CERT.pem LIST.xml [SIGNED.xml]
#
# Without SIGNED.xml the list is replaced by its signed form. A signature already in the
# list is replaced. The key never leaves this machine; only the certificate is published.
set -eu

if [ $# -lt 3 ] || [ $# -gt 4 ]; then
  echo "usage: $0 KEY.pem CERT.pem LIST.xml [SIGNED.xml]" >&2
  exit 2
fi
key=$1
cert=$2
list=$3
out=${4:-$3}

command -v xmlsec1 >/dev/null || { echo "$0: xmlsec1 is not installed (apt-get install xmlsec1)" >&2; exit 2; }
command -v xmllint >/dev/null || { echo "$0: xmllint is not installed (apt-get install libxml2-utils)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The template: the list without an earlier signature and without a document type, which
# the signature would not cover.
xmllint --nonet --noent --dropdtd "$list" > "$work/plain.xml" 2>/dev/null || true
[ -s "$work/plain.xml" ] || { echo "$0: $list is not well-formed XML" >&2; exit 1; }
python3 - "$work/plain.xml" "$work/template.xml" <<'PY'
import sys
from xml.dom import minidom

# The root stays a plain <updates> (programs look for that text); the signature declares its
# namespace on itself.
DS = "http://www.w3.org/2000/09/xmldsig#"
doc = minidom.parse(sys.argv[1])
root = doc.documentElement
if root.tagName != "updates":
    sys.exit("the root element is not <updates>")
for old in [n for n in root.childNodes if n.nodeType == n.ELEMENT_NODE and n.namespaceURI == DS]:
    root.removeChild(old)

def sub(parent, name, **attrs):
    node = doc.createElementNS(DS, name)
    for key, value in attrs.items():
        node.setAttribute(key, value)
    parent.appendChild(node)
    return node

sig = sub(root, "Signature", xmlns=DS)
info = sub(sig, "SignedInfo")
sub(info, "CanonicalizationMethod", Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#")
sub(info, "SignatureMethod", Algorithm="http://www.w3.org/2001/04/xmldsig-more#rsa-sha256")
ref = sub(info, "Reference", URI="")
transforms = sub(ref, "Transforms")
sub(transforms, "Transform", Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature")
sub(ref, "DigestMethod", Algorithm="http://www.w3.org/2001/04/xmlenc#sha256")
sub(ref, "DigestValue")
sub(sig, "SignatureValue")
sub(sub(sub(sig, "KeyInfo"), "X509Data"), "X509Certificate")
with open(sys.argv[2], "w", encoding="utf-8") as out:
    out.write(doc.toxml(encoding="UTF-8").decode("utf-8"))
PY

xmlsec1 --sign --privkey-pem "$key,$cert" --output "$work/signed.xml" "$work/template.xml"
# The program checks the signature with the pinned certificate only; check it the same way.
xmlsec1 --verify --pubkey-cert-pem "$cert" "$work/signed.xml" >/dev/null 2>&1 ||
  { echo "$0: the signed list does not verify with $cert" >&2; exit 1; }
cp "$work/signed.xml" "$out"
echo "signed: $out"
