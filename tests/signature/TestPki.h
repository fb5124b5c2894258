// A throw-away PKI made when the signature tests start: a root CA that the tests trust
// through a temporary user certificate folder, a CA nobody trusts, leaf certificates in
// the states the verdicts need, a revocation list served over HTTP on 127.0.0.1 and a
// list address where nobody answers. Also signs XML with xmlsec.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <utility>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "signature/uXmlSig.h"

namespace velnor::testpki {

// Serves fixed bodies by path on 127.0.0.1; anything else is 404.
class TTinyHttpServer {
 public:
  TTinyHttpServer();
  ~TTinyHttpServer();
  void Serve(const std::string& path, const std::string& body);
  // Answers requests to the path (a POST's body, empty for a GET) with what the handler makes.
  void Handle(const std::string& path, std::function<std::string(const std::string&)> handler);
  std::string Url(const std::string& path) const;
  int Hits(const std::string& path);

 private:
  void Run();
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::map<std::string, std::string> bodies_;
  std::map<std::string, int> hits_;
  std::map<std::string, std::function<std::string(const std::string&)>> handlers_;
  std::thread thread_;
};

struct TPkiIdentity {
  std::shared_ptr<EVP_PKEY> key;
  X509Ptr cert;
  std::string CertPem() const;
  std::vector<unsigned char> CertDer() const;
};

struct TSignOptions {
  std::string uri;        // of the one reference
  bool enveloped = true;  // add the enveloped-signature transform
  bool embedCertificate = true;
  bool rootBeforeSigner = false;  // carry the root too, ahead of the signer's certificate
  std::vector<const TPkiIdentity*> carry = {};  // further certificates carried after the signer's
  // XAdES: the signature gets an Id and QualifyingProperties with SigningTime,
  // SigningCertificate and DataObjectFormat.
  bool xades = false;
  bool referenceSignedProperties = true;
  const TPkiIdentity* signingCertificate = nullptr;  // named in SigningCertificate; null: signer
  std::string signingTime = "2026-10-01T09:30:00Z";
  // An XPath filter transform after the enveloped one, with "dsig" bound to XML-DSig.
  std::string xpathFilter;
};

// What a timestamp added by AddTimestamp covers.
enum class TStampCover { signatureValue, otherBytes };

class TTestPki {
 public:
  // Built once per test program (key generation is slow).
  static TTestPki& Get();
  ~TTestPki();

  TTinyHttpServer server;
  std::string userDataDir;       // XDG_DATA_HOME of the tests
  std::string deadUrl;           // a list address where nobody listens
  TPkiIdentity root;             // trusted through the user folder
  TPkiIdentity otherCa;          // trusted by nobody
  TPkiIdentity leaf;             // by root, no distribution points
  TPkiIdentity untrustedLeaf;    // by otherCa, only the dead address
  TPkiIdentity expiredLeaf;      // by root, expired yesterday, only the dead address
  TPkiIdentity revokedLeaf;      // by root, listed in the served list
  TPkiIdentity listedLeaf;       // by root, not listed; dead address first, then the served list
  TPkiIdentity unreachableLeaf;  // by root, only the dead address
  TPkiIdentity pemListLeaf;      // by root, its list served as PEM
  TPkiIdentity junkListLeaf;     // by root, first address serves no list, second the real one
  TPkiIdentity forgedListLeaf;   // by root, revoked, but its address serves an empty list
                                 // in root's name signed by otherCa
  TPkiIdentity staleListLeaf;       // by root, revoked, but its address serves an expired list
  TPkiIdentity staleThenFreshLeaf;  // by root, revoked; the expired list first, then the current
  // For signatures over time: a timestamp moment (kStampedDaysAgo) at which these stood.
  TPkiIdentity tsa;               // timestamp authority by root (critical timeStamping EKU)
  TPkiIdentity untrustedTsa;      // the same by otherCa
  TPkiIdentity pastLeaf;          // by root, valid then, expired a month ago, no list
  TPkiIdentity revokedEarlyLeaf;  // by root, valid now, revoked before the timestamp moment
  TPkiIdentity revokedLateLeaf;   // by root, valid now, revoked an hour ago
  static constexpr long kStampedDaysAgo = 60;
  std::string crlPath = "/root.crl";
  std::string datedCrlPath = "/dated.crl";

  // Adds one signature by the identity to the root element of the XML.
  std::string Sign(const std::string& xml, const TPkiIdentity& signer,
                   const TSignOptions& options = {});
  // Adds an RFC 3161 timestamp by the authority, made at the given moment, to the XAdES
  // properties of the signature with that index.
  std::string AddTimestamp(const std::string& xml, int signatureIndex, const TPkiIdentity& authority,
                           std::time_t at, TStampCover cover = TStampCover::signatureValue);

 private:
  TTestPki();
  int signatures_ = 0;
};

// An RFC 3161 token (DER) by the authority over the SHA-256 of the bytes, dated at.
std::string TimestampToken(const std::string& bytes, const TPkiIdentity& authority, std::time_t at);

// A further certificate for tests that need their own authorities. Authorities get a new
// EC key; end entities share the PKI's RSA key (what the signing helper signs with).
// qcStatements: the extension's value as "DER:30:..."; empty: none. rsaAuthority: an
// authority with the shared RSA key, as most qualified authorities have RSA keys.
TPkiIdentity IssueTestCertificate(const std::string& commonName, long serial, bool ca,
                                  const TPkiIdentity* issuer, const std::string& qcStatements = "",
                                  bool rsaAuthority = false);
// An end entity (the shared RSA key) or, with ca, an authority (basicConstraints CA) whose
// keyUsage and extendedKeyUsage are the given OpenSSL configuration values ("" leaves the
// extension out), issued by the given authority.
TPkiIdentity IssueWithUsage(const std::string& commonName, long serial, const TPkiIdentity& issuer,
                            const std::string& keyUsage, const std::string& extKeyUsage,
                            bool ca = false);
// A timestamp authority (critical timeStamping EKU, RSA) issued by the given authority.
TPkiIdentity IssueTimestampAuthority(const std::string& commonName, long serial,
                                     const TPkiIdentity& issuer);
// The QC statements extension value: compliance, the types (1 e-signature, 2 e-seal) and
// optionally the qualified device.
std::string QcStatementsDer(bool esign, bool eseal, bool sscd);

// A revocation list (DER) in the name of nameOf signed by signer, listing the serials; its
// NextUpdate lies the given seconds from now (negative: already passed).
std::string ListDer(const TPkiIdentity& nameOf, const TPkiIdentity& signer,
                    const std::vector<long>& revokedSerials, long nextUpdateSeconds = 7 * 86400);
// The same with a revocation date per serial: {serial, seconds from now (negative: past)}.
std::string DatedListDer(const TPkiIdentity& nameOf, const TPkiIdentity& signer,
                    const std::vector<std::pair<long, long>>& revokedAt,
                    long nextUpdateSeconds = 7 * 86400);

// A certificate with revocation addresses, for chains as qualified certificates have them:
// authorities and OCSP responders get a new EC key, end entities the PKI's RSA key.
struct TSpec {
  std::string name;
  long serial;
  bool ca = false;
  std::string crl = "", ocsp = "";  // addresses; empty: none
  bool ocspSigning = false;
};
TPkiIdentity Issue(const TSpec& spec, const TPkiIdentity& issuer);

// What an OCSP responder made by OcspAnswer says: the truth, "good" for everybody (a
// forger), or the truth of eight days ago that ran out yesterday.
enum class TAnswerKind { genuine, forged, stale };
// The DER OCSP response of the responder to the DER request: the listed serials revoked,
// the request's nonce echoed, signed by the responder's key.
std::string OcspAnswer(const std::string& requestDer, const TPkiIdentity& responder,
                       const std::vector<long>& revoked, TAnswerKind kind);

// A small ISDOC 5.3 invoice; "Id" on the note lets a reference point at a part.
std::string InvoiceXml(const std::string& id = "FV-2026-0042");
// Replaces the first occurrence; fails the test when there is none.
std::string ReplaceOnce(const std::string& text, const std::string& from, const std::string& to);
std::string WriteTempFile(const std::string& content, const std::string& extension = ".isdoc");

// A temporary file removed when the holder goes.
struct TTempFile {
  explicit TTempFile(const std::string& content, const std::string& extension = ".isdoc")
      : path(WriteTempFile(content, extension)) {}
  ~TTempFile();
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  std::string path;
};

}  // namespace velnor::testpki
