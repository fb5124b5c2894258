/*
 * Reads the XAdES qualifying properties of one XML signature and judges what they claim. ReadXades
 * finds the QualifyingProperties aimed at the signature. It reads SigningTime and
 * SigningCertificate only when a signature reference covers SignedProperties. It then walks each
 * SignatureTimeStamp. For each one, the SignatureValue element is canonicalised with
 * CanonicalElement, and that form plus the value's decoded raw bytes go to CheckTimestampToken.
 * CheckTimestampToken parses the RFC 3161 token, matches its imprint, verifies the token's own
 * signature and asks the caller's trust callback about the authority. Results gather in
 * TXadesInfo, where Proof picks the earliest valid timestamp.
 */
#include "signature/uXades.h"

#include <libxml/c14n.h>
#include <libxml/valid.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <xmlsec/xmltree.h>
#include <xmlsec/strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <memory>

#include "signature/uTrustedList.h"

namespace velnor {

namespace {

const xmlChar* Xades() {
  return BAD_CAST kXadesNs;
}

// Matches by local name and namespace URI, never by prefix, so any prefix bound to the right
// namespace is accepted; a null node is simply no match.
bool Is(xmlNodePtr node, const char* name, const xmlChar* ns) {
  return node != nullptr && node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, BAD_CAST name) &&
         node->ns != nullptr && xmlStrEqual(node->ns->href, ns);
}

// Only direct children are searched and the first match wins; a null parent yields null, so calls
// can be chained without checks, as in the UnsignedProperties lookup below.
xmlNodePtr Child(xmlNodePtr parent, const char* name, const xmlChar* ns) {
  for (xmlNodePtr n = parent ? parent->children : nullptr; n != nullptr; n = n->next)
    if (Is(n, name, ns)) return n;
  return nullptr;
}

// A missing attribute and an empty one both come back as an empty string.
std::string Attr(xmlNodePtr node, const char* name) {
  xmlChar* value = node ? xmlGetProp(node, BAD_CAST name) : nullptr;
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

// Takes the text of all descendants and trims blanks at both ends only. For example, "  AB C \n"
// becomes "AB C", and a blank-only node becomes empty.
std::string Text(xmlNodePtr node) {
  xmlChar* value = node ? xmlNodeGetContent(node) : nullptr;
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  size_t start = text.find_first_not_of(" \t\r\n");
  size_t end = text.find_last_not_of(" \t\r\n");
  return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

// Maps the XML-DSig digest URIs to OpenSSL digest names; any other URI gives null, and the caller
// then skips that Cert entry.
const EVP_MD* DigestOf(const std::string& uri) {
  static const std::pair<const char*, const char*> known[] = {
      {"http://www.w3.org/2000/09/xmldsig#sha1", "SHA1"},
      {"http://www.w3.org/2001/04/xmldsig-more#sha224", "SHA224"},
      {"http://www.w3.org/2001/04/xmlenc#sha256", "SHA256"},
      {"http://www.w3.org/2001/04/xmldsig-more#sha384", "SHA384"},
      {"http://www.w3.org/2001/04/xmlenc#sha512", "SHA512"},
  };
  for (const auto& [name, md] : known)
    if (uri == name) return EVP_get_digestbyname(md);
  return nullptr;
}

// Returns the raw binary digest, not hex, so it compares directly with decoded DigestValue or
// imprint bytes; on failure it returns an empty string, which never equals a real digest.
std::string Digest(const EVP_MD* md, const unsigned char* data, size_t size) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data, size, out, &length, md, nullptr) != 1) return {};
  return std::string(reinterpret_cast<char*>(out), length);
}

// The name as RFC 2253 text without the blanks writers put after commas and around "=",
// attribute types in capitals.
std::string NormalName(std::string text) {
  // Trace: "cn = Foo Bar, o=X" gives "CN=Foo Bar,O=X". Type letters are raised to capitals, and
  // spaces before "=", after "=" and around "," or "+" are dropped. An escaped character is copied
  // with its backslash, so "\," never splits a value.
  std::string out;
  bool inValue = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      out += c;
      out += text[++i];
      continue;
    }
    if (c == '=' && !inValue) {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      out += '=';
      inValue = true;
      while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
      continue;
    }
    if (c == ',' || c == '+') {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      out += c;
      inValue = false;
      while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
      continue;
    }
    out += inValue ? c : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// XAdES writes the serial in decimal; some producers write hexadecimal. Either names the
// same number only when it equals the certificate's.
bool SerialMatches(const std::string& text, X509* cert) {
  BIGNUM* own = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr);
  bool match = false;
  // Each parser returns how many characters it consumed; requiring that to be the whole text
  // rejects partial parses such as "12x" and empty text. "FF" fails as decimal but matches serial
  // 255 as hex.
  for (auto parse : {BN_dec2bn, BN_hex2bn}) {
    BIGNUM* given = nullptr;
    int used = parse(&given, text.c_str());
    if (used > 0 && static_cast<size_t>(used) == text.size() && BN_cmp(given, own) == 0)
      match = true;
    BN_free(given);
  }
  BN_free(own);
  return match;
}

// Starts at mismatch and only a Cert whose digest equals the signer's DER can raise it to matches.
// If DER encoding fails, the loop never runs and mismatch stands. The first digest match decides:
// a disagreeing serial ends the search as mismatch.
void CheckSigningCertificate(xmlNodePtr signingCertificate, X509* signer, TXadesInfo& info) {
  unsigned char* der = nullptr;
  int size = i2d_X509(signer, &der);
  info.certificate = TSigningCertificateCheck::mismatch;
  for (xmlNodePtr cert = signingCertificate->children; cert != nullptr && size > 0;
       cert = cert->next) {
    if (!Is(cert, "Cert", Xades())) continue;
    xmlNodePtr certDigest = Child(cert, "CertDigest", Xades());
    const EVP_MD* md =
        DigestOf(Attr(Child(certDigest, "DigestMethod", xmlSecDSigNs), "Algorithm"));
    std::vector<unsigned char> given;
    if (md == nullptr || !DecodeBase64(Text(Child(certDigest, "DigestValue", xmlSecDSigNs)), given))
      continue;
    std::string own = Digest(md, der, static_cast<size_t>(size));
    if (own.empty() || own != std::string(given.begin(), given.end())) continue;
    // The certificate named by its digest: its serial must agree too.
    xmlNodePtr issuerSerial = Child(cert, "IssuerSerial", Xades());
    if (issuerSerial != nullptr &&
        !SerialMatches(Text(Child(issuerSerial, "X509SerialNumber", xmlSecDSigNs)), signer))
      break;
    info.certificate = TSigningCertificateCheck::matches;
    // Compared after NormalName on both sides, so only spacing and attribute-type case are
    // forgiven; any other difference is recorded as a note, not a mismatch.
    info.issuerNameDiffers =
        issuerSerial != nullptr &&
        NormalName(Text(Child(issuerSerial, "X509IssuerName", xmlSecDSigNs))) !=
            NormalName(CertificateNameText(X509_get_issuer_name(signer)));
    break;
  }
  OPENSSL_free(der);
}

// Whether a reference of the signature points at exactly this element.
bool Referenced(xmlDocPtr doc, xmlNodePtr signature, xmlNodePtr element) {
  // The Id must be registered to this very element, so another element carrying the same Id cannot
  // stand in. The reference URI must be exactly "#" plus the Id; other URI forms do not count.
  std::string id = Attr(element, "Id");
  xmlNodePtr signedInfo = xmlSecFindChild(signature, xmlSecNodeSignedInfo, xmlSecDSigNs);
  if (id.empty() || signedInfo == nullptr) return false;
  xmlAttrPtr registered = xmlGetID(doc, BAD_CAST id.c_str());
  if (registered == nullptr || registered->parent != element) return false;
  for (xmlNodePtr ref = signedInfo->children; ref != nullptr; ref = ref->next)
    if (Is(ref, "Reference", xmlSecDSigNs) && Attr(ref, "URI") == "#" + id) return true;
  return false;
}

// Looks only at ds:Object children directly under the signature and returns the first match; a
// signature without an Id never finds properties.
xmlNodePtr FindQualifyingProperties(xmlNodePtr signature) {
  std::string id = Attr(signature, "Id");
  for (xmlNodePtr object = signature->children; object != nullptr; object = object->next) {
    if (!Is(object, "Object", xmlSecDSigNs)) continue;
    for (xmlNodePtr qp = object->children; qp != nullptr; qp = qp->next) {
      // Properties aimed at another signature are not this one's.
      if (Is(qp, "QualifyingProperties", Xades()) && !id.empty() && Attr(qp, "Target") == "#" + id)
        return qp;
    }
  }
  return nullptr;
}

// Filter callback for xmlC14NExecute: a node is output only when the element passed as data is the
// node itself or one of its ancestors.
int InsideElement(void* data, xmlNodePtr node, xmlNodePtr parent) {
  xmlNodePtr top = static_cast<xmlNodePtr>(data);
  // Namespace nodes are no xmlNode: only their element (parent) may be followed upwards.
  xmlNodePtr n = node == nullptr || node->type == XML_NAMESPACE_DECL ? parent : node;
  for (; n != nullptr; n = n->parent)
    if (n == top) return 1;
  return 0;
}

// Deleters that let unique_ptr free the OpenSSL objects on every early return of
// CheckTimestampToken.
struct TsTstInfoDeleter {
  void operator()(TS_TST_INFO* info) const { TS_TST_INFO_free(info); }
};
struct Pkcs7Deleter {
  void operator()(PKCS7* p7) const { PKCS7_free(p7); }
};

// The token's own signature, with the authority's certificate it carries, whatever the
// authority's trust: that is judged apart.
bool TokenSignatureVerifies(PKCS7* token, X509* authority) {
  // The store holds only the authority certificate. PARTIAL_CHAIN lets it act as the anchor
  // without a root, and NO_CHECK_TIME ignores its validity dates. TS_VFY_SIGNATURE limits the
  // check to the token's signature, since the imprint is compared elsewhere.
  X509_STORE* store = X509_STORE_new();
  TS_VERIFY_CTX* ctx = TS_VERIFY_CTX_new();
  bool ok = false;
  if (store != nullptr && ctx != nullptr) {
    X509_STORE_add_cert(store, authority);
    X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_NO_CHECK_TIME);
    TS_VERIFY_CTX_set_flags(ctx, TS_VFY_SIGNATURE);
    TS_VERIFY_CTX_set_store(ctx, store);  // the context frees it
    // Ownership passed to the context, so nulling the pointer makes the later X509_STORE_free a
    // no-op. If the context was never created, that call frees the store instead.
    store = nullptr;
    ok = TS_RESP_verify_token(ctx, token) == 1;
  }
  TS_VERIFY_CTX_free(ctx);
  X509_STORE_free(store);
  // Clears the OpenSSL error queue so a failed verification leaves no stale errors for later
  // calls.
  ERR_clear_error();
  return ok;
}

}  // namespace

// Strict "<" keeps the first valid timestamp in document order when two carry the same time.
const TTimestampCheck* TXadesInfo::Proof() const {
  const TTimestampCheck* best = nullptr;
  for (const auto& t : timestamps)
    if (t.valid() && (best == nullptr || t.time < best->time)) best = &t;
  return best;
}

// Accepts only the six listed URIs, each paired with a libxml mode and a comments flag. Any other
// method returns false and leaves out untouched, as does a failed write.
bool CanonicalElement(xmlDocPtr doc, xmlNodePtr element, const std::string& method,
                      std::string& out) {
  static const struct {
    const char* uri;
    int mode;
    int comments;
  } methods[] = {
      {kC14nInclusive, XML_C14N_1_0, 0},
      {"http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments", XML_C14N_1_0, 1},
      {"http://www.w3.org/2001/10/xml-exc-c14n#", XML_C14N_EXCLUSIVE_1_0, 0},
      {"http://www.w3.org/2001/10/xml-exc-c14n#WithComments", XML_C14N_EXCLUSIVE_1_0, 1},
      {"http://www.w3.org/2006/12/xml-c14n11", XML_C14N_1_1, 0},
      {"http://www.w3.org/2006/12/xml-c14n11#WithComments", XML_C14N_1_1, 1},
  };
  for (const auto& m : methods) {
    if (method != m.uri) continue;
    xmlOutputBufferPtr buffer = xmlAllocOutputBuffer(nullptr);
    if (buffer == nullptr) return false;
    // The InsideElement filter with element as data limits output to that subtree; in the
    // inclusive modes, namespaces declared on ancestors still appear on it, as C14N requires.
    int written = xmlC14NExecute(doc, InsideElement, element, m.mode, nullptr, m.comments, buffer);
    bool ok = written >= 0;
    if (ok)
      out.assign(reinterpret_cast<const char*>(xmlOutputBufferGetContent(buffer)),
                 xmlOutputBufferGetSize(buffer));
    xmlOutputBufferClose(buffer);
    return ok;
  }
  return false;
}

TTimestampCheck CheckTimestampToken(const std::vector<unsigned char>& der,
                                    const std::vector<std::string>& covered,
                                    const TTimestampTrust& trust) {
  // Steps run in order: parse, read the time, reject a future time, find the digest, match the
  // imprint, find the authority, verify the signature, judge trust. Each failure returns at once
  // with its state, keeping the time once it has been read.
  TTimestampCheck check;
  const unsigned char* p = der.data();
  std::unique_ptr<PKCS7, Pkcs7Deleter> token(d2i_PKCS7(nullptr, &p, static_cast<long>(der.size())));
  if (!token) {
    // Some producers embed the authority's whole response instead of its token.
    p = der.data();
    if (TS_RESP* response = d2i_TS_RESP(nullptr, &p, static_cast<long>(der.size()))) {
      const ASN1_INTEGER* status = TS_STATUS_INFO_get0_status(TS_RESP_get_status_info(response));
      long code = status ? ASN1_INTEGER_get(status) : -1;
      PKCS7* inner = TS_RESP_get_token(response);
      // RFC 3161 statuses 0 (granted) and 1 (grantedWithMods) carry a usable token. It is
      // duplicated because the response, which owns it, is freed on the next line.
      if ((code == 0 || code == 1) && inner != nullptr) token.reset(PKCS7_dup(inner));
      TS_RESP_free(response);
    }
  }
  std::unique_ptr<TS_TST_INFO, TsTstInfoDeleter> info(token ? PKCS7_to_TS_TST_INFO(token.get())
                                                            : nullptr);
  if (!info || !Asn1TimeToUnix(TS_TST_INFO_get_time(info.get()), check.time)) {
    ERR_clear_error();
    check.state = TTimestampState::unreadable;
    return check;
  }
  // A proof from the future proves nothing: the authority's clock or the token is wrong.
  if (check.time > std::time(nullptr) + 300) {
    check.state = TTimestampState::future;
    return check;
  }
  TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(info.get());
  const EVP_MD* md = EVP_get_digestbyobj(TS_MSG_IMPRINT_get_algo(imprint)->algorithm);
  if (md == nullptr) {
    check.state = TTimestampState::unknownMethod;
    return check;
  }
  const ASN1_OCTET_STRING* given = TS_MSG_IMPRINT_get_msg(imprint);
  const std::string imprinted(reinterpret_cast<const char*>(ASN1_STRING_get0_data(given)),
                              static_cast<size_t>(ASN1_STRING_length(given)));
  // The imprint must equal the digest of at least one candidate; an empty candidate list always
  // gives imprintMismatch.
  if (std::none_of(covered.begin(), covered.end(), [&](const std::string& bytes) {
        return Digest(md, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) ==
               imprinted;
      })) {
    check.state = TTimestampState::imprintMismatch;
    return check;
  }
  // The authority's certificate: carried in the token, or else in the user's folder.
  STACK_OF(X509)* signers = PKCS7_get0_signers(token.get(), nullptr, 0);
  // Declared outside the branch because the extra stack only borrows these certificates, and the
  // authority found through it may be one of them, still in use until the function returns.
  std::vector<X509Ptr> own;
  if (signers == nullptr) {
    ERR_clear_error();
    own = UserCertificates();
    STACK_OF(X509)* extra = sk_X509_new_null();
    for (auto& cert : own)
      if (extra != nullptr) sk_X509_push(extra, cert.get());
    signers = PKCS7_get0_signers(token.get(), extra, 0);
    sk_X509_free(extra);
  }
  // Exactly one signer is required; none or several leaves the authority unknown.
  X509* authority = signers != nullptr && sk_X509_num(signers) == 1 ? sk_X509_value(signers, 0) : nullptr;
  ERR_clear_error();
  if (authority == nullptr) {
    sk_X509_free(signers);
    const GENERAL_NAME* named = TS_TST_INFO_get_tsa(info.get());
    // Only a directory-name TSA field can give a display name; any other kind leaves authority
    // empty.
    if (named != nullptr && named->type == GEN_DIRNAME)
      check.authority = CertificateDisplayName(named->d.directoryName);
    check.state = TTimestampState::authorityUnknown;
    return check;
  }
  if (!TokenSignatureVerifies(token.get(), authority)) {
    sk_X509_free(signers);
    check.state = TTimestampState::badSignature;
    return check;
  }
  check.authority = CertificateDisplayName(X509_get_subject_name(authority));
  // The certificates the token carries go to the trust callback as possible intermediates for the
  // authority's chain.
  STACK_OF(X509)* carried = token->d.sign != nullptr ? token->d.sign->cert : nullptr;
  check.origin = trust(authority, carried, check.time);
  sk_X509_free(signers);
  check.state = check.origin.kind == TTrustOrigin::toNone ? TTimestampState::untrusted
                                                          : TTimestampState::valid;
  return check;
}

TXadesInfo ReadXades(xmlDocPtr doc, xmlNodePtr signature, X509* signer,
                     const TTimestampTrust& trust) {
  // Without a signature or matching QualifyingProperties, the default info is returned with
  // present false.
  TXadesInfo info;
  xmlNodePtr qp = signature ? FindQualifyingProperties(signature) : nullptr;
  if (qp == nullptr) return info;
  info.present = true;
  if (xmlNodePtr sp = Child(qp, "SignedProperties", Xades())) {
    info.signedPropertiesSigned = Referenced(doc, signature, sp);
    // When SignedProperties is not covered, SigningTime and SigningCertificate are not read, so
    // claimedTime stays 0 and certificate stays absent.
    info.claimIgnored = !info.signedPropertiesSigned;
    xmlNodePtr ssp = Child(sp, "SignedSignatureProperties", Xades());
    if (info.signedPropertiesSigned && ssp != nullptr) {
      std::time_t claimed = 0;
      if (ParseXsdDateTime(Text(Child(ssp, "SigningTime", Xades())), claimed))
        info.claimedTime = claimed;
      if (xmlNodePtr sc = Child(ssp, "SigningCertificate", Xades()); sc && signer)
        CheckSigningCertificate(sc, signer, info);
    }
  }
  // Child on a null parent gives null, so a missing UnsignedProperties simply means no timestamp
  // loop.
  xmlNodePtr usp = Child(Child(qp, "UnsignedProperties", Xades()), "UnsignedSignatureProperties", Xades());
  xmlNodePtr value = xmlSecFindChild(signature, xmlSecNodeSignatureValue, xmlSecDSigNs);
  for (xmlNodePtr ts = usp ? usp->children : nullptr; ts != nullptr; ts = ts->next) {
    if (!Is(ts, "SignatureTimeStamp", Xades())) continue;
    TTimestampCheck check;
    xmlNodePtr method = Child(ts, "CanonicalizationMethod", xmlSecDSigNs);
    std::string covered;
    std::vector<unsigned char> der, raw;
    xmlNodePtr encapsulated = Child(ts, "EncapsulatedTimeStamp", Xades());
    // Every SignatureTimeStamp adds one entry, even an unreadable one, so the list mirrors the
    // elements; a missing SignatureValue also counts as unreadable.
    if (encapsulated == nullptr || !DecodeBase64(Text(encapsulated), der) || der.empty() ||
        value == nullptr) {
      check.state = TTimestampState::unreadable;
    } else if (!CanonicalElement(doc, value, method ? Attr(method, "Algorithm") : kC14nInclusive,
                                 covered)) {
      check.state = TTimestampState::unknownMethod;
    } else {
      // The signature value's own bytes bind the token to this signature just as well; the
      // published ISDOC sample's authority stamped those.
      std::vector<std::string> candidates = {covered};
      // When the value's text does not decode, only the canonical form is offered as a candidate.
      if (DecodeBase64(Text(value), raw)) candidates.emplace_back(raw.begin(), raw.end());
      check = CheckTimestampToken(der, candidates, trust);
    }
    info.timestamps.push_back(std::move(check));
  }
  return info;
}

}  // namespace velnor
