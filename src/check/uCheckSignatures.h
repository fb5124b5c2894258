// Signature part of the document check.
#pragma once

#include <memory>

#include "check/uDocumentCheck.h"
#include "core/iISDoc.h"

namespace velnor {

// Verifies every signature of the loaded document as the viewer does and fills
// result.signatures and result.worstSignature.
void CheckSignatures(const IISDocumentPtr& document, const IVelnorContextPtr& context,
                     const CheckOptions& options, DocumentCheckResult& result);

}  // namespace velnor
