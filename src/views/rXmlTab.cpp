#include "views/rXmlTab.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace velnor {

TISDocXmlTab::TISDocXmlTab(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  rwXML_ = new QPlainTextEdit(this);
  rwXML_->setObjectName("rwXML");
  rwXML_->setReadOnly(true);
  rwXML_->setLineWrapMode(QPlainTextEdit::NoWrap);
  rwXML_->setFrameShape(QFrame::NoFrame);
  rwXML_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  layout->addWidget(rwXML_);
}

void TISDocXmlTab::LoadXmlText(const QString& text) { rwXML_->setPlainText(text); }

void TISDocXmlTab::LoadSettings(FormStorage&, int) {}
void TISDocXmlTab::SaveSettings(FormStorage&) {}
void TISDocXmlTab::TranslateCaptions() {}
void TISDocXmlTab::SetFindText(TISDocXMLPreviewFindText*) {}
void TISDocXmlTab::StoreFindList() {}
void TISDocXmlTab::PreviewKeyDown(int, Qt::KeyboardModifiers) {}
void TISDocXmlTab::FocusEditor() { rwXML_->setFocus(); }

}  // namespace velnor
