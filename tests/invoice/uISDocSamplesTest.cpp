// Supplements of a published archive, read only: names that differ in case or use "\",
// sizes and digests.
#include <gtest/gtest.h>

#include "InvoiceFixtures.h"
#include "invoice/iISDocInvoice.h"

namespace velnor::test {
namespace {

TEST(PublishedArchive, SupplementsArePresentWithMatchingDigests) {
  // SharedDataDir gives an empty string when no shared data is set up; the test then skips instead
  // of failing, and the same holds when this sample file is absent.
  const std::string shared = SharedDataDir();
  const std::string path = shared + "/samples/official-examples/priklad1.isdocx";
  if (shared.empty() || !FileExists(path))
    GTEST_SKIP() << "the published ISDOC samples are not available";
  // Held for the whole test, so whatever templates it provides stay in place while the document
  // loads and is read.
  TemplatesFixture templates;
  auto context = TestContext::Create();
  context->raiseErrors = true;
  // The sample is of a newer generation than the viewer supports; accepting it goes on loading.
  auto document = TISDocument::Create(
      path, context, [](const IISDocumentPtr&, const std::string&, const std::string&) {});

  // Each row gives a supplement's name, size and preview flag. The rows are listed in the order
  // the iterator yields the supplements, because the loop below pairs them one to one. Only the
  // PDF is expected to be a preview.
  const std::tuple<const char*, std::int64_t, bool> expected[] = {
      {"Logo.bmp", 65430, false},
      {"Notebook.jpg", 12192, false},
      {"OBCHODNI_PODMINKY.DOC", 27648, false},
      {"Dodany nahled FV.pdf", 79783, true},
      {"stare doklady\\dalsi.isdoc", 36673, false},
      {"stare doklady\\logo2.bmp", 65430, false},
  };
  auto supplements = document->Supplements();
  // First reports whether there is any element. `more` carries that answer, and later the answer
  // from Next, into each turn of the loop.
  bool more = supplements->First();
  for (const auto& [name, size, preview] : expected) {
    SCOPED_TRACE(name);
    // Stops the test when the archive yields fewer supplements than the table, so Current is never
    // read past the end.
    ASSERT_TRUE(more);
    auto supplement = supplements->Current();
    EXPECT_EQ(supplement->FileName(), name);
    EXPECT_EQ(supplement->IsPreview(), preview);
    EXPECT_TRUE(supplement->Exists());
    EXPECT_EQ(supplement->Size(), size);
    // A present entry has a timestamp above zero. A missing one reads as 0.
    EXPECT_GT(supplement->DateTime(), 0);
    // Compares the digest computed from the entry with the declared one as text. CheckDigest then
    // makes the same decision through the model's own comparison.
    EXPECT_EQ(supplement->ComputedDigest(), supplement->DigestValue());
    EXPECT_TRUE(supplement->CheckDigest());
    // Each accessor called above may record a finding on this object. Zero findings means every
    // one of them succeeded.
    EXPECT_EQ(supplement->Messages()->Count(), 0);
    more = supplements->Next();
  }
  // After the sixth row, Next must report the end, so the archive holds no undeclared extra
  // supplement.
  EXPECT_FALSE(more);
}

TEST(PublishedInvoices, ReadThroughTheModel) {
  const std::string shared = SharedDataDir();
  if (shared.empty()) GTEST_SKIP() << "the published ISDOC samples are not available";
  TemplatesFixture templates;
  // One row per sample. The second sample expects 0 for both the payable amount and the payment
  // code.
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
    // EXPECT_DOUBLE_EQ allows a few units of rounding, so 52.2 read from text still matches.
    EXPECT_DOUBLE_EQ(document->LegalMonetaryTotal()->PayableAmount()->Value(), c.payable);
    EXPECT_EQ(FormatISODate(document->IssueDate()), c.issueDate);
    auto lines = document->InvoiceLines();
    // First true and then Next false means exactly one invoice line.
    EXPECT_TRUE(lines->First());
    EXPECT_FALSE(lines->Next());
    auto payments = document->PaymentMeans()->Payments();
    payments->First();
    EXPECT_EQ(payments->Current()->PaymentMeansCode(), c.paymentCode);
  }
}

// ISDOC 6 invoices read through the same accessors, with the prefix bound to their namespace,
// including what ISDOC 6 made mandatory or added.
TEST(PublishedInvoices, Isdoc6ReadThroughTheModel) {
  const std::string shared = SharedDataDir();
  if (shared.empty()) GTEST_SKIP() << "the published ISDOC samples are not available";
  TemplatesFixture templates;
  // Expected values are compared as text, including VATApplicable ("true"/"false"). An empty
  // string expects an absent element to read as empty.
  struct Case {
    const char* file;
    const char* version;
    const char* id;
    const char* issuingSystem;
    const char* supplier;
    const char* vatApplicable;
    const char* agreement;
    double payable;
    int lines;
    int paymentCode;
    // A null account means the payment details must not be bank details.
    const char* account;   // the bank details' account number, for bank payments
    const char* original;  // the first original document's ID
  } cases[] = {
      {"official-examples/doklad.isdoc", "6.0.1", "FV-111999/2011", "", "ABRA Software a.s.",
       "true", "ABC123/90007/2012", 0, 3, 10, nullptr, "FV-111999/2011"},
      {"abragen-isdoc-pdf/test001.isdoc", "6.0.2", "FV-1/2021", "ABRA Gen® 21.1.4", "Demoverze",
       "true", "", 6655, 13, 42, "1234567890", ""},
      {"alza-vitexsoftware/2957470538.isdoc", "6.0.2", "2957470538", "TaxDocuments - Alza Phoenix",
       "Alza.cz a.s.", "true", "", 0, 1, 42, "2171532", ""},
      {"lib-jansimek/minimal-invoice.isdoc", "6.0.2", "2026-0001", "", "Example Supplier s.r.o.",
       "false", "", 100, 1, 0, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto document = OpenDocument(shared + "/samples/" + c.file);
    EXPECT_EQ(document->Version(), c.version);
    EXPECT_EQ(document->ID(), c.id);
    EXPECT_EQ(document->IssuingSystem(), c.issuingSystem);
    EXPECT_EQ(document->AccountingSupplierParty()->PartyName(), c.supplier);
    EXPECT_EQ(document->VATApplicable(), c.vatApplicable);
    EXPECT_EQ(document->ElectronicPossibilityAgreementReference(), c.agreement);
    EXPECT_DOUBLE_EQ(document->LegalMonetaryTotal()->PayableAmount()->Value(), c.payable);
    // The reference object is returned even where the sample has none. Its ID then reads as "", as
    // in the last three rows.
    EXPECT_EQ(document->OriginalDocumentReference()->ID(), c.original);
    int lines = 0;
    auto it = document->InvoiceLines();
    // Counts the lines by walking the iterator until Next reports the end. For example, the
    // official example gives 3.
    for (bool more = it->First(); more; more = it->Next()) ++lines;
    EXPECT_EQ(lines, c.lines);
    auto payments = document->PaymentMeans()->Payments();
    // A payment code of 0 marks a sample without payments. Only emptiness is checked there, since
    // Current would have nothing to return.
    if (c.paymentCode == 0) {
      EXPECT_TRUE(payments->IsEmpty());
      continue;
    }
    ASSERT_TRUE(payments->First());
    auto payment = payments->Current();
    EXPECT_EQ(payment->PaymentMeansCode(), c.paymentCode);
    EXPECT_FALSE(payment->PartialPayment());
    // The cast yields null when the details are of another kind. The next line requires bank
    // details exactly when an account is expected: the first row's code 10 has none, while code 42
    // in the second row carries "1234567890".
    auto bank = std::dynamic_pointer_cast<IISDocBankPaymentDetails>(payment->Details());
    EXPECT_EQ(bank != nullptr, c.account != nullptr);
    if (bank) {
      EXPECT_EQ(bank->ID(), c.account);
    }
  }
}

// An ISDOC 6 line names its order by the id of the header's listed order and adds only its own
// line number; the line's reference reads the rest from the order it names.
TEST(PublishedInvoices, Isdoc6LineReferencesReadTheListedOnes) {
  const std::string shared = SharedDataDir();
  if (shared.empty()) GTEST_SKIP() << "the published ISDOC samples are not available";
  TemplatesFixture templates;
  auto document = OpenDocument(shared + "/samples/official-examples/doklad.isdoc");
  auto lines = document->InvoiceLines();
  ASSERT_TRUE(lines->First());
  auto order = lines->Current()->OrderReference();
  // LineID is the line's own number, while the sales and external order IDs and the date come from
  // the header's order with the same id.
  EXPECT_EQ(order->LineID(), "1");
  EXPECT_EQ(order->SalesOrderID(), "OP-111222/2011");
  EXPECT_EQ(order->ExternalOrderID(), "OV-123111/2011");
  EXPECT_EQ(FormatISODate(order->IssueDate()), "2013-01-03");
  ASSERT_TRUE(lines->Next());
  // The second line names another listed order, with its own line number "3".
  order = lines->Current()->OrderReference();
  EXPECT_EQ(order->LineID(), "3");
  EXPECT_EQ(order->SalesOrderID(), "OP-111223/2011");
  // The header's list reads as it is.
  auto orders = document->OrderReferences();
  // Last moves the header iterator to its final order, which is the one the second line named.
  ASSERT_TRUE(orders->Last());
  EXPECT_EQ(orders->Current()->SalesOrderID(), "OP-111223/2011");
  // A header order carries no line number, so LineID reads as empty there.
  EXPECT_EQ(orders->Current()->LineID(), "");
}

// ISDOC 6.0.1 lets a party be registered for several taxes.
TEST(PublishedInvoices, Isdoc6PartyWithSeveralTaxSchemes) {
  const std::string shared = SharedDataDir();
  if (shared.empty()) GTEST_SKIP() << "the published ISDOC samples are not available";
  TemplatesFixture templates;
  auto document = OpenDocument(shared + "/samples/lib-xseman/multi-partytax.isdoc");
  // Joins each scheme as "CompanyID/TaxScheme" followed by a space. Two schemes therefore give two
  // space-terminated pairs, including a trailing space.
  auto schemes = [](const IISDocPartyPtr& party) {
    std::string all;
    auto it = party->PartyTaxSchemes();
    for (bool more = it->First(); more; more = it->Next())
      all += it->Current()->CompanyID() + "/" + it->Current()->TaxScheme() + " ";
    return all;
  };
  EXPECT_EQ(schemes(document->AccountingSupplierParty()), "CZ25097563/VAT SK25097563/TIN ");
  EXPECT_EQ(schemes(document->AccountingCustomerParty()), "CZ00006947/VAT ");
  // The single-scheme accessor returns the company ID of the first listed scheme, so callers that
  // know only one scheme still read the VAT one.
  EXPECT_EQ(document->AccountingSupplierParty()->PartyTaxScheme()->CompanyID(), "CZ25097563");
}

// The published example for the public sector carries the state flag, classifiers and a
// contract; the model reads them as published.
TEST(PublishedInvoices, GovernmentElementsOfTheOfficialExample) {
  const std::string shared = SharedDataDir();
  if (shared.empty()) GTEST_SKIP() << "the published ISDOC samples are not available";
  TemplatesFixture templates;
  auto document = OpenDocument(shared + "/samples/official-examples/priklad2-egov.isdoc");
  EXPECT_EQ(document->EgovFlag(), "true");
  // The classifiers come back as a vector in document order.
  EXPECT_EQ(document->EgovClassifiers(), (std::vector<std::string>{"548723", "329178"}));
  // Absent subdocument elements read as empty strings.
  EXPECT_EQ(document->SubDocumentType(), "");
  EXPECT_EQ(document->SubDocumentTypeOrigin(), "");
  auto contracts = document->ContractReferences();
  ASSERT_TRUE(contracts->First());
  auto contract = contracts->Current();
  EXPECT_EQ(contract->ID(), "SML-365/15/2013");
  EXPECT_EQ(contract->UUID(), "5C795FFA-7B76-7EFA-22AC-005972155CFA");
  EXPECT_EQ(FormatISODate(contract->IssueDate()), "2012-06-18");
  EXPECT_EQ(FormatISODate(contract->LastValidDate()), "2014-06-18");
  // The date is bounded because a last valid date is given.
  EXPECT_FALSE(contract->LastValidDateUnbounded());
  EXPECT_EQ(contract->ISDS_ID(), "6823571942");
  EXPECT_EQ(contract->FileReference(), "SPSL_48/2013");
  EXPECT_EQ(contract->ReferenceNumber(), "SPSL_48/2013-94");
  // The example carries exactly one contract.
  EXPECT_FALSE(contracts->Next());
}

}  // namespace
}  // namespace velnor::test
