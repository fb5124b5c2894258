#include "check/uCheckContext.h"

#include "core/uErrors.h"
#include "settings/uFunc.h"

namespace velnor {

std::shared_ptr<TCheckContext> TCheckContext::Create(FormStoragePtr storage) {
  std::shared_ptr<TCheckContext> context(new TCheckContext(std::move(storage)));
  // Aliasing with an empty owner: the list sees the context but does not keep it alive.
  context->messages_ =
      std::make_shared<TISDocValidMessages>(IVelnorContextPtr(IVelnorContextPtr(), context.get()));
  return context;
}

TCheckContext::~TCheckContext() {
  DeleteTempFiles();
}

std::string TCheckContext::NewTempFileName(const std::string& extension) {
  return CFXFileUtils::NewTempFileName(extension, &tempFiles_);
}

void TCheckContext::DeleteTempFiles() {
  for (const auto& name : tempFiles_) CFXFileUtils::DeleteIfExists(name);
  tempFiles_.clear();
}

}  // namespace velnor
