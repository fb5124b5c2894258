// An ISDOC.PDF from bytes: the PDF reader alone (every embedded file looked up and extracted
// within a small limit, the invoice chosen, the findings and the signature note made), then
// the whole check as velnor-check runs it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "core/uExceptions.h"
#include "core/uPdfReader.h"

using namespace velnor;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  return 0;
}

namespace {

void ReadAlone(const std::string& path) {
  constexpr std::uint64_t kLimit = 4 * 1024 * 1024;
  try {
    TPdfReader pdf(path, kLimit);
    const int count = pdf.Count();
    if (count > TPdfReader::kMaxEntries) fuzz::Fail("more embedded files than the limit");
    for (int i = 0; i < count; ++i) {
      const int found = pdf.IndexOf(pdf.Entry(i).name);
      if (found < 0 || found > i) fuzz::Fail("an embedded file is not found by its own name");
      if (pdf.SupplementEntry("#ef=" + pdf.Entry(i).name) < 0)
        fuzz::Fail("an embedded file is not found by its #ef= reference");
      std::string out, error;
      if (pdf.Extract(i, out, &error)) {
        if (out.size() > kLimit) fuzz::Fail("extracted beyond the limit");
      } else if (error.empty() || !out.empty()) {
        fuzz::Fail("a refused embedded file without a reason, or with data");
      }
    }
    std::string finding;
    const int invoice = pdf.InvoiceEntry(&finding);
    if (invoice < 0 ? finding.empty() : invoice >= count) fuzz::Fail("an impossible invoice choice");
    pdf.ConformanceFindings(invoice, "input.pdf");
    pdf.SignatureNote();
    std::string out;
    if (pdf.Extract(count, out) || pdf.Extract(-1, out)) fuzz::Fail("an entry out of range");
  } catch (const EISDocument& e) {
    if (std::string(e.what()).empty()) fuzz::Fail("a refused PDF without a reason");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::WriteInput(data, size, ".pdf");
  ReadAlone(path);
  fuzz::CheckAsVelnorCheck(path);
  return 0;
}
