#include "check/uEInvoiceCheck.h"

#include <libxml/xmlreader.h>

#include <fstream>

#include "core/uEInvoice.h"
#include "core/XmlService.h"
#include "core/uExceptions.h"
#include "core/uPdfReader.h"
#include "settings/uFunc.h"
#include "settings/uTranslate.h"

namespace velnor {

namespace {

// Whether the root element is one of an EN 16931 syntax, read from the start of the text
// alone: an ISDOC invoice of any size costs no second parse.
bool LooksLikeEInvoice(const std::string& head) {
  if (head.empty()) return false;
  // The first libxml2 call of a batch's thread: the libraries' one-time set-up (encoding tables,
  // the local-only entity loader) must be done before, never lazily by several threads at once.
  xml::InitXmlLibraries();
  xmlTextReaderPtr reader = xmlReaderForMemory(head.data(), static_cast<int>(head.size()), nullptr, nullptr,
                                               XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!reader) return false;
  bool found = false;
  while (xmlTextReaderRead(reader) == 1) {
    if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT) continue;
    const xmlChar* uri = xmlTextReaderConstNamespaceUri(reader);
    const xmlChar* name = xmlTextReaderConstLocalName(reader);
    const std::string ns = uri ? reinterpret_cast<const char*>(uri) : "";
    const std::string local = name ? reinterpret_cast<const char*>(name) : "";
    found = (local == "Invoice" && ns == "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2") ||
            (local == "CreditNote" && ns == "urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2") ||
            (local == "CrossIndustryInvoice" && ns == "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100");
    break;
  }
  xmlFreeTextReader(reader);
  return found;
}

std::string FirstText(xml::Document& doc, const std::string& xpath) {
  auto node = doc.selectSingleNode(xpath);
  return node ? node.text() : std::string();
}

std::string FileHead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(65536, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  return head;
}

// Checks the invoice text (a file's, or one a PDF embeds) into result.
void CheckEInvoiceText(const std::string& path, const std::string* text, DocumentCheckResult& result) {
  auto doc = xml::Document::create();
  doc->setSelectionNamespaces(
      "xmlns:cbc='urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2' "
      "xmlns:rsm='urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100' "
      "xmlns:ram='urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100'");
  if (!(text ? doc->loadXML(*text) : doc->load(path))) {
    result.outcome = CheckOutcome::Unreadable;
    result.messages.push_back(
        {0, FormatText(Translate("Soubor '%s' není dokument XML: %s"), {path, doc->parseError().reason})});
    return;
  }
  const EInvoiceKind kind = DetectEInvoice(*doc);
  result.format = kind.format;
  result.customization = kind.customization;
  result.guideline = kind.guideline;
  if (kind.syntax == EInvoiceSyntax::Ubl) {
    result.id = FirstText(*doc, "/*/cbc:ID");
    result.version = FirstText(*doc, "/*/cbc:UBLVersionID");
    if (result.version.empty()) result.version = "2.1";
  } else {
    result.id = FirstText(*doc, "/rsm:CrossIndustryInvoice/rsm:ExchangedDocument/ram:ID");
    result.version = "D16B";
  }
  result.loaded = true;
  try {
    for (const auto& finding : CheckEInvoiceRules(*doc, kind.syntax, CurrentLanguage()))
      result.messages.push_back({0, finding.text});
    result.outcome = result.messages.empty() ? CheckOutcome::Ok : CheckOutcome::Invalid;
  } catch (const EISDocument& e) {
    result.outcome = CheckOutcome::Invalid;
    result.messages.push_back({0, e.what()});
  }
  // The format carries no signature of its own: said neutrally, judging nothing.
  result.warnings.push_back({1, Translate("Tento formát nenese elektronický podpis.")});
}

}  // namespace

bool CheckEInvoiceFile(const std::string& path, DocumentCheckResult& result) {
  if (!LooksLikeEInvoice(FileHead(path))) return false;
  CheckEInvoiceText(path, nullptr, result);
  return true;
}

bool CheckEInvoicePdf(const std::string& path, DocumentCheckResult& result) {
  std::string data;
  try {
    TPdfReader pdf(path);
    if (pdf.InvoiceEntry() >= 0) return false;  // an ISDOC.PDF
    const int index = EInvoicePdfEntry(pdf);
    if (index < 0 || !pdf.Extract(index, data)) return false;
    result.pdf = true;
    result.pdfa = pdf.PdfaPart() + pdf.PdfaConformance();
    result.pdfSigners = pdf.Signers();
  } catch (const std::exception&) {
    return false;  // the ISDOC.PDF check says what is wrong with the PDF
  }
  while (!data.empty() && data.back() == '\0') data.pop_back();
  if (!LooksLikeEInvoice(data.substr(0, 65536))) return false;
  CheckEInvoiceText(path, &data, result);
  return true;
}

}  // namespace velnor
