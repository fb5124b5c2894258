// The XML tab of the document preview: the document's source, pretty-printed, read-only,
// optionally coloured by syntax, with word wrap, a chosen font and a search bar whose
// history is shared by all previews.
#pragma once

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "settings/iVelnor.h"
#include "settings/uFunc.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace velnor {

class TISDocHighlightXML;
class TISDocXMLPreviewFindText;

// The read-only XML editor. Colours come from the XML tokenizer: the lexical state at the
// start of every line is worked out once when the text is loaded, and a line is coloured
// when it first comes into view, so large documents open and scroll without colouring all
// of them. A copy places RTF with the same colours beside the plain text.
class TXmlEdit : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TXmlEdit(QWidget* parent = nullptr);
  ~TXmlEdit() override;

  // Replaces the text; line ends may be CR LF, CR or LF.
  void SetXml(const QString& text);
  // The text as search positions count it (lines joined by LF).
  const QString& Text() const { return text_; }
  void SetSyntax(bool on);
  bool Syntax() const { return syntax_; }
  // Colours the lines in view that are not coloured yet.
  void FormatVisibleBlocks();
  // The colour set for a dark desktop (chosen from the application's palette when made).
  void UseDarkColours(bool dark);
  bool Dark() const { return dark_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  QMimeData* createMimeDataFromSelection() const override;

 private:
  void EnsureStates(int blockNumber) const;
  void FormatBlock(const QTextBlock& block);
  void ClearFormats();

  std::unique_ptr<TISDocHighlightXML> tokenizer_;
  mutable int statesKnown_ = 0;
  mutable int nextState_ = 0;
  QString text_;
  bool syntax_ = true;
  bool dark_ = false;
  std::vector<char> formatted_;
  std::vector<QTextCharFormat> colorFormats_;
};

class TISDocXmlTab : public QWidget {
  Q_OBJECT

 public:
  // How a message box is shown; tests answer it themselves.
  using MessageHandler = std::function<QMessageBox::StandardButton(
      QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons)>;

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
  // Keys the preview forwards while this tab is shown (F3, Shift+F3, Ctrl+F).
  void PreviewKeyDown(int key, Qt::KeyboardModifiers modifiers);
  void FocusEditor();

  // Direction +1 finds the next occurrence of the search box's text, -1 the previous one.
  void FindInXml(int direction);
  void SetMessageHandler(MessageHandler handler) { messageHandler_ = std::move(handler); }
  // The font of the text without colouring (the stored one).
  const TFontInfo& StoredFont() const { return font_; }
  void SetStoredFont(const TFontInfo& font);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void chkXMLSyntaxClick();
  void chkXmlWordWrapClick();
  void btnXmlFontClick();
  void cbFindTextHistoryExit();
  void AddSearchTextToHistory();
  void ApplyEditorFont();
  void FocusSearchBox();
  QMessageBox::StandardButton Ask(QMessageBox::Icon icon, const QString& text,
                                  QMessageBox::StandardButtons buttons);

  TXmlEdit* rwXML_ = nullptr;
  QWidget* pnlXML_ = nullptr;
  QPushButton* btnXmlFont_ = nullptr;
  QCheckBox* chkXMLWordWrap_ = nullptr;
  QCheckBox* chkXMLSyntax_ = nullptr;
  QWidget* pnXMLFind_ = nullptr;
  QLabel* lblXMLFind_ = nullptr;
  QComboBox* cbFindTextHistory_ = nullptr;
  QToolButton* btnXMLFindNext_ = nullptr;
  QToolButton* btnXMLFindPrev_ = nullptr;
  QMenu* popXML_ = nullptr;
  QAction* popXMLFindNext_ = nullptr;
  QAction* popXMLFindPrev_ = nullptr;

  TFontInfo font_;
  FormStorage* storage_ = nullptr;
  TISDocXMLPreviewFindText* findText_ = nullptr;
  MessageHandler messageHandler_;
};

}  // namespace velnor
