// Verification of one XML signature of one file over xmlsec with its OpenSSL backend.
//
// The first pass trusts only the adopted stores (the system's certificate authorities and
// the user's own certificate folder). When the signer is not trusted there, a second pass
// trusts the certificate embedded in the signature, so an intact document with an
// unconfirmed author can be told apart from a changed one.
#pragma once

#include <openssl/x509.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <libxml/tree.h>

namespace velnor {

// The verdict of one signature.
enum TISDocSignatureStatus : std::uint8_t {
  ssValid = 0,               // intact, signer trusted by the certificate stores
  ssInvalid = 1,             // changed, or not checkable without an embedded certificate
  ssIdentityUnverified = 2,  // intact, certificate trusted only because it was embedded
  ssVerifyError = 3,         // the second pass could not process the signature
  ssCertificateExpired = 4,  // as 2, and the certificate had expired
  ssNoSignature = 5,         // no signature element
  ssCertificateRevoked = 6,  // the certificate is on its revocation list
  ssRevocationUnknown = 7,   // valid, but no revocation list could be obtained
};

class EXmlSig : public std::runtime_error {
 public:
  explicit EXmlSig(const std::string& message) : std::runtime_error(message) {}
};

struct X509Deleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

// Base64 text (white space allowed) to bytes; false when the text is no Base64.
bool DecodeBase64(const std::string& text, std::vector<unsigned char>& bytes);
// A certificate from DER or PKCS #7 bytes (the first certificate of the bundle); null when
// the bytes hold neither.
X509Ptr CertificateFromBytes(const std::vector<unsigned char>& bytes);
// The signer among the certificates a signature carries: the first that issued none of the
// others (the end of the chain). Not null for a non-empty list.
X509* SignerOf(const std::vector<X509Ptr>& certs);
// The nearest thing to a display name: the common name, else the organisation, else the
// unit, else the e-mail address.
std::string CertificateDisplayName(X509_NAME* name);
// The whole name as RFC 2253 text, UTF-8 kept as it is (Czech names stay readable).
std::string CertificateNameText(X509_NAME* name);
// An ASN.1 time as seconds since 1970 (UTC); false when it cannot be converted.
bool Asn1TimeToUnix(const ASN1_TIME* value, std::time_t& out);

// The user's own trusted certificates: $XDG_DATA_HOME/Velnor/certs, by default
// ~/.local/share/Velnor/certs. PEM or DER files.
std::string UserCertificateDir();
// Another folder of trusted certificates (PEM or DER) for the rest of the run, such as the
// folders a batch check is given.
void AddTrustedCertificateDir(const std::string& dir);
// The certificates of the user's folder and of the folders added for the run.
std::vector<X509Ptr> UserCertificates();
// The certificate that issued this one among the system's authorities and the user's
// folder; null when none is known.
X509Ptr FindTrustedIssuer(X509* certificate);

// Keeps xmlsec and its crypto layer set up while it lives (counted; the last holder shuts
// them down). Every TXmlSig holds one; code that calls xmlsec directly takes its own.
class TXmlSigLibraries {
 public:
  TXmlSigLibraries();  // throws EXmlSig with the library's fixed English text
  ~TXmlSigLibraries();
  TXmlSigLibraries(const TXmlSigLibraries&) = delete;
  TXmlSigLibraries& operator=(const TXmlSigLibraries&) = delete;
};

struct TXmlSigKeysManager;
struct TXadesInfo;

// What made the signer's identity trusted, or why a trusted list did not.
struct TTrustOrigin {
  enum TKind { toNone, toSystemStore, toUserFolder, toTrustedList };
  TKind kind = toNone;
  // The trusted-list authority at the end of the chain (also when it is not trusted now).
  std::string country, provider, service, status;  // status: "granted", "withdrawn", ...
  std::time_t since = 0;
  bool listed() const { return !provider.empty() || !service.empty(); }
};

class TXmlSig {
 public:
  // Sets up the libraries, parses the file and creates the keys manager. Throws EXmlSig.
  explicit TXmlSig(const std::string& fileName);
  // The same over a copy of a tree already read (the caller keeps its own).
  explicit TXmlSig(xmlDocPtr source);
  ~TXmlSig();
  TXmlSig(const TXmlSig&) = delete;
  TXmlSig& operator=(const TXmlSig&) = delete;

  const std::string& FileName() const { return fileName_; }
  xmlDocPtr Doc() const { return doc_; }
  int SignatureIndex() const { return signatureIndex_; }
  void SetSignatureIndex(int index) { signatureIndex_ = index; }

  // "Root": the system's certificate authorities plus the user's certificate folder.
  // Other names are unknown here and add nothing.
  void AdoptSystemStore(const std::string& name);
  // Trusts every certificate of the store (the store itself stays the caller's).
  void AdoptKeyStore(STACK_OF(X509) * store);

  // Never reports a bad document as an exception; throws EXmlSig only when a signature
  // context cannot be created or the embedded certificate cannot be read.
  TISDocSignatureStatus Verify();
  // Whether the signature was made with the key of this certificate and binds the whole
  // document. The certificates the signature carries play no part: the key is pinned.
  bool VerifyWithKeyOf(X509* certificate);
  // After Verify: where the trust came from.
  const TTrustOrigin& TrustOrigin() const { return trustOrigin_; }
  // After Verify: the XAdES properties, and the moment the chain was judged at (the proven
  // time of a trusted timestamp; 0: now).
  const TXadesInfo& Xades() const;
  std::time_t JudgedAt() const { return judgedAt_; }
  // After Verify: why the signature does not cover the document (status 3) or why the
  // signer's certificate is not meant for signing documents (status 2 or 4); translated,
  // empty when neither.
  const std::string& Problem() const { return problem_; }
  // After Verify: what the verdict leaves aside (counter-signatures, SHA-1), translated.
  const std::vector<std::string>& Notes() const { return notes_; }

 private:
  struct TAdopt {};
  TXmlSig(xmlDocPtr own, TAdopt);
  // Takes the tree (freed when unusable) and registers its Ids; throws EXmlSig with the
  // given text when there is no tree.
  void Adopt(xmlDocPtr doc, const std::string& unreadable);
  xmlNodePtr FindSignature() const;
  TTrustOrigin TrustAt(X509* cert, STACK_OF(X509) * others, std::time_t at, int purpose,
                       const char* serviceType, std::vector<X509Ptr>* chain = nullptr);

  TXmlSigLibraries libraries_;
  std::string fileName_;
  xmlDocPtr doc_ = nullptr;
  std::unique_ptr<TXmlSigKeysManager> keysManager_;
  int signatureIndex_ = 0;
  TTrustOrigin trustOrigin_;
  std::unique_ptr<TXadesInfo> xades_;
  std::time_t judgedAt_ = 0;
  std::string problem_;
  std::vector<std::string> notes_;
};

// Whether the signature's references bind the whole document: a reference with URI "" or
// to the root element's Id whose transforms are exactly the enveloped-signature one and at
// most one canonicalisation (any other, such as an XPath filter, may leave part out).
bool SignatureCoversDocument(xmlDocPtr doc, xmlNodePtr signature);
// The same as the reason, translated; empty when the signature covers the document.
std::string SignatureCoverageProblem(xmlDocPtr doc, xmlNodePtr signature);

// The document's signatures are the ds:Signature children of its root element, in order:
// the one with that index (null when there is none) and, when asked, how many there are.
xmlNodePtr DocumentSignatures(xmlDocPtr doc, int index, int* count = nullptr);
// Signatures inside this one (counter-signatures in its ds:Object); they sign the signature,
// not the document.
int NestedSignatureCount(xmlNodePtr signature);

// Why the signer's certificate is not meant for signing documents, translated; empty when
// it is. chain: the signer first, then its authorities up to the anchor (may be the signer
// alone); each authority must be a CA allowed to sign certificates.
std::string CertificateProfileProblem(const std::vector<X509*>& chain);

// The certificates of the signature's KeyInfo/X509Data, in document order. Throws EXmlSig
// for a certificate that is no Base64 or no certificate.
std::vector<X509Ptr> EmbeddedCertificates(xmlNodePtr signature);
// Whether the signature element verifies with the key of the certificate and binds the
// whole document. Throws EXmlSig when no context can be made.
bool SignatureMatchesKey(xmlDocPtr doc, xmlNodePtr signature, X509* certificate);

}  // namespace velnor
