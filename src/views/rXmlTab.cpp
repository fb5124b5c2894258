/*
 * Read-only XML source view with syntax colouring and a find bar. TXmlEdit keeps the text and
 * colours only the lines being painted and a margin below them, working out each line's starting
 * lexer state lazily from the top; copying puts RTF with the same colours on the clipboard.
 * TISDocXmlTab wraps it with font, word-wrap and syntax options stored in FormStorage, and a
 * search box whose history is shared through TISDocXMLPreviewFindText. Searching runs without
 * regard to case over the editor's own copy of the text, and a forward search that reaches the end
 * offers to start again from the top.
 */
#include "views/rXmlTab.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/uXMLFindText.h"
#include "settings/uTranslate.h"
#include "views/logic/HighLightXML.h"
#include "views/logic/XmlColours.h"

namespace velnor {

namespace {

QString Tr(const char* messageId) { return QString::fromStdString(Translate(messageId)); }

// Lines coloured beyond the bottom of the view, so that scrolling by a page meets lines
// already coloured.
constexpr int kFormatAhead = 40;

// A fixed font for coloured text, separate from the font the user picks for plain text.
QFont ColouredFont() {
  // The coloured text is Courier New 10 pt; where that font is missing, a fixed-pitch one.
  QFont font(QStringLiteral("Courier New"), 10);
  font.setStyleHint(QFont::TypeWriter);
  return font;
}

// Example: 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
QColor ColorRefToColor(int colorRef) {
  // Stored colours are 0x00BBGGRR.
  return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

QColor ToQColor(TRtfColor c) { return QColor(c.r, c.g, c.b); }

// The desktop's palette is dark: its text is lighter than its background.
bool DesktopIsDark() {
  const QPalette palette = QApplication::palette();
  // Example: a Base lightness of 30 with a Text lightness of 220 counts as dark.
  return palette.color(QPalette::Base).lightness() < palette.color(QPalette::Text).lightness();
}

// UTF-16 length of a piece of UTF-8 text.
int Utf16Length(const char* data, std::size_t length) {
  int units = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const auto b = static_cast<unsigned char>(data[i]);
    // Continuation bytes (10xxxxxx) add nothing, and lead bytes from 0xF0 add 2 for a surrogate
    // pair: "a", "é" and a 4-byte emoji give 1 + 1 + 2 = 4 units.
    if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
  }
  return units;
}

// The stretch of the document whose lines got new colours: laid out again in one go.
class TDirtyStretch {
 public:
  // Expects blocks in ascending order: the stretch runs from the first block added to the end of
  // the last, so any lines in between are laid out again too.
  void Add(const QTextBlock& block) {
    if (from_ < 0) from_ = block.position();
    to_ = block.position() + block.length();
  }
  void Flush(QTextDocument* document) const {
    // Does nothing when no block was added, so a pass that coloured nothing causes no relayout.
    if (from_ >= 0) document->markContentsDirty(from_, to_ - from_);
  }

 private:
  int from_ = -1;
  int to_ = -1;
};

}  // namespace

// --- TXmlEdit ---

TXmlEdit::TXmlEdit(QWidget* parent)
    : QPlainTextEdit(parent), tokenizer_(std::make_unique<TISDocHighlightXML>()) {
  // Read-only but selectable by mouse and keyboard; the colour set follows the desktop palette at
  // construction.
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  UseDarkColours(DesktopIsDark());
}

// On a dark desktop the text gets the dark set on its own dark background; copied RTF keeps
// the light set, as it lands on paper.
void TXmlEdit::UseDarkColours(bool dark) {
  dark_ = dark;
  const std::vector<TRtfColor> colours = dark ? DarkXmlColors(tokenizer_->Colors()) : tokenizer_->Colors();
  // Format 0 is left empty, so colour index i uses colours[i - 1]; FormatBlock never applies index
  // 0. Three colours give four formats.
  colorFormats_.assign(colours.size() + 1, QTextCharFormat());
  for (std::size_t i = 0; i < colours.size(); ++i) colorFormats_[i + 1].setForeground(ToQColor(colours[i]));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Base, ToQColor(dark ? kDarkXmlBackground : kLightXmlBackground));
  palette.setColor(QPalette::Text, dark ? ToQColor(kDarkXmlText) : QColor(Qt::black));
  setPalette(palette);
  // Lines coloured with the old set are cleared, and the next paint colours them again with the
  // new one.
  ClearFormats();
  viewport()->update();
}

TXmlEdit::~TXmlEdit() = default;

void TXmlEdit::SetXml(const QString& text) {
  QString normalized = text;
  if (normalized.contains(QLatin1Char('\r'))) {
    // CRLF is replaced first; replacing lone CR first would turn each CRLF into two line breaks.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  }
  setPlainText(normalized);
  // One character per position, as in the document, so search positions match.
  text_ = normalized;
  // No line start state is known yet, the first line starts in rsText, and formatted_ holds one
  // flag per block, all clear.
  statesKnown_ = 0;
  nextState_ = THighlightXML::rsText;
  formatted_.assign(document()->blockCount(), 0);
  viewport()->update();
}

void TXmlEdit::EnsureStates(int blockNumber) const {
  if (blockNumber < statesKnown_) return;
  // The lexical state at the start of each line, kept in the block; worked out as far as
  // lines are shown or copied.
  TISDocHighlightXML& tokenizer = *tokenizer_;
  int state = nextState_;
  QByteArray line;
  for (QTextBlock block = document()->findBlockByNumber(statesKnown_);
       block.isValid() && block.blockNumber() <= blockNumber; block = block.next()) {
    block.setUserState(state);
    line = block.text().toUtf8();
    tokenizer.SetRange(state);
    tokenizer.SetLineView(std::string_view(line.constData(), line.size()), block.blockNumber());
    while (!tokenizer.GetEol()) tokenizer.Next();
    state = tokenizer.GetRange();
    ++statesKnown_;
  }
  nextState_ = state;
}

void TXmlEdit::SetSyntax(bool on) {
  // Turning syntax off clears every coloured line at once; turning it on only repaints, and the
  // colouring happens during paint.
  if (syntax_ == on) return;
  syntax_ = on;
  if (!on) ClearFormats();
  viewport()->update();
}

// Only lines flagged as coloured are cleared, and all of them are marked dirty as one stretch.
void TXmlEdit::ClearFormats() {
  TDirtyStretch dirty;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    const auto n = static_cast<std::size_t>(block.blockNumber());
    if (n >= formatted_.size() || !formatted_[n]) continue;
    block.layout()->clearFormats();
    formatted_[n] = 0;
    dirty.Add(block);
  }
  dirty.Flush(document());
}

void TXmlEdit::FormatBlock(const QTextBlock& block) {
  const QByteArray line = block.text().toUtf8();
  // The line's stored start state must exist before the lexer is restarted from it.
  EnsureStates(block.blockNumber());
  TISDocHighlightXML& tokenizer = *tokenizer_;
  tokenizer.SetRange(block.userState());
  tokenizer.SetLineView(std::string_view(line.constData(), line.size()), block.blockNumber());
  QList<QTextLayout::FormatRange> ranges;
  int start = 0;
  while (!tokenizer.GetEol()) {
    const char* token = line.constData() + tokenizer.GetTokenPos();
    const std::size_t length = tokenizer.GetTokenLength();
    // start advances by each token's UTF-16 length, so it is the UTF-16 position of the next token
    // as long as tokens follow one another across the line.
    const int units = Utf16Length(token, length);
    const int index = THighlightXML::AdjustColorIndex(tokenizer.GetTokenKind(),
                                                      std::string_view(token, length));
    // Indexes outside 1 to size - 1 get no range and show in the editor's plain text colour.
    if (index > 0 && index < static_cast<int>(colorFormats_.size())) {
      // Neighbouring tokens of one colour share a range.
      if (!ranges.isEmpty() && ranges.last().start + ranges.last().length == start &&
          ranges.last().format == colorFormats_[index])
        ranges.last().length += units;
      else
        ranges.append({start, units, colorFormats_[index]});
    }
    start += units;
    tokenizer.Next();
  }
  // Replaces any formats the line had before and flags it as coloured.
  block.layout()->setFormats(ranges);
  formatted_[static_cast<std::size_t>(block.blockNumber())] = 1;
}

void TXmlEdit::FormatVisibleBlocks() {
  // With syntax off, or before any text was set, nothing is coloured.
  if (!syntax_ || formatted_.empty()) return;
  QTextBlock block = firstVisibleBlock();
  const qreal bottom = viewport()->height();
  int ahead = kFormatAhead;
  TDirtyStretch dirty;
  while (block.isValid() && ahead > 0) {
    const auto n = static_cast<std::size_t>(block.blockNumber());
    if (n < formatted_.size() && !formatted_[n]) {
      FormatBlock(block);
      dirty.Add(block);
    }
    // Only lines whose top lies below the viewport count against ahead, so colouring stops after
    // kFormatAhead such lines past the bottom.
    if (blockBoundingGeometry(block).translated(contentOffset()).top() > bottom) --ahead;
    block = block.next();
  }
  dirty.Flush(document());
}

void TXmlEdit::paintEvent(QPaintEvent* event) {
  // Colouring comes before the base paint, so the lines about to be drawn already carry their
  // formats.
  FormatVisibleBlocks();
  QPlainTextEdit::paintEvent(event);
}

QMimeData* TXmlEdit::createMimeDataFromSelection() const {
  auto* mime = new QMimeData;
  const QTextCursor cursor = textCursor();
  // With no selection the returned data holds no text at all.
  if (!cursor.hasSelection()) return mime;
  const int selStart = cursor.selectionStart();
  // The selection end is clamped to text_, so the plain text matches the document's characters one
  // to one.
  const int selEnd = std::min<int>(cursor.selectionEnd(), text_.size());
  mime->setText(text_.mid(selStart, selEnd - selStart));
  if (!syntax_) return mime;
  // The RTF is made from the start of the first selected line, in the state that line
  // starts in, so the selection keeps the colours it has on screen.
  const QTextBlock first = document()->findBlock(selStart);
  EnsureStates(first.blockNumber());
  const int lineStart = first.position();
  // head and piece both begin at the line start; head's byte length marks where the selection
  // begins inside piece. For the line "<a>text" selected from position 3, head is "<a>", 3 bytes.
  const QByteArray head = text_.mid(lineStart, selStart - lineStart).toUtf8();
  const QByteArray piece = text_.mid(lineStart, selEnd - lineStart).toUtf8();
  const std::string rtf = SelectionToRtf(
      std::string_view(piece.constData(), piece.size()),
      first.userState(),
      static_cast<std::size_t>(head.size()), static_cast<std::size_t>(piece.size()));
  const QByteArray bytes(rtf.data(), static_cast<qsizetype>(rtf.size()));
  // The same RTF is offered under both MIME types, since receiving programs look for either name.
  mime->setData(QStringLiteral("text/rtf"), bytes);
  mime->setData(QStringLiteral("application/rtf"), bytes);
  return mime;
}

// --- TISDocXmlTab ---

TISDocXmlTab::TISDocXmlTab(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  rwXML_ = new TXmlEdit(this);
  rwXML_->setObjectName("rwXML");
  rwXML_->setLineWrapMode(QPlainTextEdit::NoWrap);
  rwXML_->setFrameShape(QFrame::NoFrame);
  rwXML_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  rwXML_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The filter on the editor lets Ctrl+F move focus to the search box.
  rwXML_->installEventFilter(this);
  layout->addWidget(rwXML_, 1);

  pnlXML_ = new QWidget(this);
  pnlXML_->setObjectName("pnlXML");
  if (DesktopIsDark()) {
    // The options bar belongs to the window, not to the paper the preview sits on: on a dark
    // desktop its light text would stand on white.
    pnlXML_->setPalette(QApplication::palette());
    pnlXML_->setAutoFillBackground(true);
  }
  auto* bar = new QHBoxLayout(pnlXML_);
  bar->setContentsMargins(4, 2, 4, 2);
  btnXmlFont_ = new QPushButton(pnlXML_);
  btnXmlFont_->setObjectName("btnXmlFont");
  chkXMLWordWrap_ = new QCheckBox(pnlXML_);
  chkXMLWordWrap_->setObjectName("chkXMLWordWrap");
  chkXMLSyntax_ = new QCheckBox(pnlXML_);
  chkXMLSyntax_->setObjectName("chkXMLSyntax");
  // Syntax colouring starts on; the font button is enabled only while it is off, as coloured text
  // uses its own font.
  chkXMLSyntax_->setChecked(true);
  bar->addWidget(btnXmlFont_);
  bar->addWidget(chkXMLWordWrap_);
  bar->addWidget(chkXMLSyntax_);
  bar->addStretch(1);

  pnXMLFind_ = new QWidget(pnlXML_);
  pnXMLFind_->setObjectName("pnXMLFind");
  auto* find = new QHBoxLayout(pnXMLFind_);
  find->setContentsMargins(0, 0, 0, 0);
  lblXMLFind_ = new QLabel(pnXMLFind_);
  lblXMLFind_->setObjectName("lblXMLFind");
  cbFindTextHistory_ = new QComboBox(pnXMLFind_);
  cbFindTextHistory_->setObjectName("cbFindTextHistory");
  cbFindTextHistory_->setEditable(true);
  cbFindTextHistory_->setInsertPolicy(QComboBox::NoInsert);
  cbFindTextHistory_->setMinimumContentsLength(24);
  cbFindTextHistory_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // The combo box passes keys and focus to its line edit directly, so both are watched.
  cbFindTextHistory_->installEventFilter(this);
  cbFindTextHistory_->lineEdit()->installEventFilter(this);
  lblXMLFind_->setBuddy(cbFindTextHistory_);
  btnXMLFindNext_ = new QToolButton(pnXMLFind_);
  btnXMLFindNext_->setObjectName("btnXMLFindNext");
  btnXMLFindNext_->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  btnXMLFindPrev_ = new QToolButton(pnXMLFind_);
  btnXMLFindPrev_->setObjectName("btnXMLFindPrev");
  btnXMLFindPrev_->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
  find->addWidget(lblXMLFind_);
  find->addWidget(cbFindTextHistory_);
  find->addWidget(btnXMLFindNext_);
  find->addWidget(btnXMLFindPrev_);
  bar->addWidget(pnXMLFind_);
  layout->addWidget(pnlXML_);

  popXML_ = new QMenu(this);
  popXML_->setObjectName("popXML");
  popXMLFindNext_ = popXML_->addAction(QString());
  popXMLFindNext_->setObjectName("popXMLFindNext");
  popXMLFindNext_->setShortcut(QKeySequence(Qt::Key_F3));
  popXMLFindPrev_ = popXML_->addAction(QString());
  popXMLFindPrev_->setObjectName("popXMLFindPrev");
  popXMLFindPrev_->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
  for (QAction* action : {popXMLFindNext_, popXMLFindPrev_}) {
    // Added to the tab itself with WidgetWithChildrenShortcut, so F3 and Shift+F3 work while focus
    // is anywhere in the tab, including the editor.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(action);
  }
  // The editor's own menu is replaced by popXML_; the click position comes in viewport coordinates
  // and is mapped to global ones.
  rwXML_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(rwXML_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { popXML_->popup(rwXML_->viewport()->mapToGlobal(pos)); });

  connect(popXMLFindNext_, &QAction::triggered, this, [this] { FindInXml(1); });
  connect(popXMLFindPrev_, &QAction::triggered, this, [this] { FindInXml(-1); });
  connect(btnXMLFindNext_, &QToolButton::clicked, this, [this] { FindInXml(1); });
  connect(btnXMLFindPrev_, &QToolButton::clicked, this, [this] { FindInXml(-1); });
  connect(chkXMLSyntax_, &QCheckBox::toggled, this, [this] { chkXMLSyntaxClick(); });
  connect(chkXMLWordWrap_, &QCheckBox::toggled, this, [this] { chkXmlWordWrapClick(); });
  connect(btnXmlFont_, &QPushButton::clicked, this, [this] { btnXmlFontClick(); });

  ApplyEditorFont();
  btnXmlFont_->setEnabled(!chkXMLSyntax_->isChecked());
  TranslateCaptions();
}

void TISDocXmlTab::LoadXmlText(const QString& text) {
  // The font first: changing it afterwards would lay the whole text out again.
  ApplyEditorFont();
  rwXML_->SetXml(text);
}

// Coloured text gets the fixed font and the theme's text colour; plain text gets the stored font_
// and its colour.
void TISDocXmlTab::ApplyEditorFont() {
  QPalette palette = rwXML_->palette();
  if (rwXML_->Syntax()) {
    rwXML_->setFont(ColouredFont());
    palette.setColor(QPalette::Text, rwXML_->Dark() ? ToQColor(kDarkXmlText) : QColor(Qt::black));
  } else {
    QFont qfont(QString::fromStdString(font_.name), font_.size);
    qfont.setStyleHint(QFont::TypeWriter);
    qfont.setBold(font_.bold);
    qfont.setItalic(font_.italic);
    rwXML_->setFont(qfont);
    // The chosen colour, unless it cannot be read on the dark background.
    QColor colour = ColorRefToColor(font_.color);
    const TRtfColor chosen{static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
                           static_cast<std::uint8_t>(colour.blue())};
    // Below a contrast ratio of 4.5 against the dark background, the chosen colour gives way to
    // the dark theme's text colour.
    if (rwXML_->Dark() && ContrastRatio(chosen, kDarkXmlBackground) < 4.5) colour = ToQColor(kDarkXmlText);
    palette.setColor(QPalette::Text, colour);
  }
  rwXML_->setPalette(palette);
  // The tooltip names the stored font even while the coloured font is shown.
  btnXmlFont_->setToolTip(QString::fromStdString(FontToText(font_)));
}

void TISDocXmlTab::SetStoredFont(const TFontInfo& font) {
  font_ = font;
  ApplyEditorFont();
}

void TISDocXmlTab::chkXMLSyntaxClick() {
  // SetSyntax must come first, as ApplyEditorFont reads the editor's Syntax() to pick the font.
  rwXML_->SetSyntax(chkXMLSyntax_->isChecked());
  ApplyEditorFont();
  btnXmlFont_->setEnabled(!chkXMLSyntax_->isChecked());
}

void TISDocXmlTab::chkXmlWordWrapClick() {
  // Relaying the lines moves the view, so the cursor position is kept, then restored with one
  // character selected and scrolled into view; at position 0 nothing is restored.
  const int position = rwXML_->textCursor().position();
  const bool wrap = chkXMLWordWrap_->isChecked();
  rwXML_->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  rwXML_->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  rwXML_->viewport()->update();
  if (position > 0) {
    QTextCursor cursor = rwXML_->textCursor();
    cursor.setPosition(position);
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    rwXML_->setTextCursor(cursor);
    rwXML_->ensureCursorVisible();
  }
}

void TISDocXmlTab::btnXmlFontClick() {
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, rwXML_->font(), this);
  if (!ok) return;
  TFontInfo font = font_;
  font.name = chosen.family().toStdString();
  // A font given in pixels reports a point size of -1, and then the stored size is kept; the
  // colour is never taken from the dialog.
  font.size = chosen.pointSize() > 0 ? chosen.pointSize() : font.size;
  font.bold = chosen.bold();
  font.italic = chosen.italic();
  SetStoredFont(font);
  // The new font is saved at once when storage is known.
  if (storage_) SaveSettings(*storage_);
}

void TISDocXmlTab::LoadSettings(FormStorage& storage, int settingsLevel) {
  // Storage is remembered at any level, but values are read only at level 0, which lets a render
  // under level 1 keep the user's current editor options.
  storage_ = &storage;
  if (settingsLevel != 0) return;
  chkXMLWordWrap_->setChecked(storage.ReadBoolean("XMLPreviewWordWrap", false));
  TFontInfo font = font_;
  try {
    ParamsToFont(font, storage.ReadString("XMLPreviewFontParams", ""));
  } catch (const std::exception&) {
    // A damaged value keeps the font as it was rather than failing the whole preview.
    font = font_;
  }
  SetStoredFont(font);
  // setChecked runs chkXMLSyntaxClick only if the stored value differs from the current state.
  chkXMLSyntax_->setChecked(storage.ReadBoolean("XMLPreviewSyntax", true));
}

void TISDocXmlTab::SaveSettings(FormStorage& storage) {
  storage_ = &storage;
  storage.WriteBoolean("XMLPreviewWordWrap", chkXMLWordWrap_->isChecked());
  // The chosen font, also while the coloured text shows in its own font.
  storage.WriteString("XMLPreviewFontParams", FontToParams(font_));
  storage.WriteBoolean("XMLPreviewSyntax", chkXMLSyntax_->isChecked());
}

void TISDocXmlTab::TranslateCaptions() {
  btnXmlFont_->setText(Tr("Písmo"));
  chkXMLWordWrap_->setText(Tr("Zalamování řádků"));
  chkXMLSyntax_->setText(Tr("Zvýrazněná syntaxe"));
  lblXMLFind_->setText(Tr("Hledat"));
  cbFindTextHistory_->setToolTip(Tr("Zadejte hledaný výraz"));
  btnXMLFindNext_->setToolTip(Tr("Najít další") + QStringLiteral(" F3"));
  btnXMLFindPrev_->setToolTip(Tr("Najít předchozí") + QStringLiteral(" Shift+F3"));
  popXMLFindNext_->setText(Tr("Najít další"));
  popXMLFindPrev_->setText(Tr("Najít předchozí"));
}

void TISDocXmlTab::SetFindText(TISDocXMLPreviewFindText* findText) {
  findText_ = findText;
  // A null find list leaves the history box as it is; otherwise it is refilled with no current
  // item and an empty edit text.
  if (!findText_) return;
  std::vector<std::string> items;
  findText_->FillList(items);
  cbFindTextHistory_->clear();
  for (const std::string& item : items) cbFindTextHistory_->addItem(QString::fromStdString(item));
  cbFindTextHistory_->setCurrentIndex(-1);
  cbFindTextHistory_->setEditText(QString());
}

namespace {

std::vector<std::string> ComboItems(const QComboBox* combo) {
  std::vector<std::string> items;
  items.reserve(combo->count());
  for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
  return items;
}

}  // namespace

void TISDocXmlTab::StoreFindList() {
  if (!findText_) return;
  std::vector<std::string> items = ComboItems(cbFindTextHistory_);
  // Hands the box's current items, including ones added this session, back to the shared find
  // list.
  findText_->StoreList(items);
}

void TISDocXmlTab::AddSearchTextToHistory() {
  const QString text = cbFindTextHistory_->currentText();
  const std::vector<std::string> before = ComboItems(cbFindTextHistory_);
  std::vector<std::string> items = before;
  // AddText decides where the text goes and whether it is a duplicate; when the list comes out
  // unchanged nothing is rebuilt.
  TISDocXMLPreviewFindText::AddText(items, text.toStdString());
  if (items == before) return;
  // Rebuilding the list must not change what the box shows.
  const QSignalBlocker blocker(cbFindTextHistory_);
  cbFindTextHistory_->clear();
  for (const std::string& item : items) cbFindTextHistory_->addItem(QString::fromStdString(item));
  cbFindTextHistory_->setCurrentIndex(-1);
  cbFindTextHistory_->setEditText(text);
}

void TISDocXmlTab::cbFindTextHistoryExit() { AddSearchTextToHistory(); }

void TISDocXmlTab::FocusSearchBox() {
  cbFindTextHistory_->setFocus(Qt::ShortcutFocusReason);
  cbFindTextHistory_->lineEdit()->selectAll();
}

bool TISDocXmlTab::eventFilter(QObject* watched, QEvent* event) {
  if (watched == cbFindTextHistory_ || watched == cbFindTextHistory_->lineEdit()) {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      // Enter in the search box records the text and runs a forward search; the event is consumed
      // so the combo box does not handle it too.
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        AddSearchTextToHistory();
        btnXMLFindNext_->click();
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      // Leaving the search box also records its text, even when no search ran.
      cbFindTextHistoryExit();
    }
  } else if (watched == rwXML_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Only plain Ctrl+F counts; with Shift added the editor gets the key.
    if (key->key() == Qt::Key_F && key->modifiers() == Qt::ControlModifier) {
      FocusSearchBox();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TISDocXmlTab::PreviewKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  // Modifiers must match exactly, as in the tab's own shortcuts: F3 searches forward, Shift+F3
  // back, Ctrl+F focuses the search box.
  if (key == Qt::Key_F3 && modifiers == Qt::NoModifier)
    FindInXml(1);
  else if (key == Qt::Key_F3 && modifiers == Qt::ShiftModifier)
    FindInXml(-1);
  else if (key == Qt::Key_F && modifiers == Qt::ControlModifier)
    FocusSearchBox();
}

void TISDocXmlTab::FocusEditor() { rwXML_->setFocus(); }

QMessageBox::StandardButton TISDocXmlTab::Ask(QMessageBox::Icon icon, const QString& text,
                                              QMessageBox::StandardButtons buttons) {
  // When messageHandler_ is set it gives the answer, and no dialog is shown.
  if (messageHandler_) return messageHandler_(icon, text, buttons);
  QMessageBox box(icon, QApplication::applicationDisplayName(), text, buttons, this);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

void TISDocXmlTab::FindInXml(int direction) {
  const QString what = cbFindTextHistory_->currentText();
  // An empty query does nothing, not even a message.
  if (what.isEmpty()) return;
  const QString& text = rwXML_->Text();
  // The loop runs again only after the user agrees to search from the top.
  while (true) {
    const QTextCursor cursor = rwXML_->textCursor();
    qsizetype found = -1;
    if (direction > 0) {
      // Forward search starts at the end of the selection, or at the very start when nothing is
      // selected, wherever the cursor is: with 10 to 14 selected it starts at 14.
      const int from = cursor.hasSelection() ? cursor.selectionEnd() : 0;
      found = text.indexOf(what, from, Qt::CaseInsensitive);
    } else {
      // The last occurrence that begins before the selection, scanning forward.
      const int limit = cursor.selectionStart();
      // Matches are found one after another without overlap: searching "ab" in "abab" with a limit
      // of 3 visits 0 and 2 and keeps 2.
      for (qsizetype pos = text.indexOf(what, 0, Qt::CaseInsensitive); pos >= 0 && pos < limit;
           pos = text.indexOf(what, pos + what.size(), Qt::CaseInsensitive))
        found = pos;
    }
    if (found >= 0) {
      rwXML_->setFocus();
      QTextCursor select = rwXML_->textCursor();
      select.setPosition(static_cast<int>(found));
      select.setPosition(static_cast<int>(found + what.size()), QTextCursor::KeepAnchor);
      rwXML_->setTextCursor(select);
      rwXML_->ensureCursorVisible();
      return;
    }
    const std::string message =
        FormatText(Translate("Nebyl nalezen %s výskyt výrazu (%s)."),
                   {Translate(direction > 0 ? "další" : "předchozí"), what.toStdString()});
    // A backward search that finds nothing shows a message only and does not offer to wrap around.
    if (direction < 0) {
      Ask(QMessageBox::NoIcon, QString::fromStdString(message), QMessageBox::Ok);
      rwXML_->setFocus();
      return;
    }
    const QString question =
        QString::fromStdString(message + " " + Translate("Hledat od začátku?"));
    if (Ask(QMessageBox::Information, question, QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes) {
      rwXML_->setFocus();
      return;
    }
    QTextCursor start = rwXML_->textCursor();
    // With the cursor at 0 and nothing selected, the next pass of the loop searches from the very
    // start.
    start.setPosition(0);
    rwXML_->setTextCursor(start);
  }
}

}  // namespace velnor
