// The EU trusted lists (ETSI TS 119 612): the list of trusted lists (LOTL) names every
// member state's list and the certificates allowed to sign it; each national list names the
// authorities that issue qualified certificates, with the status of each over time.
//
// A refresh downloads the LOTL and the lists it points to, checks every enveloped signature
// against the announced certificates and keeps the qualified certificate authorities in a
// compact index. The index is cached in the user's data folder; verdicts read only the cache.
#pragma once

#include <openssl/x509.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "settings/iVelnor.h"
#include "signature/uXmlSig.h"

namespace velnor {

inline constexpr const char* kLotlUrl = "https://ec.europa.eu/tools/lotl/eu-lotl.xml";
// The largest real list holds a few MiB; anything beyond this is no list.
inline constexpr std::size_t kTrustedListMaxBytes = 32u * 1024 * 1024;

inline constexpr const char* kTslNs = "http://uri.etsi.org/02231/v2#";
inline constexpr const char* kSvcTypeCaQc = "http://uri.etsi.org/TrstSvc/Svctype/CA/QC";
// Qualified timestamp authorities, kept beside the CA/QC services.
inline constexpr const char* kSvcTypeTsaQtst = "http://uri.etsi.org/TrstSvc/Svctype/TSA/QTST";
inline constexpr const char* kTslTypeLotl =
    "http://uri.etsi.org/TrstSvc/TrustedList/TSLType/EUlistofthelists";
inline constexpr const char* kSvcStatusPrefix = "http://uri.etsi.org/TrstSvc/TrustedList/Svcstatus/";
inline constexpr const char* kSvcStatusPrefixOld = "http://uri.etsi.org/TrstSvc/Svcstatus/";

// Why a list is not used. The texts are translated when shown.
enum class TListProblem : int {
  none = 0,
  download,        // detail: the client's message
  tooLarge,        // detail: the limit
  notWellFormed,
  doctype,         // a document type declaration (DTD, entities)
  notTrustedList,  // another root element
  noSignature,
  badSignature,
  wrongSigner,     // signed by a certificate the pointer does not name
  expired,         // detail: NextUpdate
  noCertificates,  // the pointer names no certificate to check the signature with
  keptPrevious,    // detail: the problem of the new version; the cached one is still used
  rollback,        // detail: the sequence number cached; an older list was served
};
std::string ListProblemText(TListProblem problem, const std::string& detail);

// An xsd:dateTime ("2026-05-01T10:00:00Z", offsets and fractions allowed) as UTC seconds.
bool ParseXsdDateTime(const std::string& text, std::time_t& out);
std::string FormatXsdDateTime(std::time_t value);

struct TStatusPeriod {
  std::string status;  // the status URI
  std::time_t since = 0;
};

// The last segment of a status URI ("granted", "withdrawn", ...).
std::string StatusName(const std::string& statusUri);
// Whether the status lets the service's certificates be trusted: granted, and the older
// undersupervision / accredited / supervisionincessation.
bool StatusGrants(const std::string& statusUri);

struct TTrustService {
  std::string country;   // the list's SchemeTerritory
  std::string provider;  // TSPName
  std::string name;      // ServiceName
  std::string type;      // ServiceTypeIdentifier
  std::vector<TStatusPeriod> history;   // newest first; [0] is the current status
  std::vector<std::string> qualifiers;  // additional-information and qualifier URIs
  // Base64 DER, as in the list: views into certificateText, which copies of the service
  // share. An index read from the cache points into the cache's bytes and copies nothing.
  std::vector<std::string_view> certificates;
  std::shared_ptr<const void> certificateText;
  // From the cache: the SHA-256 of each certificate's text, checked when it is used, so that
  // reading the cache need not hash every certificate. Empty for a list's own certificates.
  std::vector<std::string_view> certificateDigests;
  void SetCertificates(std::vector<std::string> base64);
  bool CertificateIntact(std::size_t c) const;
  // The subject-name hash of each certificate (OpenSSL's), kept in the cache so that
  // reading it parses no certificate; filled by TTrustIndex::Rebuild when missing.
  std::vector<unsigned long> subjectHashes;

  // The status in force at the moment; null before the first period began.
  const TStatusPeriod* StatusAt(std::time_t when) const;
};

struct TTslPointer {
  std::string location;
  std::string territory;
  std::string type;
  std::string mimeType;
  std::vector<std::string> certificates;  // Base64 DER
};

struct TTrustedList {
  std::string territory;
  std::string type;
  std::string operatorName;
  std::int64_t sequence = 0;
  std::time_t issued = 0;
  std::time_t nextUpdate = 0;
  std::vector<std::string> schemeInformationUris;
  std::vector<TTslPointer> pointers;
  std::vector<TTrustService> services;  // every service, of every type
};

// One downloaded list before it is trusted: size, well-formedness and the absence of a
// document type declaration are checked here; nothing outside the text is ever read.
class TTrustedListDocument {
 public:
  ~TTrustedListDocument();
  // Null with the problem set when the bytes are no usable list document.
  static std::unique_ptr<TTrustedListDocument> Load(const std::string& bytes, std::size_t maxBytes,
                                                    TListProblem& problem, std::string& detail);
  // Checks the one enveloped signature against the allowed certificates.
  TListProblem VerifySignature(const std::vector<X509*>& allowed) const;
  TTrustedList Extract() const;

 private:
  TTrustedListDocument() = default;
  TXmlSigLibraries libraries_;
  xmlDocPtr doc_ = nullptr;
};

// The QC statements of a certificate (ETSI EN 319 412-5).
struct TQcStatements {
  bool present = false;     // the extension is there at all
  bool compliance = false;  // QcCompliance: an EU qualified certificate
  bool sscd = false;        // QcSSCD: the key is on a qualified device
  bool esign = false, eseal = false, web = false;  // QcType
};
TQcStatements ReadQcStatements(X509* certificate);
// "kvalifikovaný certifikát pro elektronický podpis, ..." in the current language; empty
// without QC statements.
std::string QcStatementsText(const TQcStatements& qc);

// State of one list after the last refresh.
struct TListState {
  std::string url;
  std::string country;
  std::time_t issued = 0;
  std::time_t nextUpdate = 0;
  int authorities = 0;  // its CA/QC services in the index
  std::int64_t sequence = 0;  // TSLSequenceNumber: a lower one later is a rollback
  TListProblem problem = TListProblem::none;
  std::string detail;
};

// Where a trusted-list match came from.
struct TTrustMatch {
  const TTrustService* service = nullptr;
  const TStatusPeriod* status = nullptr;  // in force at the moment asked
  bool granted = false;
};

// The qualified certificate authorities of the verified lists.
class TTrustIndex {
 public:
  std::time_t refreshed = 0;      // the last refresh that reached the LOTL
  std::time_t lastAttempt = 0;    // the last refresh tried
  std::vector<TListState> lists;  // [0] is the LOTL
  std::vector<TTrustService> services;

  // Call after services changed.
  void Rebuild();
  // The authority whose certificate the signer's chain ends at (the signature's other
  // certificates may serve as intermediates). A granted service wins over others. The
  // chain and the service's status are judged at `when`; only services of the type count,
  // and purpose (an X509_PURPOSE_*, 0 none) is asked of the chain.
  TTrustMatch Find(X509* signer, STACK_OF(X509) * intermediates, std::time_t when,
                   const char* type = kSvcTypeCaQc, int purpose = 0) const;

  // The certificate of a listed authority of the type that issued this one (its signature
  // verifies with the authority's key); null when none did. Whatever the service's status:
  // it gives the key that revocation answers must be signed with.
  X509Ptr IssuerOf(X509* certificate, const char* type = kSvcTypeCaQc) const;

  std::string Serialize() const;
  // False when the text fails its digest or cannot be read.
  static bool Parse(const std::string& text, TTrustIndex& out);

  // The qualified certificate authorities (CA/QC), the other services left aside.
  int Authorities() const;
  // The lists past their NextUpdate at the moment (the LOTL first when it is): their
  // authorities are not used for verdicts until a refresh.
  std::vector<const TListState*> OutOfDate(std::time_t now) const;
  bool CountryCurrent(const std::string& country, std::time_t now) const;
  // A certificate failed its digest when it was used: the cache was changed on disk.
  bool Damaged() const { return *damaged_; }

 private:
  std::shared_ptr<std::atomic<bool>> damaged_ = std::make_shared<std::atomic<bool>>(false);
  std::unordered_multimap<unsigned long, std::pair<std::size_t, std::size_t>> bySubject_;
};
using TTrustIndexPtr = std::shared_ptr<const TTrustIndex>;

// Fetches one address into memory; false with a message when that fails.
using TTrustedListFetch =
    std::function<bool(const std::string& url, std::string& body, std::string& error)>;

// The program's connection settings: proxy type 0 none, 1 the system's (environment,
// no_proxy honoured), 2 the given one.
struct TTrustConnection {
  int proxyType = 1;
  std::string host, port, user, password;
};
TTrustConnection ConnectionOf(const IISDocUpdateContextPtr& context);

// Over HTTP(S) with the connection settings. Content beyond maxBytes is refused. A set
// abort flag stops a transfer at its next network event.
TTrustedListFetch HttpTrustedListFetch(const TTrustConnection& connection,
                                       std::size_t maxBytes = kTrustedListMaxBytes,
                                       std::shared_ptr<std::atomic<bool>> abort = nullptr);
// From a folder: each address is read from the file named as its last path segment.
TTrustedListFetch FolderTrustedListFetch(const std::string& folder);
// A national list from a folder: the file named by the address's host and path
// ("tsl.gov.cz_publ_TSL_CZ.xtsl"), else the one file that declares the pointer's country,
// else the last path segment when that file declares the same country (several countries
// publish "tsl.xml").
using TNationalListFetch = std::function<bool(const std::string& url, const std::string& territory,
                                              std::string& body, std::string& error)>;
TNationalListFetch FolderNationalListFetch(const std::string& folder);
// The file name made of an address's host and path: letters, digits, "-", "." and "_" only.
std::string HostPathFileName(const std::string& url);

struct TTrustedListSource {
  std::string lotlUrl = kLotlUrl;
  std::vector<X509Ptr> anchors;  // certificates allowed to sign the LOTL
  TTrustedListFetch fetch;
  TNationalListFetch fetchNational;  // set: national lists are read through it
  std::size_t maxBytes = kTrustedListMaxBytes;
  std::time_t now = 0;  // 0: the clock
  int maxPivots = 10;
};

// The LOTL signers shipped in the installation data (templates/trust/*.pem).
std::vector<X509Ptr> PinnedLotlSigners();

// Downloads and verifies the lists. Lists of the previous index that are still current
// stand in for a list whose new version cannot be used; when the LOTL itself cannot be used
// the previous index is kept whole, with the problem noted.
TTrustIndex RefreshTrustedLists(const TTrustedListSource& source, const TTrustIndex* previous);

// The cache: $XDG_DATA_HOME/Velnor/trusted-lists.idx.
std::string TrustedListCachePath();
// Written to a temporary file beside it and renamed into place.
bool WriteTrustIndexCache(const TTrustIndex& index, const std::string& path);
// Null when the file is missing or fails its check.
std::shared_ptr<TTrustIndex> ReadTrustIndexCache(const std::string& path);

// The index the verdicts use, read from the cache on first use; null without one. Any
// thread may call it; a refresh installs its result with InstallTrustIndex.
TTrustIndexPtr CurrentTrustIndex();
void InstallTrustIndex(TTrustIndexPtr index);
// Forgets the index so the next use reads the cache again.
void ResetTrustIndex();
// On by default; off, verdicts ignore the lists.
void SetTrustedListsEnabled(bool enabled);
bool TrustedListsEnabled();

// Whether a refresh is due: none yet or the last attempt is a day old.
bool TrustedListRefreshDue(const TTrustIndex* index, std::time_t now);

// For tests only: another LOTL address and its signers (PEM) instead of the official ones.
void SetTrustedListTestSource(const std::string& lotlUrl, const std::vector<std::string>& anchorsPem);
bool TrustedListTestSourceSet();

// Refresh with the pinned signers and the official LOTL, merge into the cache and install
// the result. Returns the new index.
TTrustIndexPtr RefreshAndStoreTrustedLists(const TTrustedListFetch& fetch);

// Refreshes the lists on a worker thread, so that nothing waits for the network.
class TTrustedListUpdater {
 public:
  TTrustedListUpdater() = default;
  // Stops a running refresh at its next network event and waits for it.
  ~TTrustedListUpdater();
  TTrustedListUpdater(const TTrustedListUpdater&) = delete;
  TTrustedListUpdater& operator=(const TTrustedListUpdater&) = delete;

  // Starts RefreshAndStoreTrustedLists over the connection unless a refresh is running
  // (false then). done runs on the worker thread with the new index.
  bool Start(const TTrustConnection& connection, std::function<void(TTrustIndexPtr)> done);
  bool Running() const { return running_; }

 private:
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::shared_ptr<std::atomic<bool>> abort_;
};

// The state of the lists for the settings page: last refresh, authorities, lists not used.
std::string TrustedListsStateText(const TTrustIndex* index);

// Where the trust came from, for the user: "systémové úložiště", "složka certifikátů
// uživatele", or the trusted list with country, authority, status and since when. A listed
// authority that is not trusted now is described with its status. Empty when nothing says.
std::string TrustOriginText(const TTrustOrigin& origin);

}  // namespace velnor
