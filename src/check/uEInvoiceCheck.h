// velnor-check's path for EN 16931 invoices (UBL, CII): recognised by their root element,
// checked by our EN 16931 business rules.
#pragma once

#include <string>

#include "check/uDocumentCheck.h"

namespace velnor {

// When the plain file at path is an EN 16931 invoice, checks it into result and returns true;
// false (result untouched) for anything else, which the ISDOC check then takes.
bool CheckEInvoiceFile(const std::string& path, DocumentCheckResult& result);
// The same for a PDF that carries no ISDOC invoice but an EN 16931 one (Factur-X, ZUGFeRD,
// XRechnung); false for anything else, which the ISDOC.PDF check then takes.
bool CheckEInvoicePdf(const std::string& path, DocumentCheckResult& result);

}  // namespace velnor
