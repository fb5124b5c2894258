// velnor-check and the EU trusted lists: the program, run as a fresh process, reads the
// cache that an in-process refresh from the local test lists wrote.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestPki.h"
#include "TrustedListScenario.h"
#include "check/uCheckSignatures.h"
#include "support/TestSupport.h"

namespace {

using namespace velnor;
using namespace velnor::testpki;
using velnor::test::ReadFile;
using velnor::test::TempDir;
using velnor::test::WriteFile;

test::RunResult RunCheck(const std::vector<std::string>& args) {
  // Runs the built velnor-check from VELNOR_BIN_DIR as a child process.
  return test::RunProgram(std::string(VELNOR_BIN_DIR) + "/velnor-check", args);
}

bool TemplatesReady() {
  const char* dir = std::getenv("VELNOR_TEMPLATES_DIR");
  // Returns false when VELNOR_TEMPLATES_DIR is unset or lacks the signature schema, and the
  // fixture then skips every test.
  return dir && std::filesystem::exists(std::string(dir) + "/isdoc-invoice-5.3-dsig.xsd");
}

std::string SignedInvoice(const TPkiIdentity& signer) {
  // Signs the fixture invoice with the given identity from the test PKI.
  return TTestPki::Get().Sign(ReadFile(std::string(VELNOR_TEST_DATA_DIR) + "/invoice-5.3.isdoc"), signer);
}

class TrustedListCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TemplatesReady()) GTEST_SKIP() << "schemas and rules are not built";
    auto& s = TTrustedListScenario::Get();
    // Publishes the lists under /check. The source has to be set before the refresh: it names the
    // list of lists and the only certificate accepted as its signer.
    s.Publish("/check", {});
    SetTrustedListTestSource(s.Url("/check/lotl.xml"), {s.commission.CertPem()});
    // The child process finds the cache under the PKI's XDG_DATA_HOME.
    ASSERT_EQ(RefreshAndStoreTrustedLists(s.Fetch())->Authorities(), 2);
    // Two signed invoices are written for every test, one by qcLeaf and one by withdrawnLeaf.
    WriteFile(dir.File("qualified.isdoc"), SignedInvoice(s.qcLeaf));
    WriteFile(dir.File("withdrawn.isdoc"), SignedInvoice(s.withdrawnLeaf));
  }
  // ForgetTrustedLists runs after each test, whatever its outcome.
  void TearDown() override { ForgetTrustedLists(); }
  TempDir dir;
};

TEST_F(TrustedListCheck, QualifiedSignatureIsGreenWithItsOriginInJsonAndText) {
  auto json = RunCheck({"--json", "--no-crl", dir.File("qualified.isdoc"), dir.File("withdrawn.isdoc")});
  ASSERT_EQ(json.exitCode, 0) << json.out;
  // The JSON array keeps the files in the given order, so everything before the second file's name
  // belongs to the first.
  const size_t second = json.out.find("withdrawn.isdoc");
  ASSERT_NE(second, std::string::npos);
  const std::string first = json.out.substr(0, second);
  const std::string other = json.out.substr(second);
  // Status 0 for the first signature and status 2 for the withdrawn one. The exit code is still 0,
  // because status 2 does not fail the run.
  EXPECT_NE(first.find("\"status\":0"), std::string::npos) << first;
  EXPECT_NE(first.find("\"trust\":{\"source\":\"trusted-list\",\"country\":\"CZ\","
                       "\"provider\":\"Test Provider CZ\",\"service\":\"Qualified CA CZ\","
                       "\"status\":\"granted\",\"since\":\"2016-07-01T00:00:00Z\""),
            std::string::npos)
      << first;
  EXPECT_NE(first.find("\"qualified\":{\"qcStatements\":true,\"compliance\":true,\"eSignature\":true,"
                       "\"eSeal\":false,\"qualifiedDevice\":true"),
            std::string::npos)
      << first;
  // Withdrawn: orange, and the list says why.
  EXPECT_NE(other.find("\"status\":2"), std::string::npos) << other;
  EXPECT_NE(other.find("\"source\":\"\",\"country\":\"SK\""), std::string::npos) << other;
  EXPECT_NE(other.find("\"status\":\"withdrawn\",\"since\":\"2025-03-01T00:00:00Z\""), std::string::npos)
      << other;

  // The English text report prints the service, its status and the day.month.year it took effect.
  auto text = RunCheck({"--no-crl", "--lang", "en", dir.File("qualified.isdoc")});
  EXPECT_NE(text.out.find("trusted list CZ: Test Provider CZ (Qualified CA CZ), status granted since 1.7.2016"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("qualified certificate for electronic signatures"), std::string::npos) << text.out;
}

TEST_F(TrustedListCheck, ListsSwitchedOffOrUnusableDecideNothing) {
  // With the lists switched off, the same signature drops to status 2.
  auto off = RunCheck({"--json", "--no-crl", "--no-trusted-lists", dir.File("qualified.isdoc")});
  EXPECT_NE(off.out.find("\"status\":2"), std::string::npos) << off.out;

  // A folder whose LOTL is not signed by the Commission's announced keys: refused, said why,
  // and the cache is not touched.
  TempDir lists;
  // The folder holds only the served list of lists, whose signer is not the certificate the source
  // was given.
  WriteFile(lists.File("eu-lotl.xml"), TTrustedListScenario::Get().Served("/check/lotl.xml"));
  auto folder = RunCheck({"--json", "--no-crl", "--trusted-lists", lists.Path(), dir.File("qualified.isdoc")});
  EXPECT_NE(folder.out.find("\"status\":2"), std::string::npos) << folder.out;
  CheckOptions options;
  options.trustedLists = CheckOptions::TrustedLists::folder;
  options.trustedListsDir = lists.Path();
  // Run in this process, the preparation reports exactly one problem, naming the file and giving
  // the wrong-signer reason.
  std::vector<std::string> problems = PrepareTrustedLists(options);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("eu-lotl.xml"), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find(ListProblemText(TListProblem::wrongSigner, "")), std::string::npos) << problems[0];
  // A later run without the folder still gets status 0, which shows the refused folder left the
  // cache as it was.
  auto cached = RunCheck({"--json", "--no-crl", dir.File("qualified.isdoc")});
  EXPECT_NE(cached.out.find("\"status\":0"), std::string::npos) << cached.out;
}

// A cached list past its NextUpdate confirms nobody: the checker says so and how to refresh.
TEST_F(TrustedListCheck, OutOfDateCachedListDecidesNothing) {
  // Moves the CZ list's next update an hour into the past and writes the cache back for the child
  // process to read.
  std::shared_ptr<TTrustIndex> index = ReadTrustIndexCache(TrustedListCachePath());
  ASSERT_NE(index, nullptr);
  for (auto& list : index->lists)
    if (list.country == "CZ") list.nextUpdate = std::time(nullptr) - 3600;
  ASSERT_TRUE(WriteTrustIndexCache(*index, TrustedListCachePath()));
  auto stale = RunCheck({"--json", "--no-crl", dir.File("qualified.isdoc")});
  EXPECT_NE(stale.out.find("\"status\":2"), std::string::npos) << stale.out;
  ResetTrustIndex();  // this process reads the changed cache too
  CheckOptions options;
  options.trustedLists = CheckOptions::TrustedLists::cached;
  std::vector<std::string> problems = PrepareTrustedLists(options);
  ASSERT_EQ(problems.size(), 1u);
  // The problem is expected in Czech and names the option that refreshes the lists.
  EXPECT_NE(problems[0].find("je zastaralý"), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find("--refresh-trusted-lists"), std::string::npos) << problems[0];
}

}  // namespace
