/*
 * Identifies EN 16931 e-invoices by the namespace and local name of the XML root element. It reads
 * the customisation identifier from the place it sits in for UBL or for CII, and maps that
 * identifier to a guideline name. It also picks the embedded invoice file of a PDF from a fixed
 * name list. Finally it runs the UBL rules stylesheet and turns the fatal SVRL failed-assert
 * elements into findings. The helpers in the anonymous namespace walk only direct children and
 * match on namespace URI plus local name.
 */
#include "core/uEInvoice.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cctype>

#include "core/uExceptions.h"
#include "core/uPdfReader.h"
#include "core/uXMLUtils.h"
#include "settings/uFunc.h"
#include "settings/uTranslate.h"

namespace velnor {

namespace {

const char* const kUblInvoice = "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2";
const char* const kUblCreditNote = "urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2";
const char* const kUblBasic = "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2";
const char* const kCii = "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100";
const char* const kRam = "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100";
const char* const kSvrl = "http://purl.oclc.org/dsdl/svrl";

// Matches only elements that carry a namespace. An element with the right name but no namespace,
// or a different one, is rejected, and a null node gives false.
bool Is(const xmlNode* node, const char* ns, const char* name) {
  return node && node->type == XML_ELEMENT_NODE && node->ns && xmlStrEqual(node->ns->href, BAD_CAST ns) &&
         xmlStrEqual(node->name, BAD_CAST name);
}

// Searches the direct children only and returns the first match. A null parent yields null, so
// lookups can be chained as in the CII branch below.
const xmlNode* ChildOf(const xmlNode* parent, const char* ns, const char* name) {
  for (const xmlNode* n = parent ? parent->children : nullptr; n; n = n->next)
    if (Is(n, ns, name)) return n;
  return nullptr;
}

// Takes the content of all descendant text, then trims spaces, tabs, CR and LF at both ends: "
// abc \n" gives "abc", and whitespace alone gives "".
std::string TextOf(const xmlNode* node) {
  if (!node) return {};
  xmlChar* text = xmlNodeGetContent(node);
  std::string out = text ? reinterpret_cast<const char*>(text) : "";
  xmlFree(text);
  const size_t first = out.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(" \t\r\n") - first + 1);
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

// Checks run in order, so an identifier that mentions both XRechnung and Peppol is named
// XRechnung. Matching is done on the lower-cased text, while the profile suffix is cut from the
// original.
std::string GuidelineName(const std::string& customization) {
  const std::string id = Lower(customization);
  if (id.find("xrechnung") != std::string::npos) return "XRechnung";
  if (id.find("peppol") != std::string::npos) return "Peppol BIS Billing 3.0";
  // Factur-X and ZUGFeRD name their profile after the last colon.
  for (const char* family : {"factur-x.eu", "zugferd"}) {
    const size_t at = id.find(family);
    if (at == std::string::npos) continue;
    // With no colon, find_last_of gives npos and npos + 1 wraps to 0, so the whole identifier
    // becomes the profile. Example: "urn:factur-x.eu:1p0:extended" contains "factur-x.eu" and
    // gives "Factur-X EXTENDED".
    std::string profile = customization.substr(customization.find_last_of(':') + 1);
    std::transform(profile.begin(), profile.end(), profile.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return std::string(family[0] == 'f' ? "Factur-X" : "ZUGFeRD") + (profile.empty() ? "" : " " + profile);
  }
  // Reached only when no family matched; rfind at position 0 works as a prefix test.
  if (id.rfind("urn:cen.eu:en16931:2017", 0) == 0) return "EN 16931";
  return {};
}

const std::vector<std::string>& EInvoicePdfNames() {
  static const std::vector<std::string> names = {"factur-x.xml", "zugferd-invoice.xml", "ZUGFeRD-invoice.xml",
                                                 "xrechnung.xml"};
  return names;
}

// Pass 0 accepts only files listed in /AF, pass 1 only those in the name tree, and pass 2 any
// file, so a listed file wins over an earlier unlisted one. Names are compared exactly, which is
// why both spellings of the ZUGFeRD name are in the list.
int EInvoicePdfEntry(const TPdfReader& pdf) {
  const auto& names = EInvoicePdfNames();
  for (int pass = 0; pass < 3; ++pass)
    for (int i = 0; i < pdf.Count(); ++i) {
      const PdfEmbeddedFile& file = pdf.File(i);
      if ((pass == 0 && !file.inAF) || (pass == 1 && !file.inNameTree)) continue;
      if (std::find(names.begin(), names.end(), pdf.Entry(i).name) != names.end()) return i;
    }
  return -1;
}

EInvoiceKind DetectEInvoice(const xml::Document& doc) {
  EInvoiceKind kind;
  const xmlNode* root = doc.raw() ? xmlDocGetRootElement(doc.raw()) : nullptr;
  // The root element alone decides the syntax. Any other root leaves syntax None and an empty
  // customization, which GuidelineName maps to "".
  if (Is(root, kUblInvoice, "Invoice") || Is(root, kUblCreditNote, "CreditNote")) {
    kind.syntax = EInvoiceSyntax::Ubl;
    kind.format = Is(root, kUblInvoice, "Invoice") ? "UBL Invoice" : "UBL CreditNote";
    kind.customization = TextOf(ChildOf(root, kUblBasic, "CustomizationID"));
  } else if (Is(root, kCii, "CrossIndustryInvoice")) {
    kind.syntax = EInvoiceSyntax::Cii;
    kind.format = "CII";
    const xmlNode* context = ChildOf(root, kCii, "ExchangedDocumentContext");
    // Each step tolerates a missing element, because ChildOf returns null for a null parent and
    // TextOf then gives an empty string.
    kind.customization = TextOf(ChildOf(ChildOf(context, kRam, "GuidelineSpecifiedDocumentContextParameter"), kRam, "ID"));
  }
  kind.guideline = GuidelineName(kind.customization);
  return kind;
}

bool EInvoiceRulesAvailable(EInvoiceSyntax syntax) { return syntax == EInvoiceSyntax::Ubl; }

std::vector<EInvoiceFinding> CheckEInvoiceRules(const xml::Document& doc, EInvoiceSyntax syntax,
                                                const std::string& lang) {
  if (!EInvoiceRulesAvailable(syntax))
    throw EISDocument(Translate("Pravidla EN 16931 pro syntaxi CII zatím nejsou k dispozici."));
  // The rules file is chosen by language: lang "en" loads en16931-ubl-check_en.xsl from the
  // templates folder.
  const std::string rules = PathJoin(TemplatesDir(), "en16931-ubl-check_" + lang + ".xsl");
  if (!CFXFileUtils::FileExists(rules)) throw EISDocument(FormatText(Translate("Soubor '%s' neexistuje"), {rules}));
  std::string svrl, error;
  // A document without a parsed tree is refused before the cached stylesheet is used; the
  // transform writes the SVRL report as text into svrl.
  if (!doc.hasTree() || !xml::XsltTemplate::cachedFile(rules)->transform(doc, {}, svrl, &error))
    throw EISDocument(error);
  auto report = xml::Document::create();
  if (!report->loadXML(svrl)) throw EISDocument(report->parseError().reason);
  std::vector<EInvoiceFinding> findings;
  // Only direct children of the SVRL root are read. Failed asserts whose flag is anything but
  // "fatal", including a missing flag, are skipped.
  for (const xmlNode* n = xmlDocGetRootElement(report->raw())->children; n; n = n->next) {
    if (!Is(n, kSvrl, "failed-assert")) continue;
    auto attribute = [n](const char* name) {
      xmlChar* value = xmlGetProp(n, BAD_CAST name);
      std::string out = value ? reinterpret_cast<const char*>(value) : "";
      xmlFree(value);
      return out;
    };
    if (attribute("flag") != "fatal") continue;
    // Field order follows EInvoiceFinding: the rule id, the trimmed svrl:text, then the location.
    findings.push_back({attribute("id"), TextOf(ChildOf(n, kSvrl, "text")), attribute("location")});
  }
  return findings;
}

}  // namespace velnor
