// The XML tab of the document preview: the document's source, pretty-printed and read-only.
#pragma once

#include <QWidget>

#include "settings/iVelnor.h"

class QPlainTextEdit;

namespace velnor {

class TISDocXMLPreviewFindText;

class TISDocXmlTab : public QWidget {
  Q_OBJECT

 public:
  explicit TISDocXmlTab(QWidget* parent = nullptr);

  // Replaces the shown text (already pretty-printed).
  void LoadXmlText(const QString& text);
  QPlainTextEdit* Editor() const { return rwXML_; }

  // Settings of the tab ("XMLPreview…"); read only at level 0 (see the frames' levels).
  void LoadSettings(FormStorage& storage, int settingsLevel);
  void SaveSettings(FormStorage& storage);
  void TranslateCaptions();
  // The search history shared by all previews; null unbinds.
  void SetFindText(TISDocXMLPreviewFindText* findText);
  // Writes the search box's list back into the shared history.
  void StoreFindList();
  // Keys the preview forwards while this tab is shown (F3, Shift+F3).
  void PreviewKeyDown(int key, Qt::KeyboardModifiers modifiers);
  void FocusEditor();

 private:
  QPlainTextEdit* rwXML_ = nullptr;
};

}  // namespace velnor
