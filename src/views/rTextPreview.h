// The preview of a plain-text supplement (text, XML, CSV): its content, read-only.
#pragma once

#include "views/rSupplementPreview.h"

class QPlainTextEdit;

namespace velnor {

class TISDocTextPreview : public TISDocSupplementPreview {
  Q_OBJECT

 public:
  explicit TISDocTextPreview(QWidget* parent = nullptr);

  void SupplementChanged() override;
  QPlainTextEdit* Text() const { return edText_; }

  // Texts longer than this are shown cut, with a note.
  static constexpr qsizetype kMaxShownBytes = 4 * 1024 * 1024;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPlainTextEdit* edText_ = nullptr;
};

}  // namespace velnor
