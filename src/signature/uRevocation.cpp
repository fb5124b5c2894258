/*
 * Decides whether a signer's certificate and the authorities above it are revoked, counting only
 * OCSP answers and revocation lists authenticated with the key of the next certificate in a chain
 * built to a trusted anchor. SetCertificate keeps its own reference, reads the certificate's
 * addresses and builds that chain with BuildRevocationChain. Check then runs CheckOne for each
 * certificate below the anchor, which tries OCSP and then lists, each first from the cache and
 * then over HTTP, and Adopt copies the deciding row into the object's fields for the getters and
 * StatusText. The cache is state shared by every instance under gCacheLock: a map in memory plus
 * one file per entry, read back and re-authenticated on every use. Check must follow
 * SetCertificate, and it runs only once per certificate.
 */
#include "signature/uRevocation.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "core/uExceptions.h"
#include "net/uHttp.h"
#include "settings/uFunc.h"
#include "settings/uTranslate.h"
#include "signature/uTrustedList.h"

namespace velnor {

namespace {

// Clocks of responders and of this machine differ a little.
constexpr std::time_t kClockSkew = 300;
// A fresh OCSP answer without NextUpdate must be this recent (it is not cached).
constexpr std::time_t kOcspMaxAge = 3600;
// Byte limits handed to Download as maxBytes: 64 MiB for a revocation list and 1 MiB for an OCSP
// response.
constexpr std::int64_t kMaxListBytes = 64LL * 1024 * 1024;
constexpr std::int64_t kMaxOcspBytes = 1024 * 1024;
// Bounds the steps up in BuildRevocationChain, so a chain holds at most 9 certificates: the signer
// plus eight more.
constexpr int kMaxChainDepth = 8;

// Seconds since the epoch to a local TDateTime; 0 and any failed conversion both give 0, so "no
// time" stays 0 through Adopt.
TDateTime UnixToLocal(std::time_t value) {
  std::tm parts{};
  TDateTime date = 0;
  if (value == 0 || localtime_r(&value, &parts) == nullptr ||
      !TryEncodeDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, date)) {
    return 0;
  }
  return date + EncodeTime(parts.tm_hour, parts.tm_min, parts.tm_sec, 0);
}

// "d.m.yyyy hh:nn:ss"
std::string Text(TDateTime value) {
  // Day and month are not zero-padded but the time is, so the fifth of March at 9:07 prints as
  // 5.3.<year> 09:07:00.
  DateParts p = DecodeDateTime(value);
  char text[48];
  std::snprintf(text, sizeof text, "%d.%d.%d %02d:%02d:%02d", p.day, p.month, p.year, p.hour,
                p.minute, p.second);
  return text;
}

// Lets CrlPtr release a parsed list with X509_CRL_free.
struct CrlDeleter {
  void operator()(X509_CRL* crl) const { X509_CRL_free(crl); }
};
using CrlPtr = std::unique_ptr<X509_CRL, CrlDeleter>;

// Tries DER first and then PEM, and returns null when both fail; the error queue is cleared so a
// failed attempt leaves nothing behind for later OpenSSL calls.
CrlPtr CrlFromBytes(const std::string& data) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data());
  CrlPtr crl(d2i_X509_CRL(nullptr, &p, static_cast<long>(data.size())));
  if (!crl) {
    BIO* bio = BIO_new_mem_buf(data.data(), static_cast<int>(data.size()));
    if (bio != nullptr) {
      crl.reset(PEM_read_bio_X509_CRL(bio, nullptr, nullptr, nullptr));
      BIO_free(bio);
    }
  }
  ERR_clear_error();
  return crl;
}

// Raises the reference count before wrapping, so the returned pointer holds a reference of its
// own; a null certificate or a failed up-ref gives an empty pointer.
X509Ptr Ref(X509* cert) {
  return X509Ptr(cert != nullptr && X509_up_ref(cert) == 1 ? cert : nullptr);
}

// Requires both the name and extension match of X509_check_issued and a signature that verifies
// with the issuer's public key, so a certificate that merely names the issuer is not enough.
bool SignedBy(X509* cert, X509* issuer) {
  EVP_PKEY* key = X509_get0_pubkey(issuer);
  const bool ok = key != nullptr && X509_check_issued(issuer, cert) == X509_V_OK &&
                  X509_verify(cert, key) == 1;
  ERR_clear_error();
  return ok;
}

// The skew applies only to notBefore: a certificate starting at now+200 passes and one starting at
// now+400 fails, while notAfter must lie strictly after now.
bool Within(X509* cert, std::time_t now) {
  std::time_t from = 0, to = 0;
  return Asn1TimeToUnix(X509_get0_notBefore(cert), from) &&
         Asn1TimeToUnix(X509_get0_notAfter(cert), to) && from <= now + kClockSkew && now < to;
}

// Lowercase, two characters per byte: the bytes 0xAB 0x01 give "ab01".
std::string Hex(const unsigned char* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += digits[data[i] >> 4];
    text += digits[data[i] & 0x0F];
  }
  return text;
}

// ---------------------------------------------------------------- the answers' cache

std::mutex gCacheLock;
// One cache entry: until is the expiry in Unix seconds and data is the raw answer, without the
// file header.
struct TCached {
  std::time_t until = 0;
  std::string data;
};
// Keyed by the file path that CachePath derives, not by the raw key, and guarded by gCacheLock; an
// entry leaves only when a lookup finds it expired.
std::map<std::string, TCached> gMemory;  // by file path

// SHA-256 of the key as 64 hex characters plus ".der", so an address with any characters still
// maps to a plain file name inside the cache directory.
std::string CachePath(const std::string& key) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(key.data(), key.size(), digest, &size, EVP_sha256(), nullptr);
  return RevocationCacheDir() + "/" + Hex(digest, size) + ".der";
}

// A cache file is these 4 bytes, then 8 bytes of big-endian expiry, then the data: a 12-byte
// header.
constexpr char kCacheMagic[4] = {'V', 'R', 'C', '1'};

// Memory first, then disk; an expired memory entry is dropped and the disk file is consulted in
// its place. The lock is held across the file read as well.
bool CacheGet(const std::string& key, std::string& data) {
  const std::string path = CachePath(key);
  const std::time_t now = std::time(nullptr);
  std::lock_guard<std::mutex> lock(gCacheLock);
  auto it = gMemory.find(path);
  if (it != gMemory.end()) {
    if (it->second.until > now) {
      data = it->second.data;
      return true;
    }
    gMemory.erase(it);
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that is too short or has the wrong magic counts as a miss and stays on disk until a
  // later CachePut renames over it.
  if (file.size() < 12 || file.compare(0, 4, kCacheMagic, 4) != 0) return false;
  std::uint64_t until = 0;
  // Big-endian decode: seven zero bytes followed by 0x01 give 1, and a header ending in 01 00
  // gives 256.
  for (int i = 0; i < 8; ++i) until = until << 8 | static_cast<unsigned char>(file[4 + i]);
  // An expired file is deleted so the next lookup does not read it again.
  if (static_cast<std::time_t>(until) <= now) {
    std::remove(path.c_str());
    return false;
  }
  data = file.substr(12);
  // Promotes the disk entry into memory so later lookups skip the file.
  gMemory[path] = {static_cast<std::time_t>(until), data};
  return true;
}

// Whatever a cached answer holds, it is authenticated again when read: the cache only
// saves the download.
void CachePut(const std::string& key, const std::string& data, std::time_t until) {
  // An expiry that is already past is not stored at all, and that includes 0; a revocation list
  // reaching this point always carries a NextUpdate, because ReadList rejects one without it.
  if (until <= std::time(nullptr)) return;
  const std::string path = CachePath(key);
  std::lock_guard<std::mutex> lock(gCacheLock);
  // Memory is updated before any file work, so the entry serves this process even when the disk
  // write fails.
  gMemory[path] = {until, data};
  std::error_code ec;
  const std::string dir = RevocationCacheDir();
  // Errors here are ignored; if the directory cannot be made, mkstemp fails and the entry lives
  // only in memory.
  std::filesystem::create_directories(dir, ec);
  ::chmod(dir.c_str(), 0700);
  // The data is written to a unique temporary file and then renamed over the final path, so a
  // concurrent reader sees either the old file or the whole new one, never a partial write.
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(temp.data());  // 0600
  if (fd < 0) return;
  std::string file(kCacheMagic, 4);
  // The expiry is written most significant byte first, mirroring the decoding loop in CacheGet.
  for (int i = 7; i >= 0; --i) file += static_cast<char>(static_cast<std::uint64_t>(until) >> (8 * i) & 0xFF);
  file += data;
  bool ok = ::write(fd, file.data(), file.size()) == static_cast<ssize_t>(file.size());
  ok = ::close(fd) == 0 && ok;
  // After a short write, a failed close or a failed rename, the temporary file is removed.
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) std::remove(temp.c_str());
}

// A non-empty body is sent with the OCSP request content type; the connect timeout is 10 s and the
// total 30 s. ok reports success, and the body is returned only on success.
std::string Download(const std::string& url, const std::string& body, std::int64_t maxBytes,
                     const std::function<bool()>& abort, bool& ok) {
  THttpRequest request;
  request.url = url;
  request.abort = abort;
  request.maxBytes = maxBytes;
  request.connectTimeoutMs = 10000;
  request.totalTimeoutMs = 30000;
  if (!body.empty()) {
    request.body = body;
    request.contentType = "application/ocsp-request";
  }
  THttpResponse response = HttpFetch(request);
  ok = response.ok();
  return ok ? std::move(response.body) : std::string();
}

struct OcspCertIdDeleter {
  void operator()(OCSP_CERTID* id) const { OCSP_CERTID_free(id); }
};
using CertIdPtr = std::unique_ptr<OCSP_CERTID, OcspCertIdDeleter>;

std::vector<std::string> Uris(GENERAL_NAMES* names) {
  std::vector<std::string> out;
  for (int j = 0; j < sk_GENERAL_NAME_num(names); ++j) {
    GENERAL_NAME* name = sk_GENERAL_NAME_value(names, j);
    if (name->type != GEN_URI) continue;
    const ASN1_IA5STRING* uri = name->d.uniformResourceIdentifier;
    out.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(uri)),
                     static_cast<size_t>(ASN1_STRING_length(uri)));
  }
  return out;
}

// Throws EVelnor for an extension that is there but cannot be read.
template <typename T>
T* Extension(X509* cert, int nid) {
  // critical stays -1 only when the extension is absent; a null result with any other value means
  // it is present but failed to decode, and the first queued OpenSSL error becomes the exception
  // text. The caller owns and frees the value that is returned.
  int critical = -1;
  auto* value = static_cast<T*>(X509_get_ext_d2i(cert, nid, &critical, nullptr));
  if (value == nullptr && critical != -1) {
    unsigned long code = ERR_get_error();
    char text[256] = "";
    ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    throw EVelnor(text);
  }
  return value;
}

// Replaces both vectors: list addresses from the CRL distribution points and OCSP addresses from
// authority information access. It may throw from Extension, and if the first extension throws
// both vectors are left empty.
void AddressesOf(X509* cert, std::vector<std::string>& lists, std::vector<std::string>& ocsp) {
  lists.clear();
  ocsp.clear();
  if (auto* points = Extension<CRL_DIST_POINTS>(cert, NID_crl_distribution_points)) {
    for (int i = 0; i < sk_DIST_POINT_num(points); ++i) {
      DIST_POINT* point = sk_DIST_POINT_value(points, i);
      // Type 0 is a full name; distribution points given relative to the issuer's name are
      // skipped.
      if (point->distpoint == nullptr || point->distpoint->type != 0) continue;  // full names only
      for (auto& uri : Uris(point->distpoint->name.fullname)) lists.push_back(std::move(uri));
    }
    CRL_DIST_POINTS_free(points);
  }
  if (auto* info = Extension<AUTHORITY_INFO_ACCESS>(cert, NID_info_access)) {
    for (int i = 0; i < sk_ACCESS_DESCRIPTION_num(info); ++i) {
      ACCESS_DESCRIPTION* ad = sk_ACCESS_DESCRIPTION_value(info, i);
      // Only OCSP access descriptions with a URI location count; CA-issuer entries and other
      // methods are skipped.
      if (OBJ_obj2nid(ad->method) != NID_ad_OCSP || ad->location->type != GEN_URI) continue;
      const ASN1_IA5STRING* uri = ad->location->d.uniformResourceIdentifier;
      ocsp.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(uri)),
                        static_cast<size_t>(ASN1_STRING_length(uri)));
    }
    AUTHORITY_INFO_ACCESS_free(info);
  }
}

// Keeps the first kRevocationAddressesPerKind addresses in their original order: five addresses
// become the first three.
template <typename T>
std::vector<T> FirstFew(const std::vector<T>& all) {
  return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(
                                         std::min(all.size(), kRevocationAddressesPerKind))};
}

}  // namespace

// Only an absolute XDG_CACHE_HOME is used; a relative or empty value falls back to HOME, and a
// HOME that is missing or relative falls back to /tmp.
std::string RevocationCacheDir() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') return std::string(cache) + "/Velnor/revocation";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && home[0] == '/' ? home : "/tmp") + "/.cache/Velnor/revocation";
}

// A null signer gives an empty chain that is not anchored.
TRevocationChain BuildRevocationChain(X509* signer, const std::vector<X509*>& carried) {
  TRevocationChain chain;
  if (signer == nullptr) return chain;
  chain.certificates.push_back(Ref(signer));
  // Null when trusted lists are switched off, which leaves FindTrustedIssuer as the only anchor
  // source.
  TTrustIndexPtr index = TrustedListsEnabled() ? CurrentTrustIndex() : nullptr;
  // Up through the carried certificates first (cheap), then to an anchor: a lookup in the
  // stores costs more than the rest of the check.
  for (int depth = 0; depth < kMaxChainDepth; ++depth) {
    // Each pass extends the chain from its current top, either with a carried certificate or with
    // an anchor that ends the loop.
    X509* current = chain.certificates.back().get();
    X509* next = nullptr;
    for (X509* candidate : carried) {
      bool inChain = false;
      // Skips candidates already in the chain, so two carried certificates that issue each other
      // cannot loop until the depth limit.
      for (const auto& c : chain.certificates) inChain = inChain || X509_cmp(c.get(), candidate) == 0;
      // A self-signed carried certificate is never taken, so a root shipped inside the document
      // cannot anchor the chain; anchors come only from the lookups below.
      if (!inChain && X509_check_issued(candidate, candidate) != X509_V_OK && SignedBy(current, candidate)) {
        next = candidate;
        break;
      }
    }
    if (next != nullptr) {
      chain.certificates.push_back(Ref(next));
      continue;
    }
    // An anchor from FindTrustedIssuer is kept only if its key verifies the current certificate;
    // when it is empty or rejected, the trusted-list index is asked instead.
    X509Ptr anchor = FindTrustedIssuer(current);
    if (anchor && !SignedBy(current, anchor.get())) anchor.reset();
    if (!anchor && index) anchor = index->IssuerOf(current);
    if (anchor) {
      chain.certificates.push_back(std::move(anchor));
      chain.anchored = true;
    }
    // The loop stops after the first anchor lookup whether or not one was found, so an unanchored
    // chain ends at the last carried certificate.
    break;
  }
  ERR_clear_error();
  return chain;
}

// Every rejection returns the default state, unusable, through done, which frees the response, the
// basic response and the extra stack on every path.
TOcspAnswer CheckOcspResponse(const std::string& der, X509* certificate, X509* issuer,
                              OCSP_REQUEST* request, std::time_t now) {
  TOcspAnswer answer;
  if (der.empty() || certificate == nullptr || issuer == nullptr) return answer;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  OCSP_RESPONSE* response = d2i_OCSP_RESPONSE(nullptr, &p, static_cast<long>(der.size()));
  OCSP_BASICRESP* basic = nullptr;
  // Holds the issuer as an extra candidate for the signer lookup; sk_X509_free releases only the
  // stack, not the issuer.
  STACK_OF(X509)* extra = sk_X509_new_null();
  // A single cleanup path, also clearing errors that failed parses and verifications leave queued.
  auto done = [&](TOcspAnswer result) {
    sk_X509_free(extra);
    OCSP_BASICRESP_free(basic);
    OCSP_RESPONSE_free(response);
    ERR_clear_error();
    return result;
  };
  if (response == nullptr || extra == nullptr ||
      OCSP_response_status(response) != OCSP_RESPONSE_STATUS_SUCCESSFUL)
    return done(answer);
  basic = OCSP_response_get1_basic(response);
  if (basic == nullptr) return done(answer);

  // The nonce proves a fresh answer; a responder that does not echo it must give NextUpdate.
  bool nonceMatched = false;
  if (request != nullptr) {
    // OCSP_check_nonce returns 0 only when both nonces are present and differ, and 1 only when
    // they match; every other outcome leaves nonceMatched false, which makes NextUpdate or the
    // one-hour rule below decide.
    const int nonce = OCSP_check_nonce(request, basic);
    if (nonce == 0) return done(answer);  // another request's answer
    nonceMatched = nonce == 1;
  }

  // The signer: the issuer itself, or a responder the issuer certified for OCSP signing.
  sk_X509_push(extra, issuer);
  X509* signer = nullptr;
  // Finds the certificate named by the responder ID among those the response carries and the extra
  // stack.
  if (OCSP_resp_get0_signer(basic, &signer, extra) != 1 || signer == nullptr) return done(answer);
  if (X509_cmp(signer, issuer) != 0) {
    // A delegated responder must be issued and signed by the issuer, carry extended key usage that
    // includes OCSP signing, and be valid at now.
    const bool delegated = SignedBy(signer, issuer) &&
                           (X509_get_extension_flags(signer) & EXFLAG_XKUSAGE) != 0 &&
                           (X509_get_extended_key_usage(signer) & XKU_OCSP_SIGN) != 0 &&
                           Within(signer, now);
    if (!delegated) return done(answer);
  }
  // The signature with exactly that signer's key; the chain was judged above.
  STACK_OF(X509)* only = sk_X509_new_null();
  // Verifies the signature against exactly the chosen signer: NOINTERN ignores the certificates
  // the response carries, and NOVERIFY skips chain building, which the empty store could not do
  // anyway.
  X509_STORE* none = X509_STORE_new();
  const bool verified = only != nullptr && none != nullptr && sk_X509_push(only, signer) > 0 &&
                        OCSP_basic_verify(basic, only, none, OCSP_NOINTERN | OCSP_NOVERIFY) == 1;
  sk_X509_free(only);
  X509_STORE_free(none);
  if (!verified) return done(answer);

  int status = -1, reason = -1;
  ASN1_GENERALIZEDTIME *revoked = nullptr, *thisUpdate = nullptr, *nextUpdate = nullptr;
  bool found = false;
  // Tries a SHA-1 certificate ID and then a SHA-256 one, since a responder may key its answer by
  // either; the first match wins.
  for (const EVP_MD* md : {EVP_sha1(), EVP_sha256()}) {
    CertIdPtr id(OCSP_cert_to_id(md, certificate, issuer));
    if (id && OCSP_resp_find_status(basic, id.get(), &status, &reason, &revoked, &thisUpdate,
                                    &nextUpdate) == 1) {
      found = true;
      break;
    }
  }
  // thisUpdate must be present and at most 300 s ahead of now.
  if (!found || thisUpdate == nullptr || !Asn1TimeToUnix(thisUpdate, answer.thisUpdate) ||
      answer.thisUpdate > now + kClockSkew)
    return done(answer);
  // A NextUpdate must lie in the future. Without one, the nonce must have matched and thisUpdate
  // must be within the last hour: an answer from now-3000 passes and one from now-4000 fails. A
  // cached answer has no request, so it needs NextUpdate.
  if (nextUpdate != nullptr) {
    if (!Asn1TimeToUnix(nextUpdate, answer.nextUpdate) || answer.nextUpdate <= now) return done(answer);
  } else if (!nonceMatched || answer.thisUpdate < now - kOcspMaxAge) {
    return done(answer);  // nothing shows the answer is today's
  }
  switch (status) {
    case V_OCSP_CERTSTATUS_GOOD:
      answer.state = TOcspAnswer::good;
      break;
    case V_OCSP_CERTSTATUS_REVOKED:
      answer.state = TOcspAnswer::revoked;
      // A revoked answer whose revocation time is missing or unreadable reports 0.
      if (revoked == nullptr || !Asn1TimeToUnix(revoked, answer.revocationTime)) answer.revocationTime = 0;
      break;
    default:
      // Status unknown, and any other value, maps to unknown, which CheckOne treats as no
      // decision.
      answer.state = TOcspAnswer::unknown;
      break;
  }
  return done(answer);
}

// ---------------------------------------------------------------- TISDocSignatureCRL

void TISDocSignatureCRL::SetContext(const IVelnorContextPtr& context) {
  // Stores the context; passing the one already held changes nothing.
  if (context != context_) context_ = context;
}

// The same pointer returns at once, keeping every result and the old chain even when the carried
// certificates differ.
void TISDocSignatureCRL::SetCertificate(X509* certificate, const std::vector<X509*>& carried) {
  if (certificate == certificate_.get()) return;
  // A reference of our own: the signature frees its copy, and a later certificate at the
  // same address must not pass for this one.
  certificate_ = Ref(certificate);
  // Every result is reset before the addresses are read, so Check runs again for the new
  // certificate.
  urls_.clear();
  ocspUrls_.clear();
  chainResults_.clear();
  result_ = crlNotChecked;
  currentURL_.clear();
  expiredURL_.clear();
  revocationDate_ = thisUpdate_ = nextUpdate_ = expiredUntil_ = 0;
  revocationTime_ = 0;
  fromOcsp_ = false;
  // ReadDistributionPoints is virtual and may throw, as the header says; the chain is built only
  // after it returns.
  ReadDistributionPoints();
  chain_ = BuildRevocationChain(certificate_.get(), carried);
}

void TISDocSignatureCRL::ReadDistributionPoints() {
  urls_.clear();
  ocspUrls_.clear();
  if (certificate_) AddressesOf(certificate_.get(), urls_, ocspUrls_);
}

// With an anchored chain of three, index 0 gives certificate 1, index 1 gives the anchor and index
// 2 gives null; an unanchored chain always gives null.
X509* TISDocSignatureCRL::IssuerAt(std::size_t index) const {
  // Only a chain that ends at a trusted anchor gives keys that can authenticate an answer.
  if (!chain_.anchored || index + 1 >= chain_.certificates.size()) return nullptr;
  return chain_.certificates[index + 1].get();
}

// Runs once: result_ goes back to crlNotChecked only through SetCertificate.
void TISDocSignatureCRL::Check() {
  if (result_ != crlNotChecked) return;
  if (!certificate_) throw std::logic_error("TISDocSignatureCRL::Check without a certificate");
  chainResults_.clear();
  // Every certificate below the anchor; without an anchor only the signer's is asked about.
  const std::size_t count =
      chain_.anchored && chain_.certificates.size() > 1 ? chain_.certificates.size() - 1 : 1;
  // An anchored chain of three gives two rows, the signer and the intermediate, because the anchor
  // itself is not checked; without an anchor there is one row, which ends as crlNoList or
  // crlNoDistributionPoints because IssuerAt is null.
  for (std::size_t i = 0; i < count; ++i) chainResults_.push_back(CheckOne(i));
  // The signer's answer, unless an authority above is revoked or its state is unknown.
  const TCertRevocation* decided = &chainResults_[0];
  // A revoked row wins and stops the walk; a crlNoList row replaces the choice only when that
  // choice is not already crlNoList. Signer not revoked, then intermediate crlNoList, then one
  // above revoked, ends at the revoked row; an authority with no distribution points never
  // replaces the choice.
  for (std::size_t i = 1; i < chainResults_.size(); ++i) {
    const TCertRevocation& r = chainResults_[i];
    if (decided->result == crlRevoked) break;
    if (r.result == crlRevoked || (r.result == crlNoList && decided->result != crlNoList)) decided = &r;
  }
  Adopt(*decided);
}

// Copies the deciding row into the object's fields; the times become local dates, and 0 stays 0.
void TISDocSignatureCRL::Adopt(const TCertRevocation& decided) {
  result_ = decided.result;
  currentURL_ = decided.url;
  fromOcsp_ = decided.ocsp;
  revocationTime_ = decided.revocationTime;
  revocationDate_ = UnixToLocal(decided.revocationTime);
  thisUpdate_ = UnixToLocal(decided.thisUpdate);
  nextUpdate_ = UnixToLocal(decided.nextUpdate);
}

// Builds the answer for certificate index of the chain, which must be a valid index.
TCertRevocation TISDocSignatureCRL::CheckOne(std::size_t index) {
  TCertRevocation out;
  X509* cert = chain_.certificates[index].get();
  out.subject = CertificateDisplayName(X509_get_subject_name(cert));
  // The signer uses urls_ and ocspUrls_, which ReadDistributionPoints filled and a subclass may
  // override; authorities have their own addresses read here.
  std::vector<std::string> lists = urls_, ocsp = ocspUrls_;
  if (index > 0) {
    try {
      AddressesOf(cert, lists, ocsp);
    } catch (const EVelnor&) {
      // An authority whose extensions cannot be decoded ends as crlNoList without asking anyone.
      lists.clear();
      ocsp.clear();
      out.result = crlNoList;  // an authority whose addresses cannot be read
      return out;
    }
  }
  lists = FirstFew(lists);
  ocsp = FirstFew(ocsp);
  // With no address of either kind, the result is crlNoDistributionPoints and nothing is fetched.
  if (lists.empty() && ocsp.empty()) {
    out.result = crlNoDistributionPoints;
    return out;
  }
  // The default when nothing authenticates, naming the first address, OCSP preferred, or later the
  // last one tried.
  out.result = crlNoList;
  out.url = !ocsp.empty() ? ocsp.front() : lists.front();
  X509* issuer = IssuerAt(index);
  // Null whenever the chain is unanchored or the index is at its top.
  if (issuer == nullptr) return out;  // nothing could authenticate an answer
  const std::time_t now = std::time(nullptr);

  // OCSP first: qualified authorities' lists run to many megabytes.
  CertIdPtr id(OCSP_cert_to_id(EVP_sha1(), cert, issuer));
  // The SHA-1 certificate ID serves both as the request's ID and, as hex DER, in the cache key, so
  // certificates asked of one responder get separate entries.
  unsigned char* idDer = nullptr;
  const int idSize = id ? i2d_OCSP_CERTID(id.get(), &idDer) : 0;
  const std::string idText = idSize > 0 ? Hex(idDer, static_cast<std::size_t>(idSize)) : "";
  OPENSSL_free(idDer);
  // Without an encodable ID the OCSP loop runs over nothing and only the lists are tried.
  for (const std::string& url : idText.empty() ? std::vector<std::string>{} : ocsp) {
    out.url = url;
    const std::string key = "ocsp\n" + url + "\n" + idText;
    std::string data;
    TOcspAnswer answer;
    // A cached answer is checked with no request, so it counts only while its NextUpdate lies
    // ahead.
    if (CacheGet(key, data)) answer = CheckOcspResponse(data, cert, issuer, nullptr, now);
    if (answer.state == TOcspAnswer::unusable) {
      OCSP_REQUEST* request = OCSP_REQUEST_new();
      std::string body;
      // add0 takes ownership of the duplicated ID; the nonce gets the default random length.
      if (request != nullptr && OCSP_request_add0_id(request, OCSP_CERTID_dup(id.get())) != nullptr &&
          OCSP_request_add1_nonce(request, nullptr, -1) == 1) {
        unsigned char* der = nullptr;
        const int size = i2d_OCSP_REQUEST(request, &der);
        if (size > 0) body.assign(reinterpret_cast<char*>(der), static_cast<std::size_t>(size));
        OPENSSL_free(der);
      }
      bool downloaded = false;
      if (!body.empty()) data = Download(url, body, kMaxOcspBytes, abort_, downloaded);
      if (downloaded) {
        answer = CheckOcspResponse(data, cert, issuer, request, now);
        // Marks an answer that arrived but failed authentication or freshness; StatusText shows
        // this when the signer's row ends as crlNoList.
        if (answer.state == TOcspAnswer::unusable) out.refused = true;
        // Only good or revoked answers are cached, until their NextUpdate; one without NextUpdate
        // has 0 there and CachePut drops it.
        if (answer.state == TOcspAnswer::good || answer.state == TOcspAnswer::revoked)
          CachePut(key, data, answer.nextUpdate);
      }
      OCSP_REQUEST_free(request);
    }
    // An unknown or unusable answer moves on to the next OCSP address, and after the last one to
    // the lists.
    if (answer.state == TOcspAnswer::good || answer.state == TOcspAnswer::revoked) {
      out.ocsp = true;
      out.result = answer.state == TOcspAnswer::revoked ? crlRevoked : crlNotRevoked;
      out.revocationTime = answer.revocationTime;
      out.thisUpdate = answer.thisUpdate;
      out.nextUpdate = answer.nextUpdate;
      return out;
    }
  }

  // Each list address is tried in turn until one gives an authenticated listed or notListed
  // answer.
  for (const std::string& url : lists) {
    out.url = url;
    const std::string key = "crl\n" + url;
    std::string data;
    TListAnswer answer = TListAnswer::unreadable;
    if (CacheGet(key, data)) answer = ReadList(data, cert, issuer, out);
    // A cached list that is unreadable or expired is downloaded again instead.
    if (answer != TListAnswer::listed && answer != TListAnswer::notListed) {
      bool downloaded = false;
      data = Download(url, {}, kMaxListBytes, abort_, downloaded);
      answer = downloaded ? ReadList(data, cert, issuer, out) : TListAnswer::unreadable;
      if (answer == TListAnswer::listed || answer == TListAnswer::notListed)
        CachePut(key, data, out.nextUpdate);
    }
    // Only the signer's expired list is recorded for StatusText; the last such address wins.
    if (answer == TListAnswer::expired && index == 0) {
      expiredURL_ = url;
      expiredUntil_ = UnixToLocal(out.nextUpdate);
    }
    if (answer == TListAnswer::listed || answer == TListAnswer::notListed) {
      out.ocsp = false;
      out.result = answer == TListAnswer::listed ? crlRevoked : crlNotRevoked;
      return out;
    }
  }
  // Every address failed: crlNoList, with the last address tried.
  return out;
}

// Checks the signer against the chain's first issuer and updates the times, but not result_ or
// currentURL_; without an anchored chain the issuer is null and the answer is unreadable.
TISDocSignatureCRL::TListAnswer TISDocSignatureCRL::CheckList(const std::string& data) {
  if (!certificate_) return TListAnswer::unreadable;
  TCertRevocation out;
  TListAnswer answer = ReadList(data, certificate_.get(), IssuerAt(0), out);
  thisUpdate_ = UnixToLocal(out.thisUpdate);
  nextUpdate_ = UnixToLocal(out.nextUpdate);
  revocationTime_ = out.revocationTime;
  revocationDate_ = UnixToLocal(out.revocationTime);
  return answer;
}

// A list counts only when the certificate's issuer from the chain signed it, it names that
// issuer (and its key identifier), and it is current; otherwise it says nothing.
TISDocSignatureCRL::TListAnswer TISDocSignatureCRL::ReadList(const std::string& data, X509* cert,
                                                             X509* issuer, TCertRevocation& out) {
  // Nothing is written to out until the list parses and names the certificate's issuer.
  if (data.empty() || cert == nullptr) return TListAnswer::unreadable;
  CrlPtr crl = CrlFromBytes(data);
  // A list from another issuer name is unreadable with refused untouched, since it was never an
  // answer about this certificate.
  if (!crl || X509_NAME_cmp(X509_CRL_get_issuer(crl.get()), X509_get_issuer_name(cert)) != 0)
    return TListAnswer::unreadable;
  out.refused = true;  // until it has proven itself
  if (issuer == nullptr ||
      X509_NAME_cmp(X509_CRL_get_issuer(crl.get()), X509_get_subject_name(issuer)) != 0)
    return TListAnswer::unreadable;
  // When the issuer has a key-usage extension, it must allow signing lists; an issuer without one
  // is allowed.
  if ((X509_get_extension_flags(issuer) & EXFLAG_KUSAGE) != 0 &&
      (X509_get_key_usage(issuer) & KU_CRL_SIGN) == 0)
    return TListAnswer::unreadable;
  // Reset before each lookup so a present-but-undecodable extension can be told from an absent
  // one, as in Extension.
  int critical = -1;
  // A delta list needs its base list; a list of another scope (indirect, some reasons only,
  // attribute or CA certificates only) says nothing about this certificate.
  if (X509_CRL_get_ext_by_NID(crl.get(), NID_delta_crl, -1) >= 0) return TListAnswer::unreadable;
  critical = -1;
  if (auto* idp = static_cast<ISSUING_DIST_POINT*>(
          X509_CRL_get_ext_d2i(crl.get(), NID_issuing_distribution_point, &critical, nullptr))) {
    const bool ca = X509_check_ca(cert) != 0;
    // onlyCA rejects an end-entity certificate and onlyuser rejects a CA certificate; indirect,
    // reason-limited and attribute-only lists always count as another scope.
    const bool otherScope = idp->indirectCRL > 0 || idp->onlysomereasons != nullptr || idp->onlyattr > 0 ||
                            (idp->onlyCA > 0 && !ca) || (idp->onlyuser > 0 && ca);
    ISSUING_DIST_POINT_free(idp);
    if (otherScope) return TListAnswer::unreadable;
  } else if (critical != -1) {
    // The issuing distribution point is present but cannot be decoded.
    ERR_clear_error();
    return TListAnswer::unreadable;
  }
  critical = -1;
  if (auto* akid = static_cast<AUTHORITY_KEYID*>(
          X509_CRL_get_ext_d2i(crl.get(), NID_authority_key_identifier, &critical, nullptr))) {
    // The list is rejected only when both key identifiers are present and differ; a missing one on
    // either side does not reject it.
    const ASN1_OCTET_STRING* skid = X509_get0_subject_key_id(issuer);
    const bool differs = akid->keyid != nullptr && skid != nullptr &&
                         ASN1_OCTET_STRING_cmp(akid->keyid, skid) != 0;
    AUTHORITY_KEYID_free(akid);
    if (differs) return TListAnswer::unreadable;
  } else if (critical != -1) {
    ERR_clear_error();
    return TListAnswer::unreadable;
  }
  // The signature must verify with the chain issuer's key, not just any key that the list names.
  EVP_PKEY* key = X509_get0_pubkey(issuer);
  const bool signedByIssuer = key != nullptr && X509_CRL_verify(crl.get(), key) == 1;
  ERR_clear_error();
  if (!signedByIssuer) return TListAnswer::unreadable;

  const std::time_t now = std::time(nullptr);
  const ASN1_TIME* next = X509_CRL_get0_nextUpdate(crl.get());
  // lastUpdate may be at most 300 s ahead, and NextUpdate is required: a list without one is
  // unreadable.
  if (!Asn1TimeToUnix(X509_CRL_get0_lastUpdate(crl.get()), out.thisUpdate) ||
      out.thisUpdate > now + kClockSkew || next == nullptr || !Asn1TimeToUnix(next, out.nextUpdate))
    return TListAnswer::unreadable;
  // From here the list is authenticated, so even an expired answer no longer counts as refused.
  out.refused = false;
  // A list past its NextUpdate (an old one replayed) could hide a revocation.
  if (out.nextUpdate <= now) return TListAnswer::expired;
  // Only a return of 1 counts as listed; 2 and 0 both fall through to notListed.
  X509_REVOKED* entry = nullptr;
  // 2 is an entry that takes the certificate off the list again.
  if (X509_CRL_get0_by_cert(crl.get(), &entry, cert) == 1) {
    // A listed entry without a readable revocation date reports 0.
    if (!entry || !Asn1TimeToUnix(X509_REVOKED_get0_revocationDate(entry), out.revocationTime))
      out.revocationTime = 0;
    return TListAnswer::listed;
  }
  // Not listed: any revocation time left from an earlier read is cleared.
  out.revocationTime = 0;
  return TListAnswer::notListed;
}

// Strings are built from Czech sources through Translate; an empty text means no message.
std::string TISDocSignatureCRL::StatusText() const {
  std::string text;
  switch (result_) {
    case crlNotChecked:
      // crlNotChecked gives one of three fixed messages, chosen by pending_ and enabled_, and
      // skips the authority lines below.
      if (pending_ && enabled_) return Translate("Ověřuje se odvolání certifikátu…");
      return enabled_
                 ? Translate(
                       "Kontrola seznamu odvolaných certifikátů nebyla provedena, protože dokument "
                       "neobsahuje žádný certifikát.")
                 : Translate(
                       "Kontrola seznamu odvolaných certifikátů je v nastavení vypnuta a nebyla "
                       "provedena.");
    case crlNoList:
      text = Translate("Nepodařilo se stáhnout seznam odvolaných certifikátů.");
      // Adds the expired-list note with its address and NextUpdate, and the refused note when the
      // signer's own row ended as crlNoList after an answer failed.
      if (!expiredURL_.empty()) {
        text += " " + FormatText(Translate("Seznam na adrese %s platil jen do %s a o dnešním stavu "
                                           "certifikátu nic nedokládá."),
                                 {expiredURL_, Text(expiredUntil_)});
      }
      if (!chainResults_.empty() && chainResults_[0].refused && chainResults_[0].result == crlNoList)
        text += " " + FormatText(Translate("Odpověď z adresy %s není podepsána vydavatelem certifikátu "
                                           "nebo není aktuální, a proto nebyla použita."),
                                 {chainResults_[0].url});
      break;
    case crlNoDistributionPoints:
      text = Translate("Certifikát neobsahuje žádný seznam distribučních míst odvolaných certifikátů.");
      break;
    case crlNotRevoked:
    case crlRevoked:
      // OCSP wording only when the signer's own row came from OCSP; list wording when the signer's
      // row matches the overall result. When an authority decided, this stays empty and the lines
      // below explain.
      if (fromOcsp_ && !chainResults_.empty() && chainResults_[0].ocsp) {
        text = FormatText(result_ == crlRevoked
                              ? Translate("Podle odpovědi OCSP z adresy %s ze dne %s je certifikát odvolán.")
                              : Translate("Podle odpovědi OCSP z adresy %s ze dne %s není certifikát odvolán."),
                          {currentURL_, Text(thisUpdate_)});
      } else if (!chainResults_.empty() && chainResults_[0].result == result_) {
        text = FormatText(
            result_ == crlRevoked
                ? Translate("Cerifikát je součástí posledního seznamu odvolaných certifikátů na adrese "
                            "%s ze dne %s.")
                : Translate("Cerifikát není součástí posledního seznamu odvolaných certifikátů na "
                            "adrese %s ze dne %s."),
            {currentURL_, Text(thisUpdate_)});
      }
      break;
    // Any other result value gives an empty text without the authority lines.
    default:
      return {};
  }
  // The authorities above the signer that decided or could not be checked.
  for (std::size_t i = 1; i < chainResults_.size(); ++i) {
    // Only revoked rows and crlNoList rows above the signer add a line; rows that are not revoked
    // or have no distribution points add nothing.
    const TCertRevocation& r = chainResults_[i];
    std::string state;
    if (r.result == crlRevoked)
      state = FormatText(Translate("odvolán %s (%s)"), {Text(UnixToLocal(r.revocationTime)), r.url});
    else if (r.result == crlNoList)
      state = r.url.empty() ? Translate("stav odvolání nelze zjistit")
                            : FormatText(Translate("stav odvolání nelze zjistit (%s)"), {r.url});
    if (state.empty()) continue;
    if (!text.empty()) text += " ";
    text += FormatText(Translate("Certifikát autority %s: %s."), {r.subject, state});
  }
  return text;
}

}  // namespace velnor
