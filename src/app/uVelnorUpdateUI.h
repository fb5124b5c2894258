// What the update controller asks of the main window: its message boxes, the update wizard
// and closing the program. Dialogs are window-modal on the main window without a nested
// event loop, so a check that ends while another dialog is up never stacks loops.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "update/uUpdate.h"

namespace velnor {

class TVelnorUpdateUI : public IISDocUpdateUI, public std::enable_shared_from_this<TVelnorUpdateUI> {
 public:
  TVelnorUpdateUI(QWidget* window, IMainThreadDispatcherPtr dispatcher);
  void ShowError(const std::string& caption, const std::string& text) override;
  void ShowInformation(const std::string& caption, const std::string& text) override;
  void ShowUpdateWizard(const IISDocUpdateContextPtr& context, const IISDocUpdateInfoPtr& update,
                        const FormStoragePtr& storage) override;
  void CloseMainWindow() override;
  bool OpenWithDesktop(const std::string& target) override;

 private:
  void ShowBox(bool error, const std::string& caption, const std::string& text);

  QPointer<QWidget> window_;
  IMainThreadDispatcherPtr dispatcher_;
};

}  // namespace velnor
