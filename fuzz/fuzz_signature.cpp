// Signature verification of an invoice's bytes, as velnor-check verifies it (revocation
// lists off: no network). Seeds are signed invoices, so mutations reach xmlsec.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "check/uCheckContext.h"
#include "check/uCheckSignatures.h"
#include "core/uExceptions.h"
#include "settings/uMemoryStorage.h"
#include "support/TreeOnlyDocument.h"

using namespace velnor;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  IISDocumentPtr document;
  try {
    document = std::make_shared<test::TTreeOnlyDocument>(
        std::string(reinterpret_cast<const char*>(data), size));
  } catch (const std::runtime_error&) {
    return 0;  // no XML: the loader stops such a file long before the signatures
  }
  auto context = TCheckContext::Create(std::make_shared<TMemoryFormStorage>());
  DocumentCheckResult result;
  try {
    CheckSignatures(document, context, CheckOptions{.crlCheck = false}, result);
  } catch (const EVelnor&) {
    // An embedded certificate that is no Base64 is refused with a reason (the viewer's
    // error box; velnor-check reports the document unreadable).
    context->DeleteTempFiles();
    fuzz::ExpectNoLeftovers();
    return 0;
  }
  if (result.signatures.empty()) fuzz::Fail("no signature result, not even 'unsigned'");
  for (const auto& s : result.signatures)
    if (s.status > 7) fuzz::Fail("a signature status outside 0..7");
  context->DeleteTempFiles();
  fuzz::ExpectNoLeftovers();
  return 0;
}
