// The invoice model read over a document that has every element and one that has none, and
// the reading rules at their edges.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "InvoiceFixtures.h"
#include "core/uExceptions.h"
#include "invoice/uISDocInvoice.h"
#include "settings/uTranslate.h"
#include "support/InvoiceBuilder.h"

namespace velnor::test {
namespace {

// Formats with %g, which drops trailing zeros: 25.5 gives "25.5", 100 gives "100" and 0 gives "0",
// matching the table's literals. %g keeps six significant digits, so an expected value needing
// more would be rounded.
std::string Num(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}
// Dates are compared as ISO text; the bare rows expect an empty string wherever the date element
// is missing.
std::string Date(TDateTime value) {
  return FormatISODate(value);
}
// Booleans become the literal text true or false, so they share the string columns with every
// other row.
std::string Flag(bool value) {
  return value ? "true" : "false";
}
// Checks only whether the returned object stands over a node. The bare rows call this on missing
// elements, so the accessors return an object whose IsNull is true rather than a null pointer.
std::string Presence(const IXMLNodeObjectPtr& object) {
  return object->IsNull() ? "none" : "node";
}
template <class Iterator>
std::string Count(const std::shared_ptr<Iterator>& iterator) {
  // Walks First then Next until either returns false. An empty list gives "0" because First
  // already returns false.
  int count = 0;
  for (bool more = iterator->First(); more; more = iterator->Next()) ++count;
  return std::to_string(count);
}
template <class Iterator>
auto FirstOf(const std::shared_ptr<Iterator>& iterator) {
  // The result of First is ignored. Over the bare invoice the lists are empty, and the rows still
  // expect empty text or zero from whatever Current then returns.
  iterator->First();
  return iterator->Current();
}
template <class Iterator>
auto SecondOf(const std::shared_ptr<Iterator>& iterator) {
  // Steps twice, ignoring both results; it is used where the full invoice has exactly two items,
  // e.g. the second OrderReference OBJ-2.
  iterator->First();
  iterator->Next();
  return iterator->Current();
}
// The details as the asked kind, or an object of that kind over none when the payment's code
// names another kind (the cast itself is tested on its own).
template <class IDetails, class TDetails>
std::shared_ptr<IDetails> DetailsAs(const IISDocPaymentPtr& payment) {
  // A payment whose code selects another details kind casts to null here.
  auto details = std::dynamic_pointer_cast<IDetails>(payment->Details());
  // The fallback is a default-constructed details object, so the row reads its empty values
  // instead of dereferencing null. This gives the "" in each bare column.
  return details ? details : std::make_shared<TDetails>();
}

// One accessor check: a name for the failure trace, a reader that turns the accessor's result into
// text, and the expected text over the full and the bare invoice.
struct Row {
  std::string name;
  std::function<std::string(IISDocument&)> read;
  std::string full;  // over FullInvoiceXml
  std::string bare;  // over BareInvoiceXml
};

// Builds the table in three parts. First come literal rows, then bank-detail rows generated from
// member pointers, then a row for every amount accessor wrapped to read Value().
std::vector<Row> Rows() {
  // A list row checks its item count, a single child object its presence, and the four short
  // parties their name.
  std::vector<Row> rows = {
      {"DocumentType", [](IISDocument& d) { return std::to_string(d.DocumentType()); }, "2", "1"},
      {"ID", [](IISDocument& d) { return d.ID(); }, "FV-2026-001", ""},
      {"UUID", [](IISDocument& d) { return d.UUID(); }, "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", ""},
      {"IssuingSystem", [](IISDocument& d) { return d.IssuingSystem(); }, "Fakturace 3", ""},
      {"IssueDate", [](IISDocument& d) { return Date(d.IssueDate()); }, "2026-03-15", ""},
      {"TaxPointDate", [](IISDocument& d) { return Date(d.TaxPointDate()); }, "2026-03-14", ""},
      {"Note_untrimmed", [](IISDocument& d) { return d.Note(); }, " Poznámka k faktuře ", ""},
      {"OrderReferences", [](IISDocument& d) { return Count(d.OrderReferences()); }, "2", "0"},
      {"DeliveryNoteReferences", [](IISDocument& d) { return Count(d.DeliveryNoteReferences()); },
       "1", "0"},
      {"LocalCurrencyCode", [](IISDocument& d) { return d.LocalCurrencyCode(); }, "CZK", ""},
      {"ForeignCurrencyCode", [](IISDocument& d) { return d.ForeignCurrencyCode(); }, "EUR", ""},
      {"CurrRate", [](IISDocument& d) { return Num(d.CurrRate()); }, "25.5", "1"},
      {"RefCurrRate", [](IISDocument& d) { return Num(d.RefCurrRate()); }, "100", "1"},
      {"OriginalDocumentReference",
       [](IISDocument& d) { return Presence(d.OriginalDocumentReference()); }, "node", "none"},
      {"AccountingSupplierParty",
       [](IISDocument& d) { return Presence(d.AccountingSupplierParty()); }, "node", "none"},
      {"SellerSupplierParty", [](IISDocument& d) { return d.SellerSupplierParty()->PartyName(); },
       "Prodejce", ""},
      {"AccountingCustomerParty",
       [](IISDocument& d) { return d.AccountingCustomerParty()->PartyName(); }, "Odběratel", ""},
      {"BuyerCustomerParty", [](IISDocument& d) { return d.BuyerCustomerParty()->PartyName(); },
       "Kupující", ""},
      {"Delivery", [](IISDocument& d) { return d.Delivery()->PartyName(); }, "Příjemce", ""},
      {"InvoiceLines", [](IISDocument& d) { return Count(d.InvoiceLines()); }, "2", "0"},
      {"NonTaxedDeposits", [](IISDocument& d) { return Count(d.NonTaxedDeposits()); }, "1", "0"},
      {"TaxedDeposits", [](IISDocument& d) { return Count(d.TaxedDeposits()); }, "1", "0"},
      {"TaxTotal", [](IISDocument& d) { return Presence(d.TaxTotal()); }, "node", "none"},
      {"LegalMonetaryTotal", [](IISDocument& d) { return Presence(d.LegalMonetaryTotal()); },
       "node", "none"},
      {"PaymentMeans", [](IISDocument& d) { return Presence(d.PaymentMeans()); }, "node", "none"},
      {"Signatures", [](IISDocument& d) { return Count(d.Signatures()); }, "1", "0"},
      {"IsLocalCurrency", [](IISDocument& d) { return Flag(d.IsLocalCurrency()); }, "false",
       "true"},
      {"Supplements_plainFile", [](IISDocument& d) { return Count(d.Supplements()); }, "0", "0"},

      // Party (AccountingSupplierParty).
      {"Party_PartyIdentification_UserID",
       [](IISDocument& d) { return d.AccountingSupplierParty()->PartyIdentification()->UserID(); },
       "U-1", ""},
      {"Party_PartyIdentification_CatalogFirmIdentification",
       [](IISDocument& d) {
         // Party rows all read the AccountingSupplierParty, the only party in the full invoice
         // with identification, address, tax scheme, register and contact.
         return d.AccountingSupplierParty()->PartyIdentification()->CatalogFirmIdentification();
       },
       "CF-1", ""},
      {"Party_PartyIdentification_ID",
       [](IISDocument& d) { return d.AccountingSupplierParty()->PartyIdentification()->ID(); },
       "12345678", ""},
      {"Party_PartyName", [](IISDocument& d) { return d.AccountingSupplierParty()->PartyName(); },
       "Dodavatel s.r.o.", ""},
      {"Party_PostalAddress_StreetName",
       [](IISDocument& d) { return d.AccountingSupplierParty()->PostalAddress()->StreetName(); },
       "Dlouhá", ""},
      {"Party_PostalAddress_BuildingNumber",
       [](IISDocument& d) {
         return d.AccountingSupplierParty()->PostalAddress()->BuildingNumber();
       },
       "12", ""},
      {"Party_PostalAddress_CityName",
       [](IISDocument& d) { return d.AccountingSupplierParty()->PostalAddress()->CityName(); },
       "Praha", ""},
      {"Party_PostalAddress_PostalZone",
       [](IISDocument& d) { return d.AccountingSupplierParty()->PostalAddress()->PostalZone(); },
       "110 00", ""},
      {"Party_Country_IdentificationCode",
       [](IISDocument& d) {
         // Country is reached through PostalAddress; the bare column expects "" here, so each step
         // of the chain must still return an object when the address is missing.
         return d.AccountingSupplierParty()->PostalAddress()->Country()->IdentificationCode();
       },
       "CZ", ""},
      {"Party_Country_Name",
       [](IISDocument& d) {
         return d.AccountingSupplierParty()->PostalAddress()->Country()->Name();
       },
       "Česká republika", ""},
      {"Party_PartyTaxScheme_CompanyID",
       [](IISDocument& d) { return d.AccountingSupplierParty()->PartyTaxScheme()->CompanyID(); },
       "CZ12345678", ""},
      {"Party_PartyTaxScheme_TaxScheme",
       [](IISDocument& d) { return d.AccountingSupplierParty()->PartyTaxScheme()->TaxScheme(); },
       "VAT", ""},
      {"Party_Register_RegisterKeptAt",
       [](IISDocument& d) {
         return d.AccountingSupplierParty()->RegisterIdentification()->RegisterKeptAt();
       },
       "Městský soud v Praze", ""},
      {"Party_Register_RegisterFileRef",
       [](IISDocument& d) {
         return d.AccountingSupplierParty()->RegisterIdentification()->RegisterFileRef();
       },
       "C 123", ""},
      {"Party_Register_RegisterDate",
       [](IISDocument& d) {
         // The only date inside the party. Its year differs from the invoice dates, so it cannot
         // match by reading the wrong date.
         return Date(d.AccountingSupplierParty()->RegisterIdentification()->RegisterDate());
       },
       "2001-05-06", ""},
      // The contact below the role element, not the one inside the party.
      {"Party_Contact_Name",
       [](IISDocument& d) { return d.AccountingSupplierParty()->Contact()->Name(); }, "Jan Novák",
       ""},
      {"Party_Contact_Telephone",
       [](IISDocument& d) { return d.AccountingSupplierParty()->Contact()->Telephone(); },
       "+420 123", ""},
      {"Party_Contact_ElectronicMail",
       [](IISDocument& d) { return d.AccountingSupplierParty()->Contact()->ElectronicMail(); },
       "jan@example.test", ""},

      // Header references.
      {"OrderReference_SalesOrderID",
       [](IISDocument& d) { return FirstOf(d.OrderReferences())->SalesOrderID(); }, "OBJ-1", ""},
      {"OrderReference_SecondSalesOrderID",
       [](IISDocument& d) { return SecondOf(d.OrderReferences())->SalesOrderID(); }, "OBJ-2", ""},
      {"OrderReference_ExternalOrderID",
       [](IISDocument& d) { return FirstOf(d.OrderReferences())->ExternalOrderID(); }, "EXT-1", ""},
      {"OrderReference_ID", [](IISDocument& d) { return FirstOf(d.OrderReferences())->ID(); },
       "OR-1", ""},
      {"OrderReference_IssueDate",
       [](IISDocument& d) { return Date(FirstOf(d.OrderReferences())->IssueDate()); }, "2026-02-01",
       ""},
      {"OrderReference_OrderLine",
       [](IISDocument& d) { return std::to_string(FirstOf(d.OrderReferences())->OrderLine()); },
       "3", "0"},
      {"OrderReference_LineID",
       [](IISDocument& d) { return FirstOf(d.OrderReferences())->LineID(); }, "L1", ""},
      {"DeliveryNoteReference_DeliveryNoteID",
       [](IISDocument& d) { return FirstOf(d.DeliveryNoteReferences())->DeliveryNoteID(); }, "DL-1",
       ""},
      {"DeliveryNoteReference_IssueDate",
       [](IISDocument& d) { return Date(FirstOf(d.DeliveryNoteReferences())->IssueDate()); },
       "2026-02-02", ""},
      {"DeliveryNoteReference_DeliveryNoteLine",
       [](IISDocument& d) {
         // DeliveryNoteLine is numeric: 4 in the full invoice and "0", not empty, over the bare
         // one.
         return std::to_string(FirstOf(d.DeliveryNoteReferences())->DeliveryNoteLine());
       },
       "4", "0"},
      {"OriginalDocumentReference_ID",
       [](IISDocument& d) { return d.OriginalDocumentReference()->ID(); }, "FV-0", ""},
      {"OriginalDocumentReference_IssueDate",
       [](IISDocument& d) { return Date(d.OriginalDocumentReference()->IssueDate()); },
       "2026-01-31", ""},
      {"OriginalDocumentReference_UUID",
       [](IISDocument& d) { return d.OriginalDocumentReference()->UUID(); }, "UU-0", ""},
      {"OriginalDocumentReference_LineID",
       [](IISDocument& d) { return d.OriginalDocumentReference()->LineID(); }, "OL-1", ""},

      // Invoice line, item and store batches.
      {"Line_ID", [](IISDocument& d) { return FirstOf(d.InvoiceLines())->ID(); }, "1", ""},
      {"Line_SecondID", [](IISDocument& d) { return SecondOf(d.InvoiceLines())->ID(); }, "2", ""},
      {"Line_OrderReference",
       [](IISDocument& d) { return FirstOf(d.InvoiceLines())->OrderReference()->SalesOrderID(); },
       "OBJ-L", ""},
      {"Line_DeliveryNoteReference",
       [](IISDocument& d) {
         // The line's own reference DL-L differs from the header's DL-1, which shows the line
         // reads its child and not the document's.
         return FirstOf(d.InvoiceLines())->DeliveryNoteReference()->DeliveryNoteID();
       },
       "DL-L", ""},
      {"Line_InvoicedQuantity_Value",
       [](IISDocument& d) { return Num(FirstOf(d.InvoiceLines())->InvoicedQuantity()->Value()); },
       "2.5", "0"},
      {"Line_InvoicedQuantity_UnitCode",
       [](IISDocument& d) { return FirstOf(d.InvoiceLines())->InvoicedQuantity()->UnitCode(); },
       "KS", ""},
      {"Line_ClassifiedTaxCategory_Percent",
       [](IISDocument& d) {
         // Percent 21 on the line differs from 12 on the taxed deposit and 15 on the tax subtotal,
         // so each tax category reader is tied to its own element.
         return Num(FirstOf(d.InvoiceLines())->ClassifiedTaxCategory()->Percent());
       },
       "21", "0"},
      {"Line_ClassifiedTaxCategory_VATCalculationMethod",
       [](IISDocument& d) {
         // VATCalculationMethod is 1 on the line and 0 on the taxed deposit, so the line's reader
         // cannot pass by reading the deposit's category.
         return std::to_string(
             FirstOf(d.InvoiceLines())->ClassifiedTaxCategory()->VATCalculationMethod());
       },
       "1", "0"},
      {"Line_Note", [](IISDocument& d) { return FirstOf(d.InvoiceLines())->Note(); }, "Řádek", ""},
      {"Item_Description",
       [](IISDocument& d) { return FirstOf(d.InvoiceLines())->Item()->Description(); }, "Šroub",
       ""},
      {"Item_CatalogueItemIdentification",
       [](IISDocument& d) {
         return FirstOf(d.InvoiceLines())->Item()->CatalogueItemIdentification();
       },
       "EAN-1", ""},
      {"Item_SellersItemIdentification",
       [](IISDocument& d) {
         return FirstOf(d.InvoiceLines())->Item()->SellersItemIdentification();
       },
       "S-1", ""},
      {"Item_SellersItemIdentification2",
       [](IISDocument& d) {
         return FirstOf(d.InvoiceLines())->Item()->SellersItemIdentification2();
       },
       "S-2", ""},
      {"Item_SellersItemIdentification3",
       [](IISDocument& d) {
         return FirstOf(d.InvoiceLines())->Item()->SellersItemIdentification3();
       },
       "S-3", ""},
      {"Item_BuyersItemIdentification",
       [](IISDocument& d) { return FirstOf(d.InvoiceLines())->Item()->BuyersItemIdentification(); },
       "B-1", ""},
      {"Item_StoreBatches",
       [](IISDocument& d) { return Count(FirstOf(d.InvoiceLines())->Item()->StoreBatches()); }, "2",
       "0"},
      {"StoreBatch_Name",
       [](IISDocument& d) {
         // Nested FirstOf reaches the first line and then its first batch, Šarže A; over the bare
         // invoice both lists are empty.
         return FirstOf(FirstOf(d.InvoiceLines())->Item()->StoreBatches())->Name();
       },
       "Šarže A", ""},
      {"StoreBatch_Note",
       [](IISDocument& d) {
         return FirstOf(FirstOf(d.InvoiceLines())->Item()->StoreBatches())->Note();
       },
       "Pozn", ""},
      {"StoreBatch_ExpirationDate",
       [](IISDocument& d) {
         return Date(FirstOf(FirstOf(d.InvoiceLines())->Item()->StoreBatches())->ExpirationDate());
       },
       "2027-12-31", ""},
      {"StoreBatch_Specification",
       [](IISDocument& d) {
         return FirstOf(FirstOf(d.InvoiceLines())->Item()->StoreBatches())->Specification();
       },
       "Spec", ""},
      {"StoreBatch_Quantity",
       [](IISDocument& d) {
         // The batch quantity 1.25 KG differs from the line's 2.5 KS, so the batch's Quantity is
         // not confused with InvoicedQuantity.
         return Num(
             FirstOf(FirstOf(d.InvoiceLines())->Item()->StoreBatches())->Quantity()->Value());
       },
       "1.25", "0"},
      {"StoreBatch_Quantity_UnitCode",
       [](IISDocument& d) {
         return FirstOf(FirstOf(d.InvoiceLines())->Item()->StoreBatches())->Quantity()->UnitCode();
       },
       "KG", ""},
      {"StoreBatch_IsSerialNumber",
       [](IISDocument& d) {
         // The first batch has BatchOrSerialNumber S and the second B. The rows expect true for
         // the first, false for the second, and false over the bare invoice.
         return Flag(FirstOf(FirstOf(d.InvoiceLines())->Item()->StoreBatches())->IsSerialNumber());
       },
       "true", "false"},
      {"StoreBatch_IsSerialNumber_batch",
       [](IISDocument& d) {
         return Flag(SecondOf(FirstOf(d.InvoiceLines())->Item()->StoreBatches())->IsSerialNumber());
       },
       "false", "false"},

      // Deposits.
      {"NonTaxedDeposit_ID", [](IISDocument& d) { return FirstOf(d.NonTaxedDeposits())->ID(); },
       "Z-1", ""},
      {"NonTaxedDeposit_VariableSymbol",
       [](IISDocument& d) { return FirstOf(d.NonTaxedDeposits())->VariableSymbol(); }, "111", ""},
      {"TaxedDeposit_ID", [](IISDocument& d) { return FirstOf(d.TaxedDeposits())->ID(); }, "DZ-1",
       ""},
      {"TaxedDeposit_VariableSymbol",
       [](IISDocument& d) { return FirstOf(d.TaxedDeposits())->VariableSymbol(); }, "222", ""},
      {"TaxedDeposit_ClassifiedTaxCategory",
       [](IISDocument& d) {
         return Num(FirstOf(d.TaxedDeposits())->ClassifiedTaxCategory()->Percent());
       },
       "12", "0"},

      // Totals.
      {"TaxTotal_TaxSubTotals", [](IISDocument& d) { return Count(d.TaxTotal()->TaxSubTotals()); },
       "2", "0"},
      {"TaxSubTotal_TaxCategory",
       [](IISDocument& d) {
         // The first subtotal carries TaxCategory 15; the second has only a TaxableAmount, which
         // is why TaxSubTotals counts 2.
         return Num(FirstOf(d.TaxTotal()->TaxSubTotals())->TaxCategory()->Percent());
       },
       "15", "0"},

      // Payments.
      {"PaymentMeans_Payments", [](IISDocument& d) { return Count(d.PaymentMeans()->Payments()); },
       "2", "0"},
      {"PaymentMeans_AlternateBankAccounts",
       [](IISDocument& d) { return Count(d.PaymentMeans()->AlternateBankAccounts()); }, "1", "0"},
      {"Payment_PaymentMeansCode",
       [](IISDocument& d) {
         // PaymentMeansCode of the first payment is 42 in the full invoice; the bare column
         // expects 0.
         return std::to_string(FirstOf(d.PaymentMeans()->Payments())->PaymentMeansCode());
       },
       "42", "0"},
      {"Payment_Details",
       [](IISDocument& d) { return Presence(FirstOf(d.PaymentMeans()->Payments())->Details()); },
       "node", "none"},
      {"CashDetails_DocumentID",
       [](IISDocument& d) {
         // The second payment has code 10 and details with DocumentID PD-1, read here through
         // DetailsAs as cash details.
         return DetailsAs<IISDocCashPaymentDetails, TISDocCashPaymentDetails>(
                    SecondOf(d.PaymentMeans()->Payments()))
             ->DocumentID();
       },
       "PD-1", ""},
      {"CashDetails_IssueDate",
       [](IISDocument& d) {
         return Date(DetailsAs<IISDocCashPaymentDetails, TISDocCashPaymentDetails>(
                         SecondOf(d.PaymentMeans()->Payments()))
                         ->IssueDate());
       },
       "2026-03-16", ""},
      {"AlternateBankAccount_ID",
       [](IISDocument& d) { return FirstOf(d.PaymentMeans()->AlternateBankAccounts())->ID(); },
       "987", ""},
      {"AlternateBankAccount_BankCode",
       [](IISDocument& d) {
         return FirstOf(d.PaymentMeans()->AlternateBankAccounts())->BankCode();
       },
       "0300", ""},
      {"AlternateBankAccount_Name",
       [](IISDocument& d) { return FirstOf(d.PaymentMeans()->AlternateBankAccounts())->Name(); },
       "Jiná", ""},
      {"AlternateBankAccount_IBAN",
       [](IISDocument& d) { return FirstOf(d.PaymentMeans()->AlternateBankAccounts())->IBAN(); },
       "CZ11", ""},
      {"AlternateBankAccount_BIC",
       [](IISDocument& d) { return FirstOf(d.PaymentMeans()->AlternateBankAccounts())->BIC(); },
       "CEKOCZPP", ""},

      {"Signature_SignatureMethod",
       [](IISDocument& d) { return FirstOf(d.Signatures())->SignatureMethod(); },
       "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256", ""},
  };

  using BankText = std::string (IISDocBankPaymentDetails::*)();
  // Member pointers to the text accessors of the bank details, each paired with the suffix of its
  // row name. bankValues holds the expected text at the same index, so the two arrays must be
  // edited together.
  const std::pair<const char*, BankText> bank[] = {
      {"ID", &IISDocBankPaymentDetails::ID},
      {"BankCode", &IISDocBankPaymentDetails::BankCode},
      {"Name", &IISDocBankPaymentDetails::Name},
      {"IBAN", &IISDocBankPaymentDetails::IBAN},
      {"BIC", &IISDocBankPaymentDetails::BIC},
      {"VariableSymbol", &IISDocBankPaymentDetails::VariableSymbol},
      {"ConstantSymbol", &IISDocBankPaymentDetails::ConstantSymbol},
      {"SpecificSymbol", &IISDocBankPaymentDetails::SpecificSymbol}};
  // Expected texts from the first payment's Details in FullInvoiceXml, in the order of bank.
  const char* bankValues[] = {"123456789", "0100",    "Banka", "CZ6501000000000123456789",
                              "KOMBCZPP",  "2026001", "0308",  "77"};
  // One row per accessor: the full column takes bankValues[i] and the bare column expects empty
  // text.
  for (size_t i = 0; i < std::size(bank); ++i) {
    // The member pointer is copied into the lambda by value, because the row is used after this
    // loop and after the local array is gone.
    const BankText op = bank[i].second;
    rows.push_back({std::string("BankDetails_") + bank[i].first,
                    [op](IISDocument& d) {
                      auto details = DetailsAs<IISDocBankPaymentDetails, TISDocBankPaymentDetails>(
                          FirstOf(d.PaymentMeans()->Payments()));
                      // Calls the selected accessor through the member pointer on the bank details
                      // of the first payment, or on the empty fallback.
                      return ((*details).*op)();
                    },
                    bankValues[i], ""});
  }
  // PaymentDueDate returns a date rather than text, so it does not fit the BankText type and is
  // added on its own.
  rows.push_back({"BankDetails_PaymentDueDate",
                  [](IISDocument& d) {
                    return Date(DetailsAs<IISDocBankPaymentDetails, TISDocBankPaymentDetails>(
                                    FirstOf(d.PaymentMeans()->Payments()))
                                    ->PaymentDueDate());
                  },
                  "2026-04-01", ""});

  // Amounts: every amount accessor, its value in the full invoice.
  struct AmountRow {
    const char* name;
    // Returns the amount object, not its number; the loop below reads Value() from it.
    std::function<IISDocAmountPtr(IISDocument&)> amount;
    const char* value;
  };
  // Shortcuts to the first line, the first tax subtotal and the monetary total, copied into each
  // amount reader by [=].
  const auto line = [](IISDocument& d) { return FirstOf(d.InvoiceLines()); };
  const auto sub = [](IISDocument& d) { return FirstOf(d.TaxTotal()->TaxSubTotals()); };
  const auto lmt = [](IISDocument& d) { return d.LegalMonetaryTotal(); };
  // Full values come from FullInvoiceXml: line amounts 10.1 to 70.7, deposits 5 to 10, subtotal
  // amounts 1.5 to 18.5, totals 101 to 118, and a PaidAmount of 117.
  const AmountRow amounts[] = {
      {"Line_LineExtensionAmountCurr",
       [=](IISDocument& d) { return line(d)->LineExtensionAmountCurr(); }, "10.1"},
      {"Line_LineExtensionAmount", [=](IISDocument& d) { return line(d)->LineExtensionAmount(); },
       "20.2"},
      {"Line_LineExtensionAmountTaxInclusiveCurr",
       [=](IISDocument& d) { return line(d)->LineExtensionAmountTaxInclusiveCurr(); }, "30.3"},
      {"Line_LineExtensionAmountTaxInclusive",
       [=](IISDocument& d) { return line(d)->LineExtensionAmountTaxInclusive(); }, "40.4"},
      {"Line_LineExtensionTaxAmount",
       [=](IISDocument& d) { return line(d)->LineExtensionTaxAmount(); }, "50.5"},
      {"Line_UnitPrice", [=](IISDocument& d) { return line(d)->UnitPrice(); }, "60.6"},
      {"Line_UnitPriceTaxInclusive",
       [=](IISDocument& d) { return line(d)->UnitPriceTaxInclusive(); }, "70.7"},
      {"NonTaxedDeposit_DepositAmountCurr",
       [](IISDocument& d) { return FirstOf(d.NonTaxedDeposits())->DepositAmountCurr(); }, "5"},
      {"NonTaxedDeposit_DepositAmount",
       [](IISDocument& d) { return FirstOf(d.NonTaxedDeposits())->DepositAmount(); }, "6"},
      {"TaxedDeposit_TaxableDepositAmountCurr",
       [](IISDocument& d) { return FirstOf(d.TaxedDeposits())->TaxableDepositAmountCurr(); }, "7"},
      {"TaxedDeposit_TaxableDepositAmount",
       [](IISDocument& d) { return FirstOf(d.TaxedDeposits())->TaxableDepositAmount(); }, "8"},
      {"TaxedDeposit_TaxInclusiveDepositAmountCurr",
       [](IISDocument& d) { return FirstOf(d.TaxedDeposits())->TaxInclusiveDepositAmountCurr(); },
       "9"},
      {"TaxedDeposit_TaxInclusiveDepositAmount",
       [](IISDocument& d) { return FirstOf(d.TaxedDeposits())->TaxInclusiveDepositAmount(); },
       "10"},
      {"TaxTotal_TaxAmountCurr", [](IISDocument& d) { return d.TaxTotal()->TaxAmountCurr(); },
       "19.5"},
      {"TaxTotal_TaxAmount", [](IISDocument& d) { return d.TaxTotal()->TaxAmount(); }, "20.5"},
      {"TaxSubTotal_TaxableAmountCurr", [=](IISDocument& d) { return sub(d)->TaxableAmountCurr(); },
       "1.5"},
      {"TaxSubTotal_TaxableAmount", [=](IISDocument& d) { return sub(d)->TaxableAmount(); }, "2.5"},
      {"TaxSubTotal_TaxInclusiveAmountCurr",
       [=](IISDocument& d) { return sub(d)->TaxInclusiveAmountCurr(); }, "3.5"},
      {"TaxSubTotal_TaxInclusiveAmount",
       [=](IISDocument& d) { return sub(d)->TaxInclusiveAmount(); }, "4.5"},
      {"TaxSubTotal_AlreadyClaimedTaxableAmountCurr",
       [=](IISDocument& d) { return sub(d)->AlreadyClaimedTaxableAmountCurr(); }, "5.5"},
      {"TaxSubTotal_AlreadyClaimedTaxableAmount",
       [=](IISDocument& d) { return sub(d)->AlreadyClaimedTaxableAmount(); }, "6.5"},
      {"TaxSubTotal_AlreadyClaimedTaxAmountCurr",
       [=](IISDocument& d) { return sub(d)->AlreadyClaimedTaxAmountCurr(); }, "7.5"},
      {"TaxSubTotal_AlreadyClaimedTaxAmount",
       [=](IISDocument& d) { return sub(d)->AlreadyClaimedTaxAmount(); }, "8.5"},
      {"TaxSubTotal_AlreadyClaimedTaxInclusiveAmountCurr",
       [=](IISDocument& d) { return sub(d)->AlreadyClaimedTaxInclusiveAmountCurr(); }, "9.5"},
      {"TaxSubTotal_AlreadyClaimedTaxInclusiveAmount",
       [=](IISDocument& d) { return sub(d)->AlreadyClaimedTaxInclusiveAmount(); }, "10.5"},
      {"TaxSubTotal_DifferenceTaxableAmountCurr",
       [=](IISDocument& d) { return sub(d)->DifferenceTaxableAmountCurr(); }, "11.5"},
      {"TaxSubTotal_DifferenceTaxableAmount",
       [=](IISDocument& d) { return sub(d)->DifferenceTaxableAmount(); }, "12.5"},
      {"TaxSubTotal_TaxAmountCurr", [=](IISDocument& d) { return sub(d)->TaxAmountCurr(); },
       "13.5"},
      {"TaxSubTotal_TaxAmount", [=](IISDocument& d) { return sub(d)->TaxAmount(); }, "14.5"},
      {"TaxSubTotal_DifferenceTaxAmountCurr",
       [=](IISDocument& d) { return sub(d)->DifferenceTaxAmountCurr(); }, "15.5"},
      {"TaxSubTotal_DifferenceTaxAmount",
       [=](IISDocument& d) { return sub(d)->DifferenceTaxAmount(); }, "16.5"},
      {"TaxSubTotal_DifferenceTaxInclusiveAmountCurr",
       [=](IISDocument& d) { return sub(d)->DifferenceTaxInclusiveAmountCurr(); }, "17.5"},
      {"TaxSubTotal_DifferenceTaxInclusiveAmount",
       [=](IISDocument& d) { return sub(d)->DifferenceTaxInclusiveAmount(); }, "18.5"},
      {"Total_TaxExclusiveAmount", [=](IISDocument& d) { return lmt(d)->TaxExclusiveAmount(); },
       "101"},
      {"Total_TaxExclusiveAmountCurr",
       [=](IISDocument& d) { return lmt(d)->TaxExclusiveAmountCurr(); }, "102"},
      {"Total_TaxInclusiveAmount", [=](IISDocument& d) { return lmt(d)->TaxInclusiveAmount(); },
       "103"},
      {"Total_TaxInclusiveAmountCurr",
       [=](IISDocument& d) { return lmt(d)->TaxInclusiveAmountCurr(); }, "104"},
      {"Total_AlreadyClaimedTaxExclusiveAmount",
       [=](IISDocument& d) { return lmt(d)->AlreadyClaimedTaxExclusiveAmount(); }, "105"},
      {"Total_AlreadyClaimedTaxExclusiveAmountCurr",
       [=](IISDocument& d) { return lmt(d)->AlreadyClaimedTaxExclusiveAmountCurr(); }, "106"},
      {"Total_AlreadyClaimedTaxInclusiveAmount",
       [=](IISDocument& d) { return lmt(d)->AlreadyClaimedTaxInclusiveAmount(); }, "107"},
      {"Total_AlreadyClaimedTaxInclusiveAmountCurr",
       [=](IISDocument& d) { return lmt(d)->AlreadyClaimedTaxInclusiveAmountCurr(); }, "108"},
      {"Total_DifferenceTaxExclusiveAmount",
       [=](IISDocument& d) { return lmt(d)->DifferenceTaxExclusiveAmount(); }, "109"},
      {"Total_DifferenceTaxExclusiveAmountCurr",
       [=](IISDocument& d) { return lmt(d)->DifferenceTaxExclusiveAmountCurr(); }, "110"},
      {"Total_DifferenceTaxInclusiveAmount",
       [=](IISDocument& d) { return lmt(d)->DifferenceTaxInclusiveAmount(); }, "111"},
      {"Total_DifferenceTaxInclusiveAmountCurr",
       [=](IISDocument& d) { return lmt(d)->DifferenceTaxInclusiveAmountCurr(); }, "112"},
      {"Total_PayableRoundingAmount",
       [=](IISDocument& d) { return lmt(d)->PayableRoundingAmount(); }, "113"},
      {"Total_PayableRoundingAmountCurr",
       [=](IISDocument& d) { return lmt(d)->PayableRoundingAmountCurr(); }, "114"},
      {"Total_PaidDepositsAmount", [=](IISDocument& d) { return lmt(d)->PaidDepositsAmount(); },
       "115"},
      {"Total_PaidDepositsAmountCurr",
       [=](IISDocument& d) { return lmt(d)->PaidDepositsAmountCurr(); }, "116"},
      {"Total_PayableAmount", [=](IISDocument& d) { return lmt(d)->PayableAmount(); }, "117"},
      {"Total_PayableAmountCurr", [=](IISDocument& d) { return lmt(d)->PayableAmountCurr(); },
       "118"},
      {"Payment_PaidAmount",
       [](IISDocument& d) { return FirstOf(d.PaymentMeans()->Payments())->PaidAmount(); }, "117"},
  };
  // Each amount row becomes a Row whose bare value is "0", the number every missing amount is
  // expected to read as.
  for (const AmountRow& a : amounts) {
    // Copied out of the local array so the lambda owns its reader after Rows returns.
    const auto amount = a.amount;
    rows.push_back(
        {a.name, [amount](IISDocument& d) { return Num(amount(d)->Value()); }, a.value, "0"});
  }
  return rows;
}

// One test over the whole table: every accessor, over both documents.
TEST(ModelAccessors, ReadPresentAndAbsentValues) {
  // Created first so VELNOR_TEMPLATES_DIR names the fixture's folder while the documents are
  // opened and read.
  TemplatesFixture templates;
  TempDir dir;
  // Both invoices go into one folder under distinct names, since OpenPlain writes each file before
  // opening it.
  auto full = OpenPlain(dir, FullInvoiceXml(), "full.isdoc");
  auto bare = OpenPlain(dir, BareInvoiceXml(), "bare.isdoc");
  // Each row is read over both documents, and SCOPED_TRACE adds the row's name to any failure.
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.read(*full), row.full);
    EXPECT_EQ(row.read(*bare), row.bare);
  }
}

// The ISDOC 6 elements for the public sector and contracts, over a generated 6.0.2 invoice that
// carries them; the same invoice without them and a 5.3 invoice give empty results.
TEST(ModelAccessors, Isdoc6GovernmentAndContractElements) {
  // Returns the item at index by calling First and then Next index times, ignoring their results;
  // index 1 gives the second contract reference.
  auto contract = [](IISDocument& d, int index) {
    auto list = d.ContractReferences();
    list->First();
    for (int i = 0; i < index; ++i) list->Next();
    return list->Current();
  };
  // Joins with "|" and no trailing separator: {"548723", "AG-329"} gives "548723|AG-329", and an
  // empty vector gives "".
  auto join = [](const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : "|") + item;
    return out;
  };
  // The second contract reference has no UUID and no last valid date; it reads
  // LastValidDateUnbounded as true, while the first reads false.
  const std::vector<Row> rows = {
      {"SubDocumentType", [](IISDocument& d) { return d.SubDocumentType(); }, "SERVICE", ""},
      {"SubDocumentTypeOrigin", [](IISDocument& d) { return d.SubDocumentTypeOrigin(); },
       "Ministerstvo vnitra", ""},
      {"EgovFlag", [](IISDocument& d) { return d.EgovFlag(); }, "true", ""},
      {"EgovClassifiers", [=](IISDocument& d) { return join(d.EgovClassifiers()); },
       "548723|AG-329", ""},
      {"ContractReferences", [](IISDocument& d) { return Count(d.ContractReferences()); }, "2",
       "0"},
      {"Contract_ID", [=](IISDocument& d) { return contract(d, 0)->ID(); }, "SML-7/2010", ""},
      {"Contract_UUID", [=](IISDocument& d) { return contract(d, 0)->UUID(); },
       "5C795FFA-7B76-7EFA-22AC-005972155CFA", ""},
      {"Contract_IssueDate", [=](IISDocument& d) { return Date(contract(d, 0)->IssueDate()); },
       "2010-06-18", ""},
      {"Contract_LastValidDate",
       [=](IISDocument& d) { return Date(contract(d, 0)->LastValidDate()); }, "2012-06-30", ""},
      {"Contract_LastValidDateUnbounded",
       [=](IISDocument& d) { return Flag(contract(d, 0)->LastValidDateUnbounded()); }, "false",
       "false"},
      {"Contract_ISDS_ID", [=](IISDocument& d) { return contract(d, 0)->ISDS_ID(); }, "6823571942",
       ""},
      {"Contract_FileReference", [=](IISDocument& d) { return contract(d, 0)->FileReference(); },
       "SPSL_48/2010", ""},
      {"Contract_ReferenceNumber",
       [=](IISDocument& d) { return contract(d, 0)->ReferenceNumber(); }, "SPSL_48/2010-94", ""},
      {"Contract2_ID", [=](IISDocument& d) { return contract(d, 1)->ID(); }, "SML-9/2010", ""},
      {"Contract2_UUID", [=](IISDocument& d) { return contract(d, 1)->UUID(); }, "", ""},
      {"Contract2_LastValidDate",
       [=](IISDocument& d) { return Date(contract(d, 1)->LastValidDate()); }, "", ""},
      {"Contract2_LastValidDateUnbounded",
       [=](IISDocument& d) { return Flag(contract(d, 1)->LastValidDateUnbounded()); }, "true",
       "false"},
  };
  TemplatesFixture templates;
  TempDir dir;
  InvoiceSpec spec;
  // The same spec builds both 6.0.2 invoices: with egov on it carries the elements, and with egov
  // off it gives the invoice for the bare column.
  spec.version = "6.0.2";
  spec.egov = true;
  auto full = OpenPlain(dir, BuildInvoice(spec), "egov.isdoc");
  spec.egov = false;
  auto bare = OpenPlain(dir, BuildInvoice(spec), "plain6.isdoc");
  // The full 5.3 invoice has none of these elements, so it is checked against the bare column too.
  auto older = OpenPlain(dir, FullInvoiceXml(), "full53.isdoc");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.read(*full), row.full);
    EXPECT_EQ(row.read(*bare), row.bare);
    EXPECT_EQ(row.read(*older), row.bare);
  }
}

// The generated invoice with these elements is one the published schemas accept, so the model
// is read over a document as it occurs.
TEST(ModelAccessors, GeneratedGovernmentInvoiceIsValid) {
  // Without the shared data folder the published schemas cannot be loaded, so the test is skipped
  // rather than failed.
  const std::string shared = SharedDataDir();
  if (shared.empty()) GTEST_SKIP() << "the published ISDOC schemas are not available";
  // Checks 6.0 as well as 6.0.1 and 6.0.2, all built from the same egov spec.
  for (const char* version : {"6.0", "6.0.1", "6.0.2"}) {
    SCOPED_TRACE(version);
    InvoiceSpec spec;
    spec.version = version;
    spec.egov = true;
    // A fresh cache per version, so each invoice is validated only against its own version's
    // schema.
    xml::SchemaCache schemas;
    // The schema is registered under kNsIsdoc2013 at a path built from the version, e.g.
    // <shared>/xsd/6.0.1/isdoc-invoice-dsig-6.0.1.xsd.
    schemas.add(kNsIsdoc2013,
                shared + "/xsd/" + version + "/isdoc-invoice-dsig-" + version + ".xsd");
    auto doc = xml::Document::create();
    // On a parse failure, ASSERT returns from the whole test, so the later versions are not
    // checked.
    ASSERT_TRUE(doc->loadXML(BuildInvoice(spec)));
    // On failure, the parser's reason is printed with the expectation.
    EXPECT_TRUE(doc->validate(schemas)) << doc->parseError().reason;
  }
}

}  // namespace
}  // namespace velnor::test
