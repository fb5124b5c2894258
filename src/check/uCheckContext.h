// The application context of a run without a window: settings in memory, one message list,
// temporary files deleted when the context goes, error previews only counted.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/iISDoc.h"
#include "settings/iVelnor.h"

namespace velnor {

class TCheckContext : public IVelnorContext {
 public:
  // The message list refers back to the context without owning it.
  static std::shared_ptr<TCheckContext> Create(FormStoragePtr storage);
  ~TCheckContext() override;

  bool GetPreviewInfoPanelVisible() override { return false; }
  void SetPreviewInfoPanelVisible(bool) override {}
  bool GetPreviewDetailsVisible() override { return false; }
  void SetPreviewDetailsVisible(bool) override {}
  void SetRaiseErrors(bool value) override { raiseErrors_ = value; }
  bool GetRaiseErrors() override { return raiseErrors_; }
  void ShowDocumentPreview() override {}
  void ShowSupplementPreview(const std::shared_ptr<IISDocSupplement>&) override {}
  void ExportToPath() override {}
  std::string NewTempFileName(const std::string& extension) override;
  std::shared_ptr<IISDocValidMessages> GetMessages() override { return messages_; }
  std::string GetTestMode() override { return testMode_; }
  void SetTestMode(const std::string& value) override { testMode_ = value; }
  FormStoragePtr GetFormStorage() override { return storage_; }
  void ShowErrorPreview() override { ++errorPreviews_; }
  void ShowErrorPreviewIn(void*) override {}

  int ErrorPreviews() const { return errorPreviews_; }
  // Deletes the temporary files made so far.
  void DeleteTempFiles();

 private:
  explicit TCheckContext(FormStoragePtr storage) : storage_(std::move(storage)) {}

  FormStoragePtr storage_;
  IISDocValidMessagesPtr messages_;
  std::vector<std::string> tempFiles_;
  std::string testMode_;
  bool raiseErrors_ = false;
  int errorPreviews_ = 0;
};

}  // namespace velnor
