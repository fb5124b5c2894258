// What a green verdict rests on: a certificate meant for signing documents, a reference that
// covers the whole invoice, and the document's own signatures counted once. Every attack
// has its control with the normal verdict.
#include <gtest/gtest.h>

#include <functional>

#include "TestPki.h"
#include "settings/uTranslate.h"
#include "signature/uSignature.h"
#include "signature/uXmlSig.h"
#include "support/TestSupport.h"
#include "support/TreeOnlyDocument.h"

namespace velnor {
namespace {

using testpki::IssueWithUsage;
using testpki::TPkiIdentity;
using testpki::TSignOptions;
using testpki::TTestPki;

// Every test reaches the shared test PKI through this accessor, so the same root, leaf and
// untrustedLeaf identities are used across the whole file.
TTestPki& Pki() {
  return TTestPki::Get();
}

struct TVerdict {
  // Starts at -1 so a verdict that Verify never filled in cannot match any real status constant.
  int status = -1;
  std::string problem;
  std::vector<std::string> notes;
};

// Writes the XML to a temporary file because TXmlSig reads from a path. It then picks the
// signature by index and calls AdoptSystemStore("Root") before Verify. Problem and Notes are read
// only after Verify has run.
TVerdict VerifyText(const std::string& xml, int index = 0) {
  testpki::TTempFile file(xml);
  TXmlSig sig(file.path);
  sig.SetSignatureIndex(index);
  sig.AdoptSystemStore("Root");
  TVerdict v;
  v.status = sig.Verify();
  v.problem = sig.Problem();
  v.notes = sig.Notes();
  return v;
}

// Plain substring search over every note: an empty vector gives false, and an empty part matches
// any non-empty vector because find("") returns 0.
bool Mentions(const std::vector<std::string>& notes, const std::string& part) {
  for (const auto& note : notes)
    if (note.find(part) != std::string::npos) return true;
  return false;
}

// ------------------------------------------------------------------ certificate profile

struct TProfileCase {
  const char* name;
  std::string keyUsage, extKeyUsage;
  int status;
  // An empty string here means the test expects Problem() to be empty; otherwise it must appear as
  // a substring of the problem text.
  const char* problemPart;  // "" for a fit certificate
};

class CertificateProfile : public ::testing::TestWithParam<TProfileCase> {};

// Every leaf is issued by the trusted root: only its profile decides between green and orange.
TEST_P(CertificateProfile, DecidesWhetherATrustedSignerIsGreen) {
  const TProfileCase& c = GetParam();
  // Static, so each instantiated case gets a fresh serial: the first case issues 0x701 and the
  // eighth 0x708, below the fixed 0x780 and 0x790 ranges used further down.
  static long serial = 0x700;
  TPkiIdentity leaf = IssueWithUsage(std::string("Velnor Profile ") + c.name, ++serial, Pki().root,
                                     c.keyUsage, c.extKeyUsage);
  // The leaf signs the same invoice in every case, so only keyUsage and extKeyUsage differ between
  // the cases.
  TVerdict v = VerifyText(Pki().Sign(testpki::InvoiceXml(), leaf));
  EXPECT_EQ(v.status, c.status) << v.problem;
  if (*c.problemPart == '\0')
    EXPECT_EQ(v.problem, "");
  else
    EXPECT_NE(v.problem.find(c.problemPart), std::string::npos) << v.problem;
}

// The name generator turns each case's name into the test suffix, for example
// Leaves/CertificateProfile.DecidesWhetherATrustedSignerIsGreen/WebServer, so names must stay
// unique and identifier-safe.
INSTANTIATE_TEST_SUITE_P(
    Leaves, CertificateProfile,
    ::testing::Values(
        // The attack: a web server's certificate under a root the machine trusts.
        TProfileCase{"WebServer", "critical,digitalSignature,keyEncipherment", "serverAuth",
                     ssIdentityUnverified, "extendedKeyUsage"},
        TProfileCase{"ClientAndServer", "digitalSignature", "serverAuth,clientAuth",
                     ssIdentityUnverified, "extendedKeyUsage"},
        TProfileCase{"KeyEnciphermentOnly", "critical,keyEncipherment", "",
                     ssIdentityUnverified, "keyUsage"},
        // Controls: what document signers carry.
        TProfileCase{"EmailProtection", "critical,digitalSignature,nonRepudiation",
                     "emailProtection", ssValid, ""},
        TProfileCase{"DocumentSigning", "critical,nonRepudiation", "1.3.6.1.5.5.7.3.36", ssValid,
                     ""},
        TProfileCase{"MicrosoftDocumentSigning", "digitalSignature", "1.3.6.1.4.1.311.10.3.12",
                     ssValid, ""},
        TProfileCase{"AnyPurpose", "digitalSignature", "anyExtendedKeyUsage", ssValid, ""},
        TProfileCase{"NoUsageExtensions", "", "", ssValid, ""}),
    [](const ::testing::TestParamInfo<TProfileCase>& info) { return std::string(info.param.name); });

TEST(CertificateProfile, AnAuthorityThatMayNotSignCertificatesIsNoAuthority) {
  // An intermediate carried by the signature whose keyUsage lacks keyCertSign.
  TPkiIdentity unfitCa = IssueWithUsage("Velnor Unfit CA", 0x780, Pki().root,
                                        "critical,digitalSignature", "", true);
  TPkiIdentity fitCa =
      IssueWithUsage("Velnor Fit CA", 0x781, Pki().root, "critical,keyCertSign,cRLSign", "", true);
  TPkiIdentity underUnfit =
      IssueWithUsage("Velnor Under Unfit", 0x782, unfitCa, "digitalSignature", "emailProtection");
  TPkiIdentity underFit =
      IssueWithUsage("Velnor Under Fit", 0x783, fitCa, "digitalSignature", "emailProtection");
  // The chain is passed leaf first, then the intermediate, then the root. A non-empty string is
  // the reason the chain is unfit, and the only difference from the control is the intermediate's
  // keyUsage.
  EXPECT_NE(CertificateProfileProblem({underUnfit.cert.get(), unfitCa.cert.get(),
                                       Pki().root.cert.get()}),
            "");
  EXPECT_EQ(CertificateProfileProblem({underFit.cert.get(), fitCa.cert.get(),
                                       Pki().root.cert.get()}),
            "");
}

// Through the whole document verdict too: orange with the reason, never "valid".
TEST(CertificateProfile, TheSignatureSaysWhyTheCertificateIsUnfit) {
  auto context = test::TestContext::Create();
  TPkiIdentity web = IssueWithUsage("velnor.example", 0x790, Pki().root,
                                    "critical,digitalSignature,keyEncipherment", "serverAuth");
  TISDocSignatures signatures(context);
  // CRL checking is off so revocation lookups cannot change the status; only the certificate
  // profile decides it.
  signatures.SetCRLCheckEnabled(false);
  signatures.SetDocument(std::make_shared<test::TTreeOnlyDocument>(
      Pki().Sign(testpki::InvoiceXml(), web)));
  ASSERT_EQ(signatures.Count(), 1);
  const TISDocSignature* s = signatures.Get(0);
  EXPECT_EQ(s->Status(), ssIdentityUnverified);
  EXPECT_EQ(s->StatusColor(), kStatusOrange);
  // An unfit certificate must not be credited with any trust origin, even though its issuer is the
  // trusted root.
  EXPECT_EQ(s->TrustOrigin().kind, TTrustOrigin::toNone);
  // Checks the Czech description, so the expected wording depends on the language being Czech at
  // this point.
  EXPECT_NE(s->StatusDescription().find("není určen k podepisování dokumentů"), std::string::npos)
      << s->StatusDescription();
}

// ------------------------------------------------------------------ references

const char* const kDropNote = "not(ancestor-or-self::*[local-name()='Note'])";
const char* const kSignatureFilter = "not(ancestor-or-self::dsig:Signature)";

// Signs the invoice with the shared leaf but adds the given XPath filter to the document
// reference.
std::string Filtered(const std::string& filter) {
  TSignOptions options;
  options.xpathFilter = filter;
  return Pki().Sign(testpki::InvoiceXml(), Pki().leaf, options);
}

TEST(SignedData, AFilterThatLeavesInvoiceContentOutIsAStructureFault) {
  // ReplaceOnce changes only the first occurrence. Under the Note filter the edited text could
  // fall outside the digest, so only a check of the filter itself can refuse it.
  const std::string changed =
      testpki::ReplaceOnce(Filtered(kDropNote), "objednávky č. 17", "objednávky č. 18");
  TVerdict attack = VerifyText(changed);
  EXPECT_EQ(attack.status, ssVerifyError);
  EXPECT_NE(attack.problem.find("XPath"), std::string::npos) << attack.problem;
  // A structure fault is shown red, the same colour as a broken digest, and not orange.
  EXPECT_EQ(TISDocSignature::StatusColorOf(attack.status), kStatusRed);
  // Untouched it is refused just the same: the filter itself is the fault.
  EXPECT_EQ(VerifyText(Filtered(kDropNote)).status, ssVerifyError);
  // Controls: the plain signature, intact and changed.
  const std::string plain = Pki().Sign(testpki::InvoiceXml(), Pki().leaf);
  EXPECT_EQ(VerifyText(plain).status, ssValid);
  // Without a filter the same edit breaks the digest and gives ssInvalid, which is distinct from
  // the ssVerifyError of a refused structure.
  EXPECT_EQ(VerifyText(testpki::ReplaceOnce(plain, "objednávky č. 17", "objednávky č. 18")).status,
            ssInvalid);
}

// What ISDOC signers write: the filter leaves out the document's signatures, nothing else.
TEST(SignedData, TheSignatureFilterOfIsdocSignersStillVerifies) {
  // The filter only excludes dsig:Signature subtrees, so every invoice element stays covered by
  // the digest.
  const std::string signedXml = Filtered(kSignatureFilter);
  EXPECT_EQ(VerifyText(signedXml).status, ssValid);
  EXPECT_EQ(VerifyText(testpki::ReplaceOnce(signedXml, "objednávky č. 17", "objednávky č. 18"))
                .status,
            ssInvalid);
  // A ds:Signature slipped into the invoice would hide its content behind the filter.
  const std::string hidden = testpki::ReplaceOnce(
      signedXml, "<LegalMonetaryTotal>",
      "<LegalMonetaryTotal><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">IBAN CZ00"
      "</Signature>");
  // A ds:Signature-namespaced element inside LegalMonetaryTotal would be skipped by the filter
  // along with its content. The verifier must reject it, and the problem text must name
  // ds:Signature.
  TVerdict v = VerifyText(hidden);
  EXPECT_EQ(v.status, ssVerifyError);
  EXPECT_NE(v.problem.find("ds:Signature"), std::string::npos) << v.problem;
}

TEST(SignedData, OnlyEnvelopedAndOneCanonicalisationOnTheDocumentReference) {
  const std::string plain = Pki().Sign(testpki::InvoiceXml(), Pki().leaf);
  const std::string enveloped =
      "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>";
  // Guards the later ReplaceOnce calls. If the signer wrote the transform differently, every
  // variant below would equal the untouched signature.
  ASSERT_NE(plain.find(enveloped), std::string::npos);
  const std::string c14n =
      "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>";
  const std::string xslt =
      "<Transform Algorithm=\"http://www.w3.org/TR/1999/REC-xslt-19991116\"/>";
  // The reference's transforms are changed after signing: the digest no longer matches,
  // but the structure check speaks first and xmlsec never runs the transform.
  TVerdict twoC14n = VerifyText(testpki::ReplaceOnce(plain, enveloped, enveloped + c14n + c14n));
  EXPECT_EQ(twoC14n.status, ssVerifyError);
  // The Czech reason must name canonicalisation, showing which rule rejected the list.
  EXPECT_NE(twoC14n.problem.find("kanonizaci"), std::string::npos) << twoC14n.problem;
  TVerdict withXslt = VerifyText(testpki::ReplaceOnce(plain, enveloped, enveloped + xslt));
  EXPECT_EQ(withXslt.status, ssVerifyError);
  EXPECT_NE(withXslt.problem.find("REC-xslt"), std::string::npos) << withXslt.problem;
  TVerdict twice = VerifyText(testpki::ReplaceOnce(plain, enveloped, enveloped + enveloped));
  // A repeated enveloped transform is refused as well, so only the exact enveloped plus at most
  // one canonicalisation shape passes.
  EXPECT_EQ(twice.status, ssVerifyError);
}

TEST(SignedData, TheDigestAlgorithmMustBeAllowed) {
  const std::string plain = Pki().Sign(testpki::InvoiceXml(), Pki().leaf);
  // Only the first SHA-256 URI is swapped, which is enough for the verifier to meet a disallowed
  // digest algorithm.
  TVerdict md5 = VerifyText(testpki::ReplaceOnce(plain, "http://www.w3.org/2001/04/xmlenc#sha256",
                                                 "http://www.w3.org/2001/04/xmldsig-more#md5"));
  EXPECT_EQ(md5.status, ssVerifyError);
  TVerdict control = VerifyText(plain);
  EXPECT_EQ(control.status, ssValid);
  // The SHA-256 control must verify without a note about SHA-1.
  EXPECT_FALSE(Mentions(control.notes, "SHA-1"));
}

// ------------------------------------------------------------------ counter-signatures

// The signature's value gets an Id, a second signature over that value is made, and moved
// into a ds:Object of the first, where XAdES puts counter-signatures.
std::string CounterSigned() {
  std::string xml = Pki().Sign(testpki::InvoiceXml(), Pki().leaf);
  // Gives the first SignatureValue an Id so a second signature can reference it by fragment.
  xml = testpki::ReplaceOnce(xml, "<SignatureValue>", "<SignatureValue Id=\"first-value\">");
  TSignOptions options;
  options.uri = "#first-value";
  options.enveloped = false;
  // Not enveloped, because the second signature covers only "#first-value" and not the whole
  // document.
  xml = Pki().Sign(xml, Pki().leaf, options);
  const std::string open = "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">";
  // Searching from one past the first opening tag finds the second signature, which the signer
  // placed elsewhere in the document.
  const size_t second = xml.find(open, xml.find(open) + 1);
  const size_t end = xml.find("</Signature>", second) + std::string("</Signature>").size();
  EXPECT_NE(second, std::string::npos);
  const std::string counter = xml.substr(second, end - second);
  xml.erase(second, end - second);
  // After the counter-signature is cut out, the first "</Signature>" closes the original
  // signature. The unprefixed Object inherits the dsig default namespace declared on that
  // signature.
  const size_t firstEnd = xml.find("</Signature>");
  return xml.insert(firstEnd, "<Object>" + counter + "</Object>");
}

TEST(CounterSignature, IsShownUnderItsParentNotAsAnUnsignedDocument) {
  auto context = test::TestContext::Create();
  TISDocSignatures signatures(context);
  signatures.SetCRLCheckEnabled(false);
  signatures.SetDocument(std::make_shared<test::TTreeOnlyDocument>(CounterSigned()));
  // A count of 1 shows the nested counter-signature is not listed as a separate document
  // signature.
  ASSERT_EQ(signatures.Count(), 1);
  const TISDocSignature* s = signatures.Get(0);
  EXPECT_EQ(s->Status(), ssValid);
  EXPECT_TRUE(Mentions(s->Notes(), "kontrasignatury")) << ::testing::PrintToString(s->Notes());
  // The engine on its own agrees: one signature, the next index finds none.
  const std::string xml = CounterSigned();
  // Index 1 of the document yields ssNoSignature, so the Object-nested signature is not counted as
  // a second document signature.
  EXPECT_EQ(VerifyText(xml, 1).status, ssNoSignature);

  // Control: the same signer without a counter-signature, no note.
  TISDocSignatures plain(context);
  plain.SetCRLCheckEnabled(false);
  plain.SetDocument(
      std::make_shared<test::TTreeOnlyDocument>(Pki().Sign(testpki::InvoiceXml(), Pki().leaf)));
  ASSERT_EQ(plain.Count(), 1);
  EXPECT_EQ(plain.Get(0)->Status(), ssValid);
  // The counter-signature note must come only from the counter-signature and never from a plain
  // signature.
  EXPECT_FALSE(Mentions(plain.Get(0)->Notes(), "kontrasignatury"));
}

// ------------------------------------------------------------------ honest texts, payment

TEST(VerdictTexts, PaymentCodeIsWithheldOnlyWhenASignatureFails) {
  auto context = test::TestContext::Create();
  // Builds a fresh TISDocSignatures per call with CRL checking off. It captures context by
  // reference, so context must outlive every call.
  auto withheld = [&](const std::string& xml) {
    TISDocSignatures signatures(context);
    signatures.SetCRLCheckEnabled(false);
    signatures.SetDocument(std::make_shared<test::TTreeOnlyDocument>(xml));
    return PaymentCodeWithheldReason(signatures);
  };
  const std::string plain = Pki().Sign(testpki::InvoiceXml(), Pki().leaf);
  const std::string changed = testpki::ReplaceOnce(plain, "1210.00", "1710.00");
  // The second call to withheld only supplies the failure message.
  EXPECT_NE(withheld(changed).find("Podpis je neplatný"), std::string::npos) << withheld(changed);
  // A structure fault withholds the payment code just as a broken digest does.
  EXPECT_NE(withheld(Filtered(kDropNote)), "");
  // Controls: valid, unverified author, unsigned.
  EXPECT_EQ(withheld(plain), "");
  // An untrusted author does not withhold the code, and neither does an unsigned invoice on the
  // next line; only a failing signature does.
  EXPECT_EQ(withheld(Pki().Sign(testpki::InvoiceXml(), Pki().untrustedLeaf)), "");
  EXPECT_EQ(withheld(testpki::InvoiceXml()), "");
}

TEST(VerdictTexts, UnverifiedAuthorIsNotCalledAuthenticInAnyLanguage) {
  // The status texts are taken per language, so each UseLanguage call must come before the
  // StatusTextOf calls it affects.
  for (const char* language : {"cs", "en", "sk"}) {
    UseLanguage(language);
    const std::string unverified = TISDocSignature::StatusTextOf(ssIdentityUnverified);
    const std::string unknown = TISDocSignature::StatusTextOf(ssRevocationUnknown);
    // Revocation-unknown must never share the wording of a valid signature.
    EXPECT_NE(unknown, TISDocSignature::StatusTextOf(ssValid)) << language;
    EXPECT_NE(unverified, "") << language;
  }
  // Resets to Czech because the description checks below look for Czech wording.
  UseLanguage("cs");
  auto context = test::TestContext::Create();
  TISDocSignatures signatures(context);
  signatures.SetCRLCheckEnabled(false);
  signatures.SetDocument(std::make_shared<test::TTreeOnlyDocument>(
      Pki().Sign(testpki::InvoiceXml(), Pki().untrustedLeaf)));
  const std::string text = signatures.Get(0)->StatusDescription();
  EXPECT_EQ(text.find("je možné jej považovat za autentický"), std::string::npos) << text;
  EXPECT_NE(text.find("není ověřeno, kdo dokument podepsal"), std::string::npos) << text;
  UseLanguage("en");
  // The same signature object gives English text after the switch, so StatusDescription is built
  // at call time from the current language.
  EXPECT_EQ(signatures.Get(0)->StatusDescription().find("authentic."), std::string::npos);
  EXPECT_NE(signatures.Get(0)->StatusDescription(), text);
  // Restores Czech so tests that run after this one see the language the rest of the file expects.
  UseLanguage("cs");
}

}  // namespace
}  // namespace velnor
