// Revocation of a signer's certificate chain, decided only on authenticated evidence: an OCSP
// answer or a revocation list counts when it is signed with the key of the certificate's
// issuer from the chain that was built to a trusted anchor (or by a responder that issuer
// certifies for the purpose), names that issuer and is current. Anything else leaves the
// revocation unknown. Answers are kept in a cache until their NextUpdate.
#pragma once

#include <openssl/ocsp.h>
#include <openssl/x509.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "settings/iVelnor.h"
#include "settings/uDateTime.h"
#include "signature/uXmlSig.h"

namespace velnor {

// At most this many addresses of each kind are asked per certificate: a document names
// them, so it must not make the program knock on many doors.
inline constexpr std::size_t kRevocationAddressesPerKind = 3;

// $XDG_CACHE_HOME/Velnor/revocation (by default ~/.cache/Velnor/revocation).
std::string RevocationCacheDir();

// The certificates of a chain from the signer up: every one after the first issued the one
// before it (its signature verifies); the last is a trusted anchor when anchored.
struct TRevocationChain {
  std::vector<X509Ptr> certificates;
  bool anchored = false;
};
// Builds the chain through the carried certificates to an anchor of the system store, the
// user's folders or the EU trusted lists.
TRevocationChain BuildRevocationChain(X509* signer, const std::vector<X509*>& carried);

// What an OCSP response says about one certificate.
struct TOcspAnswer {
  enum TState { unusable, good, revoked, unknown } state = unusable;
  std::time_t revocationTime = 0, thisUpdate = 0, nextUpdate = 0;
};
// Reads and authenticates a DER OCSP response for the certificate issued by issuer: signed
// by the issuer or by a responder the issuer certified for OCSP signing, about this
// certificate, current at now. With the request (a fresh answer) its nonce must come back
// when the responder echoes one; without it (a cached answer) NextUpdate must lie ahead.
TOcspAnswer CheckOcspResponse(const std::string& der, X509* certificate, X509* issuer,
                              OCSP_REQUEST* request, std::time_t now);

// The revocation state of one certificate of the chain.
struct TCertRevocation {
  int result = -1;     // as TISDocSignatureCRL::Result
  bool ocsp = false;   // the answer came from an OCSP responder
  bool refused = false;  // an answer arrived but failed its authentication or was stale
  std::string url;     // the address that decided (or the last one tried)
  std::string subject;
  std::time_t revocationTime = 0, thisUpdate = 0, nextUpdate = 0;
};

// Whether the certificates of one signature are revoked. Named after its first source.
class TISDocSignatureCRL {
 public:
  static constexpr int crlNotChecked = -1;
  static constexpr int crlNoList = -2;
  static constexpr int crlNoDistributionPoints = -4;
  static constexpr int crlNotRevoked = 0;
  static constexpr int crlRevoked = 1;

  TISDocSignatureCRL() = default;
  virtual ~TISDocSignatureCRL() = default;

  void SetContext(const IVelnorContextPtr& context);
  // The caller keeps its own references. A new certificate clears every result and reads its
  // distribution points and OCSP addresses; throws EVelnor when they cannot be read. carried:
  // the other certificates of the signature, from which the chain to an anchor is built.
  void SetCertificate(X509* certificate, const std::vector<X509*>& carried = {});
  // Asks the responders and downloads the lists until each certificate of the chain below
  // its anchor has an authenticated answer; once per certificate.
  void Check();
  std::string StatusText() const;

  enum class TListAnswer { notListed, listed, unreadable, expired };
  // Reads one downloaded list (DER or PEM) and looks the certificate up in it. A list that
  // is not signed by the certificate's issuer from the chain counts as unreadable.
  TListAnswer CheckList(const std::string& data);

  X509* Certificate() const { return certificate_.get(); }
  int Result() const { return result_; }
  const std::string& CurrentURL() const { return currentURL_; }
  const std::vector<std::string>& URLs() const { return urls_; }
  const std::vector<std::string>& OcspURLs() const { return ocspUrls_; }
  // The last address that served a list past its NextUpdate; empty when none did.
  const std::string& ExpiredURL() const { return expiredURL_; }
  TDateTime RevocationDate() const { return revocationDate_; }
  // The same moment in UTC seconds; 0 when not listed.
  std::time_t RevocationTime() const { return revocationTime_; }
  TDateTime ThisUpdate() const { return thisUpdate_; }
  TDateTime NextUpdate() const { return nextUpdate_; }
  // The certificates below the anchor, the signer's first, each with its own answer.
  const std::vector<TCertRevocation>& Chain() const { return chainResults_; }
  bool ChainAnchored() const { return chain_.anchored; }
  // The answer came from an OCSP responder.
  bool FromOcsp() const { return fromOcsp_; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value) { enabled_ = value; }
  // The check runs elsewhere (the window's worker); the text says so meanwhile.
  void SetPending(bool value) { pending_ = value; }
  // Asked during downloads; true stops them (the answer is then unknown).
  void SetAbort(std::function<bool()> abort) { abort_ = std::move(abort); }

 protected:
  virtual void ReadDistributionPoints();

  IVelnorContextPtr context_;
  X509Ptr certificate_;  // a reference of our own
  std::vector<std::string> urls_;
  std::vector<std::string> ocspUrls_;

 private:
  X509* IssuerAt(std::size_t index) const;
  TCertRevocation CheckOne(std::size_t index);
  TListAnswer ReadList(const std::string& data, X509* certificate, X509* issuer, TCertRevocation& out);
  void Adopt(const TCertRevocation& decided);

  TRevocationChain chain_;
  std::vector<TCertRevocation> chainResults_;
  TDateTime revocationDate_ = 0;
  std::time_t revocationTime_ = 0;
  TDateTime thisUpdate_ = 0;
  TDateTime nextUpdate_ = 0;
  TDateTime expiredUntil_ = 0;
  int result_ = crlNotChecked;
  std::string currentURL_;
  std::string expiredURL_;
  bool fromOcsp_ = false;
  bool enabled_ = true;
  bool pending_ = false;
  std::function<bool()> abort_;
};

}  // namespace velnor
