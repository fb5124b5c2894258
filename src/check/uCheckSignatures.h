// Signature part of the document check.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "check/uDocumentCheck.h"
#include "core/iISDoc.h"

namespace velnor {

// Verifies every signature of the loaded document as the viewer does and fills
// result.signatures and result.worstSignature.
void CheckSignatures(const IISDocumentPtr& document, const IVelnorContextPtr& context,
                     const CheckOptions& options, DocumentCheckResult& result);

// Makes the trusted lists ready as the options ask: refreshes the cache from the network,
// reads a folder of lists for this run, or switches them off. Returns the lists' problems
// (one line each) for the user; empty when all is well.
std::vector<std::string> PrepareTrustedLists(const CheckOptions& options);

}  // namespace velnor
