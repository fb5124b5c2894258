/*
 * Base dialog that keeps each dialog's window size in a FormStorage under "Form_" plus its object
 * name. Assigning storage fires the StorageAssigned hook, the first show restores height and
 * width, every show retranslates, and destruction writes the geometry back.
 * SetSavingEnabled(false) turns off both restoring and saving.
 */
#include "settings/qt/fISDOCCustomForm.h"

#include <QShowEvent>

#include "settings/uFunc.h"

namespace velnor {

TISDOCCustomForm::TISDOCCustomForm(QWidget* parent) : QDialog(parent) {}

// This runs in the base destructor, so the base SavePlacement runs even when a subclass overrides
// it.
TISDOCCustomForm::~TISDOCCustomForm() {
  try {
    SavePlacement();
  } catch (...) {
    // A store that cannot be written must not take the dialog's owner down with it.
  }
}

void TISDOCCustomForm::SetFormStorage(const FormStoragePtr& storage) {
  storage_ = storage;
  StorageAssigned();
}

std::string TISDOCCustomForm::PlacementKey() const { return "Form_" + objectName().toStdString(); }

void TISDOCCustomForm::FixMinimumSize() { setMinimumSize(sizeHint()); }

void SaveFormPlacement(FormStorage& storage, const std::string& key, const QWidget& form) {
  const QRect g = form.geometry();
  storage.WriteString(key, std::to_string(g.left()) + "," + std::to_string(g.top()) + "," +
                               std::to_string(g.height()) + "," + std::to_string(g.width()));
}

void RestoreFormPlacement(FormStorage& storage, const std::string& key, QWidget& form) {
  const std::string stored = storage.ReadString(key, "");
  if (stored.empty()) return;
  std::vector<std::string> items;
  // The items are left, top, height and width, and only items 2 and 3 are applied.
  SplitText(stored, ',', items, true);
  // A malformed item is ignored rather than failing the dialog.
  auto number = [&](size_t index, int& out) {
    if (index >= items.size()) return false;
    try {
      size_t used = 0;
      out = std::stoi(items[index], &used);
      // The whole item must parse and be positive: "10,20,300,abc" sets the height to 300 and
      // keeps the current width, while "0" or "12px" is ignored.
      return used == items[index].size() && out > 0;
    } catch (...) {
      return false;
    }
  };
  int height = 0, width = 0;
  if (number(2, height)) form.resize(form.width(), height);
  if (number(3, width)) form.resize(width, form.height());
}

void TISDOCCustomForm::SavePlacement() {
  if (!storage_ || !savingEnabled_) return;
  SaveFormPlacement(*storage_, PlacementKey(), *this);
}

void TISDOCCustomForm::RestorePlacement() {
  if (!storage_ || !savingEnabled_) return;
  RestoreFormPlacement(*storage_, PlacementKey(), *this);
}

void TISDOCCustomForm::showEvent(QShowEvent* event) {
  // shows_ counts shows, so the stored size is applied only before the first show and later shows
  // keep the size the user left.
  if (shows_++ == 0) RestorePlacement();
  TranslateTexts();
  QDialog::showEvent(event);
}

}  // namespace velnor
