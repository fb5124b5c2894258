/*
 * Builds, once per process, a fixed set of test identities and publishes trusted lists made from
 * them on the test PKI's local HTTP server. The constructor issues the commission keys, the list
 * operators, the CAs with their leaves and a timestamp authority, each with its own serial.
 * Publish builds the Czech and Slovak lists, breaks the Czech one as the options ask, optionally
 * adds pivots and extra national lists, signs everything, and serves it under a prefix while
 * keeping each body in served_. Source then points a refresh at that prefix's LOTL with the first
 * commission key as the anchor.
 */
#include "TrustedListScenario.h"

#include <cstdio>
#include <filesystem>

#include "support/TreeOnlyDocument.h"

namespace velnor::testpki {

namespace {

// Builds a CA/QC service with the default qualifier. The name comes from the country, so "CZ"
// gives "Qualified CA CZ". Only the address of ca is kept, so the identity must outlive the
// service and every list signed from it.
TTestService Authority(const std::string& country, const std::string& provider, const TPkiIdentity& ca,
                       std::vector<TTestStatus> history) {
  TTestService s;
  s.provider = provider;
  s.name = "Qualified CA " + country;
  s.ca = &ca;
  s.history = std::move(history);
  return s;
}

}  // namespace

// A function-local static is built on first use, so every test shares the same certificates and
// keys.
TTrustedListScenario& TTrustedListScenario::Get() {
  static TTrustedListScenario scenario;
  return scenario;
}

// Serials 501 to 512 keep the identities apart. Each leaf is issued after its CA because it takes
// the CA's address as its issuer.
TTrustedListScenario::TTrustedListScenario() {
  TTestPki& pki = TTestPki::Get();
  commission = IssueTestCertificate("Test Commission", 501, false, nullptr);
  commission2 = IssueTestCertificate("Test Commission 2", 502, false, nullptr);
  commission3 = IssueTestCertificate("Test Commission 3", 503, false, nullptr);
  operatorCz = IssueTestCertificate("Test Operator CZ", 504, false, nullptr);
  operatorSk = IssueTestCertificate("Test Operator SK", 505, false, nullptr);
  stranger = IssueTestCertificate("Test Stranger", 506, false, nullptr);
  qcCa = IssueTestCertificate("Test Qualified CA", 507, true, nullptr, "", true);
  withdrawnCa = IssueTestCertificate("Test Withdrawn CA", 508, true, nullptr);
  // QcStatementsDer takes (esign, eseal, sscd) in that order, so this leaf claims e-signature and
  // a qualified device but not e-seal.
  qcLeaf = IssueTestCertificate("Test Qualified Signer", 509, false, &qcCa,
                                QcStatementsDer(true, false, true));
  withdrawnLeaf = IssueTestCertificate("Test Signer Of A Withdrawn CA", 510, false, &withdrawnCa);
  timestampCa = IssueTestCertificate("Test Timestamp CA", 511, true, nullptr);
  // This authority chains to timestampCa, which the Czech list publishes as its qualified
  // timestamp service.
  qualifiedTsa = IssueTimestampAuthority("Test Qualified TSA", 512, timestampCa);
  (void)pki;
}

// Publishing again with the same prefix overwrites both the map entry and the served body, so a
// test can swap in a broken list at an address it has already fetched.
void TTrustedListScenario::Publish(const std::string& prefix, const TScenarioOptions& options) {
  TTestPki& pki = TTestPki::Get();
  // Every body goes both to served_, so tests can read it back, and to the server, so a refresh
  // can fetch it.
  auto serve = [&](const std::string& path, const std::string& body) {
    served_[prefix + path] = body;
    pki.server.Serve(prefix + path, body);
  };

  TTestList cz;
  cz.territory = "CZ";
  cz.sequence = options.czSequence;
  // History is given newest first: granted since 2016, and accredited before that.
  cz.services.push_back(Authority("CZ", "Test Provider CZ", qcCa,
                                  {{"granted", "2016-07-01T00:00:00Z"}, {"accredited", "2012-01-01T00:00:00Z"}}));
  // The timestamp service has an empty qualifier list and the TSA/QTST type, so it is not counted
  // among the CA/QC authorities.
  TTestService tsa = Authority("CZ", "Test Provider CZ", timestampCa, {{"granted", "2016-07-01T00:00:00Z"}});
  tsa.type = "http://uri.etsi.org/TrstSvc/Svctype/TSA/QTST";
  tsa.name = "Qualified timestamps CZ";
  tsa.qualifiers.clear();
  cz.services.push_back(tsa);
  TTestList sk;
  sk.territory = "SK";
  sk.services.push_back(Authority("SK", "Test Provider SK", withdrawnCa,
                                  {{"withdrawn", "2025-03-01T00:00:00Z"}, {"granted", "2017-01-01T00:00:00Z"}}));

  // This switch changes the list's content or its signer before signing. The second switch tampers
  // with the signed text, so the signature itself is still made over valid input.
  const TPkiIdentity* czSigner = &operatorCz;
  switch (options.cz) {
    case TBrokenList::pastNextUpdate:
      // This is the same instant as the default issue date, so the list is already past its next
      // update.
      cz.nextUpdate = "2026-01-01T00:00:00Z";
      break;
    case TBrokenList::oversized:
      // Padding of 300 KiB (307200 bytes) puts the list above the 256 KiB (262144 bytes) limit
      // that Source sets.
      cz.padding.assign(300 * 1024, 'x');
      break;
    case TBrokenList::signedByStranger:
      czSigner = &stranger;
      break;
    default:
      break;
  }
  std::string czXml = SignedTrustedList(cz, *czSigner);
  switch (options.cz) {
    case TBrokenList::changedAfterSigning:
      // The edit comes after signing, so the signed digest no longer matches the content.
      czXml = ReplaceOnce(czXml, "Test Provider CZ", "Evil Provider CZ");
      break;
    case TBrokenList::externalEntity:
      // A DOCTYPE that declares an external entity is put in front of the root element, and the
      // entity is then used in place of the provider name.
      czXml = ReplaceOnce(czXml, "<TrustServiceStatusList ",
                          "<!DOCTYPE TrustServiceStatusList [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
                          "<TrustServiceStatusList ");
      czXml = ReplaceOnce(czXml, "Test Provider CZ", "&x;");
      break;
    case TBrokenList::notWellFormed:
      // Cutting the text in half leaves elements unclosed.
      czXml = czXml.substr(0, czXml.size() / 2);
      break;
    case TBrokenList::unsignedList:
      // The list is the same, but it carries no signature at all.
      czXml = TrustedListXml(cz);
      break;
    default:
      break;
  }
  // In the missing case cz.xml is still served, but the LOTL points at gone-cz.xml, which nothing
  // serves.
  serve("/cz.xml", czXml);  // a missing list is pointed at another address
  serve("/sk.xml", SignedTrustedList(sk, operatorSk));

  TTestList lotl;
  lotl.lotl = true;
  lotl.territory = "EU";
  lotl.sequence = options.lotlSequence;
  const TPkiIdentity* lotlSigner = &commission;
  const TPkiIdentity* announced = &commission;
  // Chain: pivot-1 is signed by commission, the anchor, and its self-pointer names commission2.
  // pivot-2 is signed by commission2 and names commission3. The LOTL itself is signed by
  // commission3. With dropPivots the LOTL names no pivots, so commission3 cannot be linked back to
  // the anchor.
  if (options.pivotChain) {
    lotlSigner = announced = &commission3;
    // Oldest pivot: signed by the pinned key, announces the second; the newer one is
    // signed by the second and announces the third.
    TTestList pivot1;
    pivot1.lotl = true;
    pivot1.territory = "EU";
    pivot1.pointers.push_back({Url(prefix + "/lotl.xml"), "EU", {&commission2}, true});
    serve("/pivot-1.xml", SignedTrustedList(pivot1, commission));
    // The copy keeps the self-pointer, and only the announced signer changes.
    TTestList pivot2 = pivot1;
    pivot2.pointers[0].signers = {&commission3};
    serve("/pivot-2.xml", SignedTrustedList(pivot2, commission2));
    if (!options.dropPivots)
      lotl.schemeInformationUris = {Url(prefix + "/pivot-2.xml"), "https://eur-lex.example.test/oj",
                                    Url(prefix + "/pivot-1.xml")};
  }
  // The LOTL's self-pointer announces the key that signs it.
  lotl.pointers.push_back({Url(prefix + "/lotl.xml"), "EU", {announced}, true});
  const std::string czUrl = options.cz == TBrokenList::missing ? Url(prefix + "/gone-cz.xml") : Url(prefix + "/cz.xml");
  lotl.pointers.push_back({czUrl, "CZ", {&operatorCz}, false});
  lotl.pointers.push_back({Url(prefix + "/sk.xml"), "SK", {&operatorSk}, false});
  // Realistic sizes for the benchmark: more countries with more authorities.
  for (int i = 0; i < options.extraLists; ++i) {
    // The code is "X", a letter cycling through A to Z, then the index, so i = 27 gives "XB27".
    // The index suffix keeps codes unique after the letters wrap.
    const std::string country = "X" + std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i);
    TTestList extra;
    extra.territory = country;
    for (int a = 0; a < options.authoritiesPerList; ++a) {
      // extraCas_ is a deque, so push_back leaves the addresses of earlier CAs valid while
      // services keep pointers to them. Serials start at 10000 plus the number already issued, so
      // they stay unique across repeated Publish calls.
      extraCas_.push_back(IssueTestCertificate("Bench CA " + country + " " + std::to_string(a),
                                                10000 + static_cast<long>(extraCas_.size()), true, nullptr, "",
                                                true));
      TTestService s = Authority(country, "Provider " + country + " " + std::to_string(a), extraCas_.back(),
                                 {{"granted", "2018-01-01T00:00:00Z"}});
      extra.services.push_back(s);
    }
    // Every extra list is signed by operatorSk, and its LOTL pointer names operatorSk to match.
    serve("/" + country + ".xml", SignedTrustedList(extra, operatorSk));
    lotl.pointers.push_back({Url(prefix + "/" + country + ".xml"), country, {&operatorSk}, false});
  }
  // The LOTL is signed last, after every pointer (including the extra lists) has been added.
  serve("/lotl.xml", SignedTrustedList(lotl, *lotlSigner));
}

// Returns an empty string for a path that was never published.
std::string TTrustedListScenario::Served(const std::string& path) const {
  auto it = served_.find(path);
  return it == served_.end() ? std::string() : it->second;
}

std::string TTrustedListScenario::Url(const std::string& path) const {
  return TTestPki::Get().server.Url(path);
}

TTrustedListFetch TTrustedListScenario::Fetch() const {
  TTrustConnection direct;
  direct.proxyType = 0;
  return HttpTrustedListFetch(direct);
}

// The LOTL URL depends on the prefix, so each test reads only the lists it published.
TTrustedListSource TTrustedListScenario::Source(const std::string& prefix) const {
  TTrustedListSource source;
  source.lotlUrl = Url(prefix + "/lotl.xml");
  // The extra reference covers the anchor entry, so the certificate object is held both by
  // commission and by the source.
  X509_up_ref(commission.cert.get());
  source.anchors.emplace_back(commission.cert.get());
  source.fetch = Fetch();
  source.maxBytes = 256 * 1024;
  return source;
}

// Resets the global trusted-list state so one test's installed index, test source or cache file
// cannot reach the next. If the cache file does not exist, std::remove just fails.
void ForgetTrustedLists() {
  SetTrustedListsEnabled(true);
  SetTrustedListTestSource("", {});
  InstallTrustIndex(nullptr);
  ResetTrustIndex();
  std::remove(TrustedListCachePath().c_str());
}

// The invoice is signed once, at construction. Document wraps the same XML text in a new document
// on each call.
TSignedInvoice::TSignedInvoice(const TPkiIdentity& signer) : xml(TTestPki::Get().Sign(InvoiceXml(), signer)) {}

IISDocumentPtr TSignedInvoice::Document() const {
  return std::make_shared<test::TTreeOnlyDocument>(xml);
}

}  // namespace velnor::testpki
