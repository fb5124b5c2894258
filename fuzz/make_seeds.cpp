// Writes the generated seed corpora: fuzz_seeds OUTDIR makes OUTDIR/<target>/ for every
// target. Signed invoices and revocation lists come from the tests' throw-away PKI.
#include <openssl/ocsp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "TestPki.h"
#include "support/InvoiceBuilder.h"
#include "support/PdfFixture.h"
#include "support/TestSupport.h"

using namespace velnor;
using testpki::TTestPki;

namespace {

// The root folder from the command line; main sets it before any seed is written, since Write and
// Written build every path from it.
std::string outDir;

// Creates the target's folder if missing, so no target needs setting up; a file of the same name
// is overwritten with the bytes unchanged.
void Write(const std::string& target, const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories(outDir + "/" + target);
  std::ofstream(outDir + "/" + target + "/" + name, std::ios::binary) << bytes;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string rather than an
// error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes a writer of files makes, through a file of the output folder.
std::string Written(const std::function<void(const std::string&)>& write) {
  // The helpers write only to files, so their bytes pass through one fixed scratch file that is
  // removed again; seeds are made one after another, so one name serves all.
  const std::string path = outDir + "/seed.tmp";
  write(path);
  std::string bytes = ReadFile(path);
  std::remove(path.c_str());
  return bytes;
}

std::string Zip(const test::ZipItems& items) {
  return Written([&](const std::string& path) { test::WriteZip(path, items); });
}

// An invoice that declares one attachment, in an archive with it.
std::string ArchiveWithSupplement(const std::string& invoice, const std::string& attachment) {
  // The declared digest is the Base64 SHA-1 of the attachment itself, so a reader checking the
  // supplement finds it intact.
  const std::string declaration =
      "<SupplementsList><Supplement preview=\"true\"><Filename>priloha.txt</Filename>"
      "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue>" +
      test::Sha1Base64(attachment) + "</DigestValue></Supplement></SupplementsList>";
  std::string xml = invoice;
  // The list goes just before the supplier party; an invoice without that element stays unchanged,
  // and the attachment is then packed undeclared.
  const size_t at = xml.find("<AccountingSupplierParty>");
  if (at != std::string::npos) xml.insert(at, declaration);
  return Zip({{"faktura.isdoc", xml}, {"priloha.txt", attachment}});
}

void DocumentSeeds(TTestPki& pki) {
  // One plain invoice per listed version, named after it, such as plain-5.2.1.isdoc.
  for (const char* version : {"5.0", "5.1", "5.2", "5.2.1", "5.2.2", "5.2.3", "5.3"}) {
    test::InvoiceSpec spec;
    spec.version = version;
    Write("document", std::string("plain-") + version + ".isdoc", test::BuildInvoice(spec));
  }
  // A fuller invoice, reused below as the main invoice of the archive seeds.
  test::InvoiceSpec rich;
  rich.lines = 12;
  rich.foreignCurrency = rich.deposits = true;
  rich.documentType = 2;
  const std::string invoice = test::BuildInvoice(rich);
  Write("document", "rich.isdoc", invoice);
  Write("document", "signed.isdoc", pki.Sign(test::BuildInvoice({}), pki.leaf));
  Write("document", "archive-supplement.isdocx", ArchiveWithSupplement(invoice, "Dobrý den.\n"));
  // An archive with two invoices, then one whose only invoice sits in a subfolder.
  Write("document", "archive-nested.isdocx",
        Zip({{"a.isdoc", invoice}, {"vnorena.isdoc", test::BuildInvoice({})}}));
  Write("document", "archive-in-folder.isdocx", Zip({{"slozka/a.isdoc", invoice}}));
}

std::string Pdf(const test::PdfSpec& spec) {
  return Written([&](const std::string& path) { test::WritePdf(path, spec); });
}

// ISDOC.PDF files: the usual one, one with a #ef= supplement and a signature field, and one
// whose invoice is only in the name tree with nothing of PDF/A.
void PdfSeeds(TTestPki& pki) {
  test::InvoiceSpec spec;
  spec.version = "6.0.2";
  const std::string invoice = test::BuildInvoice(spec);
  test::PdfSpec plain;
  plain.files.push_back(test::InvoiceFile(invoice, "Source"));
  Write("pdf", "plain-isdoc.pdf", Pdf(plain));

  const std::string terms = "Obchodni podminky";
  std::string declaring = invoice;
  // Inserted before the last closing Invoice tag; the name starts with #ef=, the form the PDF
  // target looks up, and the digest is that of the terms embedded below.
  declaring.insert(declaring.rfind("</Invoice>"),
                   "<SupplementsList><Supplement><Filename>#ef=podminky.txt</Filename>"
                   "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
                   "<DigestValue>" + test::Sha1Base64(terms) + "</DigestValue></Supplement>"
                   "</SupplementsList>");
  test::PdfSpec rich;
  rich.pdfaConformance = "B";
  rich.signers = {"Jan Novak"};
  // Signed after the declaration is inserted, so the signature covers it.
  rich.files.push_back(test::InvoiceFile(pki.Sign(declaring, pki.leaf)));
  test::PdfFile attachment;
  // The key and both file names carry the name the invoice's #ef= reference uses.
  attachment.key = attachment.f = attachment.uf = "podminky.txt";
  attachment.subtype = "text/plain";
  attachment.relationship = "Supplement";
  attachment.content = terms;
  rich.files.push_back(attachment);
  Write("pdf", "rich-isdoc.pdf", Pdf(rich));

  test::PdfSpec bare;
  bare.pdfaPart.clear();
  bare.files.push_back(test::InvoiceFile(invoice, ""));
  bare.files.back().inAF = false;
  Write("pdf", "bare.pdf", Pdf(bare));
}

void ZipSeeds() {
  Write("zip", "two-entries.zip", Zip({{"a.isdoc", "<Invoice/>"}, {"pdf/b.pdf", "%PDF-1.4"}}));
  // Names a reader must cope with: a backslash path climbing out with .., one with bytes above
  // 0x7F, and an absolute path with empty content.
  Write("zip", "odd-names.zip",
        Zip({{"..\\x.isdoc", "x"}, {"\xC4\x8C\xC3\xAD\x73lo.TXT", "y"}, {"/abs", ""}}));
  // One large entry of a single repeated byte, for the extraction size limits.
  Write("zip", "big-text.zip", Zip({{"a.txt", std::string(100000, 'a')}}));
  Write("zip", "supplement.isdocx", ArchiveWithSupplement(test::BuildInvoice({}), "data"));
}

void SignatureSeeds(TTestPki& pki) {
  // The variants differ only in signer and signing options; the last seed signs a built invoice
  // instead of this text.
  const std::string invoice = testpki::InvoiceXml();
  Write("signature", "leaf.xml", pki.Sign(invoice, pki.leaf));
  Write("signature", "untrusted.xml", pki.Sign(invoice, pki.untrustedLeaf));
  Write("signature", "expired.xml", pki.Sign(invoice, pki.expiredLeaf));
  // The leaf's signed invoice is signed again by the untrusted leaf, giving two signatures in one
  // document.
  Write("signature", "two.xml", pki.Sign(pki.Sign(invoice, pki.leaf), pki.untrustedLeaf));
  Write("signature", "chain.xml", pki.Sign(invoice, pki.leaf, {.rootBeforeSigner = true}));
  Write("signature", "part.xml", pki.Sign(invoice, pki.leaf, {.uri = "#note"}));
  Write("signature", "detached-style.xml", pki.Sign(invoice, pki.leaf, {.enveloped = false}));
  Write("signature", "no-certificate.xml",
        pki.Sign(invoice, pki.leaf, {.embedCertificate = false}));
  Write("signature", "invoice.xml", pki.Sign(test::BuildInvoice({}), pki.leaf));
}

void UpdateListSeeds() {
  // Forms a parser must cope with: a version with leading zeros, a size padded with spaces, a
  // version with spaces around its dot, a testlevel attribute, and a description of several lines
  // under three language tags.
  Write("update_list", "list.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<updates><!-- Velnor -->\n"
        "<update><version>2.0.29</version><description><cz>a\nb\n\nc</cz><en>x</en><sk>y</sk>"
        "</description><sources><source lang=\"cs\" sha1=\"2jmj7l5rSw0yVb/vlWAYkK/YBwk=\" "
        "size=\"1024\">http://127.0.0.1/velnor-cs.msi</source><source lang=\"sk\" size=\" 7 \">"
        "ftp://127.0.0.1/velnor-sk.msi</source></sources></update>\n"
        "<update last=\"true\"><version>02.00.031</version></update>\n"
        "<update testlevel=\"1\"><version>3 . 0</version></update>\n</updates>\n");
  // Only a test-level entry, so what is offered depends on the test switches the target sets; text
  // follows the last entry inside the root.
  Write("update_list", "test-first.xml",
        "<updates><update testlevel=\"1\"><version>9.9.9</version></update>Velnor</updates>");
  // Two versions on two lines, as the target's version rules split their input at the first line
  // end.
  Write("update_list", "versions.txt", "2.0.31\n2.00.031");
  Write("update_list", "html.txt", "<html><body>502 Bad Gateway</body></html>");
}

// Invoices as the source view shows them, and snippets for each lexical state, some cut
// across lines.
void XmlSyntaxSeeds(TTestPki& pki) {
  test::InvoiceSpec rich;
  rich.lines = 3;
  rich.foreignCurrency = true;
  Write("xml_syntax", "invoice.xml", test::BuildInvoice(rich));
  Write("xml_syntax", "signed.xml", pki.Sign(test::BuildInvoice({}), pki.leaf));
  // CRLF line ends, so the line-by-line check meets the two-character line end; the comment spans
  // two lines, carrying its state across.
  Write("xml_syntax", "prolog.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE a [<!ENTITY x \"y\">]>\r\n"
        "<!-- comment\r\n   over lines --><a/>\r\n");
  Write("xml_syntax", "attributes.xml",
        "<isd:Invoice xmlns:isd=\"http://isdoc.cz/namespace/2013\" version='6.0.1'\n"
        "  a=\"x&amp;y\" b='&lt;' c=\"\" d=\"open\nvalue\" e = \"1\"/>");
  Write("xml_syntax", "text.xml",
        "<Note>Žluťoučký kůň {\\} &#x10D; &nbsp &amp;</Note>\n<u>//http \"q</u>"
        "<![CDATA[<a>\n]]>]]><?pi\n?>");
  // Malformed markup, raw bytes above 0x7F and stray carriage returns, for checking that tokens
  // still cover every byte.
  Write("xml_syntax", "broken.xml", "<a b=\"\xC4\"\r<\xC4\x8D>\xF0\x9F\x98\x80<!x</></\t&\r\r\n<");
}

std::string CertificateDer(const testpki::TPkiIdentity& id) {
  const std::vector<unsigned char> der = id.CertDer();
  return std::string(der.begin(), der.end());
}

void CrlSeeds(TTestPki& pki) {
  // "\0" before a list, "\1" before a certificate: see fuzz_crl.cpp.
  const std::string list = std::string(1, '\0');
  // Serials 0x20 and 0x22 are those of the two certificates the CRL target builds, so the first
  // list and the root list below name one of them.
  Write("crl", "other-listed.crl", list + testpki::ListDer(pki.otherCa, pki.otherCa, {0x20, 7}));
  Write("crl", "other-empty.crl", list + testpki::ListDer(pki.otherCa, pki.otherCa, {}));
  Write("crl", "other-expired.crl", list + testpki::ListDer(pki.otherCa, pki.otherCa, {0x20}, -60));
  Write("crl", "root-listed.crl", list + testpki::ListDer(pki.root, pki.root, {0x22, 0x27}));
  // The root list again in PEM: parsed from DER, written to a memory BIO, and its bytes copied
  // into the seed before both are freed.
  X509_CRL* crl = nullptr;
  const std::string der = testpki::ListDer(pki.root, pki.root, {0x22});
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509_CRL(bio, crl);
  char* text = nullptr;
  const long size = BIO_get_mem_data(bio, &text);
  Write("crl", "root-listed.pem", list + std::string(text, static_cast<size_t>(size)));
  BIO_free(bio);
  X509_CRL_free(crl);
  // An odd first byte makes the target read a certificate and its distribution points instead of a
  // list.
  const std::string cert = std::string(1, '\1');
  Write("crl", "two-points.der", cert + CertificateDer(pki.listedLeaf));
  Write("crl", "one-point.der", cert + CertificateDer(pki.revokedLeaf));
  Write("crl", "no-points.der", cert + CertificateDer(pki.leaf));
}

// Two length-prefixed certificates (the issuer, then the one asked about) before the
// response: see fuzz_ocsp.cpp.
std::string Prefixed(const std::string& der) {
  // Two bytes, high then low, as the OCSP target reads them: a 1200-byte certificate gets 0x04
  // then 0xB0.
  return std::string{static_cast<char>(der.size() >> 8), static_cast<char>(der.size() & 0xFF)} + der;
}

void OcspSeeds(TTestPki& pki) {
  // A responder certificate issued by the root, which signs the not-delegated seed's answer
  // instead of the root.
  const testpki::TPkiIdentity responder =
      testpki::IssueTestCertificate("Velnor Seed OCSP", 0x77, false, &pki.root);
  // Each answer is built for a real request carrying a fresh nonce; the request's DER is freed
  // once copied.
  auto request = [&](X509* cert) {
    OCSP_REQUEST* r = OCSP_REQUEST_new();
    OCSP_request_add0_id(r, OCSP_cert_to_id(EVP_sha1(), cert, pki.root.cert.get()));
    OCSP_request_add1_nonce(r, nullptr, -1);
    unsigned char* out = nullptr;
    const int size = i2d_OCSP_REQUEST(r, &out);
    std::string der(reinterpret_cast<char*>(out), static_cast<size_t>(size));
    OPENSSL_free(out);
    OCSP_REQUEST_free(r);
    return der;
  };
  const std::string head = Prefixed(CertificateDer(pki.root));
  using testpki::TAnswerKind;
  Write("ocsp", "good-by-issuer.der",
        head + Prefixed(CertificateDer(pki.leaf)) +
            testpki::OcspAnswer(request(pki.leaf.cert.get()), pki.root, {}, TAnswerKind::genuine));
  Write("ocsp", "revoked-by-issuer.der",
        head + Prefixed(CertificateDer(pki.revokedLeaf)) +
            testpki::OcspAnswer(request(pki.revokedLeaf.cert.get()), pki.root, {0x22}, TAnswerKind::genuine));
  Write("ocsp", "stale.der",
        head + Prefixed(CertificateDer(pki.leaf)) +
            testpki::OcspAnswer(request(pki.leaf.cert.get()), pki.root, {}, TAnswerKind::stale));
  Write("ocsp", "not-delegated.der",
        head + Prefixed(CertificateDer(pki.leaf)) +
            testpki::OcspAnswer(request(pki.leaf.cert.get()), responder, {}, TAnswerKind::genuine));
}

}  // namespace

// Exactly one argument; anything else prints the usage and exits with 2.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds OUTDIR\n");
    return 2;
  }
  outDir = argv[1];
  // The test PKI is fetched once and handed to every seed function that signs or needs
  // certificates.
  TTestPki& pki = TTestPki::Get();
  DocumentSeeds(pki);
  ZipSeeds();
  PdfSeeds(pki);
  SignatureSeeds(pki);
  UpdateListSeeds();
  CrlSeeds(pki);
  OcspSeeds(pki);
  XmlSyntaxSeeds(pki);
  return 0;
}
