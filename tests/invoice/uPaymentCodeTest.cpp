// The payment QR string: built from payment data by the format's rules, and taken from
// invoices of several kinds.
#include <gtest/gtest.h>

#include "InvoiceFixtures.h"
#include "invoice/uPaymentCode.h"

namespace velnor::test {
namespace {

// One input for BuildSpayd with the exact expected string, or else the expected reason.
struct SpaydCase {
  const char* name;
  TPaymentData data;
  const char* spayd;   // expected string, or empty
  const char* reason;  // expected reason when there is no string
};

// Account numbers and their IBANs are published examples of Czech banks.
const SpaydCase kSpaydCases[] = {
    {"iban and bic given",
     {"CZ65 0800 0000 1920 0014 5399", "gibaczpx", "", "", "1234.5", "CZK", "2026001", "0308", "77", "FV-2026-001",
      "Kancelářské potřeby Morava s.r.o."},
     "SPD*1.0*ACC:CZ6508000000192000145399+GIBACZPX*AM:1234.50*CC:CZK*RN:Kancelarske potreby Morava s.r.o."
     "*X-VS:2026001*X-KS:0308*X-SS:77*MSG:FV-2026-001",
     ""},
    {"recipient cut at 35 characters",
     {"CZ5855000000001265098001", "", "", "", "5", "CZK", "", "", "", "", "Pekárna U Mlýna, výrobní družstvo * Kuřim"},
     "SPD*1.0*ACC:CZ5855000000001265098001*AM:5.00*CC:CZK*RN:Pekarna U Mlyna, vyrobni druzstvo", ""},
    {"czech account with prefix only",
     {"", "", "19-2000145399", "0800", "100", "CZK", "", "", "", "1", ""},
     "SPD*1.0*ACC:CZ6508000000192000145399*AM:100.00*CC:CZK*MSG:1", ""},
    {"czech account without prefix",
     {"", "", " 1265098001 ", "5500", "480.50", "czk", "12", "", "", "", ""},
     "SPD*1.0*ACC:CZ5855000000001265098001*AM:480.50*CC:CZK*X-VS:12", ""},
    {"iban agreeing with the czech account",
     {"CZ5855000000001265098001", "", "1265098001", "5500", "1", "CZK", "", "", "", "", ""},
     "SPD*1.0*ACC:CZ5855000000001265098001*AM:1.00*CC:CZK", ""},
    {"foreign iban beside a czech account is not compared",
     {"SK3112000000198742637541", "", "1265098001", "5500", "1", "EUR", "", "", "", "", ""},
     "SPD*1.0*ACC:SK3112000000198742637541*AM:1.00*CC:EUR", ""},
    {"foreign currency",
     {"CZ5855000000001265098001", "", "", "", "99.9", "EUR", "", "", "", "F-7", ""},
     "SPD*1.0*ACC:CZ5855000000001265098001*AM:99.90*CC:EUR*MSG:F-7", ""},
    {"star, percent and diacritics in the message",
     {"CZ5855000000001265098001", "", "", "", "5", "CZK", "", "", "", "Faktura č. 5*Ř% Žluťoučký", ""},
     "SPD*1.0*ACC:CZ5855000000001265098001*AM:5.00*CC:CZK*MSG:Faktura c. 5%2AR%25 Zlutoucky", ""},
    {"message cut at 60 characters, never inside an escape",
     {"CZ5855000000001265098001", "", "", "", "5", "CZK", "", "", "",
      "12345678901234567890123456789012345678901234567890123456789*", ""},
     "SPD*1.0*ACC:CZ5855000000001265098001*AM:5.00*CC:CZK*MSG:"
     "12345678901234567890123456789012345678901234567890123456789",
     ""},
    {"amount rounded half up",
     {"CZ5855000000001265098001", "", "", "", "10.005", "CZK", "", "", "", "", ""},
     "SPD*1.0*ACC:CZ5855000000001265098001*AM:10.01*CC:CZK", ""},
    {"amount rounded down",
     {"CZ5855000000001265098001", "", "", "", "0010.0049", "CZK", "", "", "", "", ""},
     "SPD*1.0*ACC:CZ5855000000001265098001*AM:10.00*CC:CZK", ""},
    {"amount carried over",
     {"CZ5855000000001265098001", "", "", "", "99.995", "CZK", "", "", "", "", ""},
     "SPD*1.0*ACC:CZ5855000000001265098001*AM:100.00*CC:CZK", ""},
    {"negative amount of a credit note",
     {"CZ5855000000001265098001", "", "", "", "-50", "CZK", "", "", "", "", ""}, "",
     "Doklad neuvádí kladnou částku k úhradě."},
    {"zero amount",
     {"CZ5855000000001265098001", "", "", "", "0.001", "CZK", "", "", "", "", ""}, "",
     "Doklad neuvádí kladnou částku k úhradě."},
    {"amount longer than ten characters",
     {"CZ5855000000001265098001", "", "", "", "12345678.00", "CZK", "", "", "", "", ""}, "",
     "Doklad neuvádí kladnou částku k úhradě."},
    {"amount that is no number",
     {"CZ5855000000001265098001", "", "", "", "1,50", "CZK", "", "", "", "", ""}, "",
     "Doklad neuvádí kladnou částku k úhradě."},
    {"no account at all",
     {"", "", "", "", "5", "CZK", "", "", "", "", ""}, "",
     "Platební údaje neuvádějí číslo účtu ani IBAN."},
    {"czech account failing its check",
     {"", "", "1234567890", "0100", "5", "CZK", "", "", "", "", ""}, "",
     "Číslo účtu nebo kód banky v platebních údajích není platné."},
    {"bank code missing",
     {"", "", "1265098001", "", "5", "CZK", "", "", "", "", ""}, "",
     "Číslo účtu nebo kód banky v platebních údajích není platné."},
    {"iban check digits wrong",
     {"CZ5955000000001265098001", "", "", "", "5", "CZK", "", "", "", "", ""}, "",
     "IBAN v platebních údajích není platný."},
    {"iban of another account than the czech one",
     {"CZ6508000000192000145399", "", "1265098001", "5500", "5", "CZK", "", "", "", "", ""}, "",
     "IBAN neodpovídá číslu účtu a kódu banky v platebních údajích."},
    {"bic of the wrong length",
     {"CZ5855000000001265098001", "GIBACZ", "", "", "5", "CZK", "", "", "", "", ""}, "",
     "BIC v platebních údajích není platný."},
    {"currency not a code",
     {"CZ5855000000001265098001", "", "", "", "5", "Kč", "", "", "", "", ""}, "",
     "Doklad neuvádí platný kód měny."},
    {"variable symbol with letters",
     {"CZ5855000000001265098001", "", "", "", "5", "CZK", "FV2026", "", "", "", ""}, "",
     "Platební symbol není číslo o nejvýše 10 číslicích."},
    {"specific symbol of eleven digits",
     {"CZ5855000000001265098001", "", "", "", "5", "CZK", "", "", "12345678901", "", ""}, "",
     "Platební symbol není číslo o nejvýše 10 číslicích."},
};

// Accepted input comes out with spaces removed from the IBAN, BIC and currency upper-cased, the
// account trimmed and two decimals rounded half up (99.995 → 100.00). The recipient is cut at 35
// characters and the message at 60. '*' and '%' are escaped as %2A and %25. Fields follow a fixed
// order: ACC, AM, CC, RN, X-VS, X-KS, X-SS, MSG. The 59 digits plus '*' would need 62 characters
// with %2A, so the whole escape is dropped rather than split.
TEST(PaymentCode, SpaydFromPaymentData) {
  for (const SpaydCase& c : kSpaydCases) {
    SCOPED_TRACE(c.name);
    // Each failing case also expects an empty string, and each passing case an empty reason.
    TPaymentCode code = BuildSpayd(c.data);
    EXPECT_EQ(code.Spayd, c.spayd);
    EXPECT_EQ(code.Reason, c.reason);
  }
}

TEST(PaymentCode, CzechIbanAndChecks) {
  // The bank code 0800, the prefix 19 padded to 000019 and the number 2000145399 form the BBAN
  // 08000000192000145399, which gives check digits 65.
  EXPECT_EQ(CzechIban("19-2000145399", "0800"), "CZ6508000000192000145399");
  // A prefix of zeros gives the same IBAN as no prefix, as in the case without prefix above.
  EXPECT_EQ(CzechIban("000000-1265098001", "5500"), "CZ5855000000001265098001");
  EXPECT_EQ(CzechIban("19-2000145398", "0800"), "");  // number fails mod 11
  EXPECT_EQ(CzechIban("18-2000145399", "0800"), "");  // prefix fails mod 11
  // A bank code of three digits is refused.
  EXPECT_EQ(CzechIban("1265098001", "550"), "");
  // Eleven digits are one more than the account number takes.
  EXPECT_EQ(CzechIban("12345678901", "5500"), "");
  // Spaces inside the IBAN are accepted by the check.
  EXPECT_TRUE(IsValidIban("SK31 1200 0000 1987 4263 7541"));
  EXPECT_FALSE(IsValidIban("SK32 1200 0000 1987 4263 7541"));
  // A country code and check digits with no account part are refused.
  EXPECT_FALSE(IsValidIban("CZ11"));
}

// Payment details as an invoice carries them.
std::string Payment(int code, const std::string& details) {
  // Payment means code 42 is used for bank transfers in these cases, and 10 for cash.
  return "<Payment><PaymentMeansCode>" + std::to_string(code) + "</PaymentMeansCode><Details>" + details +
         "</Details></Payment>";
}

std::string Invoice(int type, const std::string& currencies, const std::string& totals,
                    const std::string& payments, const std::string& id = "FV-2026-001") {
  // Splices the document type, currency elements, totals and payments into invoice XML; the id
  // becomes the message.
  return InvoiceXml("<DocumentType>" + std::to_string(type) + "</DocumentType>" + currencies +
                        "<LegalMonetaryTotal>" + totals + "</LegalMonetaryTotal><PaymentMeans>" + payments +
                        "</PaymentMeans>",
                    id);
}

const std::string kCzk = "<LocalCurrencyCode>CZK</LocalCurrencyCode>";
// A Czech account with a variable symbol, which becomes ACC as its IBAN and X-VS in the string.
const std::string kBank = "<ID>19-2000145399</ID><BankCode>0800</BankCode><VariableSymbol>2026001</VariableSymbol>";

struct DocumentCase {
  const char* name;
  std::string xml;
  const char* spayd;
  const char* reason;
};

TEST(PaymentCode, FromInvoices) {
  TemplatesFixture templates;
  TempDir dir;
  // With a foreign currency, the foreign code and PayableAmountCurr are used, so 100.456 EUR is
  // rounded to 100.46. Document types 2 and 5 get their own reasons, and 2 gets its reason before
  // the negative amount is looked at. A non-transfer payment, two payments, no payment and 0.00
  // due are each refused.
  const DocumentCase cases[] = {
      {"bank transfer in crowns",
       Invoice(1, kCzk, "<PayableAmount>1210.00</PayableAmount>", Payment(42, kBank)),
       "SPD*1.0*ACC:CZ6508000000192000145399*AM:1210.00*CC:CZK*X-VS:2026001*MSG:FV-2026-001", ""},
      {"foreign currency invoice asks for the foreign amount",
       Invoice(1,
               kCzk + "<ForeignCurrencyCode>EUR</ForeignCurrencyCode><CurrRate>25</CurrRate><RefCurrRate>1</RefCurrRate>",
               "<PayableAmount>2500</PayableAmount><PayableAmountCurr>100.456</PayableAmountCurr>",
               Payment(42, "<IBAN>SK3112000000198742637541</IBAN><BIC>TATRSKBX</BIC>")),
       "SPD*1.0*ACC:SK3112000000198742637541+TATRSKBX*AM:100.46*CC:EUR*MSG:FV-2026-001", ""},
      {"credit note",
       Invoice(2, kCzk, "<PayableAmount>-1210.00</PayableAmount>", Payment(42, kBank)), "",
       "Dobropis se nehradí: částku vrací dodavatel."},
      {"document on a received payment",
       Invoice(5, kCzk, "<PayableAmount>0</PayableAmount>", Payment(42, kBank)), "",
       "Doklad k přijaté platbě potvrzuje platbu, která již proběhla."},
      {"cash", Invoice(1, kCzk, "<PayableAmount>5</PayableAmount>", Payment(10, "<DocumentID>1</DocumentID>")), "",
       "Doklad se nehradí bankovním převodem."},
      {"two payments",
       Invoice(1, kCzk, "<PayableAmount>5</PayableAmount>", Payment(42, kBank) + Payment(42, kBank)), "",
       "Doklad uvádí více plateb."},
      {"no payment", Invoice(1, kCzk, "<PayableAmount>5</PayableAmount>", ""), "", "Doklad neuvádí způsob úhrady."},
      {"nothing due", Invoice(1, kCzk, "<PayableAmount>0.00</PayableAmount>", Payment(42, kBank)), "",
       "Doklad neuvádí kladnou částku k úhradě."},
  };
  // Numbered file names keep each case's document apart in the one folder.
  int n = 0;
  for (const DocumentCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto document = OpenPlain(dir, c.xml, "d" + std::to_string(++n) + ".isdoc");
    TPaymentCode code = DocumentPaymentCode(*document);
    EXPECT_EQ(code.Spayd, c.spayd);
    EXPECT_EQ(code.Reason, c.reason);
  }
}

TEST(PaymentCode, SvgHasQuietZoneAndScales) {
  const std::string svg = QrCodeSvg("SPD*1.0*ACC:CZ5855000000001265098001*AM:480.50*CC:CZK", 150);
  ASSERT_FALSE(svg.empty());
  // rfind with position 0 checks that the output starts with the svg element.
  EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
  // The requested size of 150 appears as the width.
  EXPECT_NE(svg.find("width=\"150\""), std::string::npos);
  // 4-module quiet zone on each side of a version 3 symbol (29 modules) at level M: the text
  // is all of the alphanumeric set, which a version 4 symbol would need in byte mode.
  EXPECT_NE(svg.find("viewBox=\"0 0 37 37\""), std::string::npos);
  // Text too long for any symbol gives an empty string instead of an SVG.
  EXPECT_EQ(QrCodeSvg(std::string(3000, 'x'), 150), "");
}

}  // namespace
}  // namespace velnor::test
