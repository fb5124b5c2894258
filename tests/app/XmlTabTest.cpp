// The XML tab on a display: colouring, copy as RTF, search with its messages, history,
// word wrap, font and settings.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "app/UiTestSupport.h"
#include "core/XmlService.h"
#include "core/uXMLFindText.h"
#include "settings/uMemoryStorage.h"
#include "settings/uTranslate.h"
#include "support/TestSupport.h"
#include "views/rXmlTab.h"

namespace velnor {
namespace {

// Expected foreground colours, compared with what ColorAt reads from the editor's layout formats.
// The attribute-name colour (128, 0, 0) is written inline where it is checked.
const QColor kBlue(0, 0, 255), kGreen(0, 128, 0), kRed(255, 0, 0), kBlack(0, 0, 0);

// One message the tab asked to show. The handler installed in SetUp records it instead of opening
// a dialog, so tests can check its text, icon and buttons.
struct Message {
  QMessageBox::Icon icon;
  QString text;
  QMessageBox::StandardButtons buttons;
};

class XmlTabTest : public ::testing::Test {
 protected:
  // Czech is chosen before the tab is built, so its captions and the message texts compared later
  // are Czech. Each test gets a fresh tab and empty message and answer queues.
  void SetUp() override {
    test::UiApp();
    UseLanguage("cs");
    tab = std::make_unique<TISDocXmlTab>();
    tab->resize(900, 500);
    // Every message comes to this handler. It records the message, then answers with the front of
    // answers, so a test queues Yes or No replies before the search that asks.
    tab->SetMessageHandler([this](QMessageBox::Icon icon, const QString& text,
                                  QMessageBox::StandardButtons buttons) {
      messages.push_back({icon, text, buttons});
      // Ok is the reply once the queue is empty. Queued answers are used first in, first out.
      QMessageBox::StandardButton answer = QMessageBox::Ok;
      if (!answers.empty()) {
        answer = answers.front();
        answers.erase(answers.begin());
      }
      return answer;
    });
  }

  // Shows the tab and paints the editor once, so the lines in view get their colours.
  void ShowAndPaint() {
    tab->show();
    // An ASSERT in a void helper returns only from the helper. A window that is never exposed lets
    // the test go on and fail on its colour checks.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tab.get()));
    tab->Editor()->viewport()->repaint();
  }

  // The colour shown for the character at a position of the text.
  QColor ColorAt(int position) const {
    // Layout formats are ranges laid over one block, with starts relative to that block, so the
    // position becomes an offset first. For example, position 10 in a block starting at 7 gives
    // offset 3, which a range with start 1 and length 3 covers, since 1 <= 3 < 4.
    const QTextBlock block = tab->Editor()->document()->findBlock(position);
    const int offset = position - block.position();
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
      if (offset >= range.start && offset < range.start + range.length)
        return range.format.foreground().color();
    // No range covers the character, so the palette's text colour is what it shows.
    return tab->Editor()->palette().color(QPalette::Text);
  }
  int Find(const QString& what, int from = 0) const {
    // Offset of the first occurrence at or after from in the whole plain text, or -1. Tests assert
    // it is not negative before using it as a position.
    return static_cast<int>(tab->Editor()->toPlainText().indexOf(what, from));
  }

  // The history combo and check boxes are found by object name. A renamed widget makes these
  // return null, and the helpers that use them then crash rather than fail.
  QComboBox* Combo() const { return tab->findChild<QComboBox*>("cbFindTextHistory"); }
  QCheckBox* Check(const char* name) const { return tab->findChild<QCheckBox*>(name); }
  QStringList Items() const {
    QStringList items;
    // Entries in list order; the history tests expect the newest first.
    for (int i = 0; i < Combo()->count(); ++i) items << Combo()->itemText(i);
    return items;
  }
  std::pair<int, int> Selection() const {
    const QTextCursor c = tab->Editor()->textCursor();
    // With nothing selected, start and end both equal the caret position.
    return {c.selectionStart(), c.selectionEnd()};
  }
  void Search(const QString& text, int direction) {
    // Puts the text in the combo's edit field, then runs the tab's search on it. In these tests 1
    // searches forward and -1 backward.
    Combo()->setEditText(text);
    tab->FindInXml(direction);
  }
  void PlaceCaret(int position) {
    QTextCursor c = tab->Editor()->textCursor();
    // setPosition without KeepAnchor moves the anchor too, so this also clears any selection.
    c.setPosition(position);
    tab->Editor()->setTextCursor(c);
  }

  // Built in SetUp for each test and destroyed with the fixture.
  std::unique_ptr<TISDocXmlTab> tab;
  std::vector<Message> messages;
  std::vector<QMessageBox::StandardButton> answers;
};

TEST_F(XmlTabTest, RealInvoiceShowsElementNamesBlueValuesGreenSymbolsRed) {
  const std::string xml = test::ReadFile(std::string(VELNOR_TEST_DATA_DIR) + "/invoice-5.3.isdoc");
  // An empty result means the fixture could not be pretty-printed, and the test stops before
  // checking colours of an empty editor.
  const std::string pretty = xml::PrettyPrint(xml);
  ASSERT_FALSE(pretty.empty());
  tab->LoadXmlText(QString::fromStdString(pretty));
  ShowAndPaint();

  const int id = Find("<ID>");
  ASSERT_GE(id, 0);
  // In "<ID>", the '<' at id is a symbol (red), id+1 starts the name (blue), id+3 is the '>'
  // (red), and id+4 is the first character of the element's text.
  EXPECT_EQ(ColorAt(id), kRed);
  EXPECT_EQ(ColorAt(id + 1), kBlue);
  EXPECT_EQ(ColorAt(id + 3), kRed);
  EXPECT_EQ(ColorAt(id + 4), kBlack);  // the element's text
  // The search starts at "<Invoice" so the root element's attribute is found. In version="5.3",
  // offset 0 is the name (dark red), 9 is the first character of the value (green) and 12 is the
  // closing quote (red).
  const int version = Find("version=\"5.3\"", Find("<Invoice"));
  ASSERT_GE(version, 0);
  EXPECT_EQ(ColorAt(version), QColor(128, 0, 0));
  EXPECT_EQ(ColorAt(version + 9), kGreen);
  EXPECT_EQ(ColorAt(version + 12), kRed);
  const int xmlns = Find("xmlns=");
  ASSERT_GE(xmlns, 0);
  // The namespace declaration's name is expected black, not in the attribute-name colour.
  EXPECT_EQ(ColorAt(xmlns), kBlack);
}

TEST_F(XmlTabTest, CommentSpanningLinesStaysCommentColoured) {
  // CRLF line ends and a comment over three lines. Each line is its own block, so the comment
  // state has to carry from one block into the next.
  tab->LoadXmlText("<a>\r\n<!-- one\r\ntwo <b>\r\nthree -->\r\n<c/>\r\n</a>");
  ShowAndPaint();
  EXPECT_EQ(ColorAt(Find("two")), kBlue);
  EXPECT_EQ(ColorAt(Find("<b>") + 1), kBlue);  // inside the comment: comment colour
  // After the closing "-->" the symbol colour returns, and the following <c/> is coloured as a tag
  // again: '<' red, name blue.
  EXPECT_EQ(ColorAt(Find("-->")), kRed);
  EXPECT_EQ(ColorAt(Find("<c/>")), kRed);
  EXPECT_EQ(ColorAt(Find("<c/>") + 1), kBlue);
}

TEST_F(XmlTabTest, SyntaxOffShowsTheStoredFontAndEnablesTheFontButton) {
  tab->LoadXmlText("<a b=\"c\">d</a>");
  ShowAndPaint();
  // The font button follows the syntax check box and is disabled while colours are on.
  auto* font = tab->findChild<QPushButton*>("btnXmlFont");
  EXPECT_FALSE(font->isEnabled());
  TFontInfo stored;
  stored.name = "DejaVu Sans";
  stored.size = 14;
  stored.bold = true;
  stored.color = 0x0000FF;  // red as 0x00BBGGRR
  tab->SetStoredFont(stored);
  // With colours the stored font is not applied.
  EXPECT_EQ(tab->Editor()->font().pointSize(), 10);
  EXPECT_EQ(ColorAt(1), kBlue);

  // Unchecking the box switches the editor to the stored font. The viewport is repainted before
  // ColorAt reads the formats, as in ShowAndPaint.
  Check("chkXMLSyntax")->setChecked(false);
  tab->Editor()->viewport()->repaint();
  EXPECT_TRUE(font->isEnabled());
  EXPECT_EQ(tab->Editor()->font().pointSize(), 14);
  EXPECT_TRUE(tab->Editor()->font().bold());
  // Offsets 1 (the element name) and 6 (the attribute value c) both take the stored colour: with
  // colours off, one colour covers the whole text.
  EXPECT_EQ(ColorAt(1), kRed);
  EXPECT_EQ(ColorAt(6), kRed);
  // The button's tooltip describes the stored font in FontToText's wording.
  EXPECT_EQ(font->toolTip().toStdString(), FontToText(stored));

  // Rechecking brings back the highlighter, with the name blue and the value green, and disables
  // the button.
  Check("chkXMLSyntax")->setChecked(true);
  tab->Editor()->viewport()->repaint();
  EXPECT_FALSE(font->isEnabled());
  EXPECT_EQ(ColorAt(1), kBlue);
  EXPECT_EQ(ColorAt(6), kGreen);
}

TEST_F(XmlTabTest, CopyPutsColouredRtfBesidePlainText) {
  // The attribute value is a non-ASCII character, so the RTF has to carry it in the code page its
  // header names.
  tab->LoadXmlText("<a>\n<b x=\"č\">d</b>\n</a>");
  ShowAndPaint();
  QTextCursor c = tab->Editor()->textCursor();
  // The selection runs from the attribute name x to two characters past the start of "</b>", so
  // the copy ends inside the closing tag with "</".
  c.setPosition(Find("x="));
  c.setPosition(Find("</b>") + 2, QTextCursor::KeepAnchor);
  tab->Editor()->setTextCursor(c);
  tab->Editor()->copy();

  const QMimeData* mime = QApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_EQ(mime->text(), QString::fromUtf8("x=\"č\">d</"));
  // The same RTF is expected under both MIME names.
  for (const char* format : {"text/rtf", "application/rtf"}) {
    ASSERT_TRUE(mime->hasFormat(format)) << format;
    const QByteArray rtf = mime->data(format);
    // The header names code page 1250. The tail has one colour-table index (\cfN) per coloured run
    // and ends where the selection ends.
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1250\\deff0")) << format;
    EXPECT_TRUE(rtf.endsWith("\\cf2 x\\cf4 =\"\\cf6 \xE8\\cf9 \"\\cf9 >\\cf10 d\\cf9 </ }"))
        << rtf.toStdString();
  }
}

TEST_F(XmlTabTest, CopyOfLinesNeverShownKeepsTheStateOfTheLinesBefore) {
  // The tab is never shown or painted here, so the copied lines were never coloured. The copy has
  // to work out from the lines before that "y" is still inside a comment.
  tab->LoadXmlText("<a>\n<!-- x\ny -->\n</a>");
  QTextCursor c = tab->Editor()->textCursor();
  c.setPosition(Find("y"));
  c.setPosition(Find("-->") + 3, QTextCursor::KeepAnchor);
  tab->Editor()->setTextCursor(c);
  tab->Editor()->copy();
  const QByteArray rtf = QApplication::clipboard()->mimeData()->data("text/rtf");
  EXPECT_TRUE(rtf.endsWith("\\cf7 y \\cf9 --> }")) << rtf.toStdString();
}

TEST_F(XmlTabTest, SearchNextAndPreviousFollowTheSelection) {
  // Matches ignore case: "abc" at 0, "Abc" at 4 and "aBc" at 9, after the newline at 7 and the x
  // at 8.
  tab->LoadXmlText("abc Abc\nxaBc");
  // The caret sits inside the second match with nothing selected, to show that the first search
  // does not start from the caret.
  PlaceCaret(6);
  // Nothing selected: the first occurrence, wherever the caret is; then never the same one.
  Search("abc", 1);
  EXPECT_EQ(Selection(), std::make_pair(0, 3));
  tab->FindInXml(1);
  EXPECT_EQ(Selection(), std::make_pair(4, 7));
  tab->FindInXml(1);
  EXPECT_EQ(Selection(), std::make_pair(9, 12));
  // Previous: the last occurrence beginning before the selection.
  tab->FindInXml(-1);
  EXPECT_EQ(Selection(), std::make_pair(4, 7));
  tab->FindInXml(-1);
  EXPECT_EQ(Selection(), std::make_pair(0, 3));
  EXPECT_TRUE(messages.empty());
  // The selected text keeps the document's own case, here the first match.
  EXPECT_EQ(tab->Editor()->textCursor().selectedText(), "abc");
}

TEST_F(XmlTabTest, NotFoundMessagesNameTheDirection) {
  tab->LoadXmlText("abc abc");
  // With the caret at 0 and nothing selected, a backward search finds nothing. The message is then
  // a plain notice with only Ok and no icon.
  PlaceCaret(0);
  Search("abc", -1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, QString::fromUtf8("Nebyl nalezen předchozí výskyt výrazu (abc)."));
  EXPECT_EQ(messages[0].icon, QMessageBox::NoIcon);
  EXPECT_EQ(messages[0].buttons, QMessageBox::Ok);

  // Past the last occurrence: asked whether to start again; No keeps the selection.
  Search("abc", 1);
  // Forward from (0,3) selects (4,7). The next forward search finds nothing after that and asks.
  tab->FindInXml(1);
  answers = {QMessageBox::No};
  tab->FindInXml(1);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].text,
            QString::fromUtf8("Nebyl nalezen další výskyt výrazu (abc). Hledat od začátku?"));
  EXPECT_EQ(messages[1].icon, QMessageBox::Information);
  EXPECT_EQ(messages[1].buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(Selection(), std::make_pair(4, 7));
  // Yes searches again from the start.
  answers = {QMessageBox::Yes};
  tab->FindInXml(1);
  EXPECT_EQ(Selection(), std::make_pair(0, 3));
}

TEST_F(XmlTabTest, NoOccurrenceAtAllAsksAgainUntilNo) {
  // The text never contains "zzz", so each Yes restarts the search and fails again. Two Yes
  // answers and a No give three questions.
  tab->LoadXmlText("abc");
  answers = {QMessageBox::Yes, QMessageBox::Yes, QMessageBox::No};
  Search("zzz", 1);
  EXPECT_EQ(messages.size(), 3u);
  messages.clear();
  // An empty search text shows no message in either direction.
  Search("", 1);
  Search("", -1);
  EXPECT_TRUE(messages.empty());
}

TEST_F(XmlTabTest, EnterAddsAndSearchesLeavingAdds) {
  auto storage = std::make_shared<TMemoryFormStorage>();
  // History is stored with "|" after each entry, so "old|Abc|" loads as two items and leaves the
  // edit field empty.
  storage->WriteString("XMLPreviewFindText", "old|Abc|");
  TISDocXMLPreviewFindText history;
  history.SetStorage(storage);
  tab->SetFindText(&history);
  EXPECT_EQ(Items(), (QStringList{"old", "Abc"}));
  EXPECT_TRUE(Combo()->currentText().isEmpty());

  tab->LoadXmlText("x abc");
  Combo()->setEditText("abc");
  // Enter puts "abc" in front even though "Abc" is listed, so entries are compared with case. It
  // also searches, and in "x abc" the match runs from 2 to 5.
  QTest::keyClick(Combo(), Qt::Key_Return);
  EXPECT_EQ(Items(), (QStringList{"abc", "old", "Abc"}));
  EXPECT_EQ(Selection(), std::make_pair(2, 5));
  EXPECT_EQ(Combo()->currentText(), "abc");

  Combo()->setEditText("new");
  // The focus-out event is sent straight to the combo, so this part needs no window focus.
  QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(Combo(), &leave);
  EXPECT_EQ(Items(), (QStringList{"new", "abc", "old", "Abc"}));
  EXPECT_EQ(Combo()->currentText(), "new");
  EXPECT_EQ(Selection(), std::make_pair(2, 5));  // leaving does not search

  // StoreFindList writes the list back in the same "|"-terminated form, newest first.
  tab->StoreFindList();
  EXPECT_EQ(history.History(), "new|abc|old|Abc|");
}

TEST_F(XmlTabTest, CtrlFAndF3Keys) {
  tab->LoadXmlText("abc abc");
  ShowAndPaint();
  // Key clicks go to the focus widget, so the window must be active before the editor takes focus.
  tab->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(tab.get()));
  tab->FocusEditor();
  QTest::keyClick(tab->Editor(), Qt::Key_F, Qt::ControlModifier);
  QWidget* focus = QApplication::focusWidget();
  // An editable combo can hand its focus to its line edit, so either widget counts.
  EXPECT_TRUE(focus == Combo() || focus == Combo()->lineEdit());

  Combo()->setEditText("abc");
  tab->FocusEditor();
  // F3 searches forward with the combo's text and Shift+F3 backward. PreviewKeyDown, called
  // directly, gives the same result as the key.
  QTest::keyClick(tab->Editor(), Qt::Key_F3);
  EXPECT_EQ(Selection(), std::make_pair(0, 3));
  QTest::keyClick(tab->Editor(), Qt::Key_F3);
  EXPECT_EQ(Selection(), std::make_pair(4, 7));
  QTest::keyClick(tab->Editor(), Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(Selection(), std::make_pair(0, 3));
  tab->PreviewKeyDown(Qt::Key_F3, Qt::NoModifier);
  EXPECT_EQ(Selection(), std::make_pair(4, 7));
}

TEST_F(XmlTabTest, WordWrapKeepsTheCaret) {
  // A line of 300 characters followed by a short element line.
  tab->LoadXmlText(QString(300, QLatin1Char('x')) + "\n<a/>");
  ShowAndPaint();
  // The caret is placed at 120 on the long line. After wrapping is turned on, the selection is
  // expected to run from 120 to 121.
  PlaceCaret(120);
  Check("chkXMLWordWrap")->setChecked(true);
  EXPECT_EQ(tab->Editor()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  // Wrapping to the widget width also hides the horizontal scroll bar. Turning it off shows the
  // bar again as needed.
  EXPECT_EQ(tab->Editor()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(Selection(), std::make_pair(120, 121));
  Check("chkXMLWordWrap")->setChecked(false);
  EXPECT_EQ(tab->Editor()->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(tab->Editor()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

TEST_F(XmlTabTest, SettingsReadOnlyAtLevelZeroAndTheChosenFontIsKept) {
  TMemoryFormStorage storage;
  storage.WriteBoolean("XMLPreviewWordWrap", true);
  // The font value has semicolon-separated fields, and the second is the point size checked below.
  storage.WriteString("XMLPreviewFontParams", "Arial;12;1;0;255;");
  storage.WriteBoolean("XMLPreviewSyntax", false);

  // At level 1 nothing is read: the boxes keep their defaults, with wrap off and colours on.
  tab->LoadSettings(storage, 1);
  EXPECT_FALSE(Check("chkXMLWordWrap")->isChecked());
  EXPECT_TRUE(Check("chkXMLSyntax")->isChecked());

  // Level 0 reads every value. With colours off the stored font applies, so the editor shows size
  // 12.
  tab->LoadSettings(storage, 0);
  EXPECT_TRUE(Check("chkXMLWordWrap")->isChecked());
  EXPECT_FALSE(Check("chkXMLSyntax")->isChecked());
  EXPECT_EQ(tab->Editor()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(tab->Editor()->font().pointSize(), 12);

  // Colours on: the edit shows its own font, but the stored one is written back.
  Check("chkXMLSyntax")->setChecked(true);
  TMemoryFormStorage saved;
  // SaveSettings writes the current boxes together with the stored font string, whatever font the
  // editor shows.
  tab->SaveSettings(saved);
  EXPECT_EQ(saved.ReadString("XMLPreviewFontParams", ""), "Arial;12;1;0;255;");
  EXPECT_TRUE(saved.ReadBoolean("XMLPreviewWordWrap", false));
  EXPECT_TRUE(saved.ReadBoolean("XMLPreviewSyntax", false));

  // A damaged font value leaves the font as it was.
  storage.WriteString("XMLPreviewFontParams", "Arial;big;0;0;0;");
  // The size field "big" does not parse, so StoredFont keeps size 12 from the earlier load.
  tab->LoadSettings(storage, 0);
  EXPECT_EQ(tab->StoredFont().size, 12);
}

TEST_F(XmlTabTest, CaptionsAndHints) {
  // Captions are Czech from SetUp, and the find buttons' tooltips include their keys.
  EXPECT_EQ(tab->findChild<QPushButton*>("btnXmlFont")->text(), QString::fromUtf8("Písmo"));
  EXPECT_EQ(tab->findChild<QWidget*>("btnXMLFindNext")->toolTip(),
            QString::fromUtf8("Najít další F3"));
  EXPECT_EQ(tab->findChild<QWidget*>("btnXMLFindPrev")->toolTip(),
            QString::fromUtf8("Najít předchozí Shift+F3"));
  UseLanguage("en");
  // After a language change, TranslateCaptions has to relabel the existing widgets. Czech is
  // restored afterwards.
  tab->TranslateCaptions();
  EXPECT_EQ(Check("chkXMLSyntax")->text(), "Syntax highlighting");
  EXPECT_EQ(tab->findChild<QWidget*>("btnXMLFindNext")->toolTip(), "Find next F3");
  UseLanguage("cs");
  // findChild on QObject also finds children that are not widgets, such as menus and their
  // actions.
  for (const char* name : {"rwXML", "pnlXML", "chkXMLWordWrap", "lblXMLFind", "btnXMLFindPrev",
                           "popXML", "popXMLFindNext", "popXMLFindPrev"})
    EXPECT_NE(tab->findChild<QObject*>(name), nullptr) << name;
}

}  // namespace
}  // namespace velnor
