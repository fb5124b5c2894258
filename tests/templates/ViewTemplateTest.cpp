// The invoice view templates <lang>/default-5.0.xsl: what a reader sees of an invoice in each
// language, that document text can never become markup, the two switches, both ISDOC
// namespaces, and the published samples.

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "core/XmlService.h"
#include "core/uXMLUtils.h"
#include "support/InvoiceBuilder.h"
#include "support/TestSupport.h"

namespace {

namespace xml = velnor::xml;
namespace fs = std::filesystem;
using Params = std::vector<std::pair<std::string, std::string>>;

// The three switch sets pass the string "true", the only value the switch test treats as turning a
// section on.
const Params kRows = {{"showrowreferences", "true"}};
const Params kExtensions = {{"showuserextensions", "true"}};
const Params kBoth = {{"showrowreferences", "true"}, {"showuserextensions", "true"}};
// Nb turns each underscore in an expected figure into this no-break space, so the cs and sk
// grouping and unit gaps are matched exactly, never as an ordinary space.
const char* const kNbsp = "\u00a0";

// Loads the invoice text, transforms it with the language's default-5.0.xsl under TemplatesDir(),
// and returns the HTML; params are passed as name and value pairs.
std::string Render(const std::string& lang, const std::string& invoice,
                   const Params& params = {}) {
  auto doc = xml::Document::create();
  // EXPECT rather than ASSERT: a load failure is reported with the parser's reason, but the
  // transform is still attempted and its output returned.
  EXPECT_TRUE(doc->loadXML(invoice)) << doc->parseError().reason;
  auto sheet = xml::XsltTemplate::cachedFile(velnor::TemplatesDir() + "/" + lang + "/default-5.0.xsl");
  std::string html, error;
  // A failed transform records the stylesheet's error text and returns whatever html holds, so the
  // callers' string checks then fail as well.
  EXPECT_TRUE(sheet->transform(*doc, params, html, &error)) << error;
  return html;
}

// Counts occurrences by restarting one character past each hit, so overlapping matches count too;
// "aa" in "aaa" gives 2.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

bool Has(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

// Parses the page as a browser would and lists every element name and every attribute that
// could run code or fetch something.
struct PageScan {
  std::vector<std::string> elements;
  std::vector<std::string> risky;  // "element@attribute=value"
  std::string text;                // all text content
};

// Parses as an HTML parser would, so escaped text comes back decoded and stray markup would become
// real elements.
PageScan Scan(const std::string& html) {
  PageScan scan;
  // NONET keeps the parser off the network; NOERROR and NOWARNING stop the template's markup from
  // filling the test log.
  htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                  HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  EXPECT_NE(doc, nullptr);
  // An unparseable page gives an empty scan; the EXPECT above has already recorded the failure.
  if (!doc) return scan;
  // Held in std::function so the lambda can call itself for each node's children.
  std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr node) {
    for (; node; node = node->next) {
      if (node->type == XML_ELEMENT_NODE) {
        const std::string name = reinterpret_cast<const char*>(node->name);
        scan.elements.push_back(name);
        for (xmlAttrPtr a = node->properties; a; a = a->next) {
          const std::string attr = reinterpret_cast<const char*>(a->name);
          // xmlNodeGetContent on an attribute node returns its value as a new string, which is
          // freed at once after copying.
          xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
          const std::string v = value ? reinterpret_cast<const char*>(value) : "";
          xmlFree(value);
          if (attr == "src" || attr == "href" || attr == "action" || attr == "srcset" ||
              attr == "style" || attr.rfind("on", 0) == 0 || v.find(':') != std::string::npos) {
            // Content attributes of meta are never flagged.
            if (!(name == "meta" && attr == "content"))
              scan.risky.push_back(name + "@" + attr + "=" + v);
          }
        }
      } else if (node->type == XML_TEXT_NODE && node->content) {
        // Text nodes are joined with no separator, so text split across elements runs together; a
        // search for one value still finds it within one node.
        scan.text += reinterpret_cast<const char*>(node->content);
      }
      // Children are walked before the next sibling, so elements are listed in document order.
      walk(node->children);
    }
  };
  // Only the root element and its descendants are visited; anything before or after it is skipped.
  walk(xmlDocGetRootElement(doc));
  xmlFreeDoc(doc);
  return scan;
}

// A page is inert and self-contained: no script, no object or frame, nothing that loads or
// links anywhere, no URL in its style.
void ExpectInert(const std::string& html) {
  const PageScan scan = Scan(html);
  for (const std::string& e : scan.elements) {
    // Any of these elements fails the page, whatever its attributes.
    EXPECT_TRUE(e != "script" && e != "img" && e != "a" && e != "iframe" && e != "object" &&
                e != "embed" && e != "link" && e != "form" && e != "base" && e != "svg")
        << e;
  }
  // gtest streams the message only on failure, so front() runs only when the list is not empty.
  EXPECT_TRUE(scan.risky.empty()) << scan.risky.front();
  const auto styleStart = html.find("<style>");
  const auto styleEnd = html.find("</style>");
  ASSERT_NE(styleStart, std::string::npos);
  // Only the first style block is searched, from its opening tag up to its closing tag.
  const std::string style = html.substr(styleStart, styleEnd - styleStart);
  EXPECT_FALSE(Has(style, "url(")) << "the style loads nothing";
  EXPECT_FALSE(Has(style, "@import"));
}

// A compact 5.3 invoice with known figures; {NS} is the namespace, {EXTRA} goes into line 1.
const std::string kInvoice = R"(<?xml version="1.0" encoding="UTF-8"?>
<Invoice xmlns="{NS}" version="5.3">
  <DocumentType>{TYPE}</DocumentType>
  <ID>FV-2026/77</ID>
  <UUID>11111111-2222-3333-4444-555555555555</UUID>
  <IssuingSystem>Účetnictví Pokus 1.0</IssuingSystem>
  <IssueDate>2026-12-13</IssueDate>
  <TaxPointDate>2026-12-01+01:00</TaxPointDate>
  <VATApplicable>true</VATApplicable>
  <ElectronicPossibilityAgreementReference>Dohoda EF-9</ElectronicPossibilityAgreementReference>
  <Note>{NOTE}</Note>
  <OrderReferences><OrderReference id="o1"><SalesOrderID>OBJ-555</SalesOrderID><IssueDate>2026-11-02</IssueDate></OrderReference></OrderReferences>
  <LocalCurrencyCode>CZK</LocalCurrencyCode>
  <ForeignCurrencyCode>EUR</ForeignCurrencyCode>
  <CurrRate>25.125</CurrRate>
  <RefCurrRate>1</RefCurrRate>
  <SupplementsList>
    <Supplement preview="true"><Filename>nahled.pdf</Filename><DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/><DigestValue>QUJD</DigestValue></Supplement>
  </SupplementsList>
  <Extensions><x:Stredisko xmlns:x="urn:ext">Středisko 42</x:Stredisko></Extensions>
  <AccountingSupplierParty><Party>
    <PartyIdentification><ID>12345679</ID></PartyIdentification>
    <PartyName><Name>{SUPPLIER}</Name></PartyName>
    <PostalAddress><StreetName>Dlouhá</StreetName><BuildingNumber>5</BuildingNumber><CityName>Olomouc</CityName><PostalZone>779 00</PostalZone><Country><IdentificationCode>CZ</IdentificationCode><Name>Česká republika</Name></Country></PostalAddress>
    <PartyTaxScheme><CompanyID>CZ12345679</CompanyID><TaxScheme>VAT</TaxScheme></PartyTaxScheme>
    <RegisterIdentification><RegisterKeptAt>Krajského soudu v Ostravě</RegisterKeptAt><RegisterFileRef>C 999</RegisterFileRef><RegisterDate>2001-02-03</RegisterDate></RegisterIdentification>
    <Contact><Name>Eva Malá</Name><Telephone>+420 777 000 111</Telephone><ElectronicMail>eva@example.cz</ElectronicMail></Contact>
  </Party></AccountingSupplierParty>
  <AccountingCustomerParty><Party>
    <PartyIdentification><ID>87654321</ID></PartyIdentification>
    <PartyName><Name>Odběratel Vzorek a.s.</Name></PartyName>
    <PostalAddress><StreetName>Krátká</StreetName><BuildingNumber>1</BuildingNumber><CityName>Zlín</CityName><PostalZone>760 01</PostalZone><Country><IdentificationCode>CZ</IdentificationCode><Name>Česká republika</Name></Country></PostalAddress>
  </Party></AccountingCustomerParty>
  <Delivery><Party>
    <PartyIdentification><ID>87654321</ID></PartyIdentification>
    <PartyName><Name>Sklad Zlín-Malenovice</Name></PartyName>
    <PostalAddress><StreetName>Tovární</StreetName><BuildingNumber>3</BuildingNumber><CityName>Zlín</CityName><PostalZone>763 02</PostalZone><Country><IdentificationCode>CZ</IdentificationCode><Name>Česká republika</Name></Country></PostalAddress>
  </Party></Delivery>
  <InvoiceLines>
    <InvoiceLine>
      <ID>1</ID>
      {ROWREF}
      <InvoicedQuantity unitCode="kg">1234.5</InvoicedQuantity>
      <LineExtensionAmountCurr>49.13</LineExtensionAmountCurr>
      <LineExtensionAmount>1234.50</LineExtensionAmount>
      <LineExtensionAmountTaxInclusiveCurr>59.45</LineExtensionAmountTaxInclusiveCurr>
      <LineExtensionAmountTaxInclusive>1493.75</LineExtensionAmountTaxInclusive>
      <LineExtensionTaxAmount>259.25</LineExtensionTaxAmount>
      <UnitPrice>1.0004</UnitPrice>
      <UnitPriceTaxInclusive>1.21</UnitPriceTaxInclusive>
      <ClassifiedTaxCategory><Percent>21</Percent><VATCalculationMethod>0</VATCalculationMethod></ClassifiedTaxCategory>
      <Note>Balení po 25 kg</Note>
      <Item><Description>{ITEM}</Description><SellersItemIdentification><ID>MOUKA-HL</ID></SellersItemIdentification></Item>
      <Extensions><x:Barva xmlns:x="urn:ext">{LINEEXT}</x:Barva></Extensions>
    </InvoiceLine>
  </InvoiceLines>
  <TaxTotal>
    <TaxSubTotal>
      <TaxableAmount>1234.50</TaxableAmount><TaxInclusiveAmount>1493.75</TaxInclusiveAmount><TaxAmount>259.25</TaxAmount>
      <AlreadyClaimedTaxableAmount>0</AlreadyClaimedTaxableAmount><AlreadyClaimedTaxAmount>0</AlreadyClaimedTaxAmount><AlreadyClaimedTaxInclusiveAmount>0</AlreadyClaimedTaxInclusiveAmount>
      <DifferenceTaxableAmount>1234.50</DifferenceTaxableAmount><DifferenceTaxAmount>259.25</DifferenceTaxAmount><DifferenceTaxInclusiveAmount>1493.75</DifferenceTaxInclusiveAmount>
      <TaxCategory><Percent>21</Percent></TaxCategory>
    </TaxSubTotal>
    <TaxAmountCurr>10.32</TaxAmountCurr>
    <TaxAmount>259.25</TaxAmount>
  </TaxTotal>
  <LegalMonetaryTotal>
    <TaxExclusiveAmount>1234.50</TaxExclusiveAmount><TaxExclusiveAmountCurr>49.13</TaxExclusiveAmountCurr>
    <TaxInclusiveAmount>1493.75</TaxInclusiveAmount><TaxInclusiveAmountCurr>59.45</TaxInclusiveAmountCurr>
    <AlreadyClaimedTaxExclusiveAmount>0</AlreadyClaimedTaxExclusiveAmount><AlreadyClaimedTaxInclusiveAmount>0</AlreadyClaimedTaxInclusiveAmount>
    <DifferenceTaxExclusiveAmount>1234.50</DifferenceTaxExclusiveAmount><DifferenceTaxInclusiveAmount>1493.75</DifferenceTaxInclusiveAmount>
    <PaidDepositsAmount>0</PaidDepositsAmount>
    <PayableAmount>1493.75</PayableAmount><PayableAmountCurr>59.45</PayableAmountCurr>
  </LegalMonetaryTotal>
  <PaymentMeans><Payment>
    <PaidAmount>1493.75</PaidAmount><PaymentMeansCode>42</PaymentMeansCode>
    <Details><PaymentDueDate>2027-01-05</PaymentDueDate><ID>19-2000145399</ID><BankCode>0800</BankCode><Name>Česká spořitelna</Name>
      <IBAN>CZ6508000000192000145399</IBAN><BIC>GIBACZPX</BIC><VariableSymbol>202677</VariableSymbol><ConstantSymbol>0308</ConstantSymbol></Details>
  </Payment></PaymentMeans>
</Invoice>
)";

// Both namespaces are sent to the same template, and BothNamespacesRenderAlike expects identical
// output.
const char* const kNs5 = "http://isdoc.cz/namespace/invoice";
const char* const kNs6 = "http://isdoc.cz/namespace/2013";
// The same line reference written the 5.x way (details in the line) and the 6.x way (a
// pointer to the header reference).
const char* const kRowRef5 =
    "<OrderReference><SalesOrderID>OBJ-555</SalesOrderID><IssueDate>2026-11-02</IssueDate>"
    "<LineID>7</LineID></OrderReference>";
// ref="o1" points at the header's OrderReference with id="o1", which carries the order number and
// date that the 5.x form repeats inside the line.
const char* const kRowRef6 = R"(<OrderReference ref="o1"><LineID>7</LineID></OrderReference>)";

// Default values build the 5.x invoice of type 1, which Invoice({}) gives; tests change only the
// field under test.
struct Fill {
  std::string ns = kNs5;
  std::string type = "1";
  std::string note = "Děkujeme.";
  std::string supplier = "Dodavatel Vzorek s.r.o.";
  std::string item = "Mouka hladká";
  std::string lineExtension = "modrá";
  std::string rowRef = kRowRef5;
};

std::string Invoice(const Fill& f) {
  std::string xml = kInvoice;
  // Each placeholder is paired with a pointer to its field, so the table holds no copies of the
  // strings.
  const std::pair<const char*, const std::string*> fields[] = {
      {"{NS}", &f.ns},         {"{TYPE}", &f.type}, {"{NOTE}", &f.note},
      {"{SUPPLIER}", &f.supplier}, {"{ITEM}", &f.item}, {"{LINEEXT}", &f.lineExtension},
      {"{ROWREF}", &f.rowRef}};
  for (const auto& [key, value] : fields) {
    // Every occurrence of a placeholder is replaced, each search starting again from the start of
    // the text.
    for (auto pos = xml.find(key); pos != std::string::npos; pos = xml.find(key))
      xml.replace(pos, std::string(key).size(), *value);
  }
  return xml;
}

std::string Nb(const std::string& text) {
  // For example "1_493,75_CZK" becomes "1 493,75 CZK" with no-break spaces.
  return std::regex_replace(text, std::regex("_"), kNbsp);
}

struct Language {
  std::string code;
  // Substrings that must all appear in that language's page.
  std::vector<std::string> expected;
};

TEST(ViewTemplate, FormatsFiguresAndDatesForEachLanguage) {
  const std::vector<Language> languages = {
      {"cs",
       {"<html lang=\"cs\">", "Faktura – daňový doklad", "FV-2026/77", Nb("1_234,50"),
        Nb("1_493,75_CZK"), Nb("59,45_EUR"), Nb("1_234,5_kg"), Nb("1,0004"), Nb("21_%"),
        "13. 12. 2026", "1. 12. 2026", "5. 1. 2027", "3. 2. 2001", Nb("25,125_CZK"),
        "Datum splatnosti", "Celkem k úhradě", "19-2000145399/0800", "CZ65 0800 0000 1920 0014 5399",
        "202677", "Dodavatel", "Odběratel", "Místo dodání", "IČO", "DIČ", "CZ12345679",
        "Krajského soudu v Ostravě, C 999", "Eva Malá", "Objednávka", "OBJ-555",
        "Dohoda EF-9", "Rekapitulace DPH", "Přílohy", "nahled.pdf", "náhled dokladu",
        "Účetnictví Pokus 1.0", "Děkujeme.", "Balení po 25 kg", "MOUKA-HL"}},
      {"en",
       {"<html lang=\"en\">", ">Invoice<", "1,234.50", Nb("1,493.75_CZK"), Nb("59.45_EUR"),
        Nb("1,234.5_kg"), "1.0004", Nb("21_%"), "13 Dec 2026", "1 Dec 2026", "5 Jan 2027",
        "Due date", "Amount due", "Supplier", "Customer", "VAT ID", "VAT summary"}},
      {"sk",
       {"<html lang=\"sk\">", "Faktúra – daňový doklad", Nb("1_234,50"), Nb("1_493,75_CZK"),
        "13. 12. 2026", "Dátum splatnosti", "Spolu na úhradu", "Dodávateľ", "Odberateľ",
        "IČ DPH"}},
  };
  // The expected strings trace the invoice: 1234.5 kg shows as "1 234,5 kg" in cs and "1,234.5 kg"
  // in en, IssueDate 2026-12-13 as "13. 12. 2026" or "13 Dec 2026", and TaxPointDate
  // "2026-12-01+01:00" as "1. 12. 2026" without its offset.
  const std::string invoice = Invoice({});
  for (const Language& l : languages) {
    SCOPED_TRACE(l.code);
    const std::string html = Render(l.code, invoice);
    for (const std::string& text : l.expected) EXPECT_TRUE(Has(html, text)) << text;
    ExpectInert(html);
    // The page starts as HTML5, so browsers use standards mode.
    EXPECT_TRUE(Has(html, "<!DOCTYPE html>"));
    EXPECT_TRUE(Has(html, "thead { display: table-header-group; }"))
        << "the line table header repeats on every printed page";
  }
  // English groups with commas only: no Czech spaces slip into its figures.
  EXPECT_FALSE(Has(Render("en", invoice), Nb("1_234")));
}

TEST(ViewTemplate, TitleFollowsTheDocumentType) {
  // Types 1 to 7 each have their own title; 99 stands for any other value and expects the general
  // title.
  const std::pair<std::string, std::string> cases[] = {
      {"1", "Faktura – daňový doklad"},
      {"2", "Opravný daňový doklad – dobropis"},
      {"3", "Opravný daňový doklad – vrubopis"},
      {"4", "Zálohová faktura"},
      {"5", "Daňový doklad k přijaté platbě"},
      {"6", "Opravný daňový doklad k přijaté platbě"},
      {"7", "Zjednodušený daňový doklad"},
      {"99", "Doklad"},
  };
  for (const auto& [type, title] : cases) {
    Fill f;
    f.type = type;
    // The whole h1 element is matched, so a title that only appears elsewhere on the page does not
    // pass.
    EXPECT_TRUE(Has(Render("cs", Invoice(f)), "<h1>" + title + "</h1>")) << type;
  }
}

TEST(ViewTemplate, DocumentTextNeverBecomesMarkup) {
  Fill f;
  // Each value tries one kind of markup: a script, an image with an event handler, a javascript
  // link and a frame.
  f.note = "<script>alert('note')</script>";
  f.supplier = "<img src=http://evil.example/pixel.png onerror=alert(1)>";
  f.item = R"x(<a href="javascript:alert(2)">klikni</a>)x";
  f.lineExtension = "<iframe src=\"http://evil.example/\"></iframe>";
  // The XML carries the markup as text: escape it once for the document.
  for (std::string* text : {&f.note, &f.supplier, &f.item, &f.lineExtension}) {
    *text = std::regex_replace(*text, std::regex("&"), "&amp;");
    *text = std::regex_replace(*text, std::regex("<"), "&lt;");
  }
  // Rendered with both switches so the line extension that holds the frame markup is on the page
  // too.
  for (const char* lang : {"cs", "en", "sk"}) {
    SCOPED_TRACE(lang);
    // Each escaped value is put into its own field by Invoice, and the page is rendered in the
    // current language with both sections shown.
    const std::string html = Render(lang, Invoice(f), kBoth);
    ExpectInert(html);
    const PageScan scan = Scan(html);
    for (const std::string text :
         {"<script>alert('note')</script>", "<img src=http://evil.example/pixel.png onerror=alert(1)>",
          R"x(<a href="javascript:alert(2)">klikni</a>)x",
          "<iframe src=\"http://evil.example/\"></iframe>"}) {
      // The scan's text is decoded, so finding the literal markup there proves it reached the page
      // as characters, not as elements.
      EXPECT_TRUE(Has(scan.text, text)) << "shown as text: " << text;
    }
    // In the raw output the same markup stays escaped.
    EXPECT_TRUE(Has(html, "&lt;script&gt;"));
  }
}

TEST(ViewTemplate, SwitchesAddRowReferencesAndUserExtensions) {
  const std::string invoice = Invoice({});
  // Built from the header order OBJ-555 of 2026-11-02 and the line's LineID 7.
  const std::string rowRef = "Objednávka OBJ-555 ze dne 2. 11. 2026, řádek 7";
  struct Case {
    const Params* params;
    bool rows, extensions;
  } cases[] = {{nullptr, false, false}, {&kRows, true, false}, {&kExtensions, false, true},
               {&kBoth, true, true}};
  for (const Case& c : cases) {
    const std::string html = Render("cs", invoice, c.params ? *c.params : Params{});
    // The trace reads, for example, "10" for row references on and extensions off.
    SCOPED_TRACE(std::to_string(c.rows) + std::to_string(c.extensions));
    EXPECT_EQ(Has(html, rowRef), c.rows);
    EXPECT_EQ(Has(html, "Uživatelská rozšíření"), c.extensions);
    // Středisko 42 is the header extension's value and modrá the line extension's; Barva is the
    // line extension element's local name.
    EXPECT_EQ(Has(html, "Středisko 42"), c.extensions) << "header extension";
    EXPECT_EQ(Has(html, "modrá"), c.extensions) << "line extension";
    EXPECT_EQ(Has(html, "Barva"), c.extensions);
    ExpectInert(html);
  }
  // Any other value than "true" leaves a section off, as an absent parameter does.
  EXPECT_FALSE(Has(Render("cs", invoice, {{"showrowreferences", "false"}}), rowRef));
}

// Fill f6 switches both the namespace and the row reference to the 6.x form.
TEST(ViewTemplate, BothNamespacesRenderAlike) {
  Fill f6;
  f6.ns = kNs6;
  f6.rowRef = kRowRef6;
  for (const char* lang : {"cs", "en", "sk"}) {
    SCOPED_TRACE(lang);
    const std::string html5 = Render(lang, Invoice({}), kBoth);
    const std::string html6 = Render(lang, Invoice(f6), kBoth);
    // The pages are compared whole, so the two namespaces and reference forms must produce
    // byte-identical HTML.
    EXPECT_EQ(html5, html6) << "6.x row references point at the header reference";
    EXPECT_TRUE(Has(html5, "FV-2026/77"));
  }
  // Other roots are not invoices.
  const std::string other = Render("cs", R"(<Invoice xmlns="urn:other"><ID>X</ID></Invoice>)");
  EXPECT_TRUE(Has(other, "Dokument není fakturou ve formátu ISDOC."));
}

// ISDOC 6 public-sector details and related contracts, in each language; invoices without them
// show none of their labels.
TEST(ViewTemplate, GovernmentDetailsAndContracts) {
  velnor::test::InvoiceSpec spec;
  spec.version = "6.0.2";
  // The egov and plain6 invoices are built from the same spec, so their pages differ only where
  // spec.egov makes the built invoices differ.
  spec.egov = true;
  const std::string egov = velnor::test::BuildInvoice(spec);
  spec.egov = false;
  const std::string plain6 = velnor::test::BuildInvoice(spec);
  const std::vector<Language> languages = {
      {"cs",
       {"Podrobnější typ dokladu", ">SERVICE<", "(číselník Ministerstvo vnitra)",
        ">Režim kontrolovaný státem<", "Klasifikátory eGovernmentu", "548723, AG-329",
        ">SML-7/2010</strong> ze dne 18. 6. 2010, platná do 30. 6. 2012",
        " · 5C795FFA-7B76-7EFA-22AC-005972155CFA",
        ">datová zpráva 6823571942 · sp. zn. SPSL_48/2010 · č. j. SPSL_48/2010-94<",
        ">SML-9/2010</strong> ze dne 1. 9. 2010, na dobu neurčitou"}},
      {"en",
       {"Document subtype", "(code list Ministerstvo vnitra)", ">State-governed document<",
        "eGovernment classifiers", "valid until 30 Jun 2012", "for an indefinite term",
        ">data message 6823571942 · file no. SPSL_48/2010 · ref. no. SPSL_48/2010-94<"}},
      {"sk",
       {"Podrobnejší typ dokladu", "(číselník Ministerstvo vnitra)", ">Režim kontrolovaný štátom<",
        "Klasifikátory eGovernmentu", "platná do 30. 6. 2012", "na dobu neurčitú",
        ">dátová správa 6823571942 · sp. zn. SPSL_48/2010 · č. j. SPSL_48/2010-94<"}},
  };
  for (const Language& l : languages) {
    SCOPED_TRACE(l.code);
    const std::string html = Render(l.code, egov, kBoth);
    for (const std::string& text : l.expected) EXPECT_TRUE(Has(html, text)) << text;
    ExpectInert(html);
    for (const std::string& without :
         {Render(l.code, plain6, kBoth), Render(l.code, Invoice({}))}) {
      EXPECT_FALSE(Has(without, "class=\"subtype\""));
      EXPECT_FALSE(Has(without, "class=\"classifiers\""));
      // None of the language's public-sector strings may appear, not only the two section classes.
      for (const std::string& text : l.expected) EXPECT_FALSE(Has(without, text)) << text;
    }
  }
  // A flag that is not "true" marks nothing.
  std::string notGoverned = egov;
  // "<EgovFlag>true" is 14 characters (10 for the tag and 4 for the value), so exactly the tag and
  // value become "<EgovFlag>false".
  notGoverned.replace(notGoverned.find("<EgovFlag>true"), 14, "<EgovFlag>false");
  EXPECT_FALSE(Has(Render("cs", notGoverned), "Režim kontrolovaný státem"));
}

// The published example for the public sector shows its flag, classifiers and contract.
TEST(ViewTemplate, PublishedGovernmentExample) {
  const std::string shared = velnor::test::SharedDataDir();
  // Both tests on shared files are skipped, not failed, when the sample data is absent.
  if (shared.empty()) GTEST_SKIP() << "VELNOR_SHARED_DIR/isdoc-data is not available";
  const std::string html = Render(
      "cs", velnor::test::ReadFile(shared + "/samples/official-examples/priklad2-egov.isdoc"));
  for (const char* text :
       {">Režim kontrolovaný státem<", "548723, 329178",
        ">SML-365/15/2013</strong> ze dne 18. 6. 2012, platná do 18. 6. 2014",
        ">datová zpráva 6823571942 · sp. zn. SPSL_48/2013 · č. j. SPSL_48/2013-94<"})
    EXPECT_TRUE(Has(html, text)) << text;
  // The published example has no subtype, so that label must stay off the page.
  EXPECT_FALSE(Has(html, "Podrobnější typ dokladu")) << "the example gives no subtype";
}

TEST(ViewTemplate, LargeInvoiceHasEveryLineOnce) {
  velnor::test::InvoiceSpec spec;
  spec.lines = 200;
  spec.deposits = true;
  spec.foreignCurrency = true;
  const std::string html = Render("cs", velnor::test::BuildInvoice(spec), kBoth);
  for (int i = 1; i <= 200; ++i) {
    EXPECT_EQ(Count(html, ">Zboží číslo " + std::to_string(i) + "<"), 1u) << i;
  }
  // One table head each for lines, the VAT summary and deposits; a second line table head would
  // make four.
  EXPECT_EQ(Count(html, "<thead>"), 3u) << "lines, VAT summary, deposits";
  EXPECT_TRUE(Has(html, "Zálohy"));
  EXPECT_TRUE(Has(html, "ZF-2011-0101"));
  EXPECT_TRUE(Has(html, "Odečteno daňovými zálohami"));
  EXPECT_TRUE(Has(html, "Cizí měna"));
  ExpectInert(html);
}

TEST(ViewTemplate, PublishedSamples) {
  const std::string shared = velnor::test::SharedDataDir();
  if (shared.empty()) GTEST_SKIP() << "VELNOR_SHARED_DIR/isdoc-data is not available";
  int rendered = 0;
  for (const auto& entry : fs::recursive_directory_iterator(shared + "/samples")) {
    // Only .isdoc files are taken from the sample tree.
    if (entry.path().extension() != ".isdoc") continue;
    const std::string xml = velnor::test::ReadFile(entry.path().string());
    auto doc = xml::Document::create();
    // ASSERT ends the whole test at the first sample that does not parse.
    ASSERT_TRUE(doc->loadXML(xml)) << entry.path();
    const auto root = doc->documentNode().selectSingleNode("/*");
    // Files whose root is not Invoice in one of the two ISDOC namespaces are skipped and not
    // counted.
    if (root.localName() != "Invoice" || (root.namespaceURI() != kNs5 && root.namespaceURI() != kNs6))
      continue;  // other ISDOC documents are never sent to the invoice view
    // local-name() finds the root's ID child whichever namespace it uses; it is the value searched
    // for on every page.
    const std::string id = doc->documentNode().selectSingleNode("/*/*[local-name()='ID']").text();
    for (const char* lang : {"cs", "en", "sk"}) {
      SCOPED_TRACE(entry.path().string() + " " + lang);
      const std::string html = Render(lang, xml, kBoth);
      EXPECT_TRUE(Has(html, "<h1>"));
      // Searched in the decoded page text, so the number must be shown to the reader and not only
      // sit in an attribute.
      EXPECT_TRUE(Has(Scan(html).text, id)) << id;
      // An XSLT number() call on a missing or non-numeric value yields NaN, so none may reach a
      // page.
      EXPECT_FALSE(Has(html, "NaN"));
      ExpectInert(html);
    }
    ++rendered;
  }
  // At least 20 invoice samples must have been found and rendered, so an empty or wrong sample
  // directory cannot pass.
  EXPECT_GE(rendered, 20);
}

}  // namespace
