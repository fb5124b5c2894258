/*
 * Builds a throwaway PKI for the signature tests with OpenSSL, libxml2 and xmlsec: key pairs,
 * certificates, revocation lists, OCSP answers and RFC 3161 timestamp tokens, plus a loopback HTTP
 * server that hands the lists out. TTestPki::Get constructs one shared instance on first use. It
 * makes a temporary data folder, points XDG_DATA_HOME and XDG_CACHE_HOME into it, issues a root,
 * an untrusted CA and a set of leaf certificates, publishes their lists on its server and drops
 * the root PEM into the data folder. Sign and AddTimestamp turn invoice XML into enveloped
 * XML-DSig or XAdES signatures and stamp them, while the free helpers issue further certificates
 * under these identities. The leaves built in the constructor all share one RSA key and differ
 * only in their certificates.
 */
#include "TestPki.h"

#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ocsp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <libxml/c14n.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <openssl/bn.h>
#include <openssl/sha.h>
#include <openssl/ts.h>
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

// Turns any failed OpenSSL, libxml2 or system step into a runtime_error prefixed "test PKI: ".
void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

// Copies the contents of a memory BIO and frees the BIO, so the caller must not touch it
// afterwards.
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

// Parses value in OpenSSL's extension config syntax. The context names both issuer and subject,
// which "hash" and "keyid:always" need. X509_add_ext stores a copy, so the parsed extension is
// freed here. Throws if the value does not parse or cannot be added.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  Require(ext != nullptr && X509_add_ext(cert, ext, -1) == 1, "extension");
  X509_EXTENSION_free(ext);
}

// Times are seconds relative to the moment of issue, negative meaning the past. Callers fill the
// spec by position, so for example a seventh value of true sets timestamping; reordering the
// fields changes what those initialisers mean.
struct TCertSpec {
  std::string commonName;
  long serial = 1;
  bool ca = false;
  long notBeforeSeconds = -3600;  // relative to now
  long notAfterSeconds = 365L * 24 * 3600;
  std::vector<std::string> crlUrls;
  bool timestamping = false;  // a timestamp authority
  std::string ocspUrl = "";   // the responder named in the authority information access
  bool ocspSigning = false;   // a delegated OCSP responder
};

// With a null issuer the certificate is self-signed: the issuer name is its own subject, it is
// signed with its own key, and it gets no authority key identifier. The signature is added last,
// after every extension.
TPkiIdentity MakeIdentity(const TCertSpec& spec, std::shared_ptr<EVP_PKEY> key,
                          const TPkiIdentity* issuer, const std::string& qcStatements = "") {
  TPkiIdentity id;
  id.key = std::move(key);
  id.cert.reset(X509_new());
  X509* cert = id.cert.get();
  // The value 2 denotes an X.509 v3 certificate, which the extensions require.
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
  // Authorities get keyCertSign and cRLSign; every other certificate gets digitalSignature and
  // nonRepudiation.
  AddExtension(cert, issuerCert, NID_basic_constraints,
               spec.ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
  AddExtension(
      cert, issuerCert, NID_key_usage,
      spec.ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,nonRepudiation");
  AddExtension(cert, issuerCert, NID_subject_key_identifier, "hash");
  if (issuer) AddExtension(cert, issuerCert, NID_authority_key_identifier, "keyid:always");
  if (!spec.crlUrls.empty()) {
    std::string points;
    // Two URLs, for example, become "URI:a,URI:b" in one distribution-points extension.
    for (const auto& url : spec.crlUrls) points += (points.empty() ? "URI:" : ",URI:") + url;
    AddExtension(cert, issuerCert, NID_crl_distribution_points, points);
  }
  if (!qcStatements.empty()) AddExtension(cert, issuerCert, NID_qcStatements, qcStatements);
  if (spec.timestamping) AddExtension(cert, issuerCert, NID_ext_key_usage, "critical,timeStamping");
  if (!spec.ocspUrl.empty()) AddExtension(cert, issuerCert, NID_info_access, "OCSP;URI:" + spec.ocspUrl);
  if (spec.ocspSigning) AddExtension(cert, issuerCert, NID_ext_key_usage, "OCSPSigning");
  // Certificates are signed by the issuer's key, or by their own key when self-signed. Any
  // extension changed after this point would break the signature, which is why IssueWithUsage
  // signs again.
  EVP_PKEY* signingKey = issuer ? issuer->key.get() : id.key.get();
  Require(X509_sign(cert, signingKey, EVP_sha256()) > 0, "certificate signing");
  return id;
}

// The list carries the name of nameOf and is signed by signer's key.
X509_CRL* MakeCrl(const TPkiIdentity& nameOf, const TPkiIdentity& signer,
                  const std::vector<std::pair<long, long>>& revokedAt,
                  long nextUpdateSeconds = 7 * 86400) {
  // The name and the signing key come from separate identities, so a list can carry the root's
  // name while being signed by another key, as the forged list is.
  X509_CRL* crl = X509_CRL_new();
  X509_CRL_set_version(crl, 1);
  X509_CRL_set_issuer_name(crl, X509_get_subject_name(nameOf.cert.get()));
  // With the default seven days ahead, this is min(-3600, 0) = -3600, one hour ago. For a list
  // that ran out a day ago (-86400), it is min(-3600, -8 days), eight days ago, so lastUpdate
  // still comes before nextUpdate.
  const long lastUpdateSeconds = std::min(-3600L, nextUpdateSeconds - 7 * 86400);
  ASN1_TIME* t = ASN1_TIME_adj(nullptr, std::time(nullptr), 0, lastUpdateSeconds);
  X509_CRL_set1_lastUpdate(crl, t);
  // The set1 setters store copies, so one ASN1_TIME serves both fields and is freed once.
  ASN1_TIME_adj(t, std::time(nullptr), 0, nextUpdateSeconds);
  X509_CRL_set1_nextUpdate(crl, t);
  ASN1_TIME_free(t);
  // Each pair holds a serial and the revocation moment in seconds relative to now.
  for (auto [serial, when] : revokedAt) {
    X509_REVOKED* entry = X509_REVOKED_new();
    ASN1_INTEGER* number = ASN1_INTEGER_new();
    ASN1_INTEGER_set(number, serial);
    X509_REVOKED_set_serialNumber(entry, number);
    ASN1_INTEGER_free(number);
    ASN1_TIME* date = ASN1_TIME_adj(nullptr, std::time(nullptr), 0, when);
    X509_REVOKED_set_revocationDate(entry, date);
    ASN1_TIME_free(date);
    // add0 hands the entry to the list, so it is not freed here.
    X509_CRL_add0_revoked(crl, entry);
  }
  // Entries are sorted by serial before signing, because the signature covers their order.
  X509_CRL_sort(crl);
  Require(X509_CRL_sign(crl, signer.key.get(), EVP_sha256()) > 0, "list signing");
  return crl;
}

// Marks every serial as revoked 1800 seconds before now.
std::vector<std::pair<long, long>> HalfAnHourAgo(const std::vector<long>& serials) {
  std::vector<std::pair<long, long>> entries;
  for (long serial : serials) entries.emplace_back(serial, -1800);
  return entries;
}

// Returns the DER bytes and leaves the list itself for the caller to free.
std::string CrlDer(X509_CRL* crl) {
  unsigned char* der = nullptr;
  int size = i2d_X509_CRL(crl, &der);
  Require(size > 0, "list encoding");
  std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(size));
  OPENSSL_free(der);
  return bytes;
}

}  // namespace

// Same as DatedListDer, with every revocation dated half an hour ago.
std::string ListDer(const TPkiIdentity& nameOf, const TPkiIdentity& signer,
                    const std::vector<long>& revokedSerials, long nextUpdateSeconds) {
  return DatedListDer(nameOf, signer, HalfAnHourAgo(revokedSerials), nextUpdateSeconds);
}

// Builds, encodes and frees the list in one call; nextUpdateSeconds follows the same rule as
// MakeCrl.
std::string DatedListDer(const TPkiIdentity& nameOf, const TPkiIdentity& signer,
                    const std::vector<std::pair<long, long>>& revokedAt, long nextUpdateSeconds) {
  X509_CRL* crl = MakeCrl(nameOf, signer, revokedAt, nextUpdateSeconds);
  std::string der = CrlDer(crl);
  X509_CRL_free(crl);
  return der;
}

// The address is zero-initialised, so port 0 lets the kernel pick a free loopback port, which
// getsockname then reads back. The thread starts last, so Run sees listener_ and port_ already
// set.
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

// Run polls with a 50 ms timeout, so it notices stop_ after at most that long plus any request in
// progress. Joining before close keeps the thread from using a closed descriptor.
TTinyHttpServer::~TTinyHttpServer() {
  stop_ = true;
  thread_.join();
  close(listener_);
}

// Sets a fixed body for a path. A handler registered with Handle for the same path takes
// precedence.
void TTinyHttpServer::Serve(const std::string& path, const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  bodies_[path] = body;
}

// The handler receives the request body and returns the response body. It runs with the server
// mutex held, so it must not call Serve, Handle or Hits.
void TTinyHttpServer::Handle(const std::string& path,
                             std::function<std::string(const std::string&)> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handlers_[path] = std::move(handler);
}

std::string TTinyHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// operator[] makes a path that was never requested read 0.
int TTinyHttpServer::Hits(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  return hits_[path];
}

// Serves one connection at a time, with one request each, then closes it. Unknown paths get 404,
// and every answer carries Connection: close.
void TTinyHttpServer::Run() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    int client = accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    std::string request;
    char buffer[2048];
    // Reads until the end of the headers, giving up after 2 s of silence or when the peer closes.
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd c{client, POLLIN, 0};
      if (poll(&c, 1, 2000) <= 0) break;
      ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    std::string path;
    // The path is the second token of the request line, for example "/root.crl" from "GET
    // /root.crl HTTP/1.1", including any query string.
    size_t start = request.find(' ');
    if (start != std::string::npos)
      path = request.substr(start + 1, request.find(' ', start + 1) - start - 1);
    // A POST's body, as long as its Content-Length says.
    std::string body;
    const size_t headerEnd = request.find("\r\n\r\n");
    // Only the exact spelling "Content-Length: " is recognised, and only when it appears before
    // the end of the headers.
    const size_t lengthAt = request.find("Content-Length: ");
    if (headerEnd != std::string::npos && lengthAt != std::string::npos && lengthAt < headerEnd) {
      // 16 is the length of "Content-Length: ". stoul stops at the following "\r".
      const size_t length = std::stoul(request.substr(lengthAt + 16));
      // Whatever body bytes already arrived with the headers come first; the loop then reads the
      // rest with the same 2 s limit.
      body = request.substr(headerEnd + 4);
      while (body.size() < length) {
        pollfd c{client, POLLIN, 0};
        if (poll(&c, 1, 2000) <= 0) break;
        ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        body.append(buffer, static_cast<size_t>(n));
      }
    }
    std::string response;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Requests that end in 404 are counted too.
      ++hits_[path];
      auto it = bodies_.find(path);
      auto handler = handlers_.find(path);
      if (handler != handlers_.end()) {
        const std::string answer = handler->second(body);
        response = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(answer.size()) +
                   "\r\nConnection: close\r\n\r\n" + answer;
      } else if (it == bodies_.end()) {
        response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      } else {
        response = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(it->second.size()) +
                   "\r\nConnection: close\r\n\r\n" + it->second;
      }
    }
    size_t sent = 0;
    while (sent < response.size()) {
      // MSG_NOSIGNAL keeps a client that closed early from raising SIGPIPE in the test process.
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

// DER encoding of the certificate, which XAdES hashes for its certificate digest.
std::vector<unsigned char> TPkiIdentity::CertDer() const {
  unsigned char* data = nullptr;
  int size = i2d_X509(cert.get(), &data);
  std::vector<unsigned char> bytes(data, data + size);
  OPENSSL_free(data);
  return bytes;
}

// Authorities get a fresh EC key unless rsaAuthority is set. Everything else reuses the shared
// leaf RSA key. Authorities are valid for ten years, other certificates for one. Calling this
// builds the shared PKI first if it does not exist yet.
TPkiIdentity IssueTestCertificate(const std::string& commonName, long serial, bool ca,
                                  const TPkiIdentity* issuer, const std::string& qcStatements,
                                  bool rsaAuthority) {
  const long years = (ca ? 10 : 1) * 365L * 24 * 3600;
  return MakeIdentity({commonName, serial, ca, -3600, years, {}},
                      ca && !rsaAuthority ? NewKey(false) : TTestPki::Get().leaf.key, issuer, qcStatements);
}

// A one-year, non-CA certificate with the critical timeStamping extended usage, on the shared leaf
// key.
TPkiIdentity IssueTimestampAuthority(const std::string& commonName, long serial,
                                     const TPkiIdentity& issuer) {
  const long year = 365L * 24 * 3600;
  return MakeIdentity({commonName, serial, false, -3600, year, {}, true}, TTestPki::Get().leaf.key,
                      &issuer);
}

// Returns the extension in OpenSSL's "DER:" hex syntax. Each type entry adds 9 bytes, and the type
// sequence content is 8 + 2 + typesLength. With esign alone: typesLength 9, inner length 19
// (0x13), bodyLength 10 + 2 + 8 + 2 + 9 = 31 (0x1F). Adding sscd gives 41. Every combination stays
// below 128, so single-byte lengths suffice.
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

// A function-local static: built once, on first use, and destroyed at program exit.
TTestPki& TTestPki::Get() {
  static TTestPki pki;
  return pki;
}

// mkdtemp replaces the X's in place. setenv changes the environment for the whole process and
// anything it starts afterwards.
TTestPki::TTestPki() {
  char dirTemplate[] = "/tmp/velnor-pki-XXXXXX";
  Require(mkdtemp(dirTemplate) != nullptr, "temporary folder");
  userDataDir = dirTemplate;
  setenv("XDG_DATA_HOME", userDataDir.c_str(), 1);
  // Revocation answers are cached: never in the user's cache, also for the checker's runs.
  setenv("XDG_CACHE_HOME", (userDataDir + "/cache").c_str(), 1);
  // A loopback URL on a port from FreePort rather than on server, for lists that cannot be
  // fetched.
  deadUrl = "http://127.0.0.1:" + std::to_string(velnor::test::FreePort()) + "/gone.crl";

  auto caKey = NewKey(false);
  auto otherKey = NewKey(false);
  auto leafKey = NewKey(true);
  const long year = 365L * 24 * 3600;
  // The authorities stood long before now: signatures are judged at timestamp moments.
  root = MakeIdentity({"Velnor Test Root", 1, true, -3 * year, 10 * year, {}}, caKey, nullptr);
  otherCa =
      MakeIdentity({"Velnor Untrusted CA", 2, true, -3 * year, 10 * year, {}}, otherKey, nullptr);
  const std::string crlUrl = server.Url(crlPath);
  // This leaf has no distribution point, so it has no list to check.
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
  // The first point serves HTML, and the second serves the real list.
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
  // An empty root list whose nextUpdate was a day ago. Its lastUpdate is eight days ago, by the
  // rule in MakeCrl.
  server.Serve("/stale.crl", ListDer(root, root, std::vector<long>{}, -86400));

  const long day = 24 * 3600;
  // RSA, as the qualified timestamp authorities sign.
  tsa = MakeIdentity({"Velnor Test TSA", 0x30, false, -2 * year, 5 * year, {}, true}, NewKey(true),
                     &root);
  untrustedTsa = MakeIdentity({"Velnor Stranger TSA", 0x31, false, -2 * year, 5 * year, {}, true},
                              leafKey, &otherCa);
  // Valid from one year ago until 30 days ago.
  pastLeaf =
      MakeIdentity({"Velnor Past Signer", 0x32, false, -year, -30 * day, {}}, leafKey, &root);
  const std::string datedUrl = server.Url(datedCrlPath);
  revokedEarlyLeaf = MakeIdentity(
      {"Velnor Early Revoked Signer", 0x33, false, -year, year, {datedUrl}}, leafKey, &root);
  revokedLateLeaf = MakeIdentity(
      {"Velnor Late Revoked Signer", 0x34, false, -year, year, {datedUrl}}, leafKey, &root);
  // 0x33 is revoked kStampedDaysAgo + 30 days ago, and 0x34 one hour ago. Both use the same dated
  // list.
  server.Serve(datedCrlPath, DatedListDer(root, root, {{0x33, -(kStampedDaysAgo + 30) * day}, {0x34, -3600}}));

  // Carries the root's name but is signed by otherCa's key.
  X509_CRL* forged = MakeCrl(root, otherCa, {});
  server.Serve("/forged.crl", CrlDer(forged));
  X509_CRL_free(forged);

  // Lists 0x22, 0x27, 0x28 and 0x29, but not 0x23, 0x25 or 0x26. The same list is served as DER at
  // crlPath and as PEM at /root-pem.crl.
  X509_CRL* crl = MakeCrl(root, root, HalfAnHourAgo({0x22, 0x27, 0x28, 0x29}));
  server.Serve(crlPath, CrlDer(crl));
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509_CRL(bio, crl);
  server.Serve("/root-pem.crl", BioText(bio));
  X509_CRL_free(crl);
  server.Serve("/junk.crl", "<html>not a list</html>");

  // Places the root PEM under the data folder that XDG_DATA_HOME now points to.
  std::filesystem::create_directories(userDataDir + "/Velnor/certs");
  std::ofstream(userDataDir + "/Velnor/certs/velnor-test-root.pem") << root.CertPem();
}

// Errors go into ec instead of throwing, so cleanup at exit never aborts the process.
TTestPki::~TTestPki() {
  std::error_code ec;
  std::filesystem::remove_all(userDataDir, ec);
}

namespace {

const xmlChar* kXades = BAD_CAST "http://uri.etsi.org/01903/v1.3.2#";

// EVP_EncodeBlock writes 4 characters for every 3 bytes, plus a NUL. A 32-byte hash needs 44 + 1.
// The resize keeps only the returned length, which drops the NUL.
std::string Base64(const std::string& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  text.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                                  static_cast<int>(bytes.size()))));
  return text;
}

// Finds the XAdES namespace by URI in scope, so parent must sit under the QualifyingProperties
// element that declares it. Empty text adds no text child.
xmlNodePtr AddXades(xmlNodePtr parent, const char* name, const std::string& text = "") {
  xmlNsPtr ns = xmlSearchNsByHref(parent->doc, parent, kXades);
  return xmlNewTextChild(parent, ns, BAD_CAST name, text.empty() ? nullptr : BAD_CAST text.c_str());
}

// The DSig namespace is found in scope from the enclosing Signature element.
xmlNodePtr AddDsig(xmlNodePtr parent, const char* name, const std::string& text = "") {
  xmlNsPtr ns = xmlSearchNsByHref(parent->doc, parent, xmlSecDSigNs);
  return xmlNewTextChild(parent, ns, BAD_CAST name, text.empty() ? nullptr : BAD_CAST text.c_str());
}

// QualifyingProperties as XAdES-BES has them, in an Object of the signature.
void AddQualifyingProperties(xmlDocPtr doc, xmlNodePtr sig, const std::string& n,
                             const TPkiIdentity& named, const TSignOptions& options) {
  // This Reference is added before the Object that holds the properties it points to. Its Type
  // marks it as covering SignedProperties.
  const std::string spId = "sp-" + n;
  if (options.referenceSignedProperties) {
    xmlSecTmplSignatureAddReference(sig, xmlSecTransformSha256Id, nullptr,
                                    BAD_CAST("#" + spId).c_str(),
                                    BAD_CAST "http://uri.etsi.org/01903#SignedProperties");
  }
  xmlNodePtr object = xmlSecTmplSignatureAddObject(sig, nullptr, nullptr, nullptr);
  // Created without a namespace, then given its own declaration with the prefix "xades", which
  // later AddXades calls find.
  xmlNodePtr qp = xmlNewChild(object, nullptr, BAD_CAST "QualifyingProperties", nullptr);
  xmlSetNs(qp, xmlNewNs(qp, kXades, BAD_CAST "xades"));
  // Must match the signature Id "sig-n" that Sign sets when xades is on.
  xmlNewProp(qp, BAD_CAST "Target", BAD_CAST("#sig-" + n).c_str());
  xmlNodePtr sp = AddXades(qp, "SignedProperties");
  xmlNewProp(sp, BAD_CAST "Id", BAD_CAST spId.c_str());
  xmlNodePtr ssp = AddXades(sp, "SignedSignatureProperties");
  AddXades(ssp, "SigningTime", options.signingTime);
  xmlNodePtr cert = AddXades(AddXades(ssp, "SigningCertificate"), "Cert");
  xmlNodePtr digest = AddXades(cert, "CertDigest");
  xmlNewProp(AddDsig(digest, "DigestMethod"), BAD_CAST "Algorithm",
             BAD_CAST "http://www.w3.org/2001/04/xmlenc#sha256");
  // The digest covers the named certificate, which Sign can set to one other than the signing
  // certificate.
  std::vector<unsigned char> der = named.CertDer();
  unsigned char hash[32];
  SHA256(der.data(), der.size(), hash);
  AddDsig(digest, "DigestValue", Base64(std::string(reinterpret_cast<char*>(hash), sizeof hash)));
  xmlNodePtr issuerSerial = AddXades(cert, "IssuerSerial");
  BIO* bio = BIO_new(BIO_s_mem());
  X509_NAME_print_ex(bio, X509_get_issuer_name(named.cert.get()), 0, XN_FLAG_RFC2253);
  AddDsig(issuerSerial, "X509IssuerName", BioText(bio));
  // Written in decimal: serial 0x01A23F, for example, becomes "107071".
  BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(named.cert.get()), nullptr);
  char* decimal = BN_bn2dec(serial);
  AddDsig(issuerSerial, "X509SerialNumber", decimal);
  OPENSSL_free(decimal);
  BN_free(serial);
  xmlNodePtr format = AddXades(AddXades(sp, "SignedDataObjectProperties"), "DataObjectFormat");
  // Points at the document Reference, whose Id Sign sets to "ref-doc-n".
  xmlNewProp(format, BAD_CAST "ObjectReference", BAD_CAST("#ref-doc-" + n).c_str());
  AddXades(format, "MimeType", "application/xml");
  static const xmlChar* ids[] = {BAD_CAST "Id", nullptr};
  // Registers the new Id attributes so "#sp-n" resolves when xmlsec computes the digests.
  xmlSecAddIDs(doc, xmlDocGetRootElement(doc), ids);
}

std::string DumpDoc(xmlDocPtr doc) {
  xmlChar* out = nullptr;
  int outSize = 0;
  xmlDocDumpMemoryEnc(doc, &out, &outSize, "UTF-8");
  std::string result(reinterpret_cast<char*>(out), static_cast<size_t>(outSize));
  xmlFree(out);
  return result;
}

// OpenSSL asks this callback for the current time. It returns the fixed moment passed as data,
// with zero microseconds, so the token bears that moment.
int NowPlus(TS_RESP_CTX*, void* data, long* sec, long* usec) {
  *sec = static_cast<long>(*static_cast<std::time_t*>(data));
  *usec = 0;
  return 1;
}

}  // namespace

// Builds an in-memory request for the SHA-256 of bytes, asking for the signer certificate to be
// included, and answers it locally with authority's key at moment at. Returns only the DER PKCS#7
// token, not the whole response.
std::string TimestampToken(const std::string& bytes, const TPkiIdentity& authority, std::time_t at) {
  unsigned char hash[32];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), hash);
  TS_MSG_IMPRINT* imprint = TS_MSG_IMPRINT_new();
  X509_ALGOR* algo = X509_ALGOR_new();
  X509_ALGOR_set0(algo, OBJ_nid2obj(NID_sha256), V_ASN1_NULL, nullptr);
  TS_MSG_IMPRINT_set_algo(imprint, algo);
  TS_MSG_IMPRINT_set_msg(imprint, hash, sizeof hash);
  TS_REQ* request = TS_REQ_new();
  TS_REQ_set_version(request, 1);
  TS_REQ_set_msg_imprint(request, imprint);
  TS_REQ_set_cert_req(request, 1);
  BIO* requestBio = BIO_new(BIO_s_mem());
  i2d_TS_REQ_bio(requestBio, request);

  TS_RESP_CTX* ctx = TS_RESP_CTX_new();
  Require(TS_RESP_CTX_set_signer_cert(ctx, authority.cert.get()) == 1, "timestamp authority");
  TS_RESP_CTX_set_signer_key(ctx, authority.key.get());
  ASN1_OBJECT* policy = OBJ_txt2obj("1.3.6.1.4.1.99999.1", 1);
  TS_RESP_CTX_set_def_policy(ctx, policy);
  TS_RESP_CTX_add_md(ctx, EVP_sha256());
  // Points at the argument at, which lives until the response is created a few lines below.
  TS_RESP_CTX_set_time_cb(ctx, NowPlus, &at);
  TS_RESP* response = TS_RESP_create_response(ctx, requestBio);
  Require(response != nullptr && TS_RESP_get_token(response) != nullptr, "timestamp");
  unsigned char* der = nullptr;
  int size = i2d_PKCS7(TS_RESP_get_token(response), &der);
  std::string token(reinterpret_cast<char*>(der), static_cast<size_t>(size));
  OPENSSL_free(der);
  TS_RESP_free(response);
  ASN1_OBJECT_free(policy);
  TS_RESP_CTX_free(ctx);
  BIO_free(requestBio);
  TS_REQ_free(request);
  TS_MSG_IMPRINT_free(imprint);
  X509_ALGOR_free(algo);
  return token;
}

// The signature value is canonicalised through an XPath node set, as the standard defines
// it, not through a subtree walk.
std::string TTestPki::AddTimestamp(const std::string& xml, int signatureIndex,
                                   const TPkiIdentity& authority, std::time_t at,
                                   TStampCover cover) {
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "invoice.xml", nullptr,
                                XML_PARSE_NONET);
  Require(doc != nullptr, "parse");
  xmlXPathContextPtr xpath = xmlXPathNewContext(doc);
  xmlXPathRegisterNs(xpath, BAD_CAST "ds", xmlSecDSigNs);
  xmlXPathRegisterNs(xpath, BAD_CAST "xades", kXades);
  // signatureIndex is zero-based and XPath positions start at 1, so index 0 selects
  // "(//ds:Signature)[1]".
  const std::string sig = "(//ds:Signature)[" + std::to_string(signatureIndex + 1) + "]";
  const std::string value = sig + "/ds:SignatureValue/descendant-or-self::";
  // Selects the SignatureValue element and its descendants, with their attributes and namespace
  // nodes. Canonicalising this node set gives the bytes the token's imprint hashes.
  xmlXPathObjectPtr nodes = xmlXPathEvalExpression(
      BAD_CAST(value + "node() | " + value + "*/@* | " + value + "*/namespace::*").c_str(), xpath);
  Require(nodes != nullptr && nodes->nodesetval != nullptr, "signature value");
  xmlChar* c14n = nullptr;
  int size = xmlC14NDocDumpMemory(doc, nodes->nodesetval, XML_C14N_1_0, nullptr, 0, &c14n);
  Require(size > 0, "canonical signature value");
  std::string covered(reinterpret_cast<char*>(c14n), static_cast<size_t>(size));
  xmlFree(c14n);
  xmlXPathFreeObject(nodes);
  // otherBytes adds a space, so the token hashes bytes that differ from the canonical signature
  // value.
  if (cover == TStampCover::otherBytes) covered += " ";

  xmlXPathObjectPtr qpFound =
      xmlXPathEvalExpression(BAD_CAST(sig + "/ds:Object/xades:QualifyingProperties").c_str(), xpath);
  // Requires exactly one QualifyingProperties, so the signature must have been made with the xades
  // option.
  Require(qpFound && qpFound->nodesetval && qpFound->nodesetval->nodeNr == 1, "QualifyingProperties");
  xmlNodePtr qp = qpFound->nodesetval->nodeTab[0];
  xmlXPathFreeObject(qpFound);
  xmlXPathFreeContext(xpath);
  xmlNodePtr unsignedProps = nullptr;
  // Takes the first child of any existing UnsignedProperties, so the stamp goes next to earlier
  // stamps instead of into a second container.
  for (xmlNodePtr c = qp->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST "UnsignedProperties"))
      unsignedProps = c->children;
  if (unsignedProps == nullptr)
    unsignedProps = AddXades(AddXades(qp, "UnsignedProperties"), "UnsignedSignatureProperties");
  xmlNodePtr stamp = AddXades(unsignedProps, "SignatureTimeStamp");
  // Declares the ds prefix on the stamp, so the search below finds the DSig namespace for
  // CanonicalizationMethod.
  xmlNewNs(stamp, xmlSecDSigNs, BAD_CAST "ds");
  xmlNodePtr method = xmlNewChild(stamp, xmlSearchNsByHref(doc, stamp, xmlSecDSigNs),
                                  BAD_CAST "CanonicalizationMethod", nullptr);
  xmlNewProp(method, BAD_CAST "Algorithm", BAD_CAST "http://www.w3.org/TR/2001/REC-xml-c14n-20010315");
  AddXades(stamp, "EncapsulatedTimeStamp", Base64(TimestampToken(covered, authority, at)));
  std::string result = DumpDoc(doc);
  xmlFreeDoc(doc);
  return result;
}

// libraries stays alive for the whole call. The result is the document with one more Signature
// appended to its root.
std::string TTestPki::Sign(const std::string& xml, const TPkiIdentity& signer,
                           const TSignOptions& options) {
  TXmlSigLibraries libraries;
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "invoice.xml", nullptr,
                                XML_PARSE_NONET);
  Require(doc != nullptr, "parse");
  xmlNodePtr root = xmlDocGetRootElement(doc);
  static const xmlChar* ids[] = {BAD_CAST "Id", nullptr};
  // Registers the input's Id attributes, so references such as "#note" resolve.
  xmlSecAddIDs(doc, root, ids);
  // One counter across all calls on the shared instance, so Ids stay unique when a document is
  // signed again.
  const std::string n = std::to_string(++signatures_);
  const std::string sigId = "sig-" + n;
  xmlNodePtr sig = xmlSecTmplSignatureCreate(doc, xmlSecTransformInclC14NId,
                                             xmlSecTransformRsaSha256Id,
                                             options.xades ? BAD_CAST sigId.c_str() : nullptr);
  // Appended as the last child of the root, so a second signature comes after the first.
  xmlAddChild(root, sig);
  const std::string refId = "ref-doc-" + n;
  xmlNodePtr ref = xmlSecTmplSignatureAddReference(sig, xmlSecTransformSha256Id,
                                                   options.xades ? BAD_CAST refId.c_str() : nullptr,
                                                   BAD_CAST options.uri.c_str(), nullptr);
  // The enveloped transform removes the Signature containing this reference from the digested
  // data.
  if (options.enveloped) xmlSecTmplReferenceAddTransform(ref, xmlSecTransformEnvelopedId);
  if (!options.xpathFilter.empty()) {
    xmlNodePtr filter = xmlSecTmplReferenceAddTransform(ref, xmlSecTransformXPathId);
    // Makes the prefix "dsig" usable in the filter expression.
    const xmlChar* spaces[] = {BAD_CAST "dsig", xmlSecDSigNs, nullptr};
    Require(xmlSecTmplTransformAddXPath(filter, BAD_CAST options.xpathFilter.c_str(), spaces) >= 0,
            "XPath filter");
  }
  if (options.xades) AddQualifyingProperties(doc, sig, n, options.signingCertificate ? *options.signingCertificate : signer, options);
  xmlNodePtr keyInfo = xmlSecTmplSignatureEnsureKeyInfo(sig, nullptr);
  // With an embedded certificate, X509Data is filled from the key's certificates during signing.
  // Otherwise only the KeyName "signer" is written.
  if (options.embedCertificate) {
    xmlSecTmplX509DataAddCertificate(xmlSecTmplKeyInfoAddX509Data(keyInfo));
  } else {
    xmlSecTmplKeyInfoAddKeyName(keyInfo, BAD_CAST "signer");
  }

  BIO* bio = BIO_new(BIO_s_mem());
  // The private key is written as unencrypted PEM only to load it into xmlsec.
  PEM_write_bio_PrivateKey(bio, signer.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  std::string keyPem = BioText(bio);
  std::string certPem = signer.CertPem();
  xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(nullptr);
  ctx->signKey = xmlSecCryptoAppKeyLoadMemory(reinterpret_cast<const xmlSecByte*>(keyPem.data()),
                                              static_cast<xmlSecSize>(keyPem.size()),
                                              xmlSecKeyDataFormatPem, nullptr, nullptr, nullptr);
  Require(ctx->signKey != nullptr, "key load");
  std::vector<std::string> chain;
  // Sets the order in which certificates are attached to the key: optionally the root first, then
  // the signer, then every carried certificate.
  if (options.rootBeforeSigner) chain.push_back(this->root.CertPem());
  chain.push_back(certPem);
  for (const TPkiIdentity* other : options.carry) chain.push_back(other->CertPem());
  for (const std::string& pem : chain) {
    Require(xmlSecCryptoAppKeyCertLoadMemory(
                ctx->signKey, reinterpret_cast<const xmlSecByte*>(pem.data()),
                static_cast<xmlSecSize>(pem.size()), xmlSecKeyDataFormatPem) >= 0,
            "certificate load");
  }
  Require(xmlSecDSigCtxSign(ctx, sig) >= 0, "signing");
  xmlSecDSigCtxDestroy(ctx);
  std::string result = DumpDoc(doc);
  xmlFreeDoc(doc);
  return result;
}

// Returns an empty string when the request does not parse. The answer reports every single request
// it holds, echoes the nonce, and is signed by responder, whose certificate it includes.
std::string OcspAnswer(const std::string& requestDer, const TPkiIdentity& responder,
                       const std::vector<long>& revoked, TAnswerKind kind) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(requestDer.data());
  OCSP_REQUEST* request = d2i_OCSP_REQUEST(nullptr, &p, static_cast<long>(requestDer.size()));
  if (request == nullptr) return {};
  OCSP_BASICRESP* basic = OCSP_BASICRESP_new();
  const long day = 24 * 3600;
  // Stale answers ran from eight days ago until one day ago. Others run from a minute ago until a
  // day ahead.
  ASN1_TIME* thisUpdate = X509_gmtime_adj(nullptr, kind == TAnswerKind::stale ? -8 * day : -60);
  ASN1_TIME* nextUpdate = X509_gmtime_adj(nullptr, kind == TAnswerKind::stale ? -day : day);
  ASN1_TIME* revokedAt = X509_gmtime_adj(nullptr, -1800);
  for (int i = 0; i < OCSP_request_onereq_count(request); ++i) {
    OCSP_CERTID* id = OCSP_onereq_get0_id(OCSP_request_onereq_get0(request, i));
    ASN1_INTEGER* serial = nullptr;
    OCSP_id_get0_info(nullptr, nullptr, nullptr, &serial, id);
    const long number = ASN1_INTEGER_get(serial);
    // A serial counts as revoked only when it is listed and kind is genuine; every other kind
    // reports good for all serials.
    const bool isRevoked = std::find(revoked.begin(), revoked.end(), number) != revoked.end() &&
                           kind == TAnswerKind::genuine;  // the attacks claim "good"
    OCSP_basic_add1_status(basic, id, isRevoked ? V_OCSP_CERTSTATUS_REVOKED : V_OCSP_CERTSTATUS_GOOD,
                           isRevoked ? OCSP_REVOKED_STATUS_KEYCOMPROMISE : -1,
                           isRevoked ? revokedAt : nullptr, thisUpdate, nextUpdate);
  }
  OCSP_copy_nonce(basic, request);
  STACK_OF(X509)* certs = sk_X509_new_null();
  sk_X509_push(certs, responder.cert.get());
  OCSP_basic_sign(basic, responder.cert.get(), responder.key.get(), EVP_sha256(), certs, 0);
  OCSP_RESPONSE* response = OCSP_response_create(OCSP_RESPONSE_STATUS_SUCCESSFUL, basic);
  unsigned char* der = nullptr;
  const int size = i2d_OCSP_RESPONSE(response, &der);
  // A failed encoding yields an empty answer.
  std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(size > 0 ? size : 0));
  OPENSSL_free(der);
  OCSP_RESPONSE_free(response);
  sk_X509_free(certs);
  OCSP_BASICRESP_free(basic);
  OCSP_REQUEST_free(request);
  ASN1_TIME_free(thisUpdate);
  ASN1_TIME_free(nextUpdate);
  ASN1_TIME_free(revokedAt);
  return out;
}

// Authorities and OCSP signers get fresh EC keys, and other certificates the shared leaf key.
// Every certificate is valid for one year. An empty crl or ocsp adds no distribution point or
// access entry.
TPkiIdentity Issue(const TSpec& spec, const TPkiIdentity& issuer) {
  auto key = spec.ca || spec.ocspSigning ? NewKey(false) : TTestPki::Get().leaf.key;
  TCertSpec cert{spec.name, spec.serial, spec.ca, -3600, 365L * 24 * 3600, {}};
  if (!spec.crl.empty()) cert.crlUrls.push_back(spec.crl);
  cert.ocspUrl = spec.ocsp;
  cert.ocspSigning = spec.ocspSigning;
  return MakeIdentity(cert, key, &issuer);
}

// The id is inserted without escaping. The Note carries Id "note" so a signature can reference it.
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

// Replaces only the first occurrence. A missing text is a non-fatal test failure and returns the
// input unchanged.
std::string ReplaceOnce(const std::string& text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << "fixture lacks " << from;
  if (at == std::string::npos) return text;
  return text.substr(0, at) + to + text.substr(at + from.size());
}

// mkstemps fills the X's while keeping the extension as a suffix and creates the file. The file is
// then reopened in binary mode to write the content.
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

// Removes the key usage extension that IssueTestCertificate added, so an empty keyUsage leaves
// none. The certificate is signed again with issuer's key because changing extensions broke the
// first signature.
TPkiIdentity IssueWithUsage(const std::string& commonName, long serial, const TPkiIdentity& issuer,
                            const std::string& keyUsage, const std::string& extKeyUsage, bool ca) {
  TPkiIdentity id = IssueTestCertificate(commonName, serial, ca, &issuer);
  X509* cert = id.cert.get();
  X509_EXTENSION* old = X509_delete_ext(cert, X509_get_ext_by_NID(cert, NID_key_usage, -1));
  X509_EXTENSION_free(old);
  if (!keyUsage.empty()) AddExtension(cert, issuer.cert.get(), NID_key_usage, keyUsage);
  if (!extKeyUsage.empty()) AddExtension(cert, issuer.cert.get(), NID_ext_key_usage, extKeyUsage);
  Require(X509_sign(cert, issuer.key.get(), EVP_sha256()) > 0, "certificate signing");
  return id;
}

}  // namespace velnor::testpki
