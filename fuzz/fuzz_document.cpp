// A document from bytes, opened as velnor-check opens it: load, version, schema and rules,
// signatures (revocation lists off: no network), every supplement, and both reports.
// Inputs that start like a ZIP archive are read as .isdocx, all others as .isdoc.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "check/uCheckReport.h"
#include "check/uDocumentCheck.h"

using namespace velnor;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static DocumentChecker checker(CheckOptions{.crlCheck = false});
  const bool archive = size >= 2 && data[0] == 'P' && data[1] == 'K';
  const std::string path = fuzz::WriteInput(data, size, archive ? ".isdocx" : ".isdoc");
  const DocumentCheckResult result = checker.Check(path);
  // A document that fails must say why.
  if ((result.outcome == CheckOutcome::Invalid || result.outcome == CheckOutcome::Unreadable) &&
      result.messages.empty())
    fuzz::Fail("a failed document without a message");
  ReportText(result, true);
  ReportJson({result});
  fuzz::ExpectNoLeftovers();
  return 0;
}
