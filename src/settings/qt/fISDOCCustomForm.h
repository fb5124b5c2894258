// The base of the program's dialogs: remembers each dialog's size in the settings store.
#pragma once

#include <QDialog>
#include <string>

#include "settings/iVelnor.h"

namespace velnor {

// A window's placement as "left,top,height,width" under the key, and a stored one applied
// (its height and width only): shared with dialogs of another base, such as the wizard.
void SaveFormPlacement(FormStorage& storage, const std::string& key, const QWidget& form);
void RestoreFormPlacement(FormStorage& storage, const std::string& key, QWidget& form);

class TISDOCCustomForm : public QDialog {
  Q_OBJECT

 public:
  explicit TISDOCCustomForm(QWidget* parent = nullptr);
  ~TISDOCCustomForm() override;

  void SetFormStorage(const FormStoragePtr& storage);
  const FormStoragePtr& Storage() const { return storage_; }
  // "Form_" and the dialog's object name.
  std::string PlacementKey() const;

  virtual void SavePlacement();
  virtual void RestorePlacement();
  virtual void StorageAssigned() {}
  virtual void LoadSettings() {}
  virtual void SaveSettings() {}
  virtual void TranslateTexts() {}

  void SetSavingEnabled(bool value) { savingEnabled_ = value; }
  bool SavingEnabled() const { return savingEnabled_; }

 protected:
  void showEvent(QShowEvent* event) override;
  // The designed size becomes the minimum; dialogs call it once their controls exist.
  void FixMinimumSize();

 private:
  FormStoragePtr storage_;
  int shows_ = 0;
  bool savingEnabled_ = true;
  bool placementSaved_ = false;
};

}  // namespace velnor
