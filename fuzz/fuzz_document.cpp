// A document from bytes, opened as velnor-check opens it: load, version, schema and rules,
// signatures (revocation lists off: no network), every supplement, and both reports.
// Inputs that start like a ZIP archive are read as .isdocx, all others as .isdoc.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"

using namespace velnor;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool archive = size >= 2 && data[0] == 'P' && data[1] == 'K';
  fuzz::CheckAsVelnorCheck(fuzz::WriteInput(data, size, archive ? ".isdocx" : ".isdoc"));
  return 0;
}
