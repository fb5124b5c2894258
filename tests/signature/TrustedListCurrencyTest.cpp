// Trusted lists over time: an older list replayed is refused, a cached list past its
// NextUpdate decides nothing, and lists saved in a folder are found by country or address.
#include <gtest/gtest.h>

#include <fstream>

#include "TrustedListScenario.h"
#include "signature/uTrustedList.h"
#include "support/TestSupport.h"

namespace velnor {
namespace {

using namespace testpki;

class TrustedListCurrency : public ::testing::Test {
 protected:
  void TearDown() override { ForgetTrustedLists(); }
  TTrustedListScenario& S() { return TTrustedListScenario::Get(); }

  TTrustIndex Refresh(const std::string& prefix, int czSequence, int lotlSequence, const TTrustIndex* previous) {
    TScenarioOptions options;
    options.czSequence = czSequence;
    options.lotlSequence = lotlSequence;
    S().Publish(prefix, options);
    return RefreshTrustedLists(S().Source(prefix), previous);
  }
};

const TListState* Country(const TTrustIndex& index, const std::string& country) {
  for (size_t i = 1; i < index.lists.size(); ++i)
    if (index.lists[i].country == country) return &index.lists[i];
  return nullptr;
}

TEST_F(TrustedListCurrency, OlderSequenceNumberIsRefusedAsRollback) {
  const TTrustIndex first = Refresh("/roll", 5, 3, nullptr);
  ASSERT_EQ(Country(first, "CZ")->sequence, 5);
  EXPECT_EQ(first.lists[0].sequence, 3);

  // An older Czech list replayed: the verified version stays, the reason is kept.
  const TTrustIndex replayed = Refresh("/roll", 4, 3, &first);
  EXPECT_EQ(Country(replayed, "CZ")->problem, TListProblem::keptPrevious);
  EXPECT_NE(Country(replayed, "CZ")->detail.find("5"), std::string::npos) << Country(replayed, "CZ")->detail;
  EXPECT_EQ(replayed.Authorities(), 2);
  // ... and the cache keeps the number it had verified.
  TTrustIndex reread;
  ASSERT_TRUE(TTrustIndex::Parse(replayed.Serialize(), reread));
  EXPECT_EQ(Country(reread, "CZ")->sequence, 5);

  // An older LOTL: the whole previous index stands.
  const TTrustIndex oldLotl = Refresh("/roll", 5, 2, &first);
  EXPECT_EQ(oldLotl.lists[0].problem, TListProblem::rollback);
  EXPECT_EQ(oldLotl.lists[0].sequence, 3);
  EXPECT_EQ(oldLotl.Authorities(), 2);

  // Control: a newer list (and the same one again) is taken.
  const TTrustIndex newer = Refresh("/roll", 6, 3, &first);
  EXPECT_EQ(Country(newer, "CZ")->problem, TListProblem::none);
  EXPECT_EQ(Country(newer, "CZ")->sequence, 6);
  EXPECT_EQ(Refresh("/roll", 5, 3, &first).lists[0].problem, TListProblem::none);
}

TEST_F(TrustedListCurrency, ListPastItsNextUpdateConfirmsNobody) {
  const std::time_t now = std::time(nullptr);
  TTrustIndex index = Refresh("/stale", 1, 1, nullptr);
  ASSERT_NE(index.Find(S().qcLeaf.cert.get(), nullptr, now).service, nullptr);  // control
  ASSERT_NE(index.IssuerOf(S().qcLeaf.cert.get()), nullptr);
  EXPECT_TRUE(index.OutOfDate(now).empty());

  struct TCase {
    const char* name;
    size_t list;  // 0: the LOTL
  };
  for (const TCase& c : {TCase{"national list", 1}, TCase{"LOTL", 0}}) {
    TTrustIndex stale = index;
    for (auto& l : stale.lists)
      if ((c.list == 0 && &l == &stale.lists[0]) || (c.list != 0 && l.country == "CZ")) l.nextUpdate = now - 60;
    stale.Rebuild();
    EXPECT_EQ(stale.Find(S().qcLeaf.cert.get(), nullptr, now).service, nullptr) << c.name;
    EXPECT_EQ(stale.IssuerOf(S().qcLeaf.cert.get()), nullptr) << c.name;
    ASSERT_EQ(stale.OutOfDate(now).size(), 1u) << c.name;
  }
}

TEST_F(TrustedListCurrency, FolderListsAreReadByAddressOrDeclaredCountry) {
  test::TempDir dir;
  auto list = [](const char* country) {
    return std::string("<TrustServiceStatusList><SchemeInformation><SchemeTerritory>") + country +
           "</SchemeTerritory></SchemeInformation></TrustServiceStatusList>";
  };
  std::ofstream(dir.File("tsl.xml")) << list("SK");
  std::ofstream(dir.File("a.example_publ_tsl.xml")) << list("CZ");
  std::ofstream(dir.File("TSL_DE.xtsl")) << list("DE");
  EXPECT_EQ(HostPathFileName("https://a.example/publ/tsl.xml?x=1"), "a.example_publ_tsl.xml");
  EXPECT_EQ(HostPathFileName("https://../"), "");
  const TNationalListFetch fetch = FolderNationalListFetch(dir.Path());
  struct TCase {
    const char* url;
    const char* territory;
    const char* declared;  // of the file read; null: none may be read
  } cases[] = {
      {"https://a.example/publ/tsl.xml", "CZ", "CZ"},   // by host and path
      {"https://b.example/tsl.xml", "SK", "SK"},        // the one file declaring SK
      {"https://c.example/tsl.xml", "AT", nullptr},     // tsl.xml is Slovak: not Austria's
      {"https://d.example/lists/TSL_DE.xtsl", "DE", "DE"},
      {"https://e.example/TSL_PL.xtsl", "PL", nullptr},
  };
  for (const TCase& c : cases) {
    std::string body, error;
    const bool read = fetch(c.url, c.territory, body, error);
    EXPECT_EQ(read, c.declared != nullptr) << c.url;
    if (read) {
      EXPECT_NE(body.find(std::string(">") + c.declared + "<"), std::string::npos) << c.url;
    } else {
      EXPECT_FALSE(error.empty()) << c.url;
    }
  }
}

}  // namespace
}  // namespace velnor
