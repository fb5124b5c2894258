/*
 * Builds the inputs the invoice tests read: ISDOC 5.3 invoice texts assembled from string pieces,
 * a supplements list, a SHA-256 Base64 digest computed with OpenSSL, and a temporary templates
 * folder. InvoiceXml wraps a body in the invoice root and its optional ID, and both the bare and
 * the full invoice are made through it. TemplatesFixture writes permissive schemas, rule sheets
 * and a report renderer into its own TempDir, then points VELNOR_TEMPLATES_DIR at that folder.
 * OpenPlain writes an invoice file and hands it to OpenDocument, which always sets the context so
 * errors are raised.
 */
#include "InvoiceFixtures.h"

#include <openssl/evp.h>

#include "settings/uFunc.h"

namespace velnor::test {

namespace {

// Opens every invoice built here with the XML declaration and an Invoice root in the 5.3 invoice
// namespace, with the ds prefix bound for the signature element. The root is left open so
// InvoiceXml can append the ID, the body and the closing tag.
constexpr const char* kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Invoice xmlns=\"http://isdoc.cz/namespace/invoice\" "
    "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" version=\"5.3\">\n";

// Wraps a party that has only a name in its role element, e.g. Party("Delivery", "X") gives
// <Delivery><Party><PartyName><Name>X</Name></PartyName></Party></Delivery>. Role and name go in
// as given, so they must already be valid XML text.
std::string Party(const std::string& role, const std::string& name) {
  return "<" + role + "><Party><PartyName><Name>" + name + "</Name></PartyName></Party></" + role +
         ">\n";
}

// Returns a schema for the given target namespace whose Invoice accepts any children under lax
// processing and requires only a version attribute. Under lax, a child that matches a global
// declaration is still checked, so an ID element in this namespace must match [^!]*: an ID holding
// "!" fails while any other content passes. Taking the namespace as an argument lets one schema
// text serve both the 5.x and the 6.x invoice namespace.
std::string PermissiveSchema(const std::string& ns) {
  return "<?xml version=\"1.0\"?>\n"
         "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"" +
         ns +
         "\" elementFormDefault=\"qualified\">\n"
         "  <xs:element name=\"Invoice\"><xs:complexType>\n"
         "    <xs:sequence><xs:any namespace=\"##any\" processContents=\"lax\" minOccurs=\"0\" "
         "maxOccurs=\"unbounded\"/></xs:sequence>\n"
         "    <xs:attribute name=\"version\" type=\"xs:string\" use=\"required\"/>\n"
         "  </xs:complexType></xs:element>\n"
         "  <xs:element name=\"ID\"><xs:simpleType><xs:restriction base=\"xs:string\">"
         "<xs:pattern value=\"[^!]*\"/></xs:restriction></xs:simpleType></xs:element>\n"
         "</xs:schema>\n";
}

// Rule sheet written for every version and language. It emits SVRL output with a single
// failed-assert only when the root's direct Note child, in the namespace bound to isd, is exactly
// RULE-FAIL. Because isd is bound only to the 5.x invoice namespace, an invoice in the 2013
// namespace never triggers it.
constexpr const char* kRules =
    "<?xml version=\"1.0\"?>\n"
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"\n"
    "    xmlns:svrl=\"http://purl.oclc.org/dsdl/svrl\" "
    "xmlns:isd=\"http://isdoc.cz/namespace/invoice\">\n"
    "  <xsl:template match=\"/\"><svrl:schematron-output>\n"
    "    <xsl:if test=\"/*/isd:Note = 'RULE-FAIL'\"><svrl:failed-assert>"
    "<svrl:text>Note must not fail</svrl:text></svrl:failed-assert></xsl:if>\n"
    "  </svrl:schematron-output></xsl:template>\n"
    "</xsl:stylesheet>\n";

// Turns an SVRL report into plain text by concatenating the text of each failed-assert with no
// separator, so a report with none renders as an empty string.
constexpr const char* kRenderer =
    "<?xml version=\"1.0\"?>\n"
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"\n"
    "    xmlns:svrl=\"http://purl.oclc.org/dsdl/svrl\">\n"
    "  <xsl:output method=\"text\"/>\n"
    "  <xsl:template match=\"/\"><xsl:for-each select=\"//svrl:failed-assert\">"
    "<xsl:value-of select=\"svrl:text\"/></xsl:for-each></xsl:template>\n"
    "</xsl:stylesheet>\n";

}  // namespace

// Concatenates head, optional ID, body and closing tag. An empty id omits the ID element entirely,
// so InvoiceXml("<Note>a</Note>", "") gives a root whose first child is Note. The body is inserted
// as given and must already be well-formed elements in the invoice namespace.
std::string InvoiceXml(const std::string& body, const std::string& id) {
  return std::string(kHead) + (id.empty() ? "" : "<ID>" + id + "</ID>\n") + body + "</Invoice>\n";
}

// Both arguments are empty, so the root has no children at all and every model accessor reads its
// default.
std::string BareInvoiceXml() {
  return InvoiceXml("", "");
}

// Values are chosen to differ from others of their kind, so a reader wired to the wrong element
// returns a wrong value instead of a coincidental match.
std::string FullInvoiceXml() {
  // The eighteen subtotal amounts carry 1.5 through 18.5 in element order, so each accessor's
  // expected value shows which element it read. This text is spliced into the first TaxSubTotal
  // only.
  const std::string amounts18 =
      "<TaxableAmountCurr>1.5</TaxableAmountCurr><TaxableAmount>2.5</TaxableAmount>"
      "<TaxInclusiveAmountCurr>3.5</TaxInclusiveAmountCurr><TaxInclusiveAmount>4.5</"
      "TaxInclusiveAmount>"
      "<AlreadyClaimedTaxableAmountCurr>5.5</AlreadyClaimedTaxableAmountCurr>"
      "<AlreadyClaimedTaxableAmount>6.5</AlreadyClaimedTaxableAmount>"
      "<AlreadyClaimedTaxAmountCurr>7.5</AlreadyClaimedTaxAmountCurr>"
      "<AlreadyClaimedTaxAmount>8.5</AlreadyClaimedTaxAmount>"
      "<AlreadyClaimedTaxInclusiveAmountCurr>9.5</AlreadyClaimedTaxInclusiveAmountCurr>"
      "<AlreadyClaimedTaxInclusiveAmount>10.5</AlreadyClaimedTaxInclusiveAmount>"
      "<DifferenceTaxableAmountCurr>11.5</DifferenceTaxableAmountCurr>"
      "<DifferenceTaxableAmount>12.5</DifferenceTaxableAmount>"
      "<TaxAmountCurr>13.5</TaxAmountCurr><TaxAmount>14.5</TaxAmount>"
      "<DifferenceTaxAmountCurr>15.5</DifferenceTaxAmountCurr>"
      "<DifferenceTaxAmount>16.5</DifferenceTaxAmount>"
      "<DifferenceTaxInclusiveAmountCurr>17.5</DifferenceTaxInclusiveAmountCurr>"
      "<DifferenceTaxInclusiveAmount>18.5</DifferenceTaxInclusiveAmount>";
  // Several elements exercise one reading rule each: a Note with leading and trailing spaces, and
  // a second OrderReference with only SalesOrderID. A Contact appears both inside Party and beside
  // it, and the two store batches have different BatchOrSerialNumber. A second InvoiceLine holds
  // just an ID, a second TaxSubTotal holds one amount, and the two payments have different
  // PaymentMeansCode values.
  const std::string body =
      "<DocumentType>2</DocumentType>\n"
      "<UUID>0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0</UUID>\n"
      "<IssuingSystem>Fakturace 3</IssuingSystem>\n"
      "<IssueDate>2026-03-15</IssueDate>\n"
      "<TaxPointDate>2026-03-14</TaxPointDate>\n"
      "<Note> Poznámka k faktuře </Note>\n"
      "<OrderReferences>"
      "<OrderReference><SalesOrderID>OBJ-1</SalesOrderID><ExternalOrderID>EXT-1</ExternalOrderID>"
      "<ID>OR-1</ID><IssueDate>2026-02-01</IssueDate><OrderLine>3</OrderLine><LineID>L1</LineID></"
      "OrderReference>"
      "<OrderReference><SalesOrderID>OBJ-2</SalesOrderID></OrderReference>"
      "</OrderReferences>\n"
      "<DeliveryNoteReferences>"
      "<DeliveryNoteReference><DeliveryNoteID>DL-1</DeliveryNoteID><IssueDate>2026-02-02</"
      "IssueDate>"
      "<DeliveryNoteLine>4</DeliveryNoteLine></DeliveryNoteReference>"
      "</DeliveryNoteReferences>\n"
      "<OriginalDocumentReference><ID>FV-0</ID><IssueDate>2026-01-31</IssueDate><UUID>UU-0</UUID>"
      "<LineID>OL-1</LineID></OriginalDocumentReference>\n"
      "<LocalCurrencyCode>CZK</LocalCurrencyCode>\n"
      "<ForeignCurrencyCode>EUR</ForeignCurrencyCode>\n"
      "<CurrRate>25.5</CurrRate>\n"
      "<RefCurrRate>100</RefCurrRate>\n"
      "<AccountingSupplierParty><Party>"
      "<PartyIdentification><UserID>U-1</UserID><CatalogFirmIdentification>CF-1</"
      "CatalogFirmIdentification>"
      "<ID>12345678</ID></PartyIdentification>"
      "<PartyName><Name>Dodavatel s.r.o.</Name></PartyName>"
      "<PostalAddress><StreetName>Dlouhá</StreetName><BuildingNumber>12</BuildingNumber>"
      "<CityName>Praha</CityName><PostalZone>110 00</PostalZone>"
      "<Country><IdentificationCode>CZ</IdentificationCode><Name>Česká "
      "republika</Name></Country></PostalAddress>"
      "<PartyTaxScheme><CompanyID>CZ12345678</CompanyID><TaxScheme>VAT</TaxScheme></PartyTaxScheme>"
      "<RegisterIdentification><RegisterKeptAt>Městský soud v Praze</RegisterKeptAt>"
      "<RegisterFileRef>C "
      "123</RegisterFileRef><RegisterDate>2001-05-06</RegisterDate></RegisterIdentification>"
      "<Contact><Name>Uvnitř strany</Name></Contact>"
      "</Party>"
      "<Contact><Name>Jan Novák</Name><Telephone>+420 123</Telephone>"
      "<ElectronicMail>jan@example.test</ElectronicMail></Contact>"
      "</AccountingSupplierParty>\n" +
      Party("SellerSupplierParty", "Prodejce") + Party("AccountingCustomerParty", "Odběratel") +
      Party("BuyerCustomerParty", "Kupující") + Party("Delivery", "Příjemce") +
      "<InvoiceLines>"
      "<InvoiceLine><ID>1</ID>"
      "<OrderReference><SalesOrderID>OBJ-L</SalesOrderID></OrderReference>"
      "<DeliveryNoteReference><DeliveryNoteID>DL-L</DeliveryNoteID></DeliveryNoteReference>"
      "<InvoicedQuantity unitCode=\"KS\">2.5</InvoicedQuantity>"
      "<LineExtensionAmountCurr>10.1</LineExtensionAmountCurr><LineExtensionAmount>20.2</"
      "LineExtensionAmount>"
      "<LineExtensionAmountTaxInclusiveCurr>30.3</LineExtensionAmountTaxInclusiveCurr>"
      "<LineExtensionAmountTaxInclusive>40.4</LineExtensionAmountTaxInclusive>"
      "<LineExtensionTaxAmount>50.5</LineExtensionTaxAmount>"
      "<UnitPrice>60.6</UnitPrice><UnitPriceTaxInclusive>70.7</UnitPriceTaxInclusive>"
      "<ClassifiedTaxCategory><Percent>21</Percent><VATCalculationMethod>1</VATCalculationMethod>"
      "</ClassifiedTaxCategory>"
      "<Note>Řádek</Note>"
      "<Item><Description>Šroub</Description>"
      "<CatalogueItemIdentification><ID>EAN-1</ID></CatalogueItemIdentification>"
      "<SellersItemIdentification><ID>S-1</ID></SellersItemIdentification>"
      "<SellersItemIdentification2><ID>S-2</ID></SellersItemIdentification2>"
      "<SellersItemIdentification3><ID>S-3</ID></SellersItemIdentification3>"
      "<BuyersItemIdentification><ID>B-1</ID></BuyersItemIdentification>"
      "<StoreBatches><StoreBatch><Name>Šarže A</Name><Note>Pozn</Note>"
      "<ExpirationDate>2027-12-31</ExpirationDate><Specification>Spec</Specification>"
      "<Quantity "
      "unitCode=\"KG\">1.25</Quantity><BatchOrSerialNumber>S</BatchOrSerialNumber></StoreBatch>"
      "<StoreBatch><Name>Šarže B</Name><BatchOrSerialNumber>B</BatchOrSerialNumber></StoreBatch>"
      "</StoreBatches></Item></InvoiceLine>"
      "<InvoiceLine><ID>2</ID></InvoiceLine>"
      "</InvoiceLines>\n"
      "<NonTaxedDeposits><NonTaxedDeposit><ID>Z-1</ID><VariableSymbol>111</VariableSymbol>"
      "<DepositAmountCurr>5</DepositAmountCurr><DepositAmount>6</DepositAmount></NonTaxedDeposit>"
      "</NonTaxedDeposits>\n"
      "<TaxedDeposits><TaxedDeposit><ID>DZ-1</ID><VariableSymbol>222</VariableSymbol>"
      "<TaxableDepositAmountCurr>7</TaxableDepositAmountCurr><TaxableDepositAmount>8</"
      "TaxableDepositAmount>"
      "<TaxInclusiveDepositAmountCurr>9</TaxInclusiveDepositAmountCurr>"
      "<TaxInclusiveDepositAmount>10</TaxInclusiveDepositAmount>"
      "<ClassifiedTaxCategory><Percent>12</Percent><VATCalculationMethod>0</VATCalculationMethod>"
      "</ClassifiedTaxCategory></TaxedDeposit></TaxedDeposits>\n"
      "<TaxTotal><TaxSubTotal>" +
      amounts18 +
      "<TaxCategory><Percent>15</Percent></TaxCategory></TaxSubTotal>"
      "<TaxSubTotal><TaxableAmount>1</TaxableAmount></TaxSubTotal>"
      "<TaxAmountCurr>19.5</TaxAmountCurr><TaxAmount>20.5</TaxAmount></TaxTotal>\n"
      "<LegalMonetaryTotal>"
      "<TaxExclusiveAmount>101</TaxExclusiveAmount><TaxExclusiveAmountCurr>102</"
      "TaxExclusiveAmountCurr>"
      "<TaxInclusiveAmount>103</TaxInclusiveAmount><TaxInclusiveAmountCurr>104</"
      "TaxInclusiveAmountCurr>"
      "<AlreadyClaimedTaxExclusiveAmount>105</AlreadyClaimedTaxExclusiveAmount>"
      "<AlreadyClaimedTaxExclusiveAmountCurr>106</AlreadyClaimedTaxExclusiveAmountCurr>"
      "<AlreadyClaimedTaxInclusiveAmount>107</AlreadyClaimedTaxInclusiveAmount>"
      "<AlreadyClaimedTaxInclusiveAmountCurr>108</AlreadyClaimedTaxInclusiveAmountCurr>"
      "<DifferenceTaxExclusiveAmount>109</DifferenceTaxExclusiveAmount>"
      "<DifferenceTaxExclusiveAmountCurr>110</DifferenceTaxExclusiveAmountCurr>"
      "<DifferenceTaxInclusiveAmount>111</DifferenceTaxInclusiveAmount>"
      "<DifferenceTaxInclusiveAmountCurr>112</DifferenceTaxInclusiveAmountCurr>"
      "<PayableRoundingAmount>113</PayableRoundingAmount><PayableRoundingAmountCurr>114</"
      "PayableRoundingAmountCurr>"
      "<PaidDepositsAmount>115</PaidDepositsAmount><PaidDepositsAmountCurr>116</"
      "PaidDepositsAmountCurr>"
      "<PayableAmount>117</PayableAmount><PayableAmountCurr>118</PayableAmountCurr>"
      "</LegalMonetaryTotal>\n"
      "<PaymentMeans>"
      "<Payment><PaidAmount>117</PaidAmount><PaymentMeansCode>42</PaymentMeansCode>"
      "<Details><PaymentDueDate>2026-04-01</PaymentDueDate><ID>123456789</ID><BankCode>0100</"
      "BankCode>"
      "<Name>Banka</Name><IBAN>CZ6501000000000123456789</IBAN><BIC>KOMBCZPP</BIC>"
      "<VariableSymbol>2026001</VariableSymbol><ConstantSymbol>0308</ConstantSymbol>"
      "<SpecificSymbol>77</SpecificSymbol></Details></Payment>"
      "<Payment><PaidAmount>1</PaidAmount><PaymentMeansCode>10</PaymentMeansCode>"
      "<Details><DocumentID>PD-1</DocumentID><IssueDate>2026-03-16</IssueDate></Details></Payment>"
      "<AlternateBankAccounts><AlternateBankAccount><ID>987</ID><BankCode>0300</"
      "BankCode><Name>Jiná</Name>"
      "<IBAN>CZ11</IBAN><BIC>CEKOCZPP</BIC></AlternateBankAccount></AlternateBankAccounts>"
      "</PaymentMeans>\n"
      "<ds:Signature><ds:SignedInfo><ds:SignatureMethod "
      "Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/></ds:SignedInfo></"
      "ds:Signature>\n";
  // The ID FV-2026-001 goes in before the body through InvoiceXml, the same path the bare invoice
  // takes.
  return InvoiceXml(body, "FV-2026-001");
}

// Emits one Supplement per declaration in the given order; an empty vector gives just the opening
// and closing SupplementsList tags.
std::string SupplementsList(const std::vector<Declaration>& declarations) {
  std::string xml = "<SupplementsList>\n";
  for (const Declaration& d : declarations) {
    xml += "<Supplement";
    // The preview attribute is written only when non-empty, so a declaration can be made without
    // it entirely.
    if (!d.previewAttribute.empty()) xml += " preview=\"" + d.previewAttribute + "\"";
    // File name, algorithm and digest are inserted verbatim, so a test can declare an unknown
    // algorithm or a digest that does not match the file.
    xml += "><Filename>" + d.fileName + "</Filename><DigestMethod Algorithm=\"" + d.algorithm +
           "\"/><DigestValue>" + d.digest + "</DigestValue></Supplement>\n";
  }
  return xml + "</SupplementsList>\n";
}

// Hashes with OpenSSL in a single EVP_Digest call, so expected digests do not come from the
// hashing code under test.
std::string Sha256Base64(const std::string& content) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(content.data(), content.size(), digest, &length, EVP_sha256(), nullptr);
  // Base64 needs 4 characters per 3 input bytes plus a terminating NUL. A 32-byte SHA-256 digest
  // encodes to 44 characters, well within 4 * EVP_MAX_MD_SIZE.
  unsigned char text[4 * EVP_MAX_MD_SIZE];
  // EVP_EncodeBlock writes no line breaks and returns the text length without the NUL; that count
  // becomes the string length.
  const int written = EVP_EncodeBlock(text, digest, static_cast<int>(length));
  return std::string(reinterpret_cast<char*>(text), static_cast<size_t>(written));
}

// Each version gets a schema named isdoc-invoice-<version>-dsig.xsd. It also gets one rules sheet
// per language from CFXLang::Languages(), named
// isdoc-invoice-<version>-check-schematron_<language>.xsl, so a lookup by any listed language
// finds a file.
TemplatesFixture::TemplatesFixture() {
  for (const char* version : {"5.3", "5.2", "6.0.1", "6.0.2"}) {
    // Only the first character decides the namespace: 6.0.1 and 6.0.2 get the 2013 namespace,
    // while 5.3 and 5.2 get the invoice namespace used by kHead.
    const bool six = version[0] == '6';
    WriteFile(dir_.File(std::string("isdoc-invoice-") + version + "-dsig.xsd"),
              PermissiveSchema(six ? "http://isdoc.cz/namespace/2013"
                                   : "http://isdoc.cz/namespace/invoice"));
    for (const std::string& language : CFXLang::Languages()) {
      WriteFile(dir_.File(std::string("isdoc-invoice-") + version + "-check-schematron_" +
                          language + ".xsl"),
                kRules);
    }
  }
  // One renderer file serves every version.
  WriteFile(dir_.File("isdoc-invoice-result-schematron-svrl.xsl"), kRenderer);
  // The archive manifest schema is copied into the same folder as the invoice templates.
  CopyManifestSchema(dir_.Path());
  // The variable is set only after every file exists. Because env_ is declared after dir_, it is
  // destroyed first, so the variable stops pointing at the folder before the folder goes away.
  env_ = std::make_unique<ScopedEnv>("VELNOR_TEMPLATES_DIR", dir_.Path());
}

std::shared_ptr<TISDocument> OpenDocument(const std::string& path,
                                          const std::shared_ptr<TestContext>& context) {
  // Without a context a fresh one is created; with one, that same object is used.
  auto used = context ? context : TestContext::Create();
  // The flag is set on a caller's context too, so that context keeps raiseErrors afterwards.
  used->raiseErrors = true;
  return TISDocument::Create(path, used);
}

std::shared_ptr<TISDocument> OpenPlain(const TempDir& dir, const std::string& xml,
                                       const std::string& name) {
  // The file goes into dir under name. A second invoice in the same folder needs another name, or
  // it overwrites the first file before it is opened.
  const std::string path = dir.File(name);
  WriteFile(path, xml);
  return OpenDocument(path);
}

}  // namespace velnor::test
