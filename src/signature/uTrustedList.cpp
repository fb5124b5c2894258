/*
 * Downloads, verifies and indexes trusted lists. A list of lists (LOTL) is fetched and its
 * signature is checked against pinned or test anchors, or along a chain of pivot lists. Each
 * national list it points to is then checked against the certificates its pointer announces.
 * TTrustedListDocument parses one list under strict rules and extracts a TTrustedList, and
 * RefreshTrustedLists merges the good lists into a TTrustIndex, keeping a previous good list where
 * a new one fails. The index is saved as a tab-separated cache guarded by SHA-256, replaced
 * atomically, and read back into memory that its certificate views point into; Find and IssuerOf
 * match certificates to listed authorities by subject-name hash and verification. A process-wide
 * index is loaded lazily under a mutex and refreshed in the background by TTrustedListUpdater.
 */
#include "signature/uTrustedList.h"

#define CURL_DISABLE_TYPECHECK
#include <libxml/parser.h>
#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmltree.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "core/uXMLUtils.h"
#include "settings/uFunc.h"
#include "settings/uTranslate.h"
#include "net/uHttp.h"

namespace velnor {

namespace {

// First line of the cache. ParseIndex refuses any text that does not start with it followed by a
// newline, so a change to the cache layout needs a change here too.
const char* const kCacheMagic = "VELNOR-TRUSTED-LISTS 2";

// True only for an element whose local name and namespace URI both match; an element without a
// namespace never matches, so unqualified elements are ignored.
bool Is(xmlNodePtr node, const char* name, const char* ns = kTslNs) {
  return node != nullptr && node->type == XML_ELEMENT_NODE &&
         xmlStrEqual(node->name, BAD_CAST name) && node->ns != nullptr &&
         xmlStrEqual(node->ns->href, BAD_CAST ns);
}

// Looks only at direct children and returns the first match. A null parent gives null, so nested
// calls such as Child(Child(a, "x"), "y") stay harmless when a level is absent.
xmlNodePtr Child(xmlNodePtr parent, const char* name, const char* ns = kTslNs) {
  for (xmlNodePtr n = parent ? parent->children : nullptr; n != nullptr; n = n->next)
    if (Is(n, name, ns)) return n;
  return nullptr;
}

// All matching direct children in document order; empty for a null parent.
std::vector<xmlNodePtr> Children(xmlNodePtr parent, const char* name, const char* ns = kTslNs) {
  std::vector<xmlNodePtr> out;
  for (xmlNodePtr n = parent ? parent->children : nullptr; n != nullptr; n = n->next)
    if (Is(n, name, ns)) out.push_back(n);
  return out;
}

// Strips spaces, tabs, CR and LF from both ends; text made only of these gives an empty string,
// e.g. " ab\n" gives "ab".
std::string Trim(const std::string& text) {
  const char* ws = " \t\r\n";
  size_t begin = text.find_first_not_of(ws);
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(ws) - begin + 1);
}

// xmlNodeGetContent joins the text of every descendant, so for an element with child elements
// their text is included too; a null node gives an empty string.
std::string Text(xmlNodePtr node) {
  if (node == nullptr) return {};
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return Trim(text);
}

// Of a multilingual name list (Name/URI with xml:lang): English when there, else the first.
std::string Multilingual(xmlNodePtr list, const char* item = "Name") {
  // Holds the first item with non-empty text. An empty first item is replaced by a later one. The
  // language test is case-insensitive but exact, so "en-GB" does not count as English;
  // xmlNodeGetLang also reports a language inherited from an ancestor.
  std::string first;
  for (xmlNodePtr n : Children(list, item)) {
    xmlChar* lang = xmlNodeGetLang(n);
    bool english = lang != nullptr && xmlStrcasecmp(lang, BAD_CAST "en") == 0;
    xmlFree(lang);
    if (english) return Text(n);
    if (first.empty()) first = Text(n);
  }
  return first;
}

// Base64 text of each X509Certificate under the DigitalId children of the given node. All
// whitespace is removed so the text decodes as one run, and entries left empty are dropped.
std::vector<std::string> DigitalIds(xmlNodePtr identities) {
  std::vector<std::string> out;
  for (xmlNodePtr identity = identities; identity != nullptr;) {
    for (xmlNodePtr id : Children(identity, "DigitalId")) {
      xmlNodePtr cert = Child(id, "X509Certificate");
      if (cert == nullptr) continue;
      std::string text = Text(cert);
      text.erase(std::remove_if(text.begin(), text.end(),
                                [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }),
                 text.end());
      if (!text.empty()) out.push_back(text);
    }
    break;
  }
  return out;
}

// Gives 0 when the text does not parse; elsewhere 0 means unknown, e.g. a nextUpdate of 0 is
// treated as no expiry.
std::time_t TimeOf(xmlNodePtr node) {
  std::time_t t = 0;
  ParseXsdDateTime(Text(node), t);
  return t;
}

void ReadQualifiers(xmlNodePtr extensions, std::vector<std::string>& out) {
  if (extensions == nullptr) return;
  // Additional service information and qualifier URIs, wherever they sit in the extensions.
  std::vector<xmlNodePtr> stack{extensions};
  while (!stack.empty()) {
    xmlNodePtr node = stack.back();
    stack.pop_back();
    for (xmlNodePtr n = node->children; n != nullptr; n = n->next) {
      if (n->type != XML_ELEMENT_NODE) continue;
      if (xmlStrEqual(n->name, BAD_CAST "AdditionalServiceInformation")) {
        std::string uri = Text(Child(n, "URI"));
        if (!uri.empty()) out.push_back(uri);
      } else if (xmlStrEqual(n->name, BAD_CAST "Qualifier")) {
        xmlChar* uri = xmlGetProp(n, BAD_CAST "uri");
        if (uri != nullptr) out.emplace_back(reinterpret_cast<const char*>(uri));
        xmlFree(uri);
      } else {
        stack.push_back(n);
      }
    }
  }
  // Sorting and deduplicating covers entries already in out before the call as well.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

// Entries that fail to decode or to parse as a certificate are skipped, so the result may be
// shorter than the input or empty.
std::vector<X509Ptr> Certificates(const std::vector<std::string>& base64) {
  std::vector<X509Ptr> out;
  for (const auto& text : base64) {
    std::vector<unsigned char> bytes;
    if (!DecodeBase64(text, bytes)) continue;
    if (X509Ptr cert = CertificateFromBytes(bytes)) out.push_back(std::move(cert));
  }
  return out;
}

// Borrowed pointers: valid only while certs lives and keeps its elements.
std::vector<X509*> Raw(const std::vector<X509Ptr>& certs) {
  std::vector<X509*> out;
  for (const auto& c : certs) out.push_back(c.get());
  return out;
}

// Lowercase hex, 64 characters for SHA-256. Serialize and ParseIndex compare these strings
// directly for both the body and each certificate, so the format must stay the same on both sides.
std::string Sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

// Fields of the cache are separated by tabs; these escapes keep them apart.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      // The backslash itself is escaped first, so Unescape can tell an escaped tab from a literal
      // backslash followed by t.
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Reverses Escape: "\t", "\n" and "\r" become control characters, a backslash before any other
// character yields that character, and a lone trailing backslash is kept as is.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char c = text[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

// The whole string must be a decimal number: trailing characters such as "12x" give 0, and an
// empty string also gives 0.
std::int64_t ToInt(const std::string& text) {
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  return end && *end == '\0' ? v : 0;
}

// Day, month and year in UTC, separated by dots without leading zeros; 0 or a failed conversion
// gives an empty string.
std::string UtcDate(std::time_t value) {
  std::tm tm{};
  if (value == 0 || gmtime_r(&value, &tm) == nullptr) return {};
  return std::to_string(tm.tm_mday) + "." + std::to_string(tm.tm_mon + 1) + "." +
         std::to_string(tm.tm_year + 1900);
}

std::string LastSegment(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A MIME type, when given, decides alone (any containing "xml"). Otherwise any location not ending
// in ".pdf", in any letter case, counts as XML.
bool IsXmlPointer(const TTslPointer& p) {
  if (!p.mimeType.empty()) return p.mimeType.find("xml") != std::string::npos;
  std::string lower = p.location;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.size() < 4 || lower.compare(lower.size() - 4, 4, ".pdf") != 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------

std::string ListProblemText(TListProblem problem, const std::string& detail) {
  // The detail fills the placeholder of the messages that have one and is ignored by the rest;
  // none gives an empty string.
  switch (problem) {
    case TListProblem::none:
      return {};
    case TListProblem::download:
      return FormatText(Translate("Seznam se nepodařilo stáhnout: %s"), {detail});
    case TListProblem::tooLarge:
      return FormatText(Translate("Seznam je větší než povolených %s bajtů."), {detail});
    case TListProblem::notWellFormed:
      return Translate("Seznam není správně utvořený dokument XML.");
    case TListProblem::doctype:
      return Translate("Seznam obsahuje deklaraci typu dokumentu nebo entity, které nejsou dovoleny.");
    case TListProblem::notTrustedList:
      return Translate("Dokument není seznamem důvěryhodných služeb.");
    case TListProblem::noSignature:
      return Translate("Seznam není podepsán.");
    case TListProblem::badSignature:
      return Translate("Podpis seznamu je neplatný.");
    case TListProblem::wrongSigner:
      return Translate("Seznam podepsal certifikát, který odkaz na seznam neuvádí.");
    case TListProblem::expired:
      return FormatText(Translate("Platnost seznamu skončila %s a nový seznam není k dispozici."),
                        {detail});
    case TListProblem::noCertificates:
      return Translate("Odkaz na seznam neuvádí žádný certifikát pro ověření jeho podpisu.");
    case TListProblem::keptPrevious:
      return FormatText(Translate("Nová verze seznamu nebyla použita (%s); platí dosavadní verze."),
                        {detail});
    case TListProblem::rollback:
      return FormatText(Translate("Seznam je starší než již ověřená verze s pořadovým číslem %s."),
                        {detail});
  }
  return {};
}

// Needs at least the six date and time numbers. Limits are loose (day 31 in any month, hour 24,
// second 60), and timegm carries any overflow into the next unit.
bool ParseXsdDateTime(const std::string& text, std::time_t& out) {
  int y, mo, d, h, mi, s;
  char tail[32] = {0};
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%31s", &y, &mo, &d, &h, &mi, &s, tail) < 6)
    return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 24 || mi > 59 || s > 60) return false;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  std::time_t t = timegm(&tm);
  const char* p = tail;
  // Skips fractional seconds; they are discarded.
  if (*p == '.')
    for (++p; *p >= '0' && *p <= '9'; ++p) {
    }
  // Only an offset of at least six characters such as "+01:00" is applied. For "+01:00": oh = 1,
  // om = 0, offset = 3600, and 10:00 local becomes 09:00 UTC. "Z", no suffix or a shorter form
  // like "+0100" leave the time as UTC.
  if ((*p == '+' || *p == '-') && std::strlen(p) >= 6) {
    int oh = std::atoi(std::string(p + 1, 2).c_str());
    int om = std::atoi(std::string(p + 4, 2).c_str());
    long offset = (oh * 60L + om) * 60L;
    t -= *p == '+' ? offset : -offset;
  }
  out = t;
  return true;
}

// Always UTC with a trailing Z; used as the detail of expired lists.
std::string FormatXsdDateTime(std::time_t value) {
  std::tm tm{};
  gmtime_r(&value, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// The status name is the last path segment of the status URI.
std::string StatusName(const std::string& statusUri) {
  return LastSegment(statusUri);
}

// Only these four names grant trust, compared exactly and case-sensitively.
bool StatusGrants(const std::string& statusUri) {
  std::string name = StatusName(statusUri);
  return name == "granted" || name == "undersupervision" || name == "accredited" ||
         name == "supervisionincessation";
}

// The views in certificates point into the shared vector, and certificateText keeps it alive.
// Moving the shared pointer afterwards does not move the vector, so the views stay valid.
void TTrustService::SetCertificates(std::vector<std::string> base64) {
  auto text = std::make_shared<const std::vector<std::string>>(std::move(base64));
  certificates.assign(text->begin(), text->end());
  certificateText = std::move(text);
}

// An index with no recorded digest counts as intact; only certificates read from the cache have
// digests. With a digest, the certificate's SHA-256 is recomputed and compared.
bool TTrustService::CertificateIntact(std::size_t c) const {
  return c >= certificateDigests.size() || Sha256Hex(certificates[c]) == certificateDigests[c];
}

// Returns the first period that started at or before when. This relies on history being newest
// first, as Extract sorts it and the cache keeps that order. Gives nullptr when every period
// starts later.
const TStatusPeriod* TTrustService::StatusAt(std::time_t when) const {
  for (const auto& period : history)
    if (period.since <= when) return &period;
  return nullptr;
}

// ---------------------------------------------------------------------------------------

TTrustedListDocument::~TTrustedListDocument() {
  if (doc_) xmlFreeDoc(doc_);
}

std::unique_ptr<TTrustedListDocument> TTrustedListDocument::Load(const std::string& bytes,
                                                                 std::size_t maxBytes,
                                                                 TListProblem& problem,
                                                                 std::string& detail) {
  problem = TListProblem::none;
  detail.clear();
  // The size check comes before any parsing, and detail carries the limit for the message.
  if (bytes.size() > maxBytes) {
    problem = TListProblem::tooLarge;
    detail = std::to_string(maxBytes);
    return nullptr;
  }
  std::unique_ptr<TTrustedListDocument> list(new TTrustedListDocument());
  // No network, no DTD, no entity substitution; a list has no business declaring any.
  list->doc_ = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "list.xml", nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
  // A failed parse is called a doctype problem when the raw bytes contain "<!DOCTYPE", else
  // malformed XML; the library's last error is reset so it does not leak into later calls.
  if (list->doc_ == nullptr) {
    xmlResetLastError();
    problem = bytes.find("<!DOCTYPE") != std::string::npos ? TListProblem::doctype
                                                           : TListProblem::notWellFormed;
    return nullptr;
  }
  // Any internal or external subset is refused even when the document parsed.
  if (list->doc_->intSubset != nullptr || list->doc_->extSubset != nullptr) {
    problem = TListProblem::doctype;
    return nullptr;
  }
  xmlNodePtr root = xmlDocGetRootElement(list->doc_);
  // The root must be TrustServiceStatusList in kTslNs and must carry SchemeInformation.
  if (!Is(root, "TrustServiceStatusList") || Child(root, "SchemeInformation") == nullptr) {
    problem = TListProblem::notTrustedList;
    return nullptr;
  }
  // Registers the Id attributes as XML IDs so the signature's same-document references can be
  // resolved; this must happen before VerifySignature.
  static const xmlChar* ids[] = {BAD_CAST "Id", nullptr};
  xmlSecAddIDs(list->doc_, root, ids);
  return list;
}

// An empty allowed set fails at once. Exactly one ds:Signature directly under the root is
// accepted, and more than one counts as a bad signature.
TListProblem TTrustedListDocument::VerifySignature(const std::vector<X509*>& allowed) const {
  if (allowed.empty()) return TListProblem::noCertificates;
  xmlNodePtr root = xmlDocGetRootElement(doc_);
  std::vector<xmlNodePtr> signatures = Children(root, "Signature", "http://www.w3.org/2000/09/xmldsig#");
  if (signatures.empty()) return TListProblem::noSignature;
  if (signatures.size() > 1) return TListProblem::badSignature;
  xmlNodePtr signature = signatures.front();
  try {
    std::vector<X509Ptr> embedded = EmbeddedCertificates(signature);
    // The embedded certificate says who claims to have signed; only an announced one counts.
    if (!embedded.empty()) {
      // With embedded certificates, the signer SignerOf picks must equal an allowed certificate
      // under X509_cmp. A signature that is valid under an unannounced signer reports wrongSigner,
      // which lets VerifyLotl try its pivot chain.
      X509* signer = SignerOf(embedded);
      bool announced = std::any_of(allowed.begin(), allowed.end(),
                                   [&](X509* a) { return X509_cmp(a, signer) == 0; });
      if (announced)
        return SignatureMatchesKey(doc_, signature, signer) ? TListProblem::none
                                                            : TListProblem::badSignature;
      return SignatureMatchesKey(doc_, signature, signer) ? TListProblem::wrongSigner
                                                          : TListProblem::badSignature;
    }
    // Without embedded certificates, each allowed certificate is tried as the key in turn.
    for (X509* cert : allowed)
      if (SignatureMatchesKey(doc_, signature, cert)) return TListProblem::none;
  } catch (const EXmlSig&) {
  }
  // Every other path, including an EXmlSig exception, ends here as a bad signature with OpenSSL's
  // error queue cleared.
  ERR_clear_error();
  return TListProblem::badSignature;
}

// Missing elements give empty strings or 0, because Child and Text accept null. A missing or
// non-numeric sequence number is 0, and a missing NextUpdate dateTime gives nextUpdate 0.
TTrustedList TTrustedListDocument::Extract() const {
  TTrustedList list;
  xmlNodePtr root = xmlDocGetRootElement(doc_);
  xmlNodePtr info = Child(root, "SchemeInformation");
  list.territory = Text(Child(info, "SchemeTerritory"));
  list.type = Text(Child(info, "TSLType"));
  list.operatorName = Multilingual(Child(info, "SchemeOperatorName"));
  list.sequence = ToInt(Text(Child(info, "TSLSequenceNumber")));
  list.issued = TimeOf(Child(info, "ListIssueDateTime"));
  list.nextUpdate = TimeOf(Child(Child(info, "NextUpdate"), "dateTime"));
  for (xmlNodePtr uri : Children(Child(info, "SchemeInformationURI"), "URI"))
    list.schemeInformationUris.push_back(Text(uri));
  for (xmlNodePtr ptr : Children(Child(info, "PointersToOtherTSL"), "OtherTSLPointer")) {
    TTslPointer p;
    p.location = Text(Child(ptr, "TSLLocation"));
    // A pointer collects the certificates of every ServiceDigitalIdentity it lists.
    for (xmlNodePtr sdi : Children(Child(ptr, "ServiceDigitalIdentities"), "ServiceDigitalIdentity")) {
      auto ids = DigitalIds(sdi);
      p.certificates.insert(p.certificates.end(), ids.begin(), ids.end());
    }
    for (xmlNodePtr other : Children(Child(ptr, "AdditionalInformation"), "OtherInformation")) {
      for (xmlNodePtr n = other->children; n != nullptr; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        // TSLType and SchemeTerritory must be in kTslNs, while MimeType is matched by local name
        // in any namespace; when one repeats, the last one wins.
        if (Is(n, "TSLType")) p.type = Text(n);
        else if (Is(n, "SchemeTerritory")) p.territory = Text(n);
        else if (xmlStrEqual(n->name, BAD_CAST "MimeType")) p.mimeType = Text(n);
      }
    }
    list.pointers.push_back(std::move(p));
  }
  for (xmlNodePtr tsp : Children(Child(root, "TrustServiceProviderList"), "TrustServiceProvider")) {
    // The provider name is shared by all its services, and each service takes the list's territory
    // as its country, which CountryCurrent and the kept-previous fallback match on.
    std::string provider = Multilingual(Child(Child(tsp, "TSPInformation"), "TSPName"));
    for (xmlNodePtr svc : Children(Child(tsp, "TSPServices"), "TSPService")) {
      xmlNodePtr si = Child(svc, "ServiceInformation");
      TTrustService s;
      s.country = list.territory;
      s.provider = provider;
      s.type = Text(Child(si, "ServiceTypeIdentifier"));
      s.name = Multilingual(Child(si, "ServiceName"));
      s.SetCertificates(DigitalIds(Child(si, "ServiceDigitalIdentity")));
      // The current status goes in first, then every history instance. A missing starting time
      // gives 0, so that period sorts last and applies at any time.
      s.history.push_back({Text(Child(si, "ServiceStatus")), TimeOf(Child(si, "StatusStartingTime"))});
      ReadQualifiers(Child(si, "ServiceInformationExtensions"), s.qualifiers);
      for (xmlNodePtr h : Children(Child(svc, "ServiceHistory"), "ServiceHistoryInstance"))
        s.history.push_back({Text(Child(h, "ServiceStatus")), TimeOf(Child(h, "StatusStartingTime"))});
      // Newest first by starting time. The stable sort keeps the current status ahead of a history
      // entry with the same start, so StatusAt picks it.
      std::stable_sort(s.history.begin(), s.history.end(),
                       [](const TStatusPeriod& a, const TStatusPeriod& b) { return a.since > b.since; });
      list.services.push_back(std::move(s));
    }
  }
  return list;
}

// ---------------------------------------------------------------------------------------

namespace {

// Reads the DER content of the extension as a sequence of sequences whose first element is
// an object identifier; hands each identifier with the rest of its sequence to the visitor.
template <typename Visit>
void ForEachStatement(const unsigned char* p, long length, Visit visit) {
  const unsigned char* end = p + length;
  long len = 0;
  int tag = 0, cls = 0;
  // ASN1_get_object sets 0x80 on error. The outer value must be a SEQUENCE, and end is narrowed to
  // its content, so bytes after it are ignored.
  if (ASN1_get_object(&p, &len, &tag, &cls, end - p) & 0x80 || tag != V_ASN1_SEQUENCE) return;
  end = p + len;
  while (p < end) {
    const unsigned char* item = p;
    // A malformed or non-sequence item stops the walk; visits already made still count.
    if (ASN1_get_object(&p, &len, &tag, &cls, end - p) & 0x80 || tag != V_ASN1_SEQUENCE) return;
    const unsigned char* itemEnd = p + len;
    (void)item;
    const unsigned char* q = p;
    // d2i_ASN1_OBJECT advances q past the identifier, so q to itemEnd is the rest of the statement
    // handed to the visitor.
    ASN1_OBJECT* oid = d2i_ASN1_OBJECT(nullptr, &q, itemEnd - p);
    if (oid == nullptr) return;
    char name[80];
    // Numeric dotted form (no_name = 1), so callers compare numbers rather than object names;
    // anything longer than 79 characters is truncated.
    OBJ_obj2txt(name, sizeof name, oid, 1);
    ASN1_OBJECT_free(oid);
    visit(std::string(name), q, itemEnd - q);
    // The next item starts at itemEnd, however much the visitor read.
    p = itemEnd;
  }
}

}  // namespace

// Reads only the first qcStatements extension. present is set as soon as the extension has data,
// even when its content is empty or malformed.
TQcStatements ReadQcStatements(X509* certificate) {
  TQcStatements qc;
  if (certificate == nullptr) return qc;
  int pos = X509_get_ext_by_NID(certificate, NID_qcStatements, -1);
  if (pos < 0) return qc;
  ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(X509_get_ext(certificate, pos));
  if (data == nullptr) return qc;
  qc.present = true;
  ForEachStatement(ASN1_STRING_get0_data(data), ASN1_STRING_length(data),
                   [&](const std::string& oid, const unsigned char* rest, long restLength) {
                     if (oid == "0.4.0.1862.1.1") qc.compliance = true;
                     if (oid == "0.4.0.1862.1.4") qc.sscd = true;
                     // Only the statement with this identifier and a non-empty value carries type
                     // identifiers to read.
                     if (oid != "0.4.0.1862.1.6" || restLength <= 0) return;
                     // QcType: a sequence of type identifiers.
                     const unsigned char* p = rest;
                     long len = 0;
                     int tag = 0, cls = 0;
                     // Reads the header of the type list and bounds the loop to its content; the
                     // tag itself is not checked.
                     if (ASN1_get_object(&p, &len, &tag, &cls, restLength) & 0x80) return;
                     const unsigned char* end = p + len;
                     while (p < end) {
                       ASN1_OBJECT* type = d2i_ASN1_OBJECT(nullptr, &p, end - p);
                       // The loop stops at the first value that is not an object identifier.
                       if (type == nullptr) break;
                       char name[80];
                       OBJ_obj2txt(name, sizeof name, type, 1);
                       ASN1_OBJECT_free(type);
                       std::string t = name;
                       if (t == "0.4.0.1862.1.6.1") qc.esign = true;
                       if (t == "0.4.0.1862.1.6.2") qc.eseal = true;
                       if (t == "0.4.0.1862.1.6.3") qc.web = true;
                     }
                   });
  // Failed DER parsing can leave errors queued; they are cleared here.
  ERR_clear_error();
  return qc;
}

std::string QcStatementsText(const TQcStatements& qc) {
  // Three outcomes: no extension gives an empty string, an extension without compliance gives the
  // not-qualified text, and otherwise the qualified text is built below.
  if (!qc.present || !qc.compliance) return qc.present ? Translate("není kvalifikovaný") : std::string();
  std::string text = Translate("kvalifikovaný certifikát");
  std::vector<std::string> uses;
  if (qc.esign) uses.push_back(Translate("pro elektronický podpis"));
  if (qc.eseal) uses.push_back(Translate("pro elektronickou pečeť"));
  if (qc.web) uses.push_back(Translate("pro autentizaci webových stránek"));
  // The first use follows a space and the rest commas; with esign and sscd set the text is the
  // base, " pro elektronický podpis", then ", " and the key text.
  for (size_t i = 0; i < uses.size(); ++i) text += (i ? ", " : " ") + uses[i];
  if (qc.sscd) text += ", " + Translate("klíč na kvalifikovaném prostředku");
  return text;
}

// ---------------------------------------------------------------------------------------

void TTrustIndex::Rebuild() {
  bySubject_.clear();
  bySubject_.reserve(services.size() * 2);
  for (size_t s = 0; s < services.size(); ++s) {
    TTrustService& service = services[s];
    // Hashes are recomputed only when their count differs from the certificates. Hashes loaded
    // from the cache are reused and those certificates are not decoded here, while freshly
    // extracted services decode every certificate.
    if (service.subjectHashes.size() != service.certificates.size()) {
      service.subjectHashes.assign(service.certificates.size(), 0);
      for (size_t c = 0; c < service.certificates.size(); ++c) {
        std::vector<unsigned char> bytes;
        if (!DecodeBase64(std::string(service.certificates[c]), bytes)) continue;
        if (X509Ptr cert = CertificateFromBytes(bytes))
          service.subjectHashes[c] =
              X509_NAME_hash_ex(X509_get_subject_name(cert.get()), nullptr, nullptr, nullptr);
      }
    }
    // A certificate that failed to decode keeps hash 0 and is left out of the lookup.
    for (size_t c = 0; c < service.certificates.size(); ++c)
      if (service.subjectHashes[c] != 0) bySubject_.emplace(service.subjectHashes[c], std::make_pair(s, c));
  }
  ERR_clear_error();
}

// Counts the services of type kSvcTypeCaQc across all lists held.
int TTrustIndex::Authorities() const {
  return static_cast<int>(std::count_if(services.begin(), services.end(), [](const TTrustService& s) {
    return s.type == kSvcTypeCaQc;
  }));
}

// A null signer gives an empty match. Both issuer and subject hashes are collected, so an
// authority can be found as the issuer of the signer or of an intermediate, or as one of those
// certificates itself.
TTrustMatch TTrustIndex::Find(X509* signer, STACK_OF(X509) * intermediates, std::time_t when,
                              const char* type, int purpose) const {
  TTrustMatch best;
  if (signer == nullptr) return best;
  // Authorities named as the issuer of the signer or of a carried intermediate, or that are
  // themselves one of the carried certificates.
  std::set<unsigned long> names;
  auto addNames = [&](X509* cert) {
    names.insert(X509_NAME_hash_ex(X509_get_issuer_name(cert), nullptr, nullptr, nullptr));
    names.insert(X509_NAME_hash_ex(X509_get_subject_name(cert), nullptr, nullptr, nullptr));
  };
  addNames(signer);
  for (int i = 0; intermediates != nullptr && i < sk_X509_num(intermediates); ++i)
    addNames(sk_X509_value(intermediates, i));
  for (unsigned long name : names) {
    auto range = bySubject_.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) {
      const TTrustService& service = services[it->second.first];
      // The type is compared as text, so type must be a non-null string.
      if (service.type != type) continue;
      // Currency is judged at the present time, not at when.
      if (!CountryCurrent(service.country, std::time(nullptr))) continue;  // out of date
      // A digest mismatch marks the index damaged, which makes TrustedListRefreshDue true, and the
      // entry is skipped.
      if (!service.CertificateIntact(it->second.second)) {
        *damaged_ = true;
        continue;
      }
      std::vector<unsigned char> bytes;
      if (!DecodeBase64(std::string(service.certificates[it->second.second]), bytes)) continue;
      X509Ptr anchor = CertificateFromBytes(bytes);
      if (!anchor) continue;
      // The authority's certificate need not be a root: it is the end of the chain.
      X509_STORE* store = X509_STORE_new();
      X509_STORE_CTX* ctx = X509_STORE_CTX_new();
      bool ok = false;
      if (store && ctx) {
        X509_STORE_add_cert(store, anchor.get());
        // Each candidate is the only anchor of its own store, and PARTIAL_CHAIN lets verification
        // succeed when the chain reaches it without reaching a root.
        X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
        ok = X509_STORE_CTX_init(ctx, store, signer, intermediates) == 1;
        // Verification uses when as the time; a purpose of 0 leaves the purpose unchecked.
        if (ok) X509_STORE_CTX_set_time(ctx, 0, when);
        if (ok && purpose != 0) ok = X509_STORE_CTX_set_purpose(ctx, purpose) == 1;
        ok = ok && X509_verify_cert(ctx) == 1;
      }
      X509_STORE_CTX_free(ctx);
      X509_STORE_free(store);
      if (!ok) continue;
      const TStatusPeriod* status = service.StatusAt(when);
      bool granted = status != nullptr && StatusGrants(status->status);
      // The first match that verifies is kept even when its status does not grant. A later granted
      // match replaces it and ends the search, e.g. a withdrawn authority found first is returned
      // only if no granted one verifies.
      if (best.service == nullptr || (granted && !best.granted)) {
        best.service = &service;
        best.status = status;
        best.granted = granted;
      }
      if (best.granted) {
        ERR_clear_error();
        return best;
      }
    }
  }
  ERR_clear_error();
  return best;
}

// Reports lists past their NextUpdate whose data is in use (no problem or a kept previous
// version); lists with other problems contribute no services and are not reported.
std::vector<const TListState*> TTrustIndex::OutOfDate(std::time_t now) const {
  std::vector<const TListState*> out;
  for (const auto& l : lists)
    if (l.nextUpdate != 0 && l.nextUpdate < now &&
        (l.problem == TListProblem::none || l.problem == TListProblem::keptPrevious))
      out.push_back(&l);
  return out;
}

// A list past its NextUpdate may have been replaced by one that withdraws an authority; an
// out-of-date LOTL makes every list out of date.
bool TTrustIndex::CountryCurrent(const std::string& country, std::time_t now) const {
  // lists[0] is the LOTL, as RefreshTrustedLists always puts it first, so its expiry counts for
  // every country. Any list of the same country past its NextUpdate also gives false, and a
  // country with no list is current unless the LOTL has expired.
  for (std::size_t i = 0; i < lists.size(); ++i) {
    const TListState& l = lists[i];
    if (i != 0 && l.country != country) continue;
    if (l.nextUpdate != 0 && l.nextUpdate < now) return false;
  }
  return true;
}

// Only the direct issuer is sought: a listed certificate whose subject hash equals the
// certificate's issuer hash, which X509_check_issued accepts and whose key verifies the
// certificate's signature. This also filters out hash collisions. The returned certificate is a
// fresh object owned by the caller.
X509Ptr TTrustIndex::IssuerOf(X509* certificate, const char* type) const {
  if (certificate == nullptr) return nullptr;
  const unsigned long name =
      X509_NAME_hash_ex(X509_get_issuer_name(certificate), nullptr, nullptr, nullptr);
  auto range = bySubject_.equal_range(name);
  for (auto it = range.first; it != range.second; ++it) {
    const TTrustService& service = services[it->second.first];
    if (service.type != type || !service.CertificateIntact(it->second.second) ||
        !CountryCurrent(service.country, std::time(nullptr)))
      continue;
    std::vector<unsigned char> bytes;
    if (!DecodeBase64(std::string(service.certificates[it->second.second]), bytes)) continue;
    X509Ptr authority = CertificateFromBytes(bytes);
    EVP_PKEY* key = authority ? X509_get0_pubkey(authority.get()) : nullptr;
    const bool issued = key != nullptr && X509_check_issued(authority.get(), certificate) == X509_V_OK &&
                        X509_verify(certificate, key) == 1;
    ERR_clear_error();
    if (issued) return authority;
  }
  return nullptr;
}

// Lines are refreshed, attempt, one list line with nine fields per list, and each service line
// followed by its status, qualifier and cert lines. ParseIndex attaches these to the most recent
// service, so the order matters.
std::string TTrustIndex::Serialize() const {
  std::string body, certs;
  body += "refreshed\t" + std::to_string(refreshed) + "\n";
  body += "attempt\t" + std::to_string(lastAttempt) + "\n";
  for (const auto& l : lists) {
    body += "list\t" + Escape(l.url) + "\t" + Escape(l.country) + "\t" + std::to_string(l.issued) +
            "\t" + std::to_string(l.nextUpdate) + "\t" + std::to_string(l.authorities) + "\t" +
            std::to_string(static_cast<int>(l.problem)) + "\t" + Escape(l.detail) + "\t" +
            std::to_string(l.sequence) + "\n";
  }
  for (const auto& s : services) {
    body += "service\t" + Escape(s.country) + "\t" + Escape(s.provider) + "\t" + Escape(s.name) +
            "\t" + Escape(s.type) + "\n";
    for (const auto& h : s.history)
      body += "status\t" + Escape(h.status) + "\t" + std::to_string(h.since) + "\n";
    for (const auto& q : s.qualifiers) body += "qualifier\t" + Escape(q) + "\n";
    for (size_t c = 0; c < s.certificates.size(); ++c) {
      // Certificates whose digest no longer matches are left out of the cache.
      if (!s.CertificateIntact(c)) continue;
      // A cert line holds the subject hash (0 when none is held), the digest, the offset into the
      // certificate block and the length.
      body += "cert\t" + std::to_string(c < s.subjectHashes.size() ? s.subjectHashes[c] : 0) + "\t" +
              Sha256Hex(s.certificates[c]) + "\t" + std::to_string(certs.size()) + "\t" +
              std::to_string(s.certificates[c].size()) + "\n";
      // The newline only separates certificates in the block; the next offset counts it.
      certs.append(s.certificates[c]).append("\n");
    }
  }
  // The certificates follow the digest line, each checked by its own digest when used.
  return std::string(kCacheMagic) + "\n" + body + "sha256\t" + Sha256Hex(body) + "\n" + certs;
}

namespace {

// Reads the cache text kept alive by bytes: every field but the certificates is copied, the
// certificates stay views into the text, decoded only when a signer's chain may end there.
bool ParseIndex(std::shared_ptr<const void> bytes, std::string_view text, TTrustIndex& out) {
  const std::string magic = std::string(kCacheMagic) + "\n";
  if (text.substr(0, magic.size()) != magic) return false;
  // The search starts at the magic's own newline, so an empty body, with the digest line right
  // after the magic, is still found.
  const size_t digestAt = text.find("\nsha256\t", magic.size() - 1);
  if (digestAt == std::string_view::npos) return false;
  // The body keeps its final newline, matching the text Serialize hashed.
  const std::string_view body = text.substr(magic.size(), digestAt + 1 - magic.size());
  const size_t certsAt = text.find('\n', digestAt + 1);
  if (certsAt == std::string_view::npos) return false;
  // Skips the 8 characters of "\nsha256\t" to reach the digest.
  if (text.substr(digestAt + 8, certsAt - digestAt - 8) != Sha256Hex(body)) return false;
  const std::string_view certs = text.substr(certsAt + 1);
  auto field = [](std::string_view v) {
    // Copies a field, unescaping only when it contains a backslash.
    return v.find('\\') == std::string_view::npos ? std::string(v) : Unescape(std::string(v));
  };
  TTrustIndex index;
  // Sized once: moving hundreds of services while the vector grows costs more than counting.
  size_t count = 0;
  for (size_t at = body.find("\nservice\t"); at != std::string_view::npos; at = body.find("\nservice\t", at + 1))
    ++count;
  index.services.reserve(count);
  std::vector<std::string_view> f;
  for (size_t start = 0; start < body.size();) {
    size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view line = body.substr(start, end - start);
    start = end + 1;
    f.clear();
    // Splits on every tab and keeps empty fields, so a line always has at least one field.
    for (size_t p = 0;;) {
      size_t tab = line.find('\t', p);
      f.push_back(line.substr(p, tab == std::string_view::npos ? std::string_view::npos : tab - p));
      if (tab == std::string_view::npos) break;
      p = tab + 1;
    }
    // Any line that is unknown, too short, or a cert, status or qualifier line before a service
    // rejects the whole cache; an empty line also falls through to that rejection.
    const std::string_view kind = f[0];
    auto number = [&](size_t i) { return ToInt(std::string(f[i])); };
    if (kind == "cert" && f.size() >= 5 && !index.services.empty()) {
      TTrustService& s = index.services.back();
      const auto at = static_cast<size_t>(number(3)), size = static_cast<size_t>(number(4));
      // The offset and length must lie inside the certificate block. The check is written as size
      // > certs.size() - at so that it cannot overflow.
      if (at > certs.size() || size > certs.size() - at) return false;
      s.subjectHashes.push_back(static_cast<unsigned long>(number(1)));
      s.certificateDigests.push_back(f[2]);
      s.certificates.push_back(certs.substr(at, size));
      // Each service shares ownership of the whole buffer, so its certificate views stay valid
      // after parsing.
      s.certificateText = bytes;
    } else if (kind == "refreshed" && f.size() >= 2) {
      index.refreshed = number(1);
    } else if (kind == "attempt" && f.size() >= 2) {
      index.lastAttempt = number(1);
    } else if (kind == "list" && f.size() >= 8) {
      TListState l;
      l.url = field(f[1]);
      l.country = field(f[2]);
      l.issued = number(3);
      l.nextUpdate = number(4);
      l.authorities = static_cast<int>(number(5));
      l.problem = static_cast<TListProblem>(number(6));
      l.detail = field(f[7]);
      // The sequence keeps its default when the ninth field is absent.
      if (f.size() >= 9) l.sequence = number(8);
      index.lists.push_back(std::move(l));
    } else if (kind == "service" && f.size() >= 5) {
      TTrustService s;
      s.country = field(f[1]);
      s.provider = field(f[2]);
      s.name = field(f[3]);
      s.type = field(f[4]);
      index.services.push_back(std::move(s));
    } else if (kind == "status" && f.size() >= 3 && !index.services.empty()) {
      index.services.back().history.push_back({field(f[1]), number(2)});
    } else if (kind == "qualifier" && f.size() >= 2 && !index.services.empty()) {
      index.services.back().qualifiers.push_back(field(f[1]));
    } else {
      return false;
    }
  }
  // The hash counts equal the certificate counts here, so Rebuild reuses the cached hashes without
  // decoding any certificate.
  index.Rebuild();
  // out is replaced only on success; every failure above leaves it untouched.
  out = std::move(index);
  return true;
}

}  // namespace

bool TTrustIndex::Parse(const std::string& text, TTrustIndex& out) {
  // Copies the text into a shared string that owns the bytes the certificate views point into.
  auto bytes = std::make_shared<const std::string>(text);
  return ParseIndex(bytes, *bytes, out);
}

// ---------------------------------------------------------------------------------------

namespace {

}  // namespace

TTrustConnection ConnectionOf(const IISDocUpdateContextPtr& context) {
  TTrustConnection c;
  // A null context gives a default connection.
  if (context == nullptr) return c;
  c.proxyType = context->GetProxyType();
  c.host = context->GetProxyHost();
  c.port = context->GetProxyPort();
  c.user = context->GetProxyUser();
  c.password = context->GetProxyPassword();
  return c;
}

TTrustedListFetch HttpTrustedListFetch(const TTrustConnection& connection, std::size_t maxBytes,
                                       std::shared_ptr<std::atomic<bool>> abort) {
  const TProxySettings proxy{connection.proxyType, connection.host, connection.port, connection.user,
                             connection.password};
  // The proxy settings and abort flag are captured by value, so the returned function can outlive
  // connection.
  return [=](const std::string& url, std::string& body, std::string& error) {
    THttpRequest request;
    request.url = url;
    request.proxy = proxy;
    request.connectTimeoutMs = 15000;
    request.totalTimeoutMs = 120000;
    request.maxBytes = static_cast<std::int64_t>(maxBytes);
    // The request checks the shared flag, so setting it from another thread stops a download in
    // progress.
    if (abort) request.abort = [abort] { return abort->load(); };
    THttpResponse response = HttpFetch(request);
    body = std::move(response.body);
    // A response refused as too large still counts as fetched, so that Load can report it as too
    // large with the limit.
    if (response.tooLarge) return true;  // refused as too large by the caller
    if (!response.ok()) {
      error = response.error;
      return false;
    }
    return true;
  };
}

TTrustedListFetch FolderTrustedListFetch(const std::string& folder) {
  // Reads the file named by the URL's last segment. That segment never contains a slash, and
  // empty, "." and ".." are refused, so the path stays inside folder.
  return [folder](const std::string& url, std::string& body, std::string& error) {
    const std::string name = LastSegment(url);
    const std::string path = folder + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (name.empty() || name == "." || name == ".." || !in) {
      error = FormatText(Translate("Soubor nelze přečíst: %s"), {path});
      return false;
    }
    body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
  };
}

std::string HostPathFileName(const std::string& url) {
  std::string rest = url;
  const std::size_t scheme = rest.find("://");
  if (scheme != std::string::npos) rest.erase(0, scheme + 3);
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string name;
  for (char c : rest) {
    const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
    name += plain ? c : '_';
  }
  while (!name.empty() && (name.back() == '_' || name.back() == '.')) name.pop_back();
  if (name.empty() || name.front() == '.') return {};
  return name;
}

namespace {

// The country a list file declares in its SchemeTerritory; empty when none is found. Read
// as text only: the whole list is parsed and verified when it is used.
std::string DeclaredTerritory(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Only the first 64 KiB are searched.
  std::string head(64 * 1024, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  // A file containing the LOTL type text declares no territory, so a LOTL is never taken for a
  // national list.
  if (head.find(kTslTypeLotl) != std::string::npos) return {};
  std::vector<std::string> groups;
  // The element may carry any namespace prefix, and groups[1] holds the two letters, which are
  // then upper-cased.
  if (!RegexMatch("<(?:[\\w.-]+:)?SchemeTerritory>\\s*([A-Za-z]{2})\\s*<", head, groups)) return {};
  std::string code = groups[1];
  for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return code;
}

// Fails only when the file cannot be opened.
bool ReadFileTo(const std::string& path, std::string& body) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

// The lookup order is the host-and-path file name first, then the single file declaring the
// territory, then the URL's last segment. Two or more declaring files make the territory
// ambiguous, and the last segment is then not tried either.
TNationalListFetch FolderNationalListFetch(const std::string& folder) {
  return [folder](const std::string& url, const std::string& territory, std::string& body,
                  std::string& error) {
    std::string country = territory;
    for (char& c : country) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string byAddress = HostPathFileName(url);
    if (!byAddress.empty() && ReadFileTo(folder + "/" + byAddress, body)) return true;
    std::vector<std::string> declaring;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file(ec) && !country.empty() && DeclaredTerritory(it->path().string()) == country)
        declaring.push_back(it->path().string());
    if (declaring.size() == 1 && ReadFileTo(declaring[0], body)) return true;
    const std::string name = LastSegment(url);
    const std::string path = folder + "/" + name;
    if (!name.empty() && name != "." && name != ".." && declaring.empty()) {
      const std::string declared = DeclaredTerritory(path);
      // The last-segment file is used only when it declares no territory or the same one.
      if ((declared.empty() || declared == country) && ReadFileTo(path, body)) return true;
    }
    // The error names the host-and-path file, or the last segment when no such name could be
    // built.
    error = FormatText(Translate("Soubor nelze přečíst: %s"), {folder + "/" + (byAddress.empty() ? name : byAddress)});
    return false;
  };
}

// Loads every certificate from the .pem files in the trust folder of the templates. Paths are
// sorted so the order is stable, and a missing folder gives an empty set.
std::vector<X509Ptr> PinnedLotlSigners() {
  std::vector<X509Ptr> out;
  std::error_code ec;
  const std::string dir = TemplatesDir() + "/trust";
  std::vector<std::string> files;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".pem") files.push_back(it->path().string());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::FILE* f = std::fopen(file.c_str(), "r");
    if (f == nullptr) continue;
    while (X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr)) out.emplace_back(cert);
    std::fclose(f);
  }
  ERR_clear_error();
  return out;
}

namespace {

// doc is set exactly when fetching and loading both succeeded; otherwise problem and detail say
// why.
struct TFetched {
  std::unique_ptr<TTrustedListDocument> doc;
  TListProblem problem = TListProblem::none;
  std::string detail;
};

TFetched FetchList(const TTrustedListSource& source, const std::string& url) {
  TFetched out;
  std::string body, error;
  // A source without a fetch function is reported as a download problem with an empty detail.
  if (!source.fetch || !source.fetch(url, body, error)) {
    out.problem = TListProblem::download;
    out.detail = error;
    return out;
  }
  out.doc = TTrustedListDocument::Load(body, source.maxBytes, out.problem, out.detail);
  return out;
}

// The certificates the LOTL names, in its pointer to itself, for signing its next versions.
std::vector<X509Ptr> SelfPointerCertificates(const TTrustedList& lotl) {
  std::vector<X509Ptr> out;
  for (const auto& p : lotl.pointers) {
    // Only XML pointers of the LOTL type count; PDF forms are skipped.
    if (p.type != kTslTypeLotl || !IsXmlPointer(p)) continue;
    auto certs = Certificates(p.certificates);
    for (auto& c : certs) out.push_back(std::move(c));
  }
  return out;
}

// An absolute http or https address ending in ".xml" in any letter case, other than the LOTL's own
// address (compared exactly).
bool IsPivotUri(const std::string& uri, const std::string& lotlUrl) {
  if (uri == lotlUrl) return false;
  std::string lower = uri;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0) &&
         lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".xml") == 0;
}

// Verifies the LOTL against the pinned set, or else along its pivot chain: oldest pivot
// first, each one that verifies hands its announced signers on to the next.
TListProblem VerifyLotl(const TTrustedListSource& source, const TTrustedListDocument& doc,
                        const TTrustedList& lotl) {
  TListProblem problem = doc.VerifySignature(Raw(source.anchors));
  // Only a signer problem starts the pivot path; a missing signature or a verified LOTL is
  // returned as it is.
  if (problem != TListProblem::wrongSigner && problem != TListProblem::badSignature) return problem;
  std::vector<std::string> pivots;
  for (const auto& uri : lotl.schemeInformationUris)
    if (IsPivotUri(uri, source.lotlUrl)) pivots.push_back(uri);
  if (pivots.empty()) return problem;
  // Pivots are listed newest first, so the cut keeps the newest maxPivots. With five listed and a
  // limit of three, the three newest stay and are then walked oldest first.
  if (static_cast<int>(pivots.size()) > source.maxPivots) pivots.resize(source.maxPivots);
  std::reverse(pivots.begin(), pivots.end());  // listed newest first
  std::vector<X509Ptr> trusted;
  for (const auto& a : source.anchors) {
    // The extra reference lets trusted own its copies, so replacing trusted later leaves
    // source.anchors intact.
    X509_up_ref(a.get());
    trusted.emplace_back(a.get());
  }
  for (const auto& uri : pivots) {
    TFetched pivot = FetchList(source, uri);
    // A pivot that fails to fetch or verify is skipped, and the trusted set stays as it was.
    if (!pivot.doc || pivot.doc->VerifySignature(Raw(trusted)) != TListProblem::none) continue;
    std::vector<X509Ptr> next = SelfPointerCertificates(pivot.doc->Extract());
    // Signers handed on replace the trusted set only when the pivot names some.
    if (!next.empty()) trusted = std::move(next);
  }
  // The final check uses whatever set the chain ended with; if no pivot verified, that is the
  // anchors again.
  return doc.VerifySignature(Raw(trusted));
}

// The highest sequence number verified before for the address; 0 when none.
std::int64_t KnownSequence(const TTrustIndex* previous, const std::string& url) {
  // With several entries for one address, the highest sequence wins.
  std::int64_t known = 0;
  if (previous != nullptr)
    for (const auto& l : previous->lists)
      if (l.url == url) known = std::max(known, l.sequence);
  return known;
}

std::time_t Now(const TTrustedListSource& source) {
  // A zero clock in the source means the real current time.
  return source.now ? source.now : std::time(nullptr);
}

}  // namespace

TTrustIndex RefreshTrustedLists(const TTrustedListSource& source, const TTrustIndex* previous) {
  const std::time_t now = Now(source);
  TTrustIndex index;
  index.lastAttempt = now;
  TListState lotlState;
  lotlState.url = source.lotlUrl;
  // The LOTL's state is always lists[0], which CountryCurrent relies on.
  lotlState.country = "EU";

  TFetched fetched = FetchList(source, source.lotlUrl);
  TTrustedList lotl;
  TListProblem problem = fetched.problem;
  std::string detail = fetched.detail;
  if (fetched.doc) {
    lotl = fetched.doc->Extract();
    problem = VerifyLotl(source, *fetched.doc, lotl);
    // Expiry and rollback are checked only after the signature verified, so a bad signature is
    // reported first.
    if (problem == TListProblem::none && lotl.nextUpdate != 0 && lotl.nextUpdate < now) {
      problem = TListProblem::expired;
      detail = FormatXsdDateTime(lotl.nextUpdate);
    }
    const std::int64_t known = KnownSequence(previous, source.lotlUrl);
    // A sequence lower than any verified before is a rollback; an equal one is accepted.
    if (problem == TListProblem::none && lotl.sequence < known) {
      problem = TListProblem::rollback;  // an older LOTL replayed
      detail = std::to_string(known);
    }
  }
  fetched.doc.reset();
  if (problem != TListProblem::none) {
    // Without a usable LOTL the previous lists stand, with the problem noted.
    if (previous != nullptr) {
      // The previous index is copied whole, including its refreshed time and services, and only
      // the attempt time moves.
      index = *previous;
      index.lastAttempt = now;
    } else {
      index.lists.clear();
    }
    TListState state = lotlState;
    state.problem = problem;
    state.detail = detail;
    // The known sequence is carried on so the next refresh still refuses the replayed list.
    state.sequence = KnownSequence(previous, source.lotlUrl);  // a rollback stays refused
    // The new state replaces the previous LOTL entry at index 0.
    if (index.lists.empty()) index.lists.push_back(state);
    else index.lists[0] = state;
    index.Rebuild();
    return index;
  }
  lotlState.issued = lotl.issued;
  lotlState.nextUpdate = lotl.nextUpdate;
  lotlState.sequence = lotl.sequence;
  index.refreshed = now;
  index.lists.push_back(lotlState);

  for (const auto& pointer : lotl.pointers) {
    // Skips the LOTL's pointer to itself, PDF forms and pointers without a location.
    if (pointer.type == kTslTypeLotl || !IsXmlPointer(pointer) || pointer.location.empty()) continue;
    TListState state;
    state.url = pointer.location;
    // The pointer's territory stands until the list's own territory is known.
    state.country = pointer.territory;
    std::vector<X509Ptr> allowed = Certificates(pointer.certificates);
    TFetched list;
    // A national fetch function, when set, takes precedence and receives the territory too.
    if (source.fetchNational) {
      std::string body, error;
      if (source.fetchNational(pointer.location, pointer.territory, body, error)) {
        list.doc = TTrustedListDocument::Load(body, source.maxBytes, list.problem, list.detail);
      } else {
        list.problem = TListProblem::download;
        list.detail = error;
      }
    } else {
      list = FetchList(source, pointer.location);
    }
    TTrustedList tl;
    TListProblem p = list.problem;
    std::string d = list.detail;
    if (list.doc) {
      // The signature must come from a certificate the pointer announces; a pointer announcing
      // none reports noCertificates.
      p = list.doc->VerifySignature(Raw(allowed));
      if (p == TListProblem::none) {
        tl = list.doc->Extract();
        if (tl.nextUpdate != 0 && tl.nextUpdate < now) {
          p = TListProblem::expired;
          d = FormatXsdDateTime(tl.nextUpdate);
        }
        const std::int64_t known = KnownSequence(previous, pointer.location);
        if (p == TListProblem::none && tl.sequence < known) {
          p = TListProblem::rollback;
          d = std::to_string(known);
        }
      }
    }
    list.doc.reset();
    if (p == TListProblem::none) {
      if (!tl.territory.empty()) state.country = tl.territory;
      state.issued = tl.issued;
      state.nextUpdate = tl.nextUpdate;
      state.sequence = tl.sequence;
      for (auto& s : tl.services) {
        // Only services of these two types enter the index, and authorities counts the
        // kSvcTypeCaQc ones.
        if (s.type != kSvcTypeCaQc && s.type != kSvcTypeTsaQtst) continue;
        if (s.type == kSvcTypeCaQc) ++state.authorities;
        index.services.push_back(std::move(s));
      }
      index.lists.push_back(std::move(state));
      continue;
    }
    // A list that was good before and is still current stands in for the unusable one.
    const TListState* old = nullptr;
    // The last entry for the address that was not expired, held authorities and is still current
    // wins.
    if (previous != nullptr)
      for (const auto& l : previous->lists)
        if (l.url == pointer.location && l.problem != TListProblem::expired &&
            l.authorities > 0 && (l.nextUpdate == 0 || l.nextUpdate >= now))
          old = &l;
    if (old != nullptr && (old->problem == TListProblem::none || old->problem == TListProblem::keptPrevious)) {
      state = *old;
      state.problem = TListProblem::keptPrevious;
      // The detail holds the text of the new list's failure, while the old data stays in use.
      state.detail = ListProblemText(p, d);
      // Copies every previous service whose country matches the old list's country.
      for (const auto& s : previous->services)
        if (s.country == old->country) index.services.push_back(s);
    } else {
      state.problem = p;
      state.detail = d;
      // A failed list without a usable predecessor keeps the known sequence, so a later rollback
      // is still caught.
      state.sequence = KnownSequence(previous, pointer.location);
    }
    index.lists.push_back(std::move(state));
  }
  index.Rebuild();
  return index;
}

// ---------------------------------------------------------------------------------------

std::string TrustedListCachePath() {
  std::string certs = UserCertificateDir();  // .../Velnor/certs
  // Drops the last five characters of the user certificate directory, so the cache file sits
  // beside that directory.
  return certs.substr(0, certs.size() - 5) + "trusted-lists.idx";
}

bool WriteTrustIndexCache(const TTrustIndex& index, const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // The process id in the temporary name keeps two processes from writing the same temporary file.
  const std::string temp = path + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << index.Serialize();
    out.flush();
    if (!out) {
      // A failed write removes the temporary file and leaves any existing cache untouched.
      std::remove(temp.c_str());
      return false;
    }
  }
  // Readers see either the old file or the new one, never a half-written one.
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

std::shared_ptr<TTrustIndex> ReadTrustIndexCache(const std::string& path) {
  // Read at the first verification of every process. The buffer is mapped with its pages
  // already present (one call instead of a fault per page), read once, checked and then
  // kept: the index points into it instead of copying its certificates.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  std::shared_ptr<void> buffer;
  std::size_t size = 0;
  // An empty file, or one larger than kTrustedListMaxBytes, gives no index.
  if (::fstat(fd, &info) == 0 && info.st_size > 0 &&
      static_cast<std::size_t>(info.st_size) <= kTrustedListMaxBytes) {
    size = static_cast<std::size_t>(info.st_size);
    // An anonymous private mapping, writable so that read can fill it; the deleter unmaps it with
    // the size it was mapped with.
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (memory != MAP_FAILED) buffer.reset(memory, [size](void* p) { ::munmap(p, size); });
  }
  std::size_t done = 0;
  while (buffer && done < size) {
    const ssize_t got = ::read(fd, static_cast<char*>(buffer.get()) + done, size - done);
    // An interrupted read is retried; an error or an early end leaves done short, and no index is
    // returned.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  if (!buffer || done != size) return nullptr;
  auto index = std::make_shared<TTrustIndex>();
  // The buffer is handed to ParseIndex, so it lives as long as any certificate view that points
  // into it.
  if (!ParseIndex(buffer, std::string_view(static_cast<const char*>(buffer.get()), size), *index))
    return nullptr;
  return index;
}

namespace {

std::mutex gIndexMutex;
TTrustIndexPtr gIndex;
// Tells "not yet tried" apart from "tried, no cache", so a missing cache is not read again on
// every call.
bool gIndexLoaded = false;
// Trusted lists are enabled until switched off.
std::atomic<bool> gEnabled{true};

}  // namespace

TTrustIndexPtr CurrentTrustIndex() {
  std::lock_guard<std::mutex> lock(gIndexMutex);
  // The first caller reads the cache while holding the lock, and concurrent callers wait for it;
  // the shared pointer lets callers keep an index after it is replaced.
  if (!gIndexLoaded) {
    gIndex = ReadTrustIndexCache(TrustedListCachePath());
    gIndexLoaded = true;
  }
  return gIndex;
}

void InstallTrustIndex(TTrustIndexPtr index) {
  std::lock_guard<std::mutex> lock(gIndexMutex);
  // Marks the index as loaded, so the cache on disk is not read over it later.
  gIndex = std::move(index);
  gIndexLoaded = true;
}

void ResetTrustIndex() {
  std::lock_guard<std::mutex> lock(gIndexMutex);
  gIndex.reset();
  // The next call to CurrentTrustIndex reads the cache file again.
  gIndexLoaded = false;
}

void SetTrustedListsEnabled(bool enabled) {
  gEnabled = enabled;
}

bool TrustedListsEnabled() {
  return gEnabled;
}

bool TrustedListRefreshDue(const TTrustIndex* index, std::time_t now) {
  // Due when no index exists, no attempt has been made, a day has passed since the last attempt,
  // the clock is earlier than that attempt, or a damaged certificate was found.
  return index == nullptr || index->lastAttempt == 0 || now - index->lastAttempt >= 24 * 3600 ||
         now < index->lastAttempt || index->Damaged();
}

namespace {

std::mutex gSourceMutex;
// A non-empty address replaces the default LOTL address in RefreshAndStoreTrustedLists, and the
// PEM texts give its anchors.
std::string gTestLotlUrl;
std::vector<std::string> gTestAnchorsPem;

}  // namespace

void SetTrustedListTestSource(const std::string& lotlUrl, const std::vector<std::string>& anchorsPem) {
  std::lock_guard<std::mutex> lock(gSourceMutex);
  gTestLotlUrl = lotlUrl;
  gTestAnchorsPem = anchorsPem;
}

bool TrustedListTestSourceSet() {
  std::lock_guard<std::mutex> lock(gSourceMutex);
  return !gTestLotlUrl.empty();
}

TTrustIndexPtr RefreshAndStoreTrustedLists(const TTrustedListFetch& fetch) {
  TTrustedListSource source;
  source.fetch = fetch;
  {
    std::lock_guard<std::mutex> lock(gSourceMutex);
    if (!gTestLotlUrl.empty()) {
      source.lotlUrl = gTestLotlUrl;
      for (const auto& pem : gTestAnchorsPem) {
        // Only the first certificate of each PEM text is read; texts that do not parse are
        // skipped.
        BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
        if (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) source.anchors.emplace_back(cert);
        BIO_free(bio);
      }
    }
  }
  // The pinned signers are used whenever no test anchor was read, even with a test address set.
  if (source.anchors.empty()) source.anchors = PinnedLotlSigners();
  const std::string path = TrustedListCachePath();
  // The previous state comes from the cache file, not from the index held in memory.
  std::shared_ptr<TTrustIndex> previous = ReadTrustIndexCache(path);
  auto index = std::make_shared<TTrustIndex>(RefreshTrustedLists(source, previous.get()));
  // A failed write is ignored: the new index is still installed and returned.
  WriteTrustIndexCache(*index, path);
  InstallTrustIndex(index);
  return index;
}

TTrustedListUpdater::~TTrustedListUpdater() {
  // Raising the abort flag stops a download in progress, so the join does not wait out the HTTP
  // timeouts.
  if (abort_) *abort_ = true;
  if (thread_.joinable()) thread_.join();
}

bool TTrustedListUpdater::Start(const TTrustConnection& connection,
                                std::function<void(TTrustIndexPtr)> done) {
  // Refuses while a refresh runs; a finished thread is joined before a new one starts.
  if (running_) return false;
  if (thread_.joinable()) thread_.join();
  running_ = true;
  abort_ = std::make_shared<std::atomic<bool>>(false);
  TTrustedListFetch fetch = HttpTrustedListFetch(connection, kTrustedListMaxBytes, abort_);
  // The thread uses this, so the updater must outlive it; the destructor's join ensures that.
  thread_ = std::thread([this, fetch, done = std::move(done)] {
    TTrustIndexPtr index;
    try {
      index = RefreshAndStoreTrustedLists(fetch);
    } catch (...) {
    }
    // running_ is cleared before done runs.
    running_ = false;
    if (done) done(index);
  });
  return true;
}

std::string TrustedListsStateText(const TTrustIndex* index) {
  if (index == nullptr || index->lists.empty())
    return Translate("Důvěryhodné seznamy zatím nebyly staženy.");
  std::string text;
  // The refresh time is shown in local time and is 0 when no LOTL has ever verified; each list
  // with a problem adds its own line below.
  if (index->refreshed != 0) {
    std::tm tm{};
    std::time_t t = index->refreshed;
    localtime_r(&t, &tm);
    char when[32];
    std::strftime(when, sizeof when, "%d.%m.%Y %H:%M", &tm);
    text = FormatText(Translate("Poslední obnova: %s, kvalifikovaných certifikačních autorit: %s."),
                      {when, std::to_string(index->Authorities())});
  } else {
    text = Translate("Důvěryhodné seznamy zatím nebyly staženy.");
  }
  for (const auto& list : index->lists) {
    if (list.problem == TListProblem::none) continue;
    text += "\n" + FormatText(Translate("Důvěryhodný seznam %s (%s) nebyl použit: %s"),
                              {list.country, list.url, ListProblemText(list.problem, list.detail)});
  }
  return text;
}

std::string TrustOriginText(const TTrustOrigin& origin) {
  switch (origin.kind) {
    case TTrustOrigin::toSystemStore:
      return Translate("systémové úložiště certifikátů");
    case TTrustOrigin::toUserFolder:
      return Translate("složka důvěryhodných certifikátů uživatele");
    default:
      break;
  }
  // System-store and user-folder origins have fixed texts; any other origin gives text only when
  // it is listed.
  if (!origin.listed()) return {};
  std::string text = FormatText(Translate("důvěryhodný seznam %s: %s (%s)"),
                                {origin.country, origin.provider, origin.service});
  // The status and its start date are appended only when a status is known.
  if (!origin.status.empty())
    text += ", " + FormatText(Translate("stav %s od %s"), {origin.status, UtcDate(origin.since)});
  return text;
}

}  // namespace velnor
