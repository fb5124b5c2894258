// European e-invoices (EN 16931) beside ISDOC: which syntax a document is in, by its root
// element and namespace whatever the file is called, its customisation identifier, and the
// verdict of our EN 16931 business rules on it.
#pragma once

#include <string>
#include <vector>

#include "core/XmlService.h"

namespace velnor {

enum class EInvoiceSyntax { None, Ubl, Cii };

struct EInvoiceKind {
  EInvoiceSyntax syntax = EInvoiceSyntax::None;
  std::string format;         // "UBL Invoice", "UBL CreditNote", "CII"; "" for none
  std::string customization;  // the customisation identifier as written (BT-24)
  std::string guideline;      // what it names, as people know it: "EN 16931", "XRechnung"...
};

// UBL 2.1 Invoice and CreditNote, UN/CEFACT CII CrossIndustryInvoice; None for anything else.
EInvoiceKind DetectEInvoice(const xml::Document& doc);

// The name people know for a customisation identifier ("" when it is none we know).
std::string GuidelineName(const std::string& customization);

// Names a PDF may embed an EN 16931 invoice under (Factur-X, ZUGFeRD, XRechnung).
const std::vector<std::string>& EInvoicePdfNames();

class TPdfReader;
// The embedded EN 16931 invoice of a PDF: a file of one of those names listed in the
// catalogue's /AF, else in the name tree, else anywhere; -1 when there is none.
int EInvoicePdfEntry(const TPdfReader& pdf);

struct EInvoiceFinding {
  std::string rule;  // BR-…, BR-CO-…, UBL-SR-…
  std::string text;  // in the language the rules were compiled for
  std::string location;
};

// Whether our rules cover the syntax: UBL yes, CII not yet.
bool EInvoiceRulesAvailable(EInvoiceSyntax syntax);

// Runs our EN 16931 rules of the syntax, in the language (cs, en, sk), on the document and
// returns the fatal findings. Throws EISDocument when the compiled rules are missing or the
// syntax has none.
std::vector<EInvoiceFinding> CheckEInvoiceRules(const xml::Document& doc, EInvoiceSyntax syntax,
                                                const std::string& lang);

}  // namespace velnor
