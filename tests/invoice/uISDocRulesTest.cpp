// The reading rules of the invoice model at their edges: numbers with ".", integer defaults,
// dates with zones or impossible days, payment kinds, serial numbers, local currency,
// lifetimes and archives without an invoice.
#include <gtest/gtest.h>

#include <cstdio>

#include "InvoiceFixtures.h"
#include "core/uExceptions.h"
#include "invoice/uISDocInvoice.h"
#include "settings/uTranslate.h"

namespace velnor::test {
namespace {

class ModelRulesTest : public ::testing::Test {
 protected:
  // Wraps the fragment in InvoiceXml, opens it from dir_ and returns the caller's owning pointer;
  // each call yields a separate document.
  std::shared_ptr<TISDocument> Open(const std::string& body) {
    return OpenPlain(dir_, InvoiceXml(body));
  }

  // Declared before dir_, so it is built first and destroyed last.
  TemplatesFixture templates_;
  TempDir dir_;
};

// Pairs an XML fragment with a reader and its expected result; readers return double so integer
// accessors such as DocumentType share the same table.
struct ValueCase {
  const char* body;
  double (*read)(IISDocument&);
  double expected;
};

double CurrRate(IISDocument& d) {
  return d.CurrRate();
}
double DocumentType(IISDocument& d) {
  return d.DocumentType();
}
double PayableAmount(IISDocument& d) {
  return d.LegalMonetaryTotal()->PayableAmount()->Value();
}
// Moves to the first line and returns it without checking First's result; every fragment passed
// here contains one InvoiceLine.
IISDocInvoiceLinePtr FirstLine(IISDocument& d) {
  auto lines = d.InvoiceLines();
  lines->First();
  return lines->Current();
}
double Percent(IISDocument& d) {
  return FirstLine(d)->ClassifiedTaxCategory()->Percent();
}
double Quantity(IISDocument& d) {
  return FirstLine(d)->InvoicedQuantity()->Value();
}
// Reads OrderLine of the first order reference as a number, so a non-numeric value shows up as its
// default.
double OrderLine(IISDocument& d) {
  auto refs = d.OrderReferences();
  refs->First();
  return refs->Current()->OrderLine();
}

// Decimals need "." and may carry surrounding whitespace, a sign or an exponent ("-2.5e1" gives
// -25); a comma decimal, an empty element or a missing one gives CurrRate 1; DocumentType needs a
// plain integer, so "2.0" falls back to 1 like "x"; amounts with a space or comma grouping fall
// back to 0; a missing Percent is 0.
TEST_F(ModelRulesTest, NumbersAndIntegersFallBackToTheirDefaults) {
  const ValueCase cases[] = {
      {"<CurrRate>25,5</CurrRate>", CurrRate, 1},
      {"<CurrRate> 25.50 </CurrRate>", CurrRate, 25.5},
      {"<CurrRate></CurrRate>", CurrRate, 1},
      {"", CurrRate, 1},
      {"<CurrRate>-2.5e1</CurrRate>", CurrRate, -25},
      {"<DocumentType>x</DocumentType>", DocumentType, 1},
      {"<DocumentType> 2 </DocumentType>", DocumentType, 2},
      {"<DocumentType>2.0</DocumentType>", DocumentType, 1},
      {"", DocumentType, 1},
      {"<LegalMonetaryTotal><PayableAmount>1 000.00</PayableAmount></LegalMonetaryTotal>",
       PayableAmount, 0},
      {"<LegalMonetaryTotal><PayableAmount>1,000.00</PayableAmount></LegalMonetaryTotal>",
       PayableAmount, 0},
      {"<LegalMonetaryTotal><PayableAmount>\n 12.5\t</PayableAmount></LegalMonetaryTotal>",
       PayableAmount, 12.5},
      {"<InvoiceLines><InvoiceLine><ClassifiedTaxCategory/></InvoiceLine></InvoiceLines>", Percent,
       0},
      {"<InvoiceLines><InvoiceLine><ClassifiedTaxCategory><Percent>15</Percent></"
       "ClassifiedTaxCategory>"
       "</InvoiceLine></InvoiceLines>",
       Percent, 15},
      {"<InvoiceLines><InvoiceLine><InvoicedQuantity>+3</InvoicedQuantity></InvoiceLine></"
       "InvoiceLines>",
       Quantity, 3},
      {"<InvoiceLines><InvoiceLine><InvoicedQuantity "
       "unitCode=\"KS\">abc</InvoicedQuantity></InvoiceLine></InvoiceLines>",
       Quantity, 0},
      {"<OrderReferences><OrderReference><OrderLine>x</OrderLine></OrderReference></"
       "OrderReferences>",
       OrderLine, 0},
  };
  // Each case opens its own document, and SCOPED_TRACE tags any failure with the fragment that
  // caused it.
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_DOUBLE_EQ(c.read(*Open(c.body)), c.expected);
  }
}

// A zone suffix such as "+01:00" is dropped and whitespace trimmed before parsing; an absent
// IssueDate reads as 0, while an empty element, 30 February or month 13 throws EConvertError.
TEST_F(ModelRulesTest, DatesIgnoreTheZoneAndRejectImpossibleDays) {
  EXPECT_EQ(FormatISODate(Open("<IssueDate>2010-02-03+01:00</IssueDate>")->IssueDate()),
            "2010-02-03");
  EXPECT_EQ(FormatISODate(Open("<IssueDate> 2010-02-03 </IssueDate>")->IssueDate()), "2010-02-03");
  EXPECT_EQ(Open("")->IssueDate(), 0);
  // The empty element throws even though the absent one returns 0, so presence and emptiness are
  // distinct cases.
  for (const char* body : {"<IssueDate>2010-02-30</IssueDate>", "<IssueDate></IssueDate>",
                           "<IssueDate>2010-13-01</IssueDate>"}) {
    SCOPED_TRACE(body);
    auto document = Open(body);
    EXPECT_THROW(document->IssueDate(), EConvertError);
  }
  // Node classes fail the same way.
  auto document = Open(
      "<AccountingSupplierParty><Party><RegisterIdentification><RegisterDate>2001-02-29</"
      "RegisterDate>"
      "</RegisterIdentification></Party></AccountingSupplierParty>");
  // 2001 is not a leap year, so 29 February is rejected through the party's register
  // identification exactly as IssueDate is.
  EXPECT_THROW(document->AccountingSupplierParty()->RegisterIdentification()->RegisterDate(),
               EConvertError);
}

// Code 42 gives bank details and 10 gives cash details, after trimming; code 20 or no code still
// gives a non-null details object that is neither kind.
TEST_F(ModelRulesTest, PaymentDetailsAnswerToTheirKindOnly) {
  struct Case {
    const char* code;
    bool cash, bank;
  } cases[] = {{"<PaymentMeansCode>42</PaymentMeansCode>", false, true},
               {"<PaymentMeansCode>10</PaymentMeansCode>", true, false},
               {"<PaymentMeansCode>20</PaymentMeansCode>", false, false},
               {"<PaymentMeansCode> 42 </PaymentMeansCode>", false, true},
               {"", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto document =
        Open(std::string("<PaymentMeans><Payment>") + c.code +
             "<Details><ID>1</ID><DocumentID>D</DocumentID></Details></Payment></PaymentMeans>");
    auto payments = document->PaymentMeans()->Payments();
    // An ASSERT leaves the whole test body, so a failure here skips the remaining cases.
    ASSERT_TRUE(payments->First());
    IISDocPaymentDetailsPtr details = payments->Current()->Details();
    ASSERT_TRUE(details);
    EXPECT_FALSE(details->IsNull());
    // The runtime type of the returned details is checked in both directions, so a case may match
    // at most one kind.
    EXPECT_EQ(std::dynamic_pointer_cast<IISDocCashPaymentDetails>(details) != nullptr, c.cash);
    EXPECT_EQ(std::dynamic_pointer_cast<IISDocBankPaymentDetails>(details) != nullptr, c.bank);
    // Bank details expose ID from the fragment, cash details DocumentID; both were given so either
    // kind finds its value.
    if (auto bank = std::dynamic_pointer_cast<IISDocBankPaymentDetails>(details)) {
      EXPECT_EQ(bank->ID(), "1");
      // Back to the common interface and to IXMLNodeObject from the derived kind.
      EXPECT_TRUE(std::dynamic_pointer_cast<IISDocPaymentDetails>(bank));
      EXPECT_TRUE(std::dynamic_pointer_cast<IXMLNodeObject>(bank));
    }
    if (auto cash = std::dynamic_pointer_cast<IISDocCashPaymentDetails>(details)) {
      EXPECT_EQ(cash->DocumentID(), "D");
    }
  }
}

TEST_F(ModelRulesTest, ClassifiedTaxCategoryIsATaxCategory) {
  auto document = Open(
      "<InvoiceLines><InvoiceLine><ClassifiedTaxCategory><Percent>21</Percent>"
      "</ClassifiedTaxCategory></InvoiceLine></InvoiceLines>");
  // The line's category is held through the tax-category pointer type and still reads its Percent.
  IISDocTaxCategoryPtr category = FirstLine(*document)->ClassifiedTaxCategory();
  EXPECT_DOUBLE_EQ(category->Percent(), 21);
}

// Only a value of exactly "S" counts: lower case, a leading space, empty, another letter or no
// element all give false, since this value is not trimmed like numbers are.
TEST_F(ModelRulesTest, SerialNumberIsAnExactCapitalS) {
  const std::pair<const char*, bool> cases[] = {
      {"<BatchOrSerialNumber>S</BatchOrSerialNumber>", true},
      {"<BatchOrSerialNumber>s</BatchOrSerialNumber>", false},
      {"<BatchOrSerialNumber> S</BatchOrSerialNumber>", false},
      {"<BatchOrSerialNumber></BatchOrSerialNumber>", false},
      {"<BatchOrSerialNumber>B</BatchOrSerialNumber>", false},
      {"", false}};
  for (const auto& [element, expected] : cases) {
    SCOPED_TRACE(element);
    auto document =
        Open(std::string("<InvoiceLines><InvoiceLine><Item><StoreBatches><StoreBatch>") + element +
             "</StoreBatch></StoreBatches></Item></InvoiceLine></InvoiceLines>");
    auto batches = FirstLine(*document)->Item()->StoreBatches();
    // The StoreBatch element itself is always present; only its BatchOrSerialNumber child varies.
    ASSERT_TRUE(batches->First());
    EXPECT_EQ(batches->Current()->IsSerialNumber(), expected);
  }
}

// Local currency holds when the foreign code is absent or empty, or equals the local code
// case-sensitively; "czk" against "CZK" is foreign.
TEST_F(ModelRulesTest, LocalCurrencyComparesCodesExactly) {
  const std::pair<const char*, bool> cases[] = {
      {"<LocalCurrencyCode>CZK</LocalCurrencyCode>", true},
      {"<LocalCurrencyCode>CZK</LocalCurrencyCode><ForeignCurrencyCode>EUR</ForeignCurrencyCode>",
       false},
      {"<LocalCurrencyCode>CZK</LocalCurrencyCode><ForeignCurrencyCode>CZK</ForeignCurrencyCode>",
       true},
      {"<LocalCurrencyCode>CZK</LocalCurrencyCode><ForeignCurrencyCode>czk</ForeignCurrencyCode>",
       false},
      {"<LocalCurrencyCode>CZK</LocalCurrencyCode><ForeignCurrencyCode></ForeignCurrencyCode>",
       true}};
  for (const auto& [body, expected] : cases) {
    SCOPED_TRACE(body);
    EXPECT_EQ(Open(body)->IsLocalCurrency(), expected);
  }
}

// Missing elements yield non-null objects whose IsNull is true; their text accessors return "" and
// their child accessors return further null objects, so chains never need pointer checks.
TEST_F(ModelRulesTest, ObjectsOverNoneChainToNone) {
  auto document = Open("");
  IISDocPartyPtr party = document->AccountingSupplierParty();
  ASSERT_TRUE(party);
  EXPECT_TRUE(party->IsNull());
  EXPECT_EQ(party->PartyName(), "");
  EXPECT_TRUE(party->PostalAddress()->IsNull());
  EXPECT_EQ(party->PostalAddress()->Country()->Name(), "");
  auto payments = document->PaymentMeans()->Payments();
  // An empty iterator reports IsEmpty, First returns false, and Current still returns a null
  // object rather than nothing.
  EXPECT_TRUE(payments->IsEmpty());
  EXPECT_FALSE(payments->First());
  EXPECT_TRUE(payments->Current()->IsNull());
  EXPECT_TRUE(payments->Current()->Details()->IsNull());
}

TEST_F(ModelRulesTest, ObjectsAreFreshAndOutliveTheirDocument) {
  auto document = Open(
      "<AccountingSupplierParty><Party><PartyName><Name>A</Name></PartyName></Party>"
      "</AccountingSupplierParty><InvoiceLines><InvoiceLine><ID>7</ID></InvoiceLine></"
      "InvoiceLines>");
  // Each accessor call builds a new object, so two calls never compare equal as pointers.
  EXPECT_NE(document->AccountingSupplierParty(), document->AccountingSupplierParty());
  IISDocPartyPtr party = document->AccountingSupplierParty();
  IISDocInvoiceLineIteratorPtr lines = document->InvoiceLines();
  // The weak pointer proves the document is really destroyed before the objects read from it are
  // used.
  std::weak_ptr<TISDocument> watch = document;
  document.reset();
  ASSERT_TRUE(watch.expired());
  EXPECT_EQ(party->PartyName(), "A");
  ASSERT_TRUE(lines->First());
  EXPECT_EQ(lines->Current()->ID(), "7");
}

// A plain invoice file lists no supplements even when its XML contains a supplement list.
TEST_F(ModelRulesTest, PlainFileListsNoSupplements) {
  auto document =
      Open(SupplementsList({{"a.pdf", "http://www.w3.org/2001/04/xmlenc#sha256", "x", ""}}));
  auto supplements = document->Supplements();
  EXPECT_TRUE(supplements->IsEmpty());
  EXPECT_FALSE(supplements->First());
}

// The archive holds a PDF and an .isdoc only inside a subfolder, which does not count as its
// invoice; every accessor, including those returning objects or iterators, must then throw
// EISDocument with the translated message.
TEST_F(ModelRulesTest, ArchiveWithoutInvoiceFailsEveryAccessor) {
  const std::string path = dir_.File("empty.isdocx");
  WriteZip(path, {{"priloha.pdf", "%PDF"}, {"slozka/vnoreny.isdoc", InvoiceXml("")}});
  auto document = OpenDocument(path);
  const std::string expected = Translate("Archiv neobsahuje doklad ve formátu ISDOC");
  const std::function<void()> accessors[] = {
      [&] { document->DocumentType(); },
      [&] { document->ID(); },
      [&] { document->UUID(); },
      [&] { document->IssuingSystem(); },
      [&] { document->IssueDate(); },
      [&] { document->TaxPointDate(); },
      [&] { document->Note(); },
      [&] { document->OrderReferences(); },
      [&] { document->DeliveryNoteReferences(); },
      [&] { document->LocalCurrencyCode(); },
      [&] { document->ForeignCurrencyCode(); },
      [&] { document->CurrRate(); },
      [&] { document->RefCurrRate(); },
      [&] { document->OriginalDocumentReference(); },
      [&] { document->Supplements(); },
      [&] { document->AccountingSupplierParty(); },
      [&] { document->SellerSupplierParty(); },
      [&] { document->AccountingCustomerParty(); },
      [&] { document->BuyerCustomerParty(); },
      [&] { document->Delivery(); },
      [&] { document->InvoiceLines(); },
      [&] { document->NonTaxedDeposits(); },
      [&] { document->TaxedDeposits(); },
      [&] { document->TaxTotal(); },
      [&] { document->LegalMonetaryTotal(); },
      [&] { document->PaymentMeans(); },
      [&] { document->Signatures(); },
      [&] { document->IsLocalCurrency(); },
  };
  // The index identifies which accessor failed, matching its position in the table.
  int index = 0;
  for (const auto& accessor : accessors) {
    SCOPED_TRACE(index++);
    // An accessor that returns normally is a failure; an exception of another type is not caught
    // here and fails the test as well.
    try {
      accessor();
      ADD_FAILURE() << "no error";
    } catch (const EISDocument& e) {
      EXPECT_EQ(e.what(), expected);
    }
  }
}

}  // namespace
}  // namespace velnor::test
