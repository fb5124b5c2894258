#include "check/uCheckContext.h"

#include "core/uErrors.h"
#include "settings/uFunc.h"

namespace velnor {

namespace {

// The message list must not keep the context alive: the context owns the list.
class ContextRef : public IVelnorContext {
 public:
  explicit ContextRef(TCheckContext* target) : t_(target) {}
  bool GetPreviewInfoPanelVisible() override { return t_->GetPreviewInfoPanelVisible(); }
  void SetPreviewInfoPanelVisible(bool v) override { t_->SetPreviewInfoPanelVisible(v); }
  bool GetPreviewDetailsVisible() override { return t_->GetPreviewDetailsVisible(); }
  void SetPreviewDetailsVisible(bool v) override { t_->SetPreviewDetailsVisible(v); }
  void SetRaiseErrors(bool v) override { t_->SetRaiseErrors(v); }
  bool GetRaiseErrors() override { return t_->GetRaiseErrors(); }
  void ShowDocumentPreview() override { t_->ShowDocumentPreview(); }
  void ShowSupplementPreview(const std::shared_ptr<IISDocSupplement>& s) override {
    t_->ShowSupplementPreview(s);
  }
  void ExportToPath() override { t_->ExportToPath(); }
  std::string NewTempFileName(const std::string& e) override { return t_->NewTempFileName(e); }
  std::shared_ptr<IISDocValidMessages> GetMessages() override { return t_->GetMessages(); }
  std::string GetTestMode() override { return t_->GetTestMode(); }
  void SetTestMode(const std::string& v) override { t_->SetTestMode(v); }
  FormStoragePtr GetFormStorage() override { return t_->GetFormStorage(); }
  void ShowErrorPreview() override { t_->ShowErrorPreview(); }
  void ShowErrorPreviewIn(void* p) override { t_->ShowErrorPreviewIn(p); }

 private:
  TCheckContext* t_;
};

}  // namespace

std::shared_ptr<TCheckContext> TCheckContext::Create(FormStoragePtr storage) {
  std::shared_ptr<TCheckContext> context(new TCheckContext(std::move(storage)));
  context->messages_ =
      std::make_shared<TISDocValidMessages>(std::make_shared<ContextRef>(context.get()));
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
