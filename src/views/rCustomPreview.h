// The base of the previews the main window shows one at a time: the queries through which
// the window enables its commands, and the commands themselves.
#pragma once

#include <QString>
#include <string>

#include "views/rCustomFrame.h"

class QVBoxLayout;

namespace velnor {

class TISDocCustomPreview : public TISDocCustomFrame {
  Q_OBJECT

 public:
  explicit TISDocCustomPreview(QWidget* parent = nullptr);

  virtual bool CanPrint() { return false; }
  virtual bool CanExport() { return false; }
  virtual bool CanSaveAs() { return false; }
  virtual bool CanOpenAs() { return false; }
  virtual bool HasSupplement() { return false; }
  virtual bool CanShowOptions() { return false; }
  virtual void PreviewKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
    (void)sender, (void)key, (void)shift;
  }
  virtual void Print() {}
  virtual void SaveAs() {}
  virtual void OpenAs() {}
  virtual void ExportToPath() {}
  virtual std::string GetSupplementFileName(bool extract) {
    (void)extract;
    return {};
  }

  // The supplement information panel on top, bound to this preview's context.
  void CreateSupplementInfo();
  QWidget* SupplementInfo() const { return supplementInfo_; }
  // Shows or hides the details of the supplement information panel.
  void ShowSupplementDetails(bool value);

  // The white client panel that descendants fill.
  QFrame* pnPreview() const { return pnPreview_; }

 protected:
  // Sets the information panel (made by the supplement previews).
  void SetSupplementInfo(QWidget* info);
  // Runs the info panel's details toggle with the value; the panel's class provides it.
  virtual void ApplySupplementDetails(bool value) { (void)value; }

 private:
  QVBoxLayout* layout_ = nullptr;
  QFrame* pnPreview_ = nullptr;
  QWidget* supplementInfo_ = nullptr;
};

}  // namespace velnor
