#include "check/uEInvoiceCheck.h"

#include <libxml/xmlreader.h>

#include <fstream>

#include "core/uEInvoice.h"
#include "core/uExceptions.h"
#include "settings/uFunc.h"
#include "settings/uTranslate.h"

namespace velnor {

namespace {

// The root element's namespace and name from the start of the file, without reading the rest:
// an ISDOC invoice of any size costs no second parse.
bool LooksLikeEInvoice(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(65536, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  if (head.empty()) return false;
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

}  // namespace

bool CheckEInvoiceFile(const std::string& path, DocumentCheckResult& result) {
  if (!LooksLikeEInvoice(path)) return false;
  auto doc = xml::Document::create();
  doc->setSelectionNamespaces(
      "xmlns:cbc='urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2' "
      "xmlns:rsm='urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100' "
      "xmlns:ram='urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100'");
  if (!doc->load(path)) {
    result.outcome = CheckOutcome::Unreadable;
    result.messages.push_back(
        {0, FormatText(Translate("Soubor '%s' není dokument XML: %s"), {path, doc->parseError().reason})});
    return true;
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
  return true;
}

}  // namespace velnor
