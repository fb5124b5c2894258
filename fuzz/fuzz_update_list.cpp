// The update list as downloaded: the validity check, loading, the offered entry and the
// history, with and without the test switches; and the version rules on two texts.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "core/uXMLUtils.h"
#include "update/UpdateTestServers.h"
#include "update/uUpdateList.h"

using namespace velnor;

namespace {

int Sign(int value) {
  return (value > 0) - (value < 0);
}

void CheckVersionRules(const std::string& text) {
  const size_t cut = text.find('\n');
  const std::string a = text.substr(0, cut);
  const std::string b = cut == std::string::npos ? std::string() : text.substr(cut + 1);
  ParseVersion(a);
  if (CompareVersions(a, a) != 0) fuzz::Fail("a version differs from itself");
  if (Sign(CompareVersions(a, b)) != -Sign(CompareVersions(b, a)))
    fuzz::Fail("version comparison is not antisymmetric");
}

void ReadList(const std::string& text, const std::string& testMode) {
  auto context = std::make_shared<test::TestUpdateContext>();
  context->testMode = testMode;
  try {
    TISDocUpdateList list(context, text, "sk");
    if (IISDocUpdateInfoPtr update = list.GetUpdate()) {
      CompareVersions(update->GetVersion(), kProgramVersion);
      update->GetDescription();
      update->GetSize();
      update->GetSHA1();
      update->GetSourceCount();
      update->GetURL();
      update->GetTestLevel();
    }
    std::vector<std::string> lines;
    list.FillHistory(lines);
  } catch (const EISDocUpdate&) {
    // refused with a reason, as intended
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ReadList(text, "");
  ReadList(text, "22");
  CheckVersionRules(text);
  fuzz::ExpectNoLeftovers();
  return 0;
}
