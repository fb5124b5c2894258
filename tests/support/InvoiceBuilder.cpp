/*
 * Generates an ISDOC invoice as text from an InvoiceSpec: a Writer appends lines to one string and
 * gates version-dependent elements, while BuildInvoice emits the header, parties, lines, deposits,
 * tax subtotals, totals and payment in schema order. Amounts are integer hundredths in the
 * document currency. Line amounts are summed per tax rate, and every later section is derived from
 * those sums, so each total matches its lines.
 */
#include "support/InvoiceBuilder.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "core/uXMLUtils.h"

namespace velnor::test {
namespace {

using Cents = std::int64_t;
constexpr Cents kRate = 25;  // CZK per EUR
// The two rates that lines alternate between; the first is also the rate of the taxed deposit and
// of every claimed amount.
constexpr int kPercents[] = {20, 10};

// Prints hundredths as units, a dot and two digits, taking the sign off first so the remainder is
// never negative: -1234 gives "-12.34" and 5 gives "0.05".
std::string Money(Cents cents) {
  const bool negative = cents < 0;
  const Cents abs = negative ? -cents : cents;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s%lld.%02lld", negative ? "-" : "",
                static_cast<long long>(abs / 100), static_cast<long long>(abs % 100));
  return buf;
}

// Tax of a base at a whole percentage, rounded half up to hundredths.
Cents Tax(Cents base, int percent) {
  // Adding 50 before dividing rounds half up for non-negative bases: Tax(1005, 10) is (10050 + 50)
  // / 100 = 101.
  return (base * percent + 50) / 100;
}

// Taxable base and tax summed over the lines of one rate.
struct Sum {
  Cents taxable = 0, tax = 0;
};

// Builds the invoice text line by line; it holds a reference to the spec, which must outlive it.
class Writer {
 public:
  Writer(const InvoiceSpec& spec) : spec_(spec) {}
  // True when CompareVersions of the spec's version against the given one is not negative; V53 and
  // V6 gate the elements added in those versions.
  bool AtLeast(const char* version) const { return CompareVersions(spec_.version, version) >= 0; }
  bool V53() const { return AtLeast("5.3"); }
  bool V6() const { return AtLeast("6.0"); }

  void Line(const std::string& text) {
    out_ += text;
    out_ += '\n';
  }
  void El(const std::string& name, const std::string& value) {
    Line("<" + name + ">" + value + "</" + name + ">");
  }
  // An amount given in the document currency: the local element, preceded or followed by its
  // foreign twin (the order differs between parts of the schema).
  void Amount(const std::string& name, Cents value, bool currFirst = true) {
    // With a foreign currency a value of 1000 writes NameCurr 10.00 and Name 250.00 at the rate
    // 25; currFirst only swaps the two elements.
    if (!spec_.foreignCurrency) {
      El(name, Money(value));
    } else if (currFirst) {
      El(name + "Curr", Money(value));
      El(name, Money(value * kRate));
    } else {
      El(name, Money(value * kRate));
      El(name + "Curr", Money(value));
    }
  }
  Cents Local(Cents value) const { return spec_.foreignCurrency ? value * kRate : value; }
  std::string& Out() { return out_; }

 private:
  const InvoiceSpec& spec_;
  std::string out_;
};

// Writes a supplier or customer block; the identifier is reused with fixed prefixes in each
// identification, and the address is the same for both roles.
void Party(Writer& w, const std::string& role, const std::string& id, const std::string& name) {
  w.Line("<" + role + "><Party>");
  w.Line("<PartyIdentification><UserID>U" + id + "</UserID><CatalogFirmIdentification>859" + id +
         "</CatalogFirmIdentification><ID>" + id + "</ID></PartyIdentification>");
  w.Line("<PartyName><Name>" + name + "</Name></PartyName>");
  w.Line(
      "<PostalAddress><StreetName>Nádražní</StreetName><BuildingNumber>12</BuildingNumber>"
      "<CityName>Brno</CityName><PostalZone>60200</PostalZone>"
      "<Country><IdentificationCode>CZ</IdentificationCode><Name>Česká "
      "republika</Name></Country></PostalAddress>");
  w.Line("<PartyTaxScheme><CompanyID>CZ" + id +
         "</CompanyID><TaxScheme>VAT</TaxScheme></PartyTaxScheme>");
  w.Line("</Party></" + role + ">");
}

// The calculation method is written only for classified categories on lines and deposits, and
// VATApplicable only from 5.3.
void TaxCategory(Writer& w, const std::string& element, int percent, bool classified) {
  w.Line("<" + element + ">");
  w.El("Percent", std::to_string(percent));
  if (classified) w.El("VATCalculationMethod", "0");
  if (w.V53()) w.El("VATApplicable", "true");
  w.Line("</" + element + ">");
}

}  // namespace

std::string BuildInvoice(const InvoiceSpec& spec) {
  Writer w(spec);
  w.Out().reserve(static_cast<size_t>(spec.lines) * 1100 + 8000);
  w.Line(R"(<?xml version="1.0" encoding="UTF-8"?>)");
  w.Line(std::string(R"(<Invoice xmlns=")") + (w.V6() ? kNsIsdoc2013 : kNsIsdoc) +
         R"(" version=")" + spec.version + R"(">)");
  // The egov elements are written only for ISDOC 6, whatever the spec says.
  const bool egov = spec.egov && w.V6();
  w.El("DocumentType", std::to_string(spec.documentType));
  if (egov) {
    w.El("SubDocumentType", "SERVICE");
    w.El("SubDocumentTypeOrigin", "Ministerstvo vnitra");
  }
  w.El("ID", "FV-2011-0815");
  w.El("UUID", "5E3C1A2B-8D4F-4A6E-9B7C-1D2E3F4A5B6C");
  if (egov) {
    w.El("EgovFlag", "true");
    w.Line(
        "<EgovClassifiers><EgovClassifier>548723</EgovClassifier>"
        "<EgovClassifier>AG-329</EgovClassifier></EgovClassifiers>");
  }
  if (spec.version != "5.0" && spec.version != "5.1")
    w.El("IssuingSystem", "Velnor test generator");
  w.El("IssueDate", "2011-03-15");
  w.El("TaxPointDate", "2011-03-15");
  if (w.V53()) {
    w.El("VATApplicable", "true");
    w.El("ElectronicPossibilityAgreementReference", "Smlouva o elektronické fakturaci 7/2010");
  }
  w.El("LocalCurrencyCode", "CZK");
  if (spec.foreignCurrency) {
    w.El("ForeignCurrencyCode", "EUR");
    w.El("CurrRate", std::to_string(kRate));
  } else {
    w.El("CurrRate", "1");
  }
  w.El("RefCurrRate", "1");
  // Before 6.0 a corrective document carries one original reference ahead of the parties; from 6.0
  // a wrapped list follows them.
  const bool corrective =
      spec.documentType == 2 || spec.documentType == 3 || spec.documentType == 6;
  if (corrective && !w.V6()) {
    w.Line(
        "<OriginalDocumentReference><ID>FV-2011-0700</ID><IssueDate>2011-02-01</IssueDate></"
        "OriginalDocumentReference>");
  }
  Party(w, "AccountingSupplierParty", "12345678", "Dodavatel s.r.o.");
  Party(w, "AccountingCustomerParty", "87654321", "Odběratel a.s.");
  // ISDOC 6 lists the references after the parties.
  if (corrective && w.V6()) {
    w.Line(
        "<OriginalDocumentReferences><OriginalDocumentReference><ID>FV-2011-0700</ID>"
        "<IssueDate>2011-02-01</IssueDate></OriginalDocumentReference></"
        "OriginalDocumentReferences>");
  }
  if (egov) {
    w.Line("<ContractReferences>");
    w.Line(
        "<ContractReference id=\"Contract-1\"><ID>SML-7/2010</ID>"
        "<UUID>5C795FFA-7B76-7EFA-22AC-005972155CFA</UUID><IssueDate>2010-06-18</IssueDate>"
        "<LastValidDate>2012-06-30</LastValidDate><ISDS_ID>6823571942</ISDS_ID>"
        "<FileReference>SPSL_48/2010</FileReference>"
        "<ReferenceNumber>SPSL_48/2010-94</ReferenceNumber></ContractReference>");
    w.Line(
        "<ContractReference><ID>SML-9/2010</ID><IssueDate>2010-09-01</IssueDate>"
        "<LastValidDateUnbounded/></ContractReference>");
    w.Line("</ContractReferences>");
  }

  // Lines; amounts in the document currency (foreign when there is one).
  std::map<int, Sum> byRate;
  w.Line("<InvoiceLines>");
  // Each line is derived from its index: i = 1 gives rate 10, quantity 2, price 4737, base 9474
  // and tax 947; i = 2 gives rate 20, quantity 3, price 8474, base 25422 and tax 5084.
  for (int i = 0; i < spec.lines; ++i) {
    const int percent = kPercents[i % 2];
    const Cents quantity = i % 5 + 1;
    const Cents price = 1000 + (i * 3737) % 90000;
    const Cents base = quantity * price;
    const Cents tax = Tax(base, percent);
    byRate[percent].taxable += base;
    byRate[percent].tax += tax;
    w.Line("<InvoiceLine>");
    w.El("ID", std::to_string(i + 1));
    w.Line(R"(<InvoicedQuantity unitCode="ks">)" + std::to_string(quantity) +
           "</InvoicedQuantity>");
    // Base and tax-inclusive amounts get their Curr twins; the line tax and unit prices below are
    // written in CZK only, through Local.
    w.Amount("LineExtensionAmount", base);
    w.Amount("LineExtensionAmountTaxInclusive", base + tax);
    w.El("LineExtensionTaxAmount", Money(w.Local(tax)));
    w.El("UnitPrice", Money(w.Local(price)));
    w.El("UnitPriceTaxInclusive", Money(w.Local(base + tax) / quantity));
    TaxCategory(w, "ClassifiedTaxCategory", percent, true);
    w.Line("<Item>");
    w.El("Description", "Zboží číslo " + std::to_string(i + 1));
    w.Line("<SellersItemIdentification><ID>S-" + std::to_string(i + 1) +
           "</ID></SellersItemIdentification>");
    if (i == 0) {
      w.Line(
          "<SecondarySellersItemIdentification><ID>S2-1</ID></SecondarySellersItemIdentification>");
      w.Line(
          "<TertiarySellersItemIdentification><ID>S3-1</ID></TertiarySellersItemIdentification>");
      w.Line("<StoreBatches>");
      // The batches split the line quantity into two parts summing to it: quantity 1 on the first
      // line gives 0 and 1.
      const Cents first = quantity / 2;
      for (Cents part : {first, quantity - first}) {
        w.Line(R"(<StoreBatch><Name>Šarže A</Name><Quantity unitCode="ks">)" +
               std::to_string(part) +
               "</Quantity><BatchOrSerialNumber>B</BatchOrSerialNumber></StoreBatch>");
      }
      w.Line("</StoreBatches>");
    }
    w.Line("</Item>");
    w.Line("</InvoiceLine>");
  }
  w.Line("</InvoiceLines>");

  // Deposits: a non-taxed one of a tenth of the total, a taxed one of half the base at 20 %.
  Cents totalBase = 0, totalTax = 0;
  for (const auto& [percent, sum] : byRate) {
    totalBase += sum.taxable;
    totalTax += sum.tax;
  }
  // With the default three lines and deposits, the bases are 26422 at 20 % and 9474 at 10 % and
  // the taxes 5284 and 947, so the non-taxed deposit is 42127 / 10 = 4212 and the taxed one claims
  // base 13211 and tax 2642.
  const Cents nonTaxed = spec.deposits ? (totalBase + totalTax) / 10 : 0;
  // Evaluated only with deposits; operator[] then adds a zero 20 % entry when no line used that
  // rate, so the tax total still gets that subtotal.
  const Cents claimedBase = spec.deposits ? byRate[kPercents[0]].taxable / 2 : 0;
  // Tax(0, 20) is 0, so without deposits every claimed amount below is zero.
  const Cents claimedTax = Tax(claimedBase, kPercents[0]);
  if (spec.deposits) {
    w.Line("<NonTaxedDeposits><NonTaxedDeposit>");
    w.El("ID", "ZF-2011-0101");
    w.El("VariableSymbol", "20110101");
    w.Amount("DepositAmount", nonTaxed);
    w.Line("</NonTaxedDeposit></NonTaxedDeposits>");
    w.Line("<TaxedDeposits><TaxedDeposit>");
    w.El("ID", "DZ-2011-0102");
    w.El("VariableSymbol", "20110102");
    w.Amount("TaxableDepositAmount", claimedBase);
    w.Amount("TaxInclusiveDepositAmount", claimedBase + claimedTax);
    TaxCategory(w, "ClassifiedTaxCategory", kPercents[0], true);
    w.Line("</TaxedDeposit></TaxedDeposits>");
  }

  w.Line("<TaxTotal>");
  // byRate is ordered by rate, so the subtotals come out 10 % before 20 %.
  for (const auto& [percent, sum] : byRate) {
    // Deposit claims are set against the 20 % subtotal only; the difference amounts are the
    // subtotal's sums less those claims.
    const bool claimed = percent == kPercents[0];
    const Cents cBase = claimed ? claimedBase : 0, cTax = claimed ? claimedTax : 0;
    w.Line("<TaxSubTotal>");
    w.Amount("TaxableAmount", sum.taxable);
    // Since 6.0.1 the tax comes before the amount including it.
    if (!w.AtLeast("6.0.1")) w.Amount("TaxInclusiveAmount", sum.taxable + sum.tax);
    w.Amount("TaxAmount", sum.tax);
    if (w.AtLeast("6.0.1")) w.Amount("TaxInclusiveAmount", sum.taxable + sum.tax);
    w.Amount("AlreadyClaimedTaxableAmount", cBase);
    w.Amount("AlreadyClaimedTaxAmount", cTax);
    w.Amount("AlreadyClaimedTaxInclusiveAmount", cBase + cTax);
    w.Amount("DifferenceTaxableAmount", sum.taxable - cBase);
    w.Amount("DifferenceTaxAmount", sum.tax - cTax);
    w.Amount("DifferenceTaxInclusiveAmount", sum.taxable + sum.tax - cBase - cTax);
    TaxCategory(w, "TaxCategory", percent, false);
    w.Line("</TaxSubTotal>");
  }
  w.Amount("TaxAmount", totalTax);
  w.Line("</TaxTotal>");

  // Continuing the example, 42127 - 13211 - 2642 = 26274 is still owed before the non-taxed
  // deposit, and 26274 - 4212 = 22062 is payable.
  const Cents difference = totalBase + totalTax - claimedBase - claimedTax;
  const Cents payable = difference - nonTaxed;
  w.Line("<LegalMonetaryTotal>");
  // In this section the CZK element comes before its Curr twin.
  w.Amount("TaxExclusiveAmount", totalBase, false);
  w.Amount("TaxInclusiveAmount", totalBase + totalTax, false);
  w.Amount("AlreadyClaimedTaxExclusiveAmount", claimedBase, false);
  w.Amount("AlreadyClaimedTaxInclusiveAmount", claimedBase + claimedTax, false);
  w.Amount("DifferenceTaxExclusiveAmount", totalBase - claimedBase, false);
  w.Amount("DifferenceTaxInclusiveAmount", difference, false);
  w.Amount("PaidDepositsAmount", nonTaxed, false);
  w.Amount("PayableAmount", payable, false);
  w.Line("</LegalMonetaryTotal>");

  w.Line("<PaymentMeans><Payment>");
  // The payable total in CZK, with no Curr twin.
  w.El("PaidAmount", Money(w.Local(payable)));
  w.El("PaymentMeansCode", "42");
  w.Line(
      "<Details><PaymentDueDate>2011-03-29</PaymentDueDate><ID>123456789</ID><BankCode>0800</"
      "BankCode>"
      "<Name>Česká spořitelna</Name><IBAN>CZ6508000000000123456789</IBAN><BIC>GIBACZPX</BIC>"
      "<VariableSymbol>20110815</VariableSymbol></Details>");
  w.Line("</Payment></PaymentMeans>");
  w.Line("</Invoice>");
  return std::move(w.Out());
}

}  // namespace velnor::test
