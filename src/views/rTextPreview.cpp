/*
 * Shows a text supplement read-only in a fixed-width, non-wrapping plain-text editor. The bytes
 * come from ReadForDisplay, are cut to kMaxShownBytes, and are decoded as UTF-8 with a Latin-1
 * fallback. Double clicks on the editor's viewport are routed to the base's ContentDoubleClicked.
 */
#include "views/rTextPreview.h"

#include <QEvent>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QVBoxLayout>

#include "views/uQtText.h"

namespace velnor {

TISDocTextPreview::TISDocTextPreview(QWidget* parent) : TISDocSupplementPreview(parent) {
  auto* layout = new QVBoxLayout(pnPreview());
  layout->setContentsMargins(0, 0, 0, 0);
  edText_ = new QPlainTextEdit(pnPreview());
  edText_->setObjectName("edText");
  edText_->setReadOnly(true);
  edText_->setFrameShape(QFrame::NoFrame);
  edText_->setLineWrapMode(QPlainTextEdit::NoWrap);
  edText_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Mouse events reach the editor's viewport, not the editor itself, so the filter is installed
  // there.
  edText_->viewport()->installEventFilter(this);
  layout->addWidget(edText_);
}

void TISDocTextPreview::SupplementChanged() {
  edText_->clear();
  QByteArray bytes;
  if (!ReadForDisplay(edText_, bytes)) return;
  // For example, 5,000,000 bytes are truncated to 4,194,304, and the note is appended after
  // decoding.
  const bool cut = bytes.size() > kMaxShownBytes;
  if (cut) bytes.truncate(kMaxShownBytes);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  // Not UTF-8: older Czech files are mostly in a one-byte code page; Latin-1 keeps them legible.
  if (utf8.hasError()) text = QString::fromLatin1(bytes);
  if (cut) text += "\n\n" + Tr("… (zkráceno, celý obsah zobrazíte otevřením přílohy)");
  edText_->setPlainText(text);
  edText_->show();
}

bool TISDocTextPreview::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edText_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    ContentDoubleClicked();
    // Returning true consumes the double click, so the editor does not also select a word.
    return true;
  }
  return TISDocSupplementPreview::eventFilter(watched, event);
}

}  // namespace velnor
