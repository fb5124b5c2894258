#include "signature/uXmlSig.h"

#include <libxml/parser.h>
#include <libxml/valid.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/keysmngr.h>
#include <xmlsec/openssl/x509.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "settings/uFunc.h"
#include "settings/uTranslate.h"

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

}  // namespace

TXmlSigLibraries::TXmlSigLibraries() { LibrariesUp(); }
TXmlSigLibraries::~TXmlSigLibraries() { LibrariesDown(); }

struct TXmlSigKeysManager {
  xmlSecKeysMngrPtr manager = nullptr;

  TXmlSigKeysManager() {
    manager = xmlSecKeysMngrCreate();
    if (manager == nullptr) throw EXmlSig(Translate("Nepodařilo se vytvořít správce klíčů"));
    if (xmlSecCryptoAppDefaultKeysMngrInit(manager) < 0) {
      xmlSecKeysMngrDestroy(manager);
      throw EXmlSig(Translate("Nepodařilo se inicializovat správce klíčů"));
    }
  }
  ~TXmlSigKeysManager() { xmlSecKeysMngrDestroy(manager); }

  // The X.509 store was opened on the system's default verify paths when the manager was
  // initialised; this adds further trusted certificates.
  void Trust(X509Ptr cert) {
    xmlSecKeyDataStorePtr store = xmlSecKeysMngrGetDataStore(manager, xmlSecOpenSSLX509StoreId);
    if (store == nullptr) return;
    if (xmlSecOpenSSLX509StoreAdoptCert(store, cert.get(), xmlSecKeyDataTypeTrusted) >= 0) {
      cert.release();
    }
  }

  void TrustAll(STACK_OF(X509) * certs) {
    for (int i = 0; certs != nullptr && i < sk_X509_num(certs); ++i) {
      X509* cert = sk_X509_value(certs, i);
      if (X509_up_ref(cert) == 1) Trust(X509Ptr(cert));
    }
  }

  // A context that reads keys only from X.509 data and dereferences nothing outside the
  // document.
  DSigCtxPtr NewContext() {
    DSigCtxPtr ctx(xmlSecDSigCtxCreate(manager));
    if (!ctx || xmlSecPtrListAdd(&ctx->keyInfoReadCtx.enabledKeyData,
                                 const_cast<void*>(static_cast<const void*>(xmlSecKeyDataX509Id))) < 0) {
      throw EXmlSig(Translate("Nepodařilo se vytvořit kontext digitálního podpisu"));
    }
    const auto local = static_cast<xmlSecTransformUriType>(xmlSecTransformUriTypeEmpty |
                                                           xmlSecTransformUriTypeSameDocument);
    ctx->enabledReferenceUris = local;
    ctx->keyInfoReadCtx.retrievalMethodCtx.enabledUris = local;
    return ctx;
  }
};

bool DecodeBase64(const std::string& text, std::vector<unsigned char>& bytes) {
  bytes.clear();
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    bool valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                 c == '/' || c == '=';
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

std::vector<X509Ptr> UserCertificates() {
  std::vector<X509Ptr> certs;
  std::error_code ec;
  std::filesystem::directory_iterator it(UserCertificateDir(), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) CertificatesFromFile(it->path().string(), certs);
  }
  return certs;
}

X509Ptr FindTrustedIssuer(X509* certificate) {
  if (certificate == nullptr) return nullptr;
  X509_STORE* store = X509_STORE_new();
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  X509* issuer = nullptr;
  if (store != nullptr && ctx != nullptr) {
    X509_STORE_set_default_paths(store);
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

bool SignatureCoversDocument(xmlDocPtr doc, xmlNodePtr signature) {
  xmlNodePtr root = xmlDocGetRootElement(doc);
  xmlNodePtr signedInfo = xmlSecFindChild(signature, xmlSecNodeSignedInfo, xmlSecDSigNs);
  if (root == nullptr || signedInfo == nullptr) return false;
  for (xmlNodePtr ref = signedInfo->children; ref != nullptr; ref = ref->next) {
    if (!IsElement(ref, xmlSecNodeReference, xmlSecDSigNs)) continue;
    bool present = false;
    std::string uri = Prop(ref, "URI", present);
    if (!present) continue;
    if (uri.empty()) {
      xmlNodePtr transforms = xmlSecFindChild(ref, xmlSecNodeTransforms, xmlSecDSigNs);
      for (xmlNodePtr t = transforms ? transforms->children : nullptr; t != nullptr; t = t->next) {
        bool hasAlgorithm = false;
        if (IsElement(t, xmlSecNodeTransform, xmlSecDSigNs) &&
            Prop(t, "Algorithm", hasAlgorithm) == reinterpret_cast<const char*>(xmlSecHrefEnveloped)) {
          return true;
        }
      }
    } else if (uri[0] == '#' && uri.compare(0, 10, "#xpointer(") != 0) {
      xmlAttrPtr id = xmlGetID(doc, BAD_CAST uri.c_str() + 1);
      if (id != nullptr && id->parent == root) return true;
    }
  }
  return false;
}

TXmlSig::TXmlSig(const std::string& fileName) : fileName_(fileName) {
  try {
    // No network, no DTD loading, no entity substitution: the file comes from outside.
    doc_ = xmlReadFile(fileName.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
    xmlNodePtr root = doc_ ? xmlDocGetRootElement(doc_) : nullptr;
    if (root == nullptr) {
      throw EXmlSig(FormatText(Translate("Nepodařilo se načíst soubor \"%s\""), {fileName}));
    }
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
  // The system's authorities are already in the store; the user's folder holds those the
  // system bundle lacks.
  for (auto& cert : UserCertificates()) keysManager_->Trust(std::move(cert));
}

void TXmlSig::AdoptKeyStore(STACK_OF(X509) * store) { keysManager_->TrustAll(store); }

xmlNodePtr TXmlSig::FindSignature() const {
  xmlNodePtr node = xmlSecFindNode(xmlDocGetRootElement(doc_), xmlSecNodeSignature, xmlSecDSigNs);
  for (int step = 0; node != nullptr && step < signatureIndex_; ++step) {
    xmlNodePtr next = node->next;
    while (next != nullptr && !(next->type == node->type && xmlStrEqual(next->name, node->name))) {
      next = next->next;
    }
    node = next;
  }
  return node;
}

TISDocSignatureStatus TXmlSig::Verify() {
  xmlNodePtr signature = FindSignature();
  if (signature == nullptr) return ssNoSignature;
  DSigCtxPtr ctx = keysManager_->NewContext();
  if (xmlSecDSigCtxVerify(ctx.get(), signature) >= 0) {
    bool valid = ctx->status == xmlSecDSigStatusSucceeded && SignatureCoversDocument(doc_, signature);
    return valid ? ssValid : ssInvalid;
  }
  return SecondPass(signature);
}

// The embedded certificate is trusted by verifying with its key directly: the chain check
// is what failed in the first pass, and the main keys manager never learns to trust it.
TISDocSignatureStatus TXmlSig::SecondPass(xmlNodePtr signature) {
  xmlNodePtr certNode = xmlSecFindNode(signature, xmlSecNodeX509Certificate, xmlSecDSigNs);
  if (certNode == nullptr) return ssInvalid;
  xmlChar* content = xmlNodeGetContent(certNode);
  std::string text = content ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  std::vector<unsigned char> bytes;
  if (!DecodeBase64(text, bytes)) throw EXmlSig(Translate("Chyba při dekódování certifikátu z formátu Base64"));

  X509Ptr cert = CertificateFromBytes(bytes);
  xmlSecKeyDataPtr keyValue = cert ? xmlSecOpenSSLX509CertGetKey(cert.get()) : nullptr;
  xmlSecKeyPtr key = keyValue ? xmlSecKeyCreate() : nullptr;
  if (key == nullptr || xmlSecKeySetValue(key, keyValue) < 0) {
    if (key) xmlSecKeyDestroy(key);
    if (keyValue) xmlSecKeyDataDestroy(keyValue);
    throw EXmlSig(Translate("Nepodařilo se přidat certifikát do dočasného úložiště"));
  }
  DSigCtxPtr ctx = keysManager_->NewContext();
  ctx->signKey = key;  // the context owns it now

  std::time_t now = std::time(nullptr);
  std::time_t notAfter = now;
  if (!Asn1TimeToUnix(X509_get0_notAfter(cert.get()), notAfter)) notAfter = now;
  bool expired = now > notAfter;
  if (expired) ctx->keyInfoReadCtx.certsVerificationTime = notAfter;

  if (xmlSecDSigCtxVerify(ctx.get(), signature) < 0) return ssVerifyError;
  if (ctx->status != xmlSecDSigStatusSucceeded || !SignatureCoversDocument(doc_, signature)) return ssInvalid;
  return expired ? ssCertificateExpired : ssIdentityUnverified;
}

}  // namespace velnor
