// XAdES properties of one XML signature (ETSI TS 101 903 v1.3.2): the signed claims of
// SignedProperties and the RFC 3161 timestamps over the signature value, which prove that
// the signature existed at a given moment.
#pragma once

#include <openssl/x509.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <libxml/tree.h>

#include "signature/uTrustedList.h"
#include "signature/uXmlSig.h"

namespace velnor {

inline constexpr const char* kXadesNs = "http://uri.etsi.org/01903/v1.3.2#";
// XAdES' default for a timestamp without its own CanonicalizationMethod.
inline constexpr const char* kC14nInclusive = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";

enum class TTimestampState {
  valid,
  unreadable,       // no RFC 3161 token
  imprintMismatch,  // over other bytes than this signature value
  badSignature,     // the token's own signature does not verify
  untrusted,        // the authority chains to no trusted anchor
  unknownMethod,    // a canonicalisation or hash this program does not know
  authorityUnknown, // the token carries no certificate of its authority, nor is it at hand
  future,           // dated after now (beyond a few minutes of clock difference)
};

struct TTimestampCheck {
  TTimestampState state = TTimestampState::unreadable;
  std::time_t time = 0;   // genTime of the token (also when not valid, if it was readable)
  std::string authority;  // the timestamp authority's certificate (display name)
  TTrustOrigin origin;    // where its authority was trusted
  bool valid() const { return state == TTimestampState::valid; }
};

enum class TSigningCertificateCheck {
  absent,    // no signed SigningCertificate
  matches,   // the digest names the certificate that verified the signature
  mismatch,  // it names another certificate, or the serial differs
};

struct TXadesInfo {
  bool present = false;                 // QualifyingProperties for this signature
  bool signedPropertiesSigned = false;  // a reference of the signature covers SignedProperties
  bool claimIgnored = false;            // SignedProperties present but not covered
  TSigningCertificateCheck certificate = TSigningCertificateCheck::absent;
  bool issuerNameDiffers = false;  // IssuerSerial names the issuer otherwise (a note)
  std::time_t claimedTime = 0;     // SigningTime, 0 when none (or ignored)
  std::vector<TTimestampCheck> timestamps;
  // The earliest valid timestamp; null without one.
  const TTimestampCheck* Proof() const;
};

// Whether the authority's certificate chains to a trusted anchor at the given moment;
// kind toNone when not (with the trusted-list authority, if listed, still named).
using TTimestampTrust =
    std::function<TTrustOrigin(X509* authority, STACK_OF(X509) * others, std::time_t at)>;

// The XAdES properties of a signature that has verified with the key of signer.
TXadesInfo ReadXades(xmlDocPtr doc, xmlNodePtr signature, X509* signer,
                     const TTimestampTrust& trust);

// The canonical form of one element and what it contains; false for an unknown method.
bool CanonicalElement(xmlDocPtr doc, xmlNodePtr element, const std::string& method,
                      std::string& out);

// Checks one DER token (or a whole response that holds one) against the bytes it may
// cover: its imprint must be the digest of one of them.
TTimestampCheck CheckTimestampToken(const std::vector<unsigned char>& der,
                                    const std::vector<std::string>& covered,
                                    const TTimestampTrust& trust);

}  // namespace velnor
