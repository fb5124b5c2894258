// The ZIP reader alone: open, list, look every entry up by its name, extract it within the
// size limits and read it in pieces, which must agree with extracting it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "core/uExceptions.h"
#include "core/uZipReader.h"

using namespace velnor;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::WriteInput(data, size, ".isdocx");
  try {
    TZipReader zip(path);
    const int count = zip.Count();
    for (int i = 0; i < count && i < 256; ++i) {
      const ZipEntry& entry = zip.Entry(i);
      const int found = zip.IndexOf(entry.name);
      if (found < 0 || found > i) fuzz::Fail("an entry is not found by its own name");
      std::string out, error;
      const bool extracted = zip.Extract(i, out, &error);
      if (extracted) {
        if (out.size() != entry.size) fuzz::Fail("extracted size differs from the header");
      } else if (error.empty() || !out.empty()) {
        fuzz::Fail("a refused entry without a reason, or with data");
      }
      std::string pieces, readError;
      const bool read = zip.Read(
          i, [&](std::string_view piece) { pieces.append(piece); }, &readError);
      if (read != extracted || readError != error || (read && pieces != out))
        fuzz::Fail("reading in pieces differs from extracting");
    }
    std::string out;
    if (zip.Extract(count, out) || zip.Extract(-1, out)) fuzz::Fail("an entry out of range");
  } catch (const EISDocument&) {
    // no readable archive: refused with a reason, as intended
  }
  return 0;
}
