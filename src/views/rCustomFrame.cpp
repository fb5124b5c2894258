/*
 * Implements the frame base: setters for the context and storage that notify subclasses, and a
 * settings level raised for a single reload.
 */
#include "views/rCustomFrame.h"

namespace velnor {

TISDocCustomFrame::TISDocCustomFrame(QWidget* parent) : QFrame(parent) {}

void TISDocCustomFrame::Constructed() {
  settingsLevel_ = 0;
  TranslateCaptions();
}

void TISDocCustomFrame::SetContext(const IVelnorContextPtr& context) {
  if (context == context_) return;
  context_ = context;
  ContextChanged();
}

void TISDocCustomFrame::SetStorage(const FormStoragePtr& storage) {
  storage_ = storage;
  LoadSettings();
}

void TISDocCustomFrame::ReloadSettings(int level, int restoreLevel) {
  // After this load the level is set to restoreLevel, not to whatever it was before.
  settingsLevel_ = level;
  LoadSettings();
  settingsLevel_ = restoreLevel;
}

}  // namespace velnor
