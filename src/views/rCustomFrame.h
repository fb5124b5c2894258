// The base of every frame docked in the main window: its context, its settings store and
// the settings level that decides which groups of settings LoadSettings reads.
#pragma once

#include <QFrame>

#include "settings/iVelnor.h"

namespace velnor {

class TISDocCustomFrame : public QFrame {
  Q_OBJECT

 public:
  explicit TISDocCustomFrame(QWidget* parent = nullptr);

  // The same reference does nothing; another one is kept and ContextChanged runs.
  void SetContext(const IVelnorContextPtr& context);
  // Always reloads.
  void SetStorage(const FormStoragePtr& storage);
  const IVelnorContextPtr& Context() const { return context_; }
  const FormStoragePtr& Storage() const { return storage_; }

  virtual void ContextChanged() {}
  virtual void LoadSettings() {}
  virtual void ReloadSettings(int level, int restoreLevel);
  virtual void SaveSettings() {}
  virtual void TranslateCaptions() {}

  int SettingsLevel() const { return settingsLevel_; }
  void SetSettingsLevel(int level) { settingsLevel_ = level; }

 protected:
  // A group of rank r is read while the level is below r.
  bool ReadsGroup(int rank) const { return settingsLevel_ < rank; }
  // The after-construction step: each class calls it at the end of its own constructor,
  // once its controls exist.
  void Constructed();

 private:
  IVelnorContextPtr context_;
  FormStoragePtr storage_;
  int settingsLevel_ = 0;
};

}  // namespace velnor
