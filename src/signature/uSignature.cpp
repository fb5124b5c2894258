/*
 * Verifies the XML signatures of a document and turns each verdict into a text, a colour and an
 * image index. TISDocSignature verifies a copy of the document's XML from which every root-level
 * signature after its own has been removed, using TXmlSig. It then applies a revocation answer
 * from TISDocSignatureCRL, either at once or later: CheckRevocation runs a pending job on any
 * thread and SettleRevocation applies the result. TISDocSignatures builds one TISDocSignature per
 * root-level signature, with at least one, and caches which of them has the worst verdict. Status
 * values index the kStatuses table.
 */
#include "signature/uSignature.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/uExceptions.h"
#include "settings/uFunc.h"
#include "settings/uTranslate.h"

namespace velnor {

namespace {

// A function-local static, so the handler exists on first use. SetOpenFileHandler replaces it, and
// ShowCertificate calls it only when one is set.
TOpenFileHandler& OpenFileHandler() {
  static TOpenFileHandler handler;
  return handler;
}

// Thrown, translated, when an embedded X509Certificate element does not decode from Base64.
const char* const kBase64Error = "Chyba při dekódování certifikátu z formátu Base64";
// The document's signatures: only those that are children of its root sign the invoice; a
// signature nested in another one's ds:Object is a counter-signature of that signature.
const char* const kSignaturesPath = "/*/dsig:Signature";


// Holds the untranslated short and long texts, the colour and the image index of one verdict.
struct TStatusPresentation {
  const char* shortText;
  const char* longText;
  TColor color;
  int image;
};

// Rows are indexed by the status value, so their order must follow the status constants.
// StatusDescription reads kStatuses[ssCertificateRevoked] directly, and its long text has two %s
// placeholders for the list URL and the revocation date.
const TStatusPresentation kStatuses[] = {
    {"Podpis je platný",
     "Dokument se od okamžiku aplikace elektronického podpisu nezměnil a identita autora podpisu "
     "byla prostředky "
     "operačního systému ověřena jako platná.",
     kStatusGreen, 0},
    {"Podpis je neplatný",
     "Podpis dokumentu je neplatný, což znamená, že se dokument od aplikace elektronického podpisu "
     "změnil. To se "
     "mohlo stát mimovolně během jeho transportu anebo záměrně v případě jeho podvržení. "
     "Doporučujeme si tento "
     "dokument vyžádat od autora znovu. V tomto případě nemá smysl ověřovat identitu autora "
     "podpisu.",
     kStatusRed, 2},
    // Intact proves only that the bytes match the key: anyone can make a certificate in any
    // name, so the text never calls such a document authentic.
    {"Nepodařilo se ověřit identitu autora",
     "Dokument se od aplikace elektronického podpisu nezměnil, ale identitu autora podpisu se "
     "nepodařilo ověřit: jeho certifikát nevydala žádná důvěryhodná certifikační autorita. "
     "Certifikát na jakékoli jméno si může vystavit kdokoli, proto není ověřeno, kdo dokument "
     "podepsal. Za autentický jej lze považovat, jen když identitu autora ověříte jinou cestou.",
     kStatusOrange, 1},
    {"Podpis nelze ověřit",
     "Podpis dokumentu nelze ověřit, protože nastala chyba při kontrole struktury elektronického "
     "podpisu.",
     kStatusRed, 2},
    {"Podpis nelze ověřit",
     "Podpis dokumentu nelze ověřit, protože Certifikát odesílatele není platný. Důvodem může být, "
     "že jeho časová "
     "platnost ještě nezačala nebo naopak již uplynula.",
     kStatusOrange, 1},
    {"Podpis nelze ověřit",
     "Podpis dokumentu nelze ověřit, protože dokument neobsahuje elektronický podpis. Doporučujeme "
     "si tento "
     "dokument vyžádat od autora znovu.",
     kStatusRed, 2},
    {"Podpis je neplatný",
     "Certifikát byl nalezen v seznamu odvolaných certifikátů na adrese: %s s datem odvolání %s.",
     kStatusRed, 2},
    {"Odvolání certifikátu nelze ověřit",
     "Dokument se od aplikace elektronického podpisu nezměnil a certifikát autora vydala "
     "důvěryhodná certifikační autorita. Nepodařilo se však zjistit, zda certifikát nebyl "
     "odvolán, proto platnost podpisu nelze potvrdit.",
     kStatusOrange, 1},
};
// Eight rows; Presentation uses this as its upper bound.
constexpr int kStatusCount = static_cast<int>(sizeof kStatuses / sizeof kStatuses[0]);

// Returns null for any status outside the table, so the three *Of lookups fall back to an empty
// text, the button-face colour and image 0.
const TStatusPresentation* Presentation(int status) {
  return status >= 0 && status < kStatusCount ? &kStatuses[status] : nullptr;
}

// Returns 0 when localtime_r fails or the date cannot be encoded; callers also use 0 to mean "no
// time". For example, tm_year 124 and tm_mon 0 become year 2024, month 1.
TDateTime UnixToLocal(std::time_t value) {
  std::tm parts{};
  TDateTime date = 0;
  if (localtime_r(&value, &parts) == nullptr ||
      !TryEncodeDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, date)) {
    return 0;
  }
  return date + EncodeTime(parts.tm_hour, parts.tm_min, parts.tm_sec, 0);
}

// Returns 0 when the ASN.1 time cannot be converted to Unix seconds.
TDateTime Asn1ToLocal(const ASN1_TIME* value) {
  std::time_t seconds = 0;
  return Asn1TimeToUnix(value, seconds) ? UnixToLocal(seconds) : 0;
}

// Pads to two digits: 7 gives "07" and 12 stays "12".
std::string TwoDigits(int value) {
  std::string digits = value < 10 ? "0" : "";
  return digits += std::to_string(value);
}

// Day and month are not padded, so 5 March 2024 gives "5.3.2024".
std::string ShortDate(TDateTime value) {
  DateParts p = DecodeDateTime(value);
  return std::to_string(p.day) + "." + std::to_string(p.month) + "." + std::to_string(p.year);
}

// "d.m.yyyy hh:nn:ss"
std::string DateAndTime(TDateTime value) {
  // For example, "5.3.2024 09:07:03".
  DateParts p = DecodeDateTime(value);
  return ShortDate(value) + " " + TwoDigits(p.hour) + ":" + TwoDigits(p.minute) + ":" +
         TwoDigits(p.second);
}

// The display name, followed by the full name text in parentheses only when that text is not
// empty.
std::string NameWithDetails(X509_NAME* name) {
  std::string text = CertificateDisplayName(name);
  std::string full = CertificateNameText(name);
  if (!full.empty()) text += " (" + full + ")";
  return text;
}

// Upper-case hexadecimal bytes, most significant first, separated by spaces.
std::string SerialText(const ASN1_INTEGER* serial) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  const unsigned char* data = ASN1_STRING_get0_data(serial);
  for (int i = 0; i < ASN1_STRING_length(serial); ++i) {
    // A space goes before every byte except the first. Bytes 0x01 0xFF give "01 FF", with the high
    // nibble written first.
    if (!text.empty()) text += ' ';
    text += digits[data[i] >> 4];
    text += digits[data[i] & 0x0F];
  }
  return text;
}

}  // namespace

// An empty function turns off the hand-off in ShowCertificate; the temporary file is still
// written.
void SetOpenFileHandler(TOpenFileHandler handler) {
  OpenFileHandler() = std::move(handler);
}

// Reads as enabled when there is no context, no form storage or no stored value.
bool ReadCRLCheckEnabled(const IVelnorContextPtr& context) {
  FormStoragePtr storage = context ? context->GetFormStorage() : nullptr;
  return storage ? storage->ReadBoolean("CRLCheckEnabled", true) : true;
}

// ---------------------------------------------------------------- TISDocSignature

std::string TISDocSignature::StatusTextOf(int status) {
  const TStatusPresentation* p = Presentation(status);
  return p ? Translate(p->shortText) : std::string();
}

// Unknown statuses get kButtonFaceColor, which Worst ranks the same as green.
TColor TISDocSignature::StatusColorOf(int status) {
  const TStatusPresentation* p = Presentation(status);
  return p ? p->color : kButtonFaceColor;
}

int TISDocSignature::StatusImageIndexOf(int status) {
  const TStatusPresentation* p = Presentation(status);
  return p ? p->image : 0;
}

// crl_ exists from construction, so CRL() can always dereference it.
TISDocSignature::TISDocSignature(IVelnorContextPtr context)
    : context_(std::move(context)), crl_(std::make_unique<TISDocSignatureCRL>()) {
  if (!context_) throw std::logic_error("TISDocSignature needs a context");
}

std::string TISDocSignature::StatusDescription() const {
  // The revoked text takes the list's URL and the revocation date in d.m.yyyy form from the
  // current crl_.
  if (status_ == ssCertificateRevoked) {
    return FormatText(Translate(kStatuses[ssCertificateRevoked].longText),
                      {crl_->CurrentURL(), ShortDate(crl_->RevocationDate())});
  }
  // problem_ comes from the verifier. With a verify error it says what part of the document the
  // signature fails to cover.
  if (status_ == ssVerifyError && !problem_.empty())
    return FormatText(Translate("Podpis nelze ověřit, protože nepokrývá celý doklad: %s. "
                                "Podepsaná část nemusí zahrnovat například platební údaje."),
                      {problem_});
  if ((status_ == ssIdentityUnverified || status_ == ssCertificateExpired) && !problem_.empty())
    return FormatText(
        Translate("Certifikát autora není určen k podepisování dokumentů: %s. Dokument se od "
                  "aplikace elektronického podpisu nezměnil, identitu jeho autora však tento "
                  "certifikát nedokládá."),
        {problem_});
  // Any other case falls back to the table's long text, or an empty string for an unknown status.
  const TStatusPresentation* p = Presentation(status_);
  std::string text = p ? Translate(p->longText) : std::string();
  // A trusted list names the authority, but not as granted: say why it did not help.
  if ((status_ == ssIdentityUnverified || status_ == ssCertificateExpired) && trustOrigin_.listed())
    text += " " + FormatText(Translate("Vydavatel certifikátu je uveden v důvěryhodném seznamu, ale nyní mu nelze důvěřovat: %s."),
                             {TrustOriginText(trustOrigin_)});
  return text;
}

// The flag is kept for later Verify calls and passed to the current crl_. A checker that
// SettleRevocation swaps in is given the flag again there.
void TISDocSignature::SetCRLCheckEnabled(bool value) {
  crlCheckEnabled_ = value;
  crl_->SetEnabled(value);
}

// Passing the same document again does nothing, so no verification is repeated. The copy must be
// prepared first, because SignatureNode and TXmlSig both read xmlCopy_.
void TISDocSignature::SetDocument(const IISDocumentPtr& document) {
  if (document == document_) return;
  document_ = document;
  if (document_) {
    PrepareCopy(document_->XMLDocument());
    // The status stays at this value when the signature has no X509Certificate element, because
    // Verify then never runs.
    status_ = ssNoSignature;
    DOMNode certNode =
        NodeSelect(SignatureNode(), "dsig:KeyInfo/dsig:X509Data/dsig:X509Certificate");
    if (!certNode.isNull()) {
      X509Ptr certificate = GetCertificate();
      Verify(certificate.get());
      // Certificate details are read only when the verifier did not itself report that there is no
      // signature.
      if (status_ != ssNoSignature) ReadCertificateInfo(certificate.get());
    }
  } else {
    // Only the copy is dropped; the status and certificate fields keep their values.
    PrepareCopy(nullptr);
  }
  // Fires after every change of document, including clearing it.
  Changed();
}

void TISDocSignature::PrepareCopy(const DOMDocument& source) {
  if (!source) {
    xmlCopy_.reset();
    return;
  }
  // With no later signature to remove (an unsigned invoice, or this is the last signature)
  // the copy would equal the document, and nothing changes it: it shares the tree instead
  // of writing and parsing the whole invoice again.
  DOMNodeList present = source->selectNodes(kSignaturesPath);
  // Example: with three root signatures and index_ 1, 3-1=2 is more than 1, so a copy is made and
  // signature 2 is removed. With index_ 2, the tree is shared. A null list is shared too.
  if (!present || present->length() - 1 <= index_) {
    xmlCopy_ = source;
    return;
  }
  xmlCopy_ = CreateDOM();
  // Set before loading so that the reparsed copy keeps the whitespace of the signed content.
  xmlCopy_->preserveWhiteSpace = true;
  if (!xmlCopy_->loadXML(source->xml())) throw EVelnor(xmlCopy_->parseError().reason);
  DOMNodeList signatures = xmlCopy_->selectNodes(kSignaturesPath);
  DOMNode root = xmlCopy_->documentElement();
  // Removes from the end down to index_+1, so the positions of the earlier items do not shift.
  // Signature index_ becomes the last root-level one.
  for (int i = signatures ? signatures->length() - 1 : -1; i > index_; --i)
    root.removeChild(signatures->item(i));
}

// Selects afresh on each call. It returns a null node when there is no copy or no signature at
// index_.
DOMNode TISDocSignature::SignatureNode() const {
  if (!xmlCopy_) return {};
  DOMNodeList signatures = xmlCopy_->selectNodes(kSignaturesPath);
  return signatures ? signatures->item(index_) : DOMNode();
}

// The signer's certificate: when the signature carries a chain, its end, whatever the order.
std::vector<X509Ptr> TISDocSignature::CarriedCertificates() const {
  DOMNodeList nodes =
      NodeSelectAll(SignatureNode(), "dsig:KeyInfo/dsig:X509Data/dsig:X509Certificate");
  std::vector<X509Ptr> certs;
  // A bad Base64 value aborts the whole call with EVelnor. Decoded bytes that CertificateFromBytes
  // does not turn into a certificate are skipped.
  for (int i = 0; nodes && i < nodes->length(); ++i) {
    std::vector<unsigned char> bytes;
    if (!DecodeBase64(nodes->item(i).text(), bytes)) throw EVelnor(Translate(kBase64Error));
    if (X509Ptr cert = CertificateFromBytes(bytes)) certs.push_back(std::move(cert));
  }
  return certs;
}

X509Ptr TISDocSignature::GetCertificate() const {
  std::vector<X509Ptr> certs = CarriedCertificates();
  if (certs.empty()) return nullptr;
  // The extra reference lets the returned pointer own the signer on its own, after certs is
  // destroyed at return.
  X509* signer = SignerOf(certs);
  X509_up_ref(signer);
  return X509Ptr(signer);
}

void TISDocSignature::Verify(X509* certificate) {
  // Every result field is reset first, so nothing from an earlier document survives. Any
  // exception, including EVelnor from CarriedCertificates or a failure of the check, ends as
  // ssInvalid.
  status_ = ssInvalid;
  trustOrigin_ = {};
  xades_ = {};
  judgedAt_ = 0;
  revokedAfterProof_ = expiredNotListed_ = false;
  problem_.clear();
  notes_.clear();
  try {
    {
      // The verifier reads the prepared copy, checks signature index_ and uses the system store
      // "Root".
      TXmlSig sig(xmlCopy_->raw());
      sig.SetSignatureIndex(index_);
      sig.AdoptSystemStore("Root");
      status_ = sig.Verify();
      trustOrigin_ = sig.TrustOrigin();
      xades_ = sig.Xades();
      judgedAt_ = sig.JudgedAt();
      problem_ = sig.Problem();
      notes_ = sig.Notes();
    }
    // Without a readable certificate the engine has already said "invalid".
    verifiedStatus_ = status_;
    // verifiedStatus_ keeps the verifier's own verdict, so CombineRevocation can start from it
    // again whenever an answer arrives.
    pending_.reset();
    // With checking off or no certificate, the verifier's status is final.
    if (crlCheckEnabled_ && certificate != nullptr) {
      crl_->SetContext(context_);
      std::vector<X509Ptr> carried = CarriedCertificates();
      if (revocationDeferred_) {
        // The caller still owns certificate, so the job takes its own reference.
        X509_up_ref(certificate);
        pending_ = std::make_unique<TRevocationJob>(TRevocationJob{X509Ptr(certificate), std::move(carried)});
        if (status_ == ssValid) status_ = ssRevocationUnknown;  // not green before it is known
        crl_->SetPending(true);
      } else {
        // Without deferral, the check and the combination happen here, on the calling thread.
        std::vector<X509*> others;
        for (const auto& c : carried) others.push_back(c.get());
        crl_->SetCertificate(certificate, others);
        crl_->Check();
        CombineRevocation();
      }
    }
  } catch (...) {
    status_ = ssInvalid;
  }
}

void TISDocSignature::CombineRevocation() {
  // Starting from verifiedStatus_ makes a repeated call give the same result. Only the three
  // statuses below can turn into revoked; an invalid status stays invalid.
  status_ = verifiedStatus_;
  revokedAfterProof_ = expiredNotListed_ = false;
  X509* certificate = crl_->Certificate();
  // With no certificate set on crl_, the verifier's verdict stands.
  if (certificate == nullptr) return;
  bool trusted =
      status_ == ssValid || status_ == ssIdentityUnverified || status_ == ssCertificateExpired;
  // A revocation after the proven time does not reach back: the signature was made
  // while the certificate stood. One without a date is taken as before.
  if (trusted && crl_->Result() == TISDocSignatureCRL::crlRevoked) {
    // Example: with judgedAt_ 1000 and revocation at 2000, the status stands and a note is added.
    // A revocation at 500, or judgedAt_ 0, gives ssCertificateRevoked.
    if (judgedAt_ != 0 && crl_->RevocationTime() > judgedAt_)
      revokedAfterProof_ = true;
    else
      status_ = ssCertificateRevoked;
  }
  std::time_t notAfter = 0;
  // Set when the list does not name the certificate but its notAfter is already in the past.
  expiredNotListed_ = crl_->Result() == TISDocSignatureCRL::crlNotRevoked &&
                      Asn1TimeToUnix(X509_get0_notAfter(certificate), notAfter) &&
                      notAfter < std::time(nullptr);
  // Only a green verdict becomes "revocation unknown" when no list could be obtained; orange
  // verdicts keep their status.
  if (status_ == ssValid && crl_->Result() == TISDocSignatureCRL::crlNoList)
    status_ = ssRevocationUnknown;
}

std::unique_ptr<TISDocSignatureCRL> TISDocSignature::CheckRevocation(const TRevocationJob& job,
                                                                     std::function<bool()> abort) {
  // A fresh checker, so no state of any signature is touched. abort is handed on for use during
  // downloads.
  auto checked = std::make_unique<TISDocSignatureCRL>();
  checked->SetAbort(std::move(abort));
  std::vector<X509*> others;
  for (const auto& c : job.carried) others.push_back(c.get());
  try {
    checked->SetCertificate(job.signer.get(), others);
    checked->Check();
  } catch (const std::exception&) {
    return nullptr;  // a damaged extension: the verdict stays as it is
  }
  return checked;
}

void TISDocSignature::SettleRevocation(std::unique_ptr<TISDocSignatureCRL> checked) {
  // A call with nothing pending is ignored. Clearing pending_ first means a second answer is
  // dropped.
  if (!pending_) return;
  pending_.reset();
  // A failed check leaves the status set in Verify, so a valid signature stays at "revocation
  // unknown".
  if (!checked) return;
  // The checker was built without context or flag in CheckRevocation, so both are given here
  // before it replaces crl_.
  checked->SetContext(context_);
  checked->SetEnabled(crlCheckEnabled_);
  crl_ = std::move(checked);
  CombineRevocation();
  Changed();
}

std::string TISDocSignature::ClaimedTimeText() const {
  // Empty when the signer claims no time.
  return xades_.claimedTime != 0 ? DateAndTime(UnixToLocal(xades_.claimedTime)) : std::string();
}

std::string TISDocSignature::ProvenTimeText() const {
  const TTimestampCheck* proof = Proof();
  if (proof == nullptr) return {};
  std::string text = DateAndTime(UnixToLocal(proof->time));
  std::string origin = TrustOriginText(proof->origin);
  // For example, "5.3.2024 09:07:03, časové razítko autority …", with the trust origin in
  // parentheses.
  return FormatText(Translate("%s, časové razítko autority %s (%s)"),
                    {text, proof->authority, origin});
}

std::string TISDocSignature::JudgedAtText() const {
  if (!HasSignature()) return {};
  // The proven time when the verdict was judged at one; otherwise "today".
  if (judgedAt_ != 0)
    return FormatText(Translate("k času prokázanému časovým razítkem (%s)"),
                      {DateAndTime(UnixToLocal(judgedAt_))});
  return Translate("k dnešnímu dni");
}

std::string TISDocSignature::TimestampStateText(const TTimestampCheck& check) {
  switch (check.state) {
    case TTimestampState::valid:
      // A valid timestamp needs no explanation.
      return {};
    case TTimestampState::unreadable:
      return Translate("časové razítko nelze přečíst");
    case TTimestampState::imprintMismatch:
      return Translate("časové razítko se nevztahuje k hodnotě tohoto podpisu");
    case TTimestampState::badSignature:
      return Translate("podpis časového razítka je neplatný");
    case TTimestampState::untrusted:
      return FormatText(Translate("autorita časového razítka %s není důvěryhodná"),
                        {check.authority});
    case TTimestampState::unknownMethod:
      return Translate("časové razítko používá neznámý algoritmus");
    case TTimestampState::future:
      return Translate("časové razítko nese čas v budoucnosti");
    case TTimestampState::authorityUnknown:
      return FormatText(Translate("certifikát autority časového razítka %s není k dispozici"),
                        {check.authority});
  }
  // Reached only for a state value outside the enum's named cases.
  return {};
}

std::vector<std::string> TISDocSignature::TimeNotes() const {
  // Order: SigningCertificate and SignedProperties findings, each unused timestamp, then the two
  // revocation notes.
  std::vector<std::string> notes;
  if (xades_.certificate == TSigningCertificateCheck::mismatch)
    notes.push_back(Translate(
        "Podepsaná vlastnost SigningCertificate uvádí jiný certifikát, než kterým byl podpis "
        "ověřen: certifikát byl vyměněn."));
  if (xades_.claimIgnored)
    notes.push_back(Translate(
        "Podepsané vlastnosti (SignedProperties) nejsou podpisem pokryty; jejich údaje, "
        "včetně času podpisu, nebyly použity."));
  if (xades_.issuerNameDiffers)
    notes.push_back(Translate(
        "Vydavatel certifikátu je ve vlastnosti SigningCertificate zapsán jinak než v "
        "certifikátu."));
  for (const auto& check : xades_.timestamps)
    if (!check.valid())
      notes.push_back(FormatText(Translate("Časové razítko nebylo použito: %s."),
                                 {TimestampStateText(check)}));
  if (revokedAfterProof_)
    notes.push_back(FormatText(
        Translate("Certifikát byl odvolán %s, až po čase prokázaném časovým razítkem: podpis "
                  "vznikl, když certifikát ještě platil."),
        {DateAndTime(UnixToLocal(crl_->RevocationTime()))}));
  if (expiredNotListed_)
    notes.push_back(Translate(
        "Platnost certifikátu skončila a seznamy odvolaných certifikátů expirované certifikáty "
        "uvádět nemusí: to, že v seznamu není, nic nedokládá."));
  return notes;
}

std::vector<std::string> TISDocSignature::Notes() const {
  // The time notes come first, followed by the verifier's own notes.
  std::vector<std::string> notes = TimeNotes();
  notes.insert(notes.end(), notes_.begin(), notes_.end());
  return notes;
}

void TISDocSignature::ReadCertificateInfo(X509* certificate) {
  // Every field is cleared first, so with a null certificate only the two algorithm URIs, read
  // from the XML, are filled.
  subject_.clear();
  issuer_.clear();
  validFrom_ = validTo_ = 0;
  signatureMethod_.clear();
  digestMethod_.clear();
  serialNumber_.clear();
  qc_ = ReadQcStatements(certificate);
  if (certificate != nullptr) {
    subject_ = NameWithDetails(X509_get_subject_name(certificate));
    issuer_ = NameWithDetails(X509_get_issuer_name(certificate));
    validFrom_ = Asn1ToLocal(X509_get0_notBefore(certificate));
    validTo_ = Asn1ToLocal(X509_get0_notAfter(certificate));
    serialNumber_ = SerialText(X509_get0_serialNumber(certificate));
  }
  DOMNode signature = SignatureNode();
  signatureMethod_ = NodeText(signature, "dsig:SignedInfo/dsig:SignatureMethod/@Algorithm");
  digestMethod_ =
      NodeText(signature, "dsig:SignedInfo/dsig:Reference/dsig:DigestMethod/@Algorithm");
}

void TISDocSignature::ShowCertificate() {
  if (!document_) return;
  X509Ptr certificate = GetCertificate();
  if (!certificate) return;
  unsigned char* der = nullptr;
  // i2d_X509 allocates der; it is freed with OPENSSL_free once written. Size 0 or below means
  // encoding failed.
  int size = i2d_X509(certificate.get(), &der);
  if (size <= 0) return;
  // Recorded with the context, so the file goes when the program ends and the viewer is done.
  std::string file = context_->NewTempFileName(".der");
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(der), size);
  }
  OPENSSL_free(der);
  // The file is handed to the handler only when one is installed.
  if (OpenFileHandler()) OpenFileHandler()(file);
}

// ---------------------------------------------------------------- TISDocSignatures

TISDocSignatures::TISDocSignatures(IVelnorContextPtr context) : context_(std::move(context)) {
  if (!context_) throw std::logic_error("TISDocSignatures needs a context");
}

void TISDocSignatures::LanguageChanged() {
  for (auto& signature : list_) signature->LanguageChanged();
}

void TISDocSignatures::SetDocument(const IISDocumentPtr& document) {
  // The old signatures go before the new ones are verified, and worstIndex_ is reset before Load
  // calls Worst.
  list_.clear();
  Select(0);
  worstIndex_ = -1;  // a verdict of the previous document must not point into this one
  document_ = document;
  if (document_) Load();
}

void TISDocSignatures::Load() {
  Select(0);
  DOMNodeList found = document_->XMLDocument()->selectNodes(kSignaturesPath);
  int count = found ? found->length() : 0;
  // At least one object is made, so an unsigned document still shows one signature, with
  // ssNoSignature. Each is configured with the flags and index before SetDocument, because that
  // call verifies immediately.
  for (int i = 0; i < std::max(count, 1); ++i) {
    list_.push_back(std::make_unique<TISDocSignature>(context_));
    TISDocSignature& signature = *list_.back();
    signature.SetCRLCheckEnabled(crlCheckEnabled_);
    signature.SetRevocationDeferred(revocationDeferred_);
    signature.SetIndex(i);
    signature.SetDocument(document_);
  }
  // Selects the worst verdict as the current signature.
  Worst(true);
}

bool TISDocSignatures::RevocationPending() const {
  // True while any signature still holds a deferred job.
  for (const auto& s : list_)
    if (s->PendingRevocation() != nullptr) return true;
  return false;
}

void TISDocSignatures::RevocationSettled() {
  // Clears the cache so the rank is recomputed, then selects the new worst.
  worstIndex_ = -1;
  Worst(true);
}

TISDocSignature* TISDocSignatures::Get(int index) const {
  return index >= 0 && index < Count() ? list_[static_cast<size_t>(index)].get() : nullptr;
}

void TISDocSignatures::Select(int index) {
  // Only the upper bound is checked here; SelectValid also rejects negative indexes.
  if (index < Count()) current_ = index;
}

TISDocSignature* TISDocSignatures::SelectValid(int index) {
  // An out-of-range index keeps the current selection. The result is null when current_ itself is
  // outside the list.
  if (Count() > 0 && index >= 0 && index < Count()) current_ = index;
  return Get(current_);
}

TISDocSignature* TISDocSignatures::Worst(bool select) {
  if (list_.empty()) return nullptr;
  // The index is cached until SetDocument or RevocationSettled resets it to -1.
  if (worstIndex_ < 0) {
    auto rank = [](int status) {
      TColor color = TISDocSignature::StatusColorOf(status);
      // Red ranks 1, orange 2, and anything else 3.
      return color == kStatusRed ? 1 : color == kStatusOrange ? 2 : 3;
    };
    int best = 4;
    // Scanning down with <= makes the lowest index win ties. With red at 1 and 3, index 3 is taken
    // first and then replaced by 1. A starting best of 4 ensures the last element always sets the
    // index.
    for (int i = Count() - 1; i >= 0; --i) {
      int r = rank(list_[static_cast<size_t>(i)]->Status());
      if (r <= best) {
        best = r;
        worstIndex_ = i;
      }
    }
  }
  return select ? SelectValid(worstIndex_) : Get(worstIndex_);
}

std::string PaymentCodeWithheldReason(const TISDocSignatures& signatures) {
  // The first failing signature, in index order, is named by its short text. An unsigned document,
  // an unverified identity, an expired certificate or an unknown revocation withholds nothing.
  for (int i = 0; i < signatures.Count(); ++i) {
    const int status = signatures.Get(i)->Status();
    if (status == ssInvalid || status == ssVerifyError || status == ssCertificateRevoked)
      return FormatText(Translate("podpis dokladu neprošel ověřením (%s), platební údaje proto "
                                  "nemusí pocházet od odesílatele."),
                        {signatures.Get(i)->StatusText()});
  }
  return {};
}

}  // namespace velnor
