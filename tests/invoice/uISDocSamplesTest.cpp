// Supplements of a published archive, read only: names that differ in case or use "\",
// sizes and digests.
#include <gtest/gtest.h>

#include "InvoiceFixtures.h"
#include "invoice/iISDocInvoice.h"

namespace velnor::test {
namespace {

TEST(PublishedArchive, SupplementsArePresentWithMatchingDigests) {
  const std::string shared = SharedDataDir();
  const std::string path = shared + "/samples/official-examples/priklad1.isdocx";
  if (shared.empty() || !FileExists(path))
    GTEST_SKIP() << "the published ISDOC samples are not available";
  TemplatesFixture templates;
  auto context = TestContext::Create();
  context->raiseErrors = true;
  // The sample is of a newer generation than the viewer supports; accepting it goes on loading.
  auto document = TISDocument::Create(
      path, context, [](const IISDocumentPtr&, const std::string&, const std::string&) {});

  const std::tuple<const char*, std::int64_t, bool> expected[] = {
      {"Logo.bmp", 65430, false},
      {"Notebook.jpg", 12192, false},
      {"OBCHODNI_PODMINKY.DOC", 27648, false},
      {"Dodany nahled FV.pdf", 79783, true},
      {"stare doklady\\dalsi.isdoc", 36673, false},
      {"stare doklady\\logo2.bmp", 65430, false},
  };
  auto supplements = document->Supplements();
  bool more = supplements->First();
  for (const auto& [name, size, preview] : expected) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(more);
    auto supplement = supplements->Current();
    EXPECT_EQ(supplement->FileName(), name);
    EXPECT_EQ(supplement->IsPreview(), preview);
    EXPECT_TRUE(supplement->Exists());
    EXPECT_EQ(supplement->Size(), size);
    EXPECT_GT(supplement->DateTime(), 0);
    EXPECT_EQ(supplement->ComputedDigest(), supplement->DigestValue());
    EXPECT_TRUE(supplement->CheckDigest());
    EXPECT_EQ(supplement->Messages()->Count(), 0);
    more = supplements->Next();
  }
  EXPECT_FALSE(more);
}

TEST(PublishedInvoices, ReadThroughTheModel) {
  const std::string shared = SharedDataDir();
  if (shared.empty()) GTEST_SKIP() << "the published ISDOC samples are not available";
  TemplatesFixture templates;
  struct Case {
    const char* file;
    const char* id;
    const char* supplier;
    double payable;
    const char* issueDate;
    int paymentCode;
  } cases[] = {
      {"czreg-5.2/invoice.isdoc", "41010018", "1X s.r.o.", 52.2, "2011-08-31", 42},
      {"lib-kraxnet-5x/basic_invoice-5.2.isdoc", "1234", "Pepicek", 0, "2009-07-01", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto document = OpenDocument(shared + "/samples/" + c.file);
    EXPECT_EQ(document->ID(), c.id);
    EXPECT_EQ(document->AccountingSupplierParty()->PartyName(), c.supplier);
    EXPECT_DOUBLE_EQ(document->LegalMonetaryTotal()->PayableAmount()->Value(), c.payable);
    EXPECT_EQ(FormatISODate(document->IssueDate()), c.issueDate);
    auto lines = document->InvoiceLines();
    EXPECT_TRUE(lines->First());
    EXPECT_FALSE(lines->Next());
    auto payments = document->PaymentMeans()->Payments();
    payments->First();
    EXPECT_EQ(payments->Current()->PaymentMeansCode(), c.paymentCode);
  }
}

}  // namespace
}  // namespace velnor::test
