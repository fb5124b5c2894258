#include "signature/uXmlSig.h"

#include <libxml/parser.h>
#include <libxml/valid.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509v3.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/keysmngr.h>
#include <xmlsec/openssl/x509.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "settings/uFunc.h"
#include "settings/uTranslate.h"
#include "signature/uTrustedList.h"
#include "signature/uXades.h"

namespace velnor {

namespace {

// xmlsec and its crypto layer are process-wide state. The first engine sets them up, the
// last one shuts them down. libxml2 and libxslt are left alone: other parts of the program
// use them, and xmlCleanupParser/xsltCleanupGlobals while the program runs would pull the
// ground from under them.
std::mutex gLibraryMutex;
int gLibraryUsers = 0;

void LibrariesUp() {
  std::lock_guard<std::mutex> lock(gLibraryMutex);
  if (gLibraryUsers > 0) {
    ++gLibraryUsers;
    return;
  }
  xmlInitParser();
  if (xmlSecInit() < 0) throw EXmlSig("xmlsec initialization failed");
  // Failures end as statuses; the library's own messages would only clutter stderr.
  xmlSecErrorsDefaultCallbackEnableOutput(0);
  if (xmlSecCryptoAppInit(nullptr) < 0) {
    xmlSecShutdown();
    throw EXmlSig("crypto initialization failed");
  }
  if (xmlSecCryptoInit() < 0) {
    xmlSecCryptoAppShutdown();
    xmlSecShutdown();
    throw EXmlSig("xmlsec-crypto initialization failed");
  }
  gLibraryUsers = 1;
}

void LibrariesDown() {
  std::lock_guard<std::mutex> lock(gLibraryMutex);
  if (gLibraryUsers <= 0 || --gLibraryUsers > 0) return;
  xmlSecCryptoShutdown();
  xmlSecCryptoAppShutdown();
  xmlSecShutdown();
}

struct DSigCtxDeleter {
  void operator()(xmlSecDSigCtx* ctx) const { xmlSecDSigCtxDestroy(ctx); }
};
using DSigCtxPtr = std::unique_ptr<xmlSecDSigCtx, DSigCtxDeleter>;

bool ReadWholeFile(const std::string& path, std::string& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Every certificate of a PEM file, or the one certificate of a DER file.
void CertificatesFromFile(const std::string& path, std::vector<X509Ptr>& out) {
  std::string data;
  if (!ReadWholeFile(path, data) || data.empty()) return;
  BIO* bio = BIO_new_mem_buf(data.data(), static_cast<int>(data.size()));
  if (bio == nullptr) return;
  size_t before = out.size();
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) out.emplace_back(cert);
  BIO_free(bio);
  ERR_clear_error();
  if (out.size() > before) return;
  std::vector<unsigned char> bytes(data.begin(), data.end());
  if (X509Ptr cert = CertificateFromBytes(bytes)) out.push_back(std::move(cert));
}

bool IsElement(xmlNodePtr node, const xmlChar* name, const xmlChar* ns) {
  return node != nullptr && node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, name) &&
         node->ns != nullptr && xmlStrEqual(node->ns->href, ns);
}

std::string Prop(xmlNodePtr node, const char* name, bool& present) {
  xmlChar* value = xmlGetProp(node, BAD_CAST name);
  present = value != nullptr;
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

bool HasHashLinks(const std::string& dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() == 10 && name.compare(8, 2, ".0") == 0 &&
        name.find_first_not_of("0123456789abcdef") == 8) {
      return true;
    }
  }
  return false;
}

// OpenSSL's default verify paths: the hashed folder when there is one, else the bundle.
bool AddSystemAuthorities(X509_STORE* store) {
  const char* dirs = std::getenv(X509_get_default_cert_dir_env());
  if (dirs == nullptr) dirs = X509_get_default_cert_dir();
  X509_LOOKUP* lookup = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir());
  if (lookup == nullptr || X509_LOOKUP_add_dir(lookup, dirs, X509_FILETYPE_PEM) != 1) return false;
  bool hashed = false;
  std::string list = dirs;
  for (size_t start = 0; start <= list.size() && !hashed;) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    hashed = HasHashLinks(list.substr(start, end - start));
    start = end + 1;
  }
  if (!hashed) {
    const char* file = std::getenv(X509_get_default_cert_file_env());
    X509_STORE_load_file(store, file ? file : X509_get_default_cert_file());
  }
  ERR_clear_error();
  return true;
}

// The klasses are looked up at run time (the crypto layer may be loaded dynamically), so
// these are functions, not tables.
std::vector<xmlSecTransformId> C14nTransforms() {
  return {xmlSecTransformInclC14NId,   xmlSecTransformInclC14NWithCommentsId,
          xmlSecTransformInclC14N11Id, xmlSecTransformInclC14N11WithCommentsId,
          xmlSecTransformExclC14NId,   xmlSecTransformExclC14NWithCommentsId};
}

std::vector<xmlSecTransformId> ReferenceTransforms() {
  std::vector<xmlSecTransformId> ids = C14nTransforms();
  // XPath only for the signature filters, checked before xmlsec runs (see IsSignatureFilter).
  ids.insert(ids.end(), {xmlSecTransformEnvelopedId, xmlSecTransformBase64Id,
                         xmlSecTransformXPathId,
                         xmlSecTransformSha1Id, xmlSecTransformSha224Id, xmlSecTransformSha256Id,
                         xmlSecTransformSha384Id, xmlSecTransformSha512Id});
  return ids;
}

// RSA-PSS is not offered by the xmlsec of Debian 12; it would join here.
std::vector<xmlSecTransformId> SignatureTransforms() {
  std::vector<xmlSecTransformId> ids = C14nTransforms();
  ids.insert(ids.end(), {xmlSecTransformRsaSha1Id, xmlSecTransformRsaSha224Id,
                         xmlSecTransformRsaSha256Id, xmlSecTransformRsaSha384Id,
                         xmlSecTransformRsaSha512Id, xmlSecTransformEcdsaSha1Id,
                         xmlSecTransformEcdsaSha224Id, xmlSecTransformEcdsaSha256Id,
                         xmlSecTransformEcdsaSha384Id, xmlSecTransformEcdsaSha512Id});
  return ids;
}

// A context that dereferences nothing outside the document.
DSigCtxPtr NewContext() {
  DSigCtxPtr ctx(xmlSecDSigCtxCreate(nullptr));
  if (!ctx ||
      xmlSecPtrListAdd(&ctx->keyInfoReadCtx.enabledKeyData,
                       const_cast<void*>(static_cast<const void*>(xmlSecKeyDataX509Id))) < 0) {
    throw EXmlSig(Translate("Nepodařilo se vytvořit kontext digitálního podpisu"));
  }
  const auto local = static_cast<xmlSecTransformUriType>(xmlSecTransformUriTypeEmpty |
                                                         xmlSecTransformUriTypeSameDocument);
  ctx->enabledReferenceUris = local;
  ctx->keyInfoReadCtx.retrievalMethodCtx.enabledUris = local;
  // Only what ISDOC and XAdES signatures use: XSLT and XPath never run on a document whose
  // signature is not yet checked, and MD5 is refused.
  bool enabled = true;
  for (xmlSecTransformId id : ReferenceTransforms())
    enabled = enabled && xmlSecDSigCtxEnableReferenceTransform(ctx.get(), id) >= 0;
  for (xmlSecTransformId id : SignatureTransforms())
    enabled = enabled && xmlSecDSigCtxEnableSignatureTransform(ctx.get(), id) >= 0;
  if (!enabled) throw EXmlSig(Translate("Nepodařilo se vytvořit kontext digitálního podpisu"));
  return ctx;
}

xmlSecKeyPtr KeyOf(X509* cert) {
  xmlSecKeyDataPtr value = xmlSecOpenSSLX509CertGetKey(cert);
  xmlSecKeyPtr key = value ? xmlSecKeyCreate() : nullptr;
  if (key == nullptr || xmlSecKeySetValue(key, value) < 0) {
    if (key) xmlSecKeyDestroy(key);
    if (value) xmlSecKeyDataDestroy(value);
    throw EXmlSig(Translate("Nepodařilo se přidat certifikát do dočasného úložiště"));
  }
  return key;
}

}  // namespace

std::vector<X509Ptr> EmbeddedCertificates(xmlNodePtr signature) {
  std::vector<X509Ptr> certs;
  xmlNodePtr keyInfo = xmlSecFindChild(signature, xmlSecNodeKeyInfo, xmlSecDSigNs);
  for (xmlNodePtr data = keyInfo ? keyInfo->children : nullptr; data != nullptr;
       data = data->next) {
    if (!IsElement(data, xmlSecNodeX509Data, xmlSecDSigNs)) continue;
    for (xmlNodePtr node = data->children; node != nullptr; node = node->next) {
      if (!IsElement(node, xmlSecNodeX509Certificate, xmlSecDSigNs)) continue;
      xmlChar* content = xmlNodeGetContent(node);
      std::string text = content ? reinterpret_cast<const char*>(content) : "";
      xmlFree(content);
      std::vector<unsigned char> bytes;
      if (!DecodeBase64(text, bytes)) {
        throw EXmlSig(Translate("Chyba při dekódování certifikátu z formátu Base64"));
      }
      X509Ptr cert = CertificateFromBytes(bytes);
      if (!cert) throw EXmlSig(Translate("Nepodařilo se přidat certifikát do dočasného úložiště"));
      certs.push_back(std::move(cert));
    }
  }
  return certs;
}

bool SignatureMatchesKey(xmlDocPtr doc, xmlNodePtr signature, X509* certificate) {
  DSigCtxPtr ctx = NewContext();
  ctx->signKey = KeyOf(certificate);
  return xmlSecDSigCtxVerify(ctx.get(), signature) >= 0 &&
         ctx->status == xmlSecDSigStatusSucceeded && SignatureCoversDocument(doc, signature);
}

TXmlSigLibraries::TXmlSigLibraries() {
  LibrariesUp();
}
TXmlSigLibraries::~TXmlSigLibraries() {
  LibrariesDown();
}

// The trust anchors that decide whether the signer is known. The system's authorities are
// looked up in the hashed certificate folder when a chain needs them: reading the whole
// bundle file up front would cost several times the rest of a verification.
struct TXmlSigKeysManager {
  X509_STORE* store = nullptr;

  TXmlSigKeysManager() {
    store = X509_STORE_new();
    if (store == nullptr) throw EXmlSig(Translate("Nepodařilo se vytvořít správce klíčů"));
  }
  ~TXmlSigKeysManager() { X509_STORE_free(store); }

  void AdoptSystemAuthorities() {
    if (!AddSystemAuthorities(store))
      throw EXmlSig(Translate("Nepodařilo se inicializovat správce klíčů"));
  }

  // The certificates trusted one by one (the user's folder), to tell them from the system's.
  std::vector<X509Ptr> own;

  void Trust(X509* cert) {
    X509_STORE_add_cert(store, cert);  // takes its own reference; a duplicate is no error
    ERR_clear_error();
    if (X509_up_ref(cert) == 1) own.emplace_back(cert);
  }

  // Whether the certificate chains to a trusted one now; the other certificates of the
  // signature may serve as intermediates. anchorIsOwn: the chain ends at one of `own`.
  // at: the moment the chain is judged at (0: now); purpose: an X509_PURPOSE_* to require.
  bool Trusts(X509* cert, STACK_OF(X509) * intermediates, bool* anchorIsOwn = nullptr,
              std::time_t at = 0, int purpose = 0, std::vector<X509Ptr>* chainOut = nullptr) {
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    bool ok = ctx != nullptr && X509_STORE_CTX_init(ctx, store, cert, intermediates) == 1;
    if (ok && at != 0) X509_STORE_CTX_set_time(ctx, 0, at);
    if (ok && purpose != 0) ok = X509_STORE_CTX_set_purpose(ctx, purpose) == 1;
    ok = ok && X509_verify_cert(ctx) == 1;
    if (ok && anchorIsOwn != nullptr) {
      STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx);
      X509* top = chain && sk_X509_num(chain) > 0 ? sk_X509_value(chain, sk_X509_num(chain) - 1) : nullptr;
      *anchorIsOwn = top != nullptr && std::any_of(own.begin(), own.end(), [&](const X509Ptr& c) {
                       return X509_cmp(c.get(), top) == 0;
                     });
    }
    if (ok && chainOut != nullptr) {
      STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx);
      for (int i = 0; chain != nullptr && i < sk_X509_num(chain); ++i) {
        X509* link = sk_X509_value(chain, i);
        if (X509_up_ref(link) == 1) chainOut->emplace_back(link);
      }
    }
    X509_STORE_CTX_free(ctx);
    ERR_clear_error();
    return ok;
  }
};

bool DecodeBase64(const std::string& text, std::vector<unsigned char>& bytes) {
  bytes.clear();
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    bool valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '+' || c == '/' || c == '=';
    if (!valid) return false;
    clean += c;
  }
  if (clean.size() % 4 != 0) return false;
  size_t padding = 0;
  while (padding < clean.size() && clean[clean.size() - 1 - padding] == '=') ++padding;
  if (padding > 2 || clean.find('=') < clean.size() - padding) return false;
  bytes.resize(clean.size() / 4 * 3);
  int written = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                                static_cast<int>(clean.size()));
  if (written < 0) {
    bytes.clear();
    return false;
  }
  bytes.resize(static_cast<size_t>(written) - padding);
  return true;
}

X509Ptr CertificateFromBytes(const std::vector<unsigned char>& bytes) {
  if (bytes.empty()) return nullptr;
  const unsigned char* p = bytes.data();
  X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(bytes.size())));
  if (!cert) {
    p = bytes.data();
    PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(bytes.size()));
    if (p7 != nullptr) {
      STACK_OF(X509)* certs = nullptr;
      if (PKCS7_type_is_signed(p7) && p7->d.sign != nullptr) certs = p7->d.sign->cert;
      if (certs != nullptr && sk_X509_num(certs) > 0) {
        X509* first = sk_X509_value(certs, 0);
        if (X509_up_ref(first) == 1) cert.reset(first);
      }
      PKCS7_free(p7);
    }
  }
  ERR_clear_error();
  return cert;
}

std::string CertificateNameText(X509_NAME* name) {
  BIO* bio = BIO_new(BIO_s_mem());
  X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<size_t>(size > 0 ? size : 0));
  BIO_free(bio);
  return text;
}

std::string CertificateDisplayName(X509_NAME* name) {
  for (int nid :
       {NID_commonName, NID_organizationName, NID_organizationalUnitName, NID_pkcs9_emailAddress}) {
    int at = X509_NAME_get_index_by_NID(name, nid, -1);
    if (at < 0) continue;
    unsigned char* utf8 = nullptr;
    int size = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at)));
    if (size < 0) continue;
    std::string text(reinterpret_cast<char*>(utf8), static_cast<size_t>(size));
    OPENSSL_free(utf8);
    return text;
  }
  return {};
}

X509* SignerOf(const std::vector<X509Ptr>& certs) {
  for (const auto& candidate : certs) {
    bool issuer = false;
    for (const auto& other : certs) {
      if (other != candidate && X509_check_issued(candidate.get(), other.get()) == X509_V_OK)
        issuer = true;
    }
    if (!issuer) return candidate.get();
  }
  return certs.front().get();
}

bool Asn1TimeToUnix(const ASN1_TIME* value, std::time_t& out) {
  struct tm parts {};
  if (value == nullptr || ASN1_TIME_to_tm(value, &parts) != 1) return false;
  out = timegm(&parts);
  return true;
}

std::string UserCertificateDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.local/share";
  }
  return base + "/Velnor/certs";
}

namespace {

std::mutex g_extraDirsMutex;
std::vector<std::string>& ExtraTrustedDirs() {
  static std::vector<std::string> dirs;
  return dirs;
}

void CertificatesFromDir(const std::string& dir, std::vector<X509Ptr>& certs) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) CertificatesFromFile(it->path().string(), certs);
  }
}

}  // namespace

void AddTrustedCertificateDir(const std::string& dir) {
  std::lock_guard<std::mutex> lock(g_extraDirsMutex);
  ExtraTrustedDirs().push_back(dir);
}

std::vector<X509Ptr> UserCertificates() {
  std::vector<X509Ptr> certs;
  CertificatesFromDir(UserCertificateDir(), certs);
  std::vector<std::string> extra;
  {
    std::lock_guard<std::mutex> lock(g_extraDirsMutex);
    extra = ExtraTrustedDirs();
  }
  for (const auto& dir : extra) CertificatesFromDir(dir, certs);
  return certs;
}

X509Ptr FindTrustedIssuer(X509* certificate) {
  if (certificate == nullptr) return nullptr;
  X509_STORE* store = X509_STORE_new();
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  X509* issuer = nullptr;
  if (store != nullptr && ctx != nullptr) {
    AddSystemAuthorities(store);
    for (auto& cert : UserCertificates()) X509_STORE_add_cert(store, cert.get());
    if (X509_STORE_CTX_init(ctx, store, certificate, nullptr) == 1 &&
        X509_STORE_CTX_get1_issuer(&issuer, ctx, certificate) != 1) {
      issuer = nullptr;
    }
  }
  X509_STORE_CTX_free(ctx);
  X509_STORE_free(store);
  ERR_clear_error();
  return X509Ptr(issuer);
}

namespace {

const char* const kXPathFilter = "http://www.w3.org/TR/1999/REC-xpath-19991116";

std::string CollapsedText(xmlNodePtr node) {
  xmlChar* content = xmlNodeGetContent(node);
  std::string text, raw = content ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  for (char c : raw) {
    const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (blank && (text.empty() || text.back() == ' ')) continue;
    text += blank ? ' ' : c;
  }
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The XPath filters ISDOC signers put on the whole-document reference: they leave out the
// document's signatures (all of them, or all but the first), nothing else. Only these run;
// any other expression is refused before xmlsec sees it.
bool IsSignatureFilter(xmlDocPtr doc, xmlNodePtr transform) {
  xmlNodePtr xpath = nullptr;
  for (xmlNodePtr c = transform->children; c != nullptr && xpath == nullptr; c = c->next)
    if (IsElement(c, BAD_CAST "XPath", xmlSecDSigNs)) xpath = c;
  if (xpath == nullptr) return false;
  const std::string text = CollapsedText(xpath);
  xmlNsPtr* spaces = xmlGetNsList(doc, xpath);
  bool known = false;
  for (int i = 0; spaces != nullptr && spaces[i] != nullptr && !known; ++i) {
    if (spaces[i]->prefix == nullptr || !xmlStrEqual(spaces[i]->href, xmlSecDSigNs)) continue;
    // The nearest declaration of the prefix decides what it means here.
    if (xmlSearchNs(doc, xpath, spaces[i]->prefix) != spaces[i]) continue;
    const std::string p = reinterpret_cast<const char*>(spaces[i]->prefix);
    const std::string all = "not(ancestor-or-self::" + p + ":Signature)";
    const std::string allButFirst = all + " or not(ancestor-or-self::" + p +
                                    ":Signature/preceding-sibling::" + p + ":Signature[1])";
    known = text == all || text == allButFirst;
  }
  xmlFree(spaces);
  return known;
}

// Whether every ds:Signature of the document is a child of its root or inside one: then a
// signature filter leaves out signatures only, never invoice content.
bool SignaturesOnlyAtRoot(xmlNodePtr node, int depth) {
  for (xmlNodePtr c = node ? node->children : nullptr; c != nullptr; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    if (IsElement(c, xmlSecNodeSignature, xmlSecDSigNs)) {
      if (depth != 1) return false;
      continue;  // what a root signature holds is its own
    }
    if (!SignaturesOnlyAtRoot(c, depth + 1)) return false;
  }
  return true;
}

std::string AlgorithmOf(xmlNodePtr transform) {
  bool present = false;
  return IsElement(transform, xmlSecNodeTransform, xmlSecDSigNs)
             ? Prop(transform, "Algorithm", present)
             : reinterpret_cast<const char*>(transform->name);
}

// Why a reference that names the whole document may still leave part of it out of the
// digest; empty when its transforms are exactly the enveloped one, at most one
// canonicalisation and at most one signature filter.
std::string ReferenceTransformProblem(xmlDocPtr doc, xmlNodePtr ref) {
  xmlNodePtr transforms = xmlSecFindChild(ref, xmlSecNodeTransforms, xmlSecDSigNs);
  int enveloped = 0, c14n = 0, filters = 0;
  for (xmlNodePtr t = transforms ? transforms->children : nullptr; t != nullptr; t = t->next) {
    if (t->type != XML_ELEMENT_NODE) continue;
    const std::string algorithm = AlgorithmOf(t);
    if (algorithm == reinterpret_cast<const char*>(xmlSecHrefEnveloped)) {
      ++enveloped;
      continue;
    }
    if (algorithm == kXPathFilter && IsSignatureFilter(doc, t)) {
      ++filters;
      continue;
    }
    std::vector<xmlSecTransformId> family = C14nTransforms();
    if (std::any_of(family.begin(), family.end(), [&](xmlSecTransformId id) {
          return id != nullptr && algorithm == reinterpret_cast<const char*>(id->href);
        })) {
      ++c14n;
      continue;
    }
    return FormatText(Translate("odkaz na celý doklad nese navíc transformaci %s, která může "
                                "část dokladu z podpisu vynechat"),
                      {algorithm});
  }
  if (enveloped != 1)
    return Translate("odkaz na celý doklad nemá právě jednu transformaci enveloped-signature");
  if (c14n > 1) return Translate("odkaz na celý doklad nese více než jednu kanonizaci");
  if (filters > 1) return Translate("odkaz na celý doklad nese více než jeden filtr podpisů");
  if (filters == 1 && !SignaturesOnlyAtRoot(xmlDocGetRootElement(doc), 1))
    return Translate("doklad obsahuje prvek ds:Signature mimo kořenový prvek a filtr XPath "
                     "podpisu jeho obsah z podpisu vynechává");
  return {};
}

// An XPath filter anywhere else, or one with another expression, is refused: xmlsec would
// evaluate it on a document whose signature is not yet checked.
std::string ForeignFilterProblem(xmlDocPtr doc, xmlNodePtr signedInfo) {
  for (xmlNodePtr ref = signedInfo->children; ref != nullptr; ref = ref->next) {
    if (!IsElement(ref, xmlSecNodeReference, xmlSecDSigNs)) continue;
    xmlNodePtr transforms = xmlSecFindChild(ref, xmlSecNodeTransforms, xmlSecDSigNs);
    for (xmlNodePtr t = transforms ? transforms->children : nullptr; t != nullptr; t = t->next) {
      if (t->type == XML_ELEMENT_NODE && AlgorithmOf(t) == kXPathFilter &&
          !IsSignatureFilter(doc, t))
        return Translate("podpis nese filtr XPath, který může část dokladu z podpisu vynechat");
    }
  }
  return {};
}

}  // namespace

std::string SignatureCoverageProblem(xmlDocPtr doc, xmlNodePtr signature) {
  xmlNodePtr root = xmlDocGetRootElement(doc);
  xmlNodePtr signedInfo =
      signature ? xmlSecFindChild(signature, xmlSecNodeSignedInfo, xmlSecDSigNs) : nullptr;
  const std::string none = Translate("žádný odkaz podpisu nepokrývá celý doklad");
  if (root == nullptr || signedInfo == nullptr) return none;
  std::string problem = ForeignFilterProblem(doc, signedInfo);
  if (!problem.empty()) return problem;
  for (xmlNodePtr ref = signedInfo->children; ref != nullptr; ref = ref->next) {
    if (!IsElement(ref, xmlSecNodeReference, xmlSecDSigNs)) continue;
    bool present = false;
    std::string uri = Prop(ref, "URI", present);
    if (!present) continue;
    bool whole = uri.empty();
    if (!whole && uri[0] == '#' && uri.compare(0, 10, "#xpointer(") != 0) {
      xmlAttrPtr id = xmlGetID(doc, BAD_CAST uri.c_str() + 1);
      whole = id != nullptr && id->parent == root;
    }
    if (!whole) continue;
    std::string refProblem = ReferenceTransformProblem(doc, ref);
    if (refProblem.empty()) return {};
    problem = refProblem;
  }
  return problem.empty() ? none : problem;
}

bool SignatureCoversDocument(xmlDocPtr doc, xmlNodePtr signature) {
  return SignatureCoverageProblem(doc, signature).empty();
}

namespace {

// RFC 9336 documentSigning and Microsoft's document-signing purpose.
const char* const kDocumentSigningOids[] = {"1.3.6.1.5.5.7.3.36", "1.3.6.1.4.1.311.10.3.12"};

bool ExtendedUsageAllowsDocuments(X509* cert) {
  auto* usages = static_cast<EXTENDED_KEY_USAGE*>(
      X509_get_ext_d2i(cert, NID_ext_key_usage, nullptr, nullptr));
  if (usages == nullptr) return false;
  bool fit = false;
  for (int i = 0; i < sk_ASN1_OBJECT_num(usages) && !fit; ++i) {
    ASN1_OBJECT* usage = sk_ASN1_OBJECT_value(usages, i);
    int nid = OBJ_obj2nid(usage);
    char oid[80] = {};
    OBJ_obj2txt(oid, sizeof oid, usage, 1);
    fit = nid == NID_email_protect || nid == NID_anyExtendedKeyUsage ||
          std::any_of(std::begin(kDocumentSigningOids), std::end(kDocumentSigningOids),
                      [&](const char* known) { return std::strcmp(oid, known) == 0; });
  }
  sk_ASN1_OBJECT_pop_free(usages, ASN1_OBJECT_free);
  return fit;
}

}  // namespace

std::string CertificateProfileProblem(const std::vector<X509*>& chain) {
  if (chain.empty() || chain.front() == nullptr) return Translate("certifikát chybí");
  X509* signer = chain.front();
  const uint32_t flags = X509_get_extension_flags(signer);
  if ((flags & EXFLAG_INVALID) != 0)
    return Translate("rozšíření certifikátu nelze přečíst");
  if ((flags & EXFLAG_KUSAGE) != 0 &&
      (X509_get_key_usage(signer) & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)) == 0)
    return Translate("použití klíče (keyUsage) nepřipouští elektronický podpis");
  if ((flags & EXFLAG_XKUSAGE) != 0 && !ExtendedUsageAllowsDocuments(signer))
    return Translate("rozšířené použití klíče (extendedKeyUsage) nepřipouští podepisování "
                     "dokumentů, jen jiné účely (například zabezpečení webových serverů)");
  for (size_t i = 1; i < chain.size(); ++i) {
    // 1: basicConstraints CA with keyCertSign where keyUsage is given; 3: an old v1 root,
    // accepted only as the anchor itself.
    const int ca = X509_check_ca(chain[i]);
    if (ca == 1 || (ca == 3 && i + 1 == chain.size())) continue;
    return FormatText(Translate("certifikát %s v řetězci není certifikátem certifikační "
                                "autority (basicConstraints CA, keyCertSign)"),
                      {CertificateDisplayName(X509_get_subject_name(chain[i]))});
  }
  return {};
}

xmlNodePtr DocumentSignatures(xmlDocPtr doc, int index, int* count) {
  xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
  xmlNodePtr found = nullptr;
  int seen = 0;
  for (xmlNodePtr node = root ? root->children : nullptr; node != nullptr; node = node->next) {
    if (!IsElement(node, xmlSecNodeSignature, xmlSecDSigNs)) continue;
    if (seen++ == index) found = node;
    if (count == nullptr && found != nullptr) break;
  }
  if (count != nullptr) *count = seen;
  return found;
}

int NestedSignatureCount(xmlNodePtr signature) {
  int count = 0;
  for (xmlNodePtr child = signature ? signature->children : nullptr; child != nullptr;
       child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (IsElement(child, xmlSecNodeSignature, xmlSecDSigNs)) ++count;
    count += NestedSignatureCount(child);
  }
  return count;
}

namespace {

bool UsesSha1(xmlNodePtr signature) {
  xmlNodePtr signedInfo = xmlSecFindChild(signature, xmlSecNodeSignedInfo, xmlSecDSigNs);
  const std::vector<xmlSecTransformId> weak = {xmlSecTransformSha1Id, xmlSecTransformRsaSha1Id,
                                               xmlSecTransformEcdsaSha1Id};
  auto isWeak = [&](xmlNodePtr node) {
    bool present = false;
    std::string algorithm = Prop(node, "Algorithm", present);
    return std::any_of(weak.begin(), weak.end(), [&](xmlSecTransformId id) {
      return id != nullptr && algorithm == reinterpret_cast<const char*>(id->href);
    });
  };
  for (xmlNodePtr node = signedInfo ? signedInfo->children : nullptr; node; node = node->next) {
    if (IsElement(node, xmlSecNodeSignatureMethod, xmlSecDSigNs) && isWeak(node)) return true;
    if (!IsElement(node, xmlSecNodeReference, xmlSecDSigNs)) continue;
    xmlNodePtr digest = xmlSecFindChild(node, xmlSecNodeDigestMethod, xmlSecDSigNs);
    if (digest != nullptr && isWeak(digest)) return true;
  }
  return false;
}

// The signer and the authorities above it among the certificates the signature carries.
std::vector<X509Ptr> CarriedChain(X509* signer, STACK_OF(X509) * carried) {
  std::vector<X509Ptr> chain;
  for (X509* link = signer; link != nullptr && chain.size() < 16;) {
    if (X509_up_ref(link) != 1) break;
    chain.emplace_back(link);
    X509* next = nullptr;
    for (int i = 0; carried != nullptr && i < sk_X509_num(carried) && next == nullptr; ++i) {
      X509* candidate = sk_X509_value(carried, i);
      if (candidate != link && X509_check_issued(candidate, link) == X509_V_OK) next = candidate;
    }
    link = next;
  }
  return chain;
}

}  // namespace

TXmlSig::TXmlSig(const std::string& fileName) : fileName_(fileName) {
  // No network, no DTD loading, no entity substitution: the file comes from outside.
  Adopt(xmlReadFile(fileName.c_str(), nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR),
        FormatText(Translate("Nepodařilo se načíst soubor \"%s\""), {fileName}));
}

// A copy of the tree itself, not of its text: what is verified is what was read.
TXmlSig::TXmlSig(xmlDocPtr source)
    : TXmlSig(source ? xmlCopyDoc(source, 1) : nullptr, TAdopt{}) {}

TXmlSig::TXmlSig(xmlDocPtr own, TAdopt) {
  Adopt(own, Translate("Nepodařilo se načíst podepsaný doklad"));
}

void TXmlSig::Adopt(xmlDocPtr doc, const std::string& unreadable) {
  doc_ = doc;
  try {
    xmlNodePtr root = doc_ ? xmlDocGetRootElement(doc_) : nullptr;
    if (root == nullptr) throw EXmlSig(unreadable);
    // Same-document references point at Id attributes; without a DTD they must be
    // registered as IDs explicitly.
    static const xmlChar* ids[] = {BAD_CAST "Id", nullptr};
    xmlSecAddIDs(doc_, root, ids);
    keysManager_ = std::make_unique<TXmlSigKeysManager>();
  } catch (...) {
    keysManager_.reset();
    if (doc_) xmlFreeDoc(doc_);
    doc_ = nullptr;
    throw;
  }
}

TXmlSig::~TXmlSig() {
  keysManager_.reset();
  if (doc_) xmlFreeDoc(doc_);
}

void TXmlSig::AdoptSystemStore(const std::string& name) {
  if (name != "Root") return;
  // The user's folder holds the authorities the system bundle lacks.
  keysManager_->AdoptSystemAuthorities();
  for (auto& cert : UserCertificates()) keysManager_->Trust(cert.get());
}

void TXmlSig::AdoptKeyStore(STACK_OF(X509) * store) {
  for (int i = 0; store != nullptr && i < sk_X509_num(store); ++i)
    keysManager_->Trust(sk_X509_value(store, i));
}

xmlNodePtr TXmlSig::FindSignature() const {
  return DocumentSignatures(doc_, signatureIndex_);
}

// The signature is checked with the key of the certificate it carries. The first pass asks
// whether that certificate chains to a trusted authority (0). Failing that, the second pass
// trusts the embedded certificate itself: an intact document then has an author whose
// identity is unconfirmed (2, or 4 when the certificate has expired), a changed one is 1.
// Whatever happens here, the embedded certificate never joins the trust anchors.
TISDocSignatureStatus TXmlSig::Verify() {
  xmlNodePtr signature = FindSignature();
  xades_.reset();
  judgedAt_ = 0;
  trustOrigin_ = {};
  problem_.clear();
  notes_.clear();
  if (signature == nullptr) return ssNoSignature;
  if (int nested = NestedSignatureCount(signature); nested > 0)
    notes_.push_back(FormatText(
        Translate("Podpis nese vnořené podpisy (%s, kontrasignatury v ds:Object). Ty podepisují "
                  "tento podpis, ne doklad, a ověřeny nebyly."),
        {std::to_string(nested)}));
  // Checked before xmlsec runs: a reference that may leave part of the invoice out is a
  // structure fault, whatever its digest says.
  problem_ = SignatureCoverageProblem(doc_, signature);
  if (!problem_.empty()) return ssVerifyError;
  std::vector<X509Ptr> certs = EmbeddedCertificates(signature);
  if (certs.empty()) return ssInvalid;  // X.509 data is the only key source
  X509* signer = SignerOf(certs);

  DSigCtxPtr ctx = NewContext();
  ctx->signKey = KeyOf(signer);
  if (xmlSecDSigCtxVerify(ctx.get(), signature) < 0) {
    problem_ = Translate("podpis používá algoritmus nebo transformaci, které nejsou povoleny");
    return ssVerifyError;
  }
  if (ctx->status != xmlSecDSigStatusSucceeded) return ssInvalid;
  if (UsesSha1(signature))
    notes_.push_back(Translate("Podpis používá zastaralý algoritmus SHA-1, který dnes nemusí "
                               "odolat padělání."));

  STACK_OF(X509)* intermediates = sk_X509_new_null();
  for (auto& cert : certs) {
    if (cert.get() != signer && intermediates != nullptr) sk_X509_push(intermediates, cert.get());
  }
  // With a trusted timestamp the chain is judged at the moment it proves; otherwise now.
  xades_ = std::make_unique<TXadesInfo>(ReadXades(doc_, signature, signer, [this](X509* tsa, STACK_OF(X509) * others, std::time_t at) {
    return TrustAt(tsa, others, at, X509_PURPOSE_TIMESTAMP_SIGN, kSvcTypeTsaQtst);
  }));
  if (xades_->certificate == TSigningCertificateCheck::mismatch) {
    sk_X509_free(intermediates);
    return ssInvalid;  // the signed properties name another certificate: it was swapped
  }
  const TTimestampCheck* proof = xades_->Proof();
  judgedAt_ = proof ? proof->time : 0;
  const std::time_t when = judgedAt_ != 0 ? judgedAt_ : std::time(nullptr);
  std::vector<X509Ptr> chain;
  trustOrigin_ = TrustAt(signer, intermediates, when, 0, kSvcTypeCaQc, &chain);
  if (trustOrigin_.kind == TTrustOrigin::toTrustedList) chain = CarriedChain(signer, intermediates);
  sk_X509_free(intermediates);
  if (trustOrigin_.kind != TTrustOrigin::toNone) {
    std::vector<X509*> links;
    for (const auto& link : chain) links.push_back(link.get());
    if (links.empty()) links.push_back(signer);
    // A trusted authority vouches for a name; whether the certificate may sign documents is
    // its own profile. A TLS store's roots otherwise vouch for every web server.
    problem_ = CertificateProfileProblem(links);
    if (problem_.empty()) return ssValid;
    trustOrigin_ = {};
  }

  // An expired certificate (or one not yet valid at the proven time) still proves the
  // document intact, with its validity reported.
  std::time_t notBefore = when, notAfter = when;
  if (!Asn1TimeToUnix(X509_get0_notBefore(signer), notBefore)) notBefore = when;
  if (!Asn1TimeToUnix(X509_get0_notAfter(signer), notAfter)) notAfter = when;
  return when > notAfter || when < notBefore ? ssCertificateExpired : ssIdentityUnverified;
}

TTrustOrigin TXmlSig::TrustAt(X509* cert, STACK_OF(X509) * others, std::time_t at, int purpose,
                              const char* serviceType, std::vector<X509Ptr>* chain) {
  TTrustOrigin origin;
  bool own = false;
  if (keysManager_->Trusts(cert, others, &own, at, purpose, chain)) {
    origin.kind = own ? TTrustOrigin::toUserFolder : TTrustOrigin::toSystemStore;
  } else if (TrustedListsEnabled()) {
    // The EU trusted lists: an authority whose service was granted at that moment.
    if (TTrustIndexPtr index = CurrentTrustIndex()) {
      TTrustMatch match = index->Find(cert, others, at, serviceType, purpose);
      if (match.service != nullptr) {
        origin.country = match.service->country;
        origin.provider = match.service->provider;
        origin.service = match.service->name;
        origin.status = match.status ? StatusName(match.status->status) : "";
        origin.since = match.status ? match.status->since : 0;
        if (match.granted) origin.kind = TTrustOrigin::toTrustedList;
      }
    }
  }
  return origin;
}

const TXadesInfo& TXmlSig::Xades() const {
  static const TXadesInfo none;
  return xades_ ? *xades_ : none;
}

bool TXmlSig::VerifyWithKeyOf(X509* certificate) {
  xmlNodePtr signature = FindSignature();
  if (signature == nullptr || certificate == nullptr) return false;
  DSigCtxPtr ctx = NewContext();
  ctx->signKey = KeyOf(certificate);
  return xmlSecDSigCtxVerify(ctx.get(), signature) >= 0 &&
         ctx->status == xmlSecDSigStatusSucceeded && SignatureCoversDocument(doc_, signature);
}

}  // namespace velnor
