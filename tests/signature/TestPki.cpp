#include "TestPki.h"

#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xmlsec/crypto.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmltree.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace velnor::testpki {

namespace {

void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

std::string BioText(BIO* bio) {
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<size_t>(size));
  BIO_free(bio);
  return text;
}

// RSA-2048 for the signer (what invoices are signed with); the authorities only sign
// certificates and lists, where a quick EC key does.
std::shared_ptr<EVP_PKEY> NewKey(bool rsa) {
  EVP_PKEY* key = rsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256");
  Require(key != nullptr, "key generation");
  return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  Require(ext != nullptr && X509_add_ext(cert, ext, -1) == 1, "extension");
  X509_EXTENSION_free(ext);
}

struct TCertSpec {
  std::string commonName;
  long serial = 1;
  bool ca = false;
  long notBeforeSeconds = -3600;  // relative to now
  long notAfterSeconds = 365L * 24 * 3600;
  std::vector<std::string> crlUrls;
};

TPkiIdentity MakeIdentity(const TCertSpec& spec, std::shared_ptr<EVP_PKEY> key,
                          const TPkiIdentity* issuer, const std::string& qcStatements = "") {
  TPkiIdentity id;
  id.key = std::move(key);
  id.cert.reset(X509_new());
  X509* cert = id.cert.get();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), spec.serial);
  X509_gmtime_adj(X509_getm_notBefore(cert), spec.notBeforeSeconds);
  X509_gmtime_adj(X509_getm_notAfter(cert), spec.notAfterSeconds);
  X509_set_pubkey(cert, id.key.get());
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "C", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("CZ"),
                             -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("Velnor Test"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(spec.commonName.c_str()), -1,
                             -1, 0);
  X509* issuerCert = issuer ? issuer->cert.get() : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
  AddExtension(cert, issuerCert, NID_basic_constraints,
               spec.ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
  AddExtension(
      cert, issuerCert, NID_key_usage,
      spec.ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,nonRepudiation");
  AddExtension(cert, issuerCert, NID_subject_key_identifier, "hash");
  if (issuer) AddExtension(cert, issuerCert, NID_authority_key_identifier, "keyid:always");
  if (!spec.crlUrls.empty()) {
    std::string points;
    for (const auto& url : spec.crlUrls) points += (points.empty() ? "URI:" : ",URI:") + url;
    AddExtension(cert, issuerCert, NID_crl_distribution_points, points);
  }
  if (!qcStatements.empty()) AddExtension(cert, issuerCert, NID_qcStatements, qcStatements);
  EVP_PKEY* signingKey = issuer ? issuer->key.get() : id.key.get();
  Require(X509_sign(cert, signingKey, EVP_sha256()) > 0, "certificate signing");
  return id;
}

// The list carries the name of nameOf and is signed by signer's key.
X509_CRL* MakeCrl(const TPkiIdentity& nameOf, const TPkiIdentity& signer,
                  const std::vector<long>& revokedSerials, long nextUpdateSeconds = 7 * 86400) {
  X509_CRL* crl = X509_CRL_new();
  X509_CRL_set_version(crl, 1);
  X509_CRL_set_issuer_name(crl, X509_get_subject_name(nameOf.cert.get()));
  const long lastUpdateSeconds = std::min(-3600L, nextUpdateSeconds - 7 * 86400);
  ASN1_TIME* t = ASN1_TIME_adj(nullptr, std::time(nullptr), 0, lastUpdateSeconds);
  X509_CRL_set1_lastUpdate(crl, t);
  ASN1_TIME_adj(t, std::time(nullptr), 0, nextUpdateSeconds);
  X509_CRL_set1_nextUpdate(crl, t);
  ASN1_TIME_free(t);
  for (long serial : revokedSerials) {
    X509_REVOKED* entry = X509_REVOKED_new();
    ASN1_INTEGER* number = ASN1_INTEGER_new();
    ASN1_INTEGER_set(number, serial);
    X509_REVOKED_set_serialNumber(entry, number);
    ASN1_INTEGER_free(number);
    ASN1_TIME* when = ASN1_TIME_adj(nullptr, std::time(nullptr), 0, -1800);
    X509_REVOKED_set_revocationDate(entry, when);
    ASN1_TIME_free(when);
    X509_CRL_add0_revoked(crl, entry);
  }
  X509_CRL_sort(crl);
  Require(X509_CRL_sign(crl, signer.key.get(), EVP_sha256()) > 0, "list signing");
  return crl;
}

std::string CrlDer(X509_CRL* crl) {
  unsigned char* der = nullptr;
  int size = i2d_X509_CRL(crl, &der);
  Require(size > 0, "list encoding");
  std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(size));
  OPENSSL_free(der);
  return bytes;
}

}  // namespace

std::string ListDer(const TPkiIdentity& nameOf, const TPkiIdentity& signer,
                    const std::vector<long>& revokedSerials, long nextUpdateSeconds) {
  X509_CRL* crl = MakeCrl(nameOf, signer, revokedSerials, nextUpdateSeconds);
  std::string der = CrlDer(crl);
  X509_CRL_free(crl);
  return der;
}

TTinyHttpServer::TTinyHttpServer() {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Require(bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0, "bind");
  Require(listen(listener_, 16) == 0, "listen");
  socklen_t len = sizeof addr;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Run(); });
}

TTinyHttpServer::~TTinyHttpServer() {
  stop_ = true;
  thread_.join();
  close(listener_);
}

void TTinyHttpServer::Serve(const std::string& path, const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  bodies_[path] = body;
}

std::string TTinyHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int TTinyHttpServer::Hits(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  return hits_[path];
}

void TTinyHttpServer::Run() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    int client = accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    std::string request;
    char buffer[2048];
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd c{client, POLLIN, 0};
      if (poll(&c, 1, 2000) <= 0) break;
      ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    std::string path;
    size_t start = request.find(' ');
    if (start != std::string::npos)
      path = request.substr(start + 1, request.find(' ', start + 1) - start - 1);
    std::string response;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++hits_[path];
      auto it = bodies_.find(path);
      if (it == bodies_.end()) {
        response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      } else {
        response = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(it->second.size()) +
                   "\r\nConnection: close\r\n\r\n" + it->second;
      }
    }
    size_t sent = 0;
    while (sent < response.size()) {
      ssize_t n = send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    close(client);
  }
}

std::string TPkiIdentity::CertPem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert.get());
  return BioText(bio);
}

std::vector<unsigned char> TPkiIdentity::CertDer() const {
  unsigned char* data = nullptr;
  int size = i2d_X509(cert.get(), &data);
  std::vector<unsigned char> bytes(data, data + size);
  OPENSSL_free(data);
  return bytes;
}

TPkiIdentity IssueTestCertificate(const std::string& commonName, long serial, bool ca,
                                  const TPkiIdentity* issuer, const std::string& qcStatements,
                                  bool rsaAuthority) {
  const long years = (ca ? 10 : 1) * 365L * 24 * 3600;
  return MakeIdentity({commonName, serial, ca, -3600, years, {}},
                      ca && !rsaAuthority ? NewKey(false) : TTestPki::Get().leaf.key, issuer, qcStatements);
}

std::string QcStatementsDer(bool esign, bool eseal, bool sscd) {
  // SEQUENCE { QcCompliance } { QcType { types } } [{ QcSSCD }], written out in DER.
  std::string types;
  int typesLength = 0;
  if (esign) types += ":06:07:04:00:8E:46:01:06:01", typesLength += 9;
  if (eseal) types += ":06:07:04:00:8E:46:01:06:02", typesLength += 9;
  auto hex = [](int v) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", v);
    return std::string(buf);
  };
  std::string body = ":30:08:06:06:04:00:8E:46:01:01";
  int bodyLength = 10;
  if (typesLength > 0) {
    body += ":30:" + hex(8 + 2 + typesLength) + ":06:06:04:00:8E:46:01:06:30:" + hex(typesLength) + types;
    bodyLength += 2 + 8 + 2 + typesLength;
  }
  if (sscd) {
    body += ":30:08:06:06:04:00:8E:46:01:04";
    bodyLength += 10;
  }
  return "DER:30:" + hex(bodyLength) + body;
}

TTestPki& TTestPki::Get() {
  static TTestPki pki;
  return pki;
}

TTestPki::TTestPki() {
  char dirTemplate[] = "/tmp/velnor-pki-XXXXXX";
  Require(mkdtemp(dirTemplate) != nullptr, "temporary folder");
  userDataDir = dirTemplate;
  setenv("XDG_DATA_HOME", userDataDir.c_str(), 1);
  deadUrl = "http://127.0.0.1:" + std::to_string(velnor::test::FreePort()) + "/gone.crl";

  auto caKey = NewKey(false);
  auto otherKey = NewKey(false);
  auto leafKey = NewKey(true);
  const long year = 365L * 24 * 3600;
  root = MakeIdentity({"Velnor Test Root", 1, true, -3600, 10 * year, {}}, caKey, nullptr);
  otherCa = MakeIdentity({"Velnor Untrusted CA", 2, true, -3600, 10 * year, {}}, otherKey, nullptr);
  const std::string crlUrl = server.Url(crlPath);
  leaf = MakeIdentity({"Velnor Test Signer", 0x01A23F, false, -3600, year, {}}, leafKey, &root);
  untrustedLeaf =
      MakeIdentity({"Velnor Stranger", 0x20, false, -3600, year, {deadUrl}}, leafKey, &otherCa);
  expiredLeaf =
      MakeIdentity({"Velnor Expired Signer", 0x21, false, -10 * 24 * 3600, -24 * 3600, {deadUrl}},
                   leafKey, &root);
  revokedLeaf =
      MakeIdentity({"Velnor Revoked Signer", 0x22, false, -3600, year, {crlUrl}}, leafKey, &root);
  listedLeaf = MakeIdentity({"Velnor Checked Signer", 0x23, false, -3600, year, {deadUrl, crlUrl}},
                            leafKey, &root);
  unreachableLeaf =
      MakeIdentity({"Velnor Offline Signer", 0x24, false, -3600, year, {deadUrl}}, leafKey, &root);
  pemListLeaf =
      MakeIdentity({"Velnor Pem Signer", 0x25, false, -3600, year, {server.Url("/root-pem.crl")}},
                   leafKey, &root);
  junkListLeaf = MakeIdentity(
      {"Velnor Junk Signer", 0x26, false, -3600, year, {server.Url("/junk.crl"), crlUrl}}, leafKey,
      &root);

  forgedListLeaf =
      MakeIdentity({"Velnor Forged Signer", 0x27, false, -3600, year, {server.Url("/forged.crl")}},
                   leafKey, &root);

  // An old list from before the revocation, replayed: it names nobody and ran out yesterday.
  staleListLeaf =
      MakeIdentity({"Velnor Stale Signer", 0x28, false, -3600, year, {server.Url("/stale.crl")}},
                   leafKey, &root);
  staleThenFreshLeaf = MakeIdentity(
      {"Velnor Refreshed Signer", 0x29, false, -3600, year, {server.Url("/stale.crl"), crlUrl}},
      leafKey, &root);
  server.Serve("/stale.crl", ListDer(root, root, {}, -86400));

  X509_CRL* forged = MakeCrl(root, otherCa, {});
  server.Serve("/forged.crl", CrlDer(forged));
  X509_CRL_free(forged);

  X509_CRL* crl = MakeCrl(root, root, {0x22, 0x27, 0x28, 0x29});
  server.Serve(crlPath, CrlDer(crl));
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509_CRL(bio, crl);
  server.Serve("/root-pem.crl", BioText(bio));
  X509_CRL_free(crl);
  server.Serve("/junk.crl", "<html>not a list</html>");

  std::filesystem::create_directories(userDataDir + "/Velnor/certs");
  std::ofstream(userDataDir + "/Velnor/certs/velnor-test-root.pem") << root.CertPem();
}

TTestPki::~TTestPki() {
  std::error_code ec;
  std::filesystem::remove_all(userDataDir, ec);
}

std::string TTestPki::Sign(const std::string& xml, const TPkiIdentity& signer,
                           const TSignOptions& options) {
  TXmlSigLibraries libraries;
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "invoice.xml", nullptr,
                                XML_PARSE_NONET);
  Require(doc != nullptr, "parse");
  xmlNodePtr root = xmlDocGetRootElement(doc);
  static const xmlChar* ids[] = {BAD_CAST "Id", nullptr};
  xmlSecAddIDs(doc, root, ids);
  xmlNodePtr sig = xmlSecTmplSignatureCreate(doc, xmlSecTransformInclC14NId,
                                             xmlSecTransformRsaSha256Id, nullptr);
  xmlAddChild(root, sig);
  xmlNodePtr ref = xmlSecTmplSignatureAddReference(sig, xmlSecTransformSha256Id, nullptr,
                                                   BAD_CAST options.uri.c_str(), nullptr);
  if (options.enveloped) xmlSecTmplReferenceAddTransform(ref, xmlSecTransformEnvelopedId);
  xmlNodePtr keyInfo = xmlSecTmplSignatureEnsureKeyInfo(sig, nullptr);
  if (options.embedCertificate) {
    xmlSecTmplX509DataAddCertificate(xmlSecTmplKeyInfoAddX509Data(keyInfo));
  } else {
    xmlSecTmplKeyInfoAddKeyName(keyInfo, BAD_CAST "signer");
  }

  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, signer.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  std::string keyPem = BioText(bio);
  std::string certPem = signer.CertPem();
  xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(nullptr);
  ctx->signKey = xmlSecCryptoAppKeyLoadMemory(reinterpret_cast<const xmlSecByte*>(keyPem.data()),
                                              static_cast<xmlSecSize>(keyPem.size()),
                                              xmlSecKeyDataFormatPem, nullptr, nullptr, nullptr);
  Require(ctx->signKey != nullptr, "key load");
  std::vector<std::string> chain;
  if (options.rootBeforeSigner) chain.push_back(this->root.CertPem());
  chain.push_back(certPem);
  for (const std::string& pem : chain) {
    Require(xmlSecCryptoAppKeyCertLoadMemory(
                ctx->signKey, reinterpret_cast<const xmlSecByte*>(pem.data()),
                static_cast<xmlSecSize>(pem.size()), xmlSecKeyDataFormatPem) >= 0,
            "certificate load");
  }
  Require(xmlSecDSigCtxSign(ctx, sig) >= 0, "signing");
  xmlSecDSigCtxDestroy(ctx);

  xmlChar* out = nullptr;
  int outSize = 0;
  xmlDocDumpMemoryEnc(doc, &out, &outSize, "UTF-8");
  std::string result(reinterpret_cast<char*>(out), static_cast<size_t>(outSize));
  xmlFree(out);
  xmlFreeDoc(doc);
  return result;
}

std::string InvoiceXml(const std::string& id) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Invoice xmlns=\"http://isdoc.cz/namespace/2013\" version=\"5.3\">\n"
         "  <DocumentType>1</DocumentType>\n"
         "  <ID>" +
         id +
         "</ID>\n"
         "  <UUID>0B7C2D4E-1F3A-4C5B-9D6E-7F8091A2B3C4</UUID>\n"
         "  <IssueDate>2026-11-30</IssueDate>\n"
         "  <VATApplicable>true</VATApplicable>\n"
         "  <Note Id=\"note\">Dodávka dle objednávky č. 17</Note>\n"
         "  <LocalCurrencyCode>CZK</LocalCurrencyCode>\n"
         "  <LegalMonetaryTotal><PayableAmount>1210.00</PayableAmount></LegalMonetaryTotal>\n"
         "</Invoice>\n";
}

std::string ReplaceOnce(const std::string& text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << "fixture lacks " << from;
  if (at == std::string::npos) return text;
  return text.substr(0, at) + to + text.substr(at + from.size());
}

std::string WriteTempFile(const std::string& content, const std::string& extension) {
  std::string name =
      (std::filesystem::temp_directory_path() / "velnor-sigtest-XXXXXX").string() + extension;
  int fd = mkstemps(name.data(), static_cast<int>(extension.size()));
  Require(fd >= 0, "temporary file");
  close(fd);
  std::ofstream(name, std::ios::binary) << content;
  return name;
}

TTempFile::~TTempFile() {
  std::remove(path.c_str());
}

}  // namespace velnor::testpki
