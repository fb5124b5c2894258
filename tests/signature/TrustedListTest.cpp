// The EU trusted lists: lists made by the tests, served on 127.0.0.1, verified, indexed,
// cached and used for verdicts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestPki.h"
#include "TrustedListFixtures.h"
#include "TrustedListScenario.h"
#include "signature/uSignature.h"
#include "signature/uTrustedList.h"
#include "support/TestSupport.h"
#include "support/TreeOnlyDocument.h"

namespace velnor {
namespace {

using namespace testpki;

// The TearDown runs after every test, including failed ones, so global list state is always reset.
class TrustedListTest : public ::testing::Test {
 protected:
  void TearDown() override { ForgetTrustedLists(); }
  TTrustedListScenario& S() { return TTrustedListScenario::Get(); }
};

// Starts at 1 because entry 0 of index.lists is the LOTL's own state, which the tests check as
// lists[0]. Returns nullptr when no list carries the country.
const TListState* ListOf(const TTrustIndex& index, const std::string& country) {
  for (size_t i = 1; i < index.lists.size(); ++i)
    if (index.lists[i].country == country) return &index.lists[i];
  return nullptr;
}

TEST_F(TrustedListTest, GeneratedListsPassTheEtsiSchema) {
  const std::string schema = EtsiSchemaPath();
  // The test skips rather than fails when the schema files are not present.
  if (schema.empty()) GTEST_SKIP() << "../shared/trust/etsi-xsd is absent";
  const std::string prefix = "/schema";
  S().Publish(prefix, {});
  for (const char* path : {"/lotl.xml", "/cz.xml", "/sk.xml"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(SchemaErrors(S().Served(prefix + path), schema), "");
  }
}

// Three lists are expected: the LOTL, CZ and SK. Three services are expected, in list order: the
// CZ CA, the CZ timestamp service and the SK CA. Authorities() counts only the two CA/QC ones.
TEST_F(TrustedListTest, RefreshKeepsTheQualifiedAuthoritiesWithTheirHistory) {
  S().Publish("/good", {});
  TTrustIndex index = RefreshTrustedLists(S().Source("/good"), nullptr);
  ASSERT_EQ(index.lists.size(), 3u);
  EXPECT_EQ(index.lists[0].problem, TListProblem::none);
  EXPECT_NE(index.refreshed, 0);
  ASSERT_NE(ListOf(index, "CZ"), nullptr);
  EXPECT_EQ(ListOf(index, "CZ")->authorities, 1);  // the timestamping service is no CA/QC
  EXPECT_EQ(ListOf(index, "SK")->authorities, 1);
  // The qualified timestamp service is kept beside the authorities, for timestamps.
  ASSERT_EQ(index.services.size(), 3u);
  EXPECT_EQ(index.Authorities(), 2);
  EXPECT_EQ(index.services[1].type, kSvcTypeTsaQtst);
  EXPECT_EQ(index.services[1].name, "Qualified timestamps CZ");
  const TTrustService& cz = index.services[0];
  EXPECT_EQ(cz.country, "CZ");
  EXPECT_EQ(cz.provider, "Test Provider CZ");
  EXPECT_EQ(cz.name, "Qualified CA CZ");
  ASSERT_EQ(cz.history.size(), 2u);
  EXPECT_EQ(StatusName(cz.history[0].status), "granted");
  EXPECT_EQ(StatusName(cz.history[1].status), "accredited");
  EXPECT_EQ(cz.qualifiers,
            std::vector<std::string>{"http://uri.etsi.org/TrstSvc/TrustedList/SvcInfoExt/ForeSignatures"});
  const TTrustService& sk = index.services[2];
  EXPECT_EQ(StatusName(sk.history[0].status), "withdrawn");
  // May 2020 falls after the SK CA was granted (2017-01-01) and before it was withdrawn
  // (2025-03-01), so StatusAt picks the older entry, "granted".
  std::time_t may2020 = 0;
  ASSERT_TRUE(ParseXsdDateTime("2020-05-01T00:00:00Z", may2020));
  EXPECT_EQ(StatusName(sk.StatusAt(may2020)->status), "granted");
}

struct TBrokenCase {
  const char* name;
  TBrokenList broken;
  TListProblem expected;
};

// Each broken variant is published under its own prefix so the cases do not overwrite one
// another's files. Both CZ services drop out, which leaves only the one SK service.
TEST_F(TrustedListTest, UnusableNationalListIsLeftOutWithItsReason) {
  const TBrokenCase cases[] = {
      {"signature", TBrokenList::changedAfterSigning, TListProblem::badSignature},
      {"signer", TBrokenList::signedByStranger, TListProblem::wrongSigner},
      {"expired", TBrokenList::pastNextUpdate, TListProblem::expired},
      {"oversized", TBrokenList::oversized, TListProblem::tooLarge},
      {"entity", TBrokenList::externalEntity, TListProblem::doctype},
      {"garbage", TBrokenList::notWellFormed, TListProblem::notWellFormed},
      {"unsigned", TBrokenList::unsignedList, TListProblem::noSignature},
      {"missing", TBrokenList::missing, TListProblem::download},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string prefix = std::string("/broken-") + c.name;
    S().Publish(prefix, {c.broken});
    TTrustIndex index = RefreshTrustedLists(S().Source(prefix), nullptr);
    ASSERT_NE(ListOf(index, "CZ"), nullptr);
    EXPECT_EQ(ListOf(index, "CZ")->problem, c.expected);
    EXPECT_EQ(ListOf(index, "CZ")->authorities, 0);
    EXPECT_FALSE(ListProblemText(ListOf(index, "CZ")->problem, ListOf(index, "CZ")->detail).empty());
    // The other list is not affected.
    EXPECT_EQ(ListOf(index, "SK")->problem, TListProblem::none);
    ASSERT_EQ(index.services.size(), 1u);
    EXPECT_EQ(index.services[0].country, "SK");
  }
}

// The anchor is commission, while the LOTL is signed by commission3. The refresh succeeds only by
// walking pivot-1 then pivot-2.
TEST_F(TrustedListTest, LotlSignedByANewCommissionKeyIsFollowedAlongItsPivots) {
  S().Publish("/pivot", {TBrokenList::none, /*pivotChain=*/true});
  TTrustIndex index = RefreshTrustedLists(S().Source("/pivot"), nullptr);
  EXPECT_EQ(index.lists[0].problem, TListProblem::none);
  EXPECT_EQ(index.Authorities(), 2);

  // Without the pivots the new key is unknown.
  S().Publish("/nopivot", {TBrokenList::none, true, /*dropPivots=*/true});
  // Without pivots the signer is unknown, so the LOTL itself fails and no service at all is taken.
  TTrustIndex refused = RefreshTrustedLists(S().Source("/nopivot"), nullptr);
  EXPECT_EQ(refused.lists[0].problem, TListProblem::wrongSigner);
  EXPECT_TRUE(refused.services.empty());
}

// The second refresh gets the first index as the previous one. The CZ list whose new version fails
// is marked keptPrevious, and its authority still counts.
TEST_F(TrustedListTest, ListStillCurrentStandsInWhenItsNewVersionFails) {
  S().Publish("/keep", {});
  TTrustIndex first = RefreshTrustedLists(S().Source("/keep"), nullptr);
  S().Publish("/keep", {TBrokenList::changedAfterSigning});
  TTrustIndex second = RefreshTrustedLists(S().Source("/keep"), &first);
  ASSERT_NE(ListOf(second, "CZ"), nullptr);
  EXPECT_EQ(ListOf(second, "CZ")->problem, TListProblem::keptPrevious);
  EXPECT_EQ(second.Authorities(), 2);

  // Without the LOTL nothing changes but the attempt.
  TTrustedListSource offline = S().Source("/nowhere");
  TTrustIndex third = RefreshTrustedLists(offline, &second);
  EXPECT_EQ(third.lists[0].problem, TListProblem::download);
  EXPECT_EQ(third.Authorities(), 2);
  EXPECT_EQ(third.refreshed, second.refreshed);
}

// Find is given leaf certificates and finds the listed CA that issued them. The PKI's ordinary
// leaf chains to no listed CA and matches nothing.
TEST_F(TrustedListTest, IndexFindsTheAuthorityAtTheEndOfTheChain) {
  S().Publish("/find", {});
  TTrustIndex index = RefreshTrustedLists(S().Source("/find"), nullptr);
  const std::time_t now = std::time(nullptr);
  TTrustMatch granted = index.Find(S().qcLeaf.cert.get(), nullptr, now);
  ASSERT_NE(granted.service, nullptr);
  EXPECT_TRUE(granted.granted);
  EXPECT_EQ(granted.service->country, "CZ");
  TTrustMatch withdrawn = index.Find(S().withdrawnLeaf.cert.get(), nullptr, now);
  ASSERT_NE(withdrawn.service, nullptr);
  EXPECT_FALSE(withdrawn.granted);
  EXPECT_EQ(StatusName(withdrawn.status->status), "withdrawn");
  EXPECT_EQ(index.Find(TTestPki::Get().leaf.cert.get(), nullptr, now).service, nullptr);
}

// A timestamp whose authority chains to the list's qualified timestamp service proves its
// time; the same authority counts for nothing as a certification authority, nor does a
// qualified CA as a timestamp authority.
TEST_F(TrustedListTest, QualifiedTimestampServiceProvesTheTime) {
  S().Publish("/qtst", {});
  InstallTrustIndex(std::make_shared<TTrustIndex>(RefreshTrustedLists(S().Source("/qtst"), nullptr)));
  // The stamp time is 600 s in the past, so JudgedAt equal to stamped shows the verdict is made at
  // the stamped time and not the present.
  const std::time_t stamped = std::time(nullptr) - 600;
  TSignOptions xades;
  xades.xades = true;
  std::string xml = TTestPki::Get().Sign(testpki::InvoiceXml(), S().qcLeaf, xades);
  xml = TTestPki::Get().AddTimestamp(xml, 0, S().qualifiedTsa, stamped);
  auto context = test::TestContext::Create();
  TISDocSignatures signatures(context);
  signatures.SetCRLCheckEnabled(false);
  signatures.SetDocument(std::make_shared<test::TTreeOnlyDocument>(xml));
  const TISDocSignature* s = signatures.Get(0);
  ASSERT_NE(s->Proof(), nullptr);
  EXPECT_EQ(s->Proof()->origin.kind, TTrustOrigin::toTrustedList);
  EXPECT_EQ(s->Proof()->origin.service, "Qualified timestamps CZ");
  EXPECT_EQ(s->JudgedAt(), stamped);
  EXPECT_EQ(s->Status(), ssValid);
  EXPECT_EQ(s->TrustOrigin().service, "Qualified CA CZ");

  // The TSA's certificate does not match as a CA, and the qualified leaf does not match when a
  // TSA/QTST service is asked for.
  const TTrustIndex& index = *CurrentTrustIndex();
  EXPECT_EQ(index.Find(S().qualifiedTsa.cert.get(), nullptr, stamped).service, nullptr);
  EXPECT_EQ(index.Find(S().qcLeaf.cert.get(), nullptr, stamped, kSvcTypeTsaQtst).service, nullptr);
}

TEST_F(TrustedListTest, CacheRoundTripsAndRefusesAChangedFile) {
  S().Publish("/cache", {});
  TTrustIndex index = RefreshTrustedLists(S().Source("/cache"), nullptr);
  test::TempDir dir;
  const std::string path = dir.File("Velnor/trusted-lists.idx");
  // Writing creates the missing "Velnor" directory under the temporary directory.
  ASSERT_TRUE(WriteTrustIndexCache(index, path));
  EXPECT_EQ(dir.List(), std::vector<std::string>{"Velnor"});
  auto read = ReadTrustIndexCache(path);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Serialize(), index.Serialize());
  EXPECT_TRUE(read->Find(S().qcLeaf.cert.get(), nullptr, std::time(nullptr)).granted);

  // The services of a read index point into the cache's bytes: copies outlive the index
  // and the file, as when a refresh keeps the authorities of a list it could not fetch.
  TTrustIndex kept;
  kept.services = read->services;
  read.reset();
  std::remove(path.c_str());
  kept.Rebuild();
  EXPECT_TRUE(kept.Find(S().qcLeaf.cert.get(), nullptr, std::time(nullptr)).granted);
  // Takes the serialized text from the first "service\t" line up to the last "sha256\t", so only
  // the service records are compared.
  auto servicesOf = [](const TTrustIndex& i) {
    const std::string text = i.Serialize();
    const size_t from = text.find("service\t");
    return text.substr(from, text.rfind("sha256\t") - from);
  };
  EXPECT_EQ(servicesOf(kept), servicesOf(index));

  std::string text = index.Serialize();
  // "withdrawn" is 9 characters long. Turning the SK status into "granted" changes the text, and
  // the changed file must be refused.
  text.replace(text.find("withdrawn"), 9, "granted\t0");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  EXPECT_EQ(ReadTrustIndexCache(path), nullptr);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "garbage";
  EXPECT_EQ(ReadTrustIndexCache(path), nullptr);
  // A cache of an earlier layout is no cache: it is refetched.
  text = index.Serialize();
  // Only the header line is replaced, with an older layout marker, and that alone must make the
  // read fail.
  text.replace(0, text.find('\n'), "VELNOR-TRUSTED-LISTS 1");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  EXPECT_EQ(ReadTrustIndexCache(path), nullptr);
}

TEST_F(TrustedListTest, ChangedCertificateInTheCacheIsNotTrustedAndCallsForARefresh) {
  S().Publish("/certs", {});
  TTrustIndex index = RefreshTrustedLists(S().Source("/certs"), nullptr);
  test::TempDir dir;
  const std::string path = dir.File("Velnor/trusted-lists.idx");
  ASSERT_TRUE(WriteTrustIndexCache(index, path));
  std::string text = index.Serialize();
  // Certificates are checked when used: flip one character of every certificate text.
  for (size_t at = text.find('\n', text.find("\nsha256\t") + 1) + 1; at + 10 < text.size();
       at = text.find('\n', at) + 1)
    text[at + 10] = text[at + 10] == 'A' ? 'B' : 'A';
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  auto read = ReadTrustIndexCache(path);
  ASSERT_NE(read, nullptr);
  // Right after reading, the damage is not yet known: a check one minute after the last attempt
  // finds no refresh due. Only the failed Find marks the index damaged, which makes a refresh due
  // and drops the cert lines from what it serializes.
  EXPECT_FALSE(TrustedListRefreshDue(read.get(), read->lastAttempt + 60));
  EXPECT_EQ(read->Find(S().qcLeaf.cert.get(), nullptr, std::time(nullptr)).service, nullptr);
  EXPECT_TRUE(read->Damaged());
  EXPECT_TRUE(TrustedListRefreshDue(read.get(), read->lastAttempt + 60));
  EXPECT_EQ(read->Serialize().find("\ncert\t"), std::string::npos);
}

// Checks the verdicts given by the installed index. The granted CA gives valid with its origin and
// QC statements. The withdrawn CA is listed but not confirmed. Lists switched off decide nothing.
// The user's own folder still confirms its signer.
TEST_F(TrustedListTest, QualifiedSignerTurnsGreenWithItsOrigin) {
  S().Publish("/verdict", {});
  InstallTrustIndex(std::make_shared<TTrustIndex>(RefreshTrustedLists(S().Source("/verdict"), nullptr)));
  auto context = test::TestContext::Create();

  TSignedInvoice green(S().qcLeaf);
  TISDocSignatures signatures(context);
  signatures.SetCRLCheckEnabled(false);
  signatures.SetDocument(green.Document());
  const TISDocSignature* s = signatures.Get(0);
  EXPECT_EQ(s->Status(), ssValid);
  EXPECT_EQ(s->TrustOrigin().kind, TTrustOrigin::toTrustedList);
  EXPECT_EQ(s->TrustOrigin().country, "CZ");
  EXPECT_EQ(s->TrustOrigin().status, "granted");
  EXPECT_NE(s->TrustText().find("Test Provider CZ"), std::string::npos);
  EXPECT_TRUE(s->QcStatements().compliance);
  EXPECT_TRUE(s->QcStatements().esign);
  EXPECT_TRUE(s->QcStatements().sscd);
  EXPECT_FALSE(s->QcStatements().eseal);

  TSignedInvoice orange(S().withdrawnLeaf);
  TISDocSignatures refused(context);
  refused.SetCRLCheckEnabled(false);
  refused.SetDocument(orange.Document());
  EXPECT_EQ(refused.Get(0)->Status(), ssIdentityUnverified);
  EXPECT_TRUE(refused.Get(0)->TrustOrigin().listed());
  EXPECT_NE(refused.Get(0)->StatusDescription().find("withdrawn"), std::string::npos);

  // Switched off, the lists decide nothing.
  SetTrustedListsEnabled(false);
  TISDocSignatures off(context);
  off.SetCRLCheckEnabled(false);
  off.SetDocument(green.Document());
  // The status is read after the lists are turned back on and is still unverified, so the verdict
  // made while they were off stands.
  SetTrustedListsEnabled(true);
  EXPECT_EQ(off.Get(0)->Status(), ssIdentityUnverified);

  // The user's folder and the system keep their say, and are named.
  TSignedInvoice own(TTestPki::Get().leaf);
  TISDocSignatures folder(context);
  folder.SetCRLCheckEnabled(false);
  folder.SetDocument(own.Document());
  EXPECT_EQ(folder.Get(0)->Status(), ssValid);
  EXPECT_EQ(folder.Get(0)->TrustOrigin().kind, TTrustOrigin::toUserFolder);
}

TEST_F(TrustedListTest, OfflineWithAGoodCacheIsGreenAndAChangedCacheIsRefetched) {
  S().Publish("/offline", {});
  // The test source names the served LOTL and the commission certificate, so
  // RefreshAndStoreTrustedLists fetches it and writes the cache file at TrustedListCachePath.
  SetTrustedListTestSource(S().Url("/offline/lotl.xml"), {S().commission.CertPem()});
  TTrustIndexPtr fresh = RefreshAndStoreTrustedLists(S().Fetch());
  ASSERT_EQ(fresh->Authorities(), 2);
  ResetTrustIndex();  // a new process: only the cache
  auto context = test::TestContext::Create();
  TSignedInvoice green(S().qcLeaf);
  {
    TISDocSignatures signatures(context);
    signatures.SetCRLCheckEnabled(false);
    signatures.SetDocument(green.Document());
    EXPECT_EQ(signatures.Get(0)->Status(), ssValid);
  }

  // Changed on disk: refused, so the lists count for nothing until the next refresh...
  const std::string path = TrustedListCachePath();
  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Four characters, "Test" becoming "Evil", are enough to make the cache refused on the next
  // read.
  text.replace(text.find("Test Provider CZ"), 4, "Evil");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  ResetTrustIndex();
  {
    TISDocSignatures signatures(context);
    signatures.SetCRLCheckEnabled(false);
    signatures.SetDocument(green.Document());
    EXPECT_EQ(signatures.Get(0)->Status(), ssIdentityUnverified);
  }
  EXPECT_TRUE(TrustedListRefreshDue(CurrentTrustIndex().get(), std::time(nullptr)));
  // ...which fetches everything again.
  const int before = TTestPki::Get().server.Hits("/offline/cz.xml");
  RefreshAndStoreTrustedLists(S().Fetch());
  EXPECT_EQ(TTestPki::Get().server.Hits("/offline/cz.xml"), before + 1);
  ResetTrustIndex();
  ASSERT_NE(CurrentTrustIndex(), nullptr);
  EXPECT_FALSE(TrustedListRefreshDue(CurrentTrustIndex().get(), std::time(nullptr)));
}

TEST(TrustedListFormat, DateTimesOfTheLists) {
  struct {
    const char* text;
    bool ok;
    std::time_t value;
  } cases[] = {
      {"2026-05-01T10:00:00Z", true, 1777629600},
      {"2026-05-01T12:00:00+02:00", true, 1777629600},
      {"2026-05-01T10:00:00.250Z", true, 1777629600},
      {"2026-13-01T10:00:00Z", false, 0},
      {"yesterday", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::time_t t = 0;
    EXPECT_EQ(ParseXsdDateTime(c.text, t), c.ok);
    if (c.ok) {
      EXPECT_EQ(t, c.value);
    }
  }
  EXPECT_EQ(FormatXsdDateTime(1777629600), "2026-05-01T10:00:00Z");
}

TEST(TrustedListFormat, QcStatementsOfACertificate) {
  struct {
    bool esign, eseal, sscd;
  } cases[] = {{true, false, true}, {false, true, false}, {false, false, false}};
  // Serials count up from 900 so that each certificate issued in the loop is distinct.
  long serial = 900;
  for (const auto& c : cases) {
    TPkiIdentity id = IssueTestCertificate("QC", serial++, false, &TTestPki::Get().root,
                                           QcStatementsDer(c.esign, c.eseal, c.sscd));
    TQcStatements qc = ReadQcStatements(id.cert.get());
    EXPECT_TRUE(qc.present);
    EXPECT_TRUE(qc.compliance);
    EXPECT_EQ(qc.esign, c.esign);
    EXPECT_EQ(qc.eseal, c.eseal);
    EXPECT_EQ(qc.sscd, c.sscd);
  }
  // The PKI's ordinary leaf carries no QC statements extension at all.
  EXPECT_FALSE(ReadQcStatements(TTestPki::Get().leaf.cert.get()).present);
}

}  // namespace
}  // namespace velnor
