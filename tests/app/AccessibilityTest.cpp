// The window as a keyboard or screen reader user meets it: every control that takes the focus
// or acts has a name in each language, the verdict is said when a document opens, the main path
// runs on key presses alone, and on a dark desktop the XML tab keeps readable colours.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QPrintDialog>
#include <QTabBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QSignalSpy>
#include <QWindow>
#include <functional>

#include "TestPki.h"
#include "app/UiTestSupport.h"
#include "app/fVelnor.h"
#include "settings/qt/fUpdateSettings.h"
#include "settings/qt/uQtFormStorage.h"
#include "settings/uTranslate.h"
#include "signature/qt/fSignatureShow.h"
#include "views/logic/XmlColours.h"
#include "views/rListStructureView.h"
#include "views/rXSLDocPreview.h"
#include "views/rXmlTab.h"

namespace velnor::test {
namespace {

using testpki::TTestPki;

const std::string kExample = std::string(VELNOR_BIN_DIR) + "/example/velnor-example.isdocx";

// The controls under root that a user can reach or press but that tell no name.
QStringList Unnamed(QWidget* root) {
  QStringList unnamed;
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* widget : widgets) {
    if (!widget->isVisible()) continue;
    const bool acts = widget->focusPolicy() != Qt::NoFocus || qobject_cast<QAbstractButton*>(widget);
    if (!acts) continue;
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    if (!node || node->state().invisible) continue;
    // The browser engine's own surface inside the page view: the page is its document node.
    bool inPage = false;
    for (QWidget* up = widget->parentWidget(); up && !inPage; up = up->parentWidget())
      inPage = up->inherits("QWebEngineView");
    if (inPage) continue;
    if (node->text(QAccessible::Name).trimmed().isEmpty())
      unnamed << QStringLiteral("%1 \"%2\"").arg(widget->metaObject()->className(), widget->objectName());
  }
  return unnamed;
}

class AccessibilityTest : public WindowTest {
 protected:
  void SetUp() override {
    TTestPki::Get();  // the user's trusted folder, before the application starts threads
    WindowTest::SetUp();
    TQtFormStorage store(settingsFile);
    store.WriteBoolean("CRLCheckEnabled", false);
  }
  void TearDown() override {
    form.reset();
    UseLanguage("cs");
    WindowTest::TearDown();
  }

  std::string Signed() {
    const std::string path = dir.File("signed.isdoc");
    WriteFile(path, TTestPki::Get().Sign(ReadFile(std::string(VELNOR_TEST_DATA_DIR) + "/invoice-5.3.isdoc"),
                                         TTestPki::Get().leaf));
    return path;
  }

  // Presses the keys on the focused widget (or the window) and runs check on the modal window
  // they open, which is then closed with Esc.
  template <typename Dialog>
  void InModal(const std::function<void()>& press, const std::function<void(Dialog&)>& check) {
    bool seen = false;
    QTimer opened;
    opened.setInterval(20);
    QObject::connect(&opened, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible()) return;
      opened.stop();
      seen = true;
      check(*dialog);
      dialog->reject();
    });
    opened.start();
    press();
    for (int i = 0; i < 200 && !seen; ++i) QTest::qWait(20);
    opened.stop();
    EXPECT_TRUE(seen) << Dialog::staticMetaObject.className() << " did not open";
    // The window takes the keys again once the dialog has gone.
    if (form) {
      form->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
  }

  void Keys(QKeySequence keys) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    QTest::keySequence(target, keys);
  }

  // Tab until the predicate holds for the focused widget; false (with the widgets passed) after
  // a whole round.
  bool TabTo(const std::function<bool(QWidget*)>& wanted) {
    QStringList passed;
    for (int i = 0; i < 40; ++i) {
      QWidget* focus = QApplication::focusWidget();
      if (focus && wanted(focus)) return true;
      passed << (focus ? QStringLiteral("%1 \"%2\"").arg(focus->metaObject()->className(), focus->objectName())
                       : QStringLiteral("-"));
      QTest::keyClick(focus ? focus : form.get(), Qt::Key_Tab);
      QTest::qWait(10);
    }
    ADD_FAILURE() << "Tab passed: " << passed.join(QStringLiteral(", ")).toStdString();
    return false;
  }

  // Waits until the focus is inside the window (a new dialog takes it a moment later).
  static bool FocusInside(QWidget* window) {
    for (int i = 0; i < 100; ++i) {
      if (window->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == window) return true;
      QTest::qWait(10);
    }
    return false;
  }
};

TEST_F(AccessibilityTest, EveryControlOfTheWindowAndItsDialogsHasANameInEachLanguage) {
  NewForm();
  OpenAndWait(Signed());
  for (const char* language : {"cs", "en", "sk"}) {
    SCOPED_TRACE(language);
    form->SetLanguage(language);
    OpenAndWait(Signed());
    EXPECT_EQ(Unnamed(form.get()).join(", ").toStdString(), "");
    auto* tree = form->findChild<QTreeWidget*>("tvSupplements");
    QToolBar* toolbar = form->findChild<QToolBar*>("tlbMainMenu");
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->windowTitle(), QString::fromStdString(Translate("Panel nástrojů")));
    if (tree) {
      EXPECT_EQ(tree->accessibleName(), QString::fromStdString(Translate("Struktura dokladu")));
    }
    InModal<TShowSignatureForm>([&] { Trigger("actShowSignature"); },
                                [](TShowSignatureForm& dialog) { EXPECT_EQ(Unnamed(&dialog).join(", ").toStdString(), ""); });
    InModal<TISDocUpdateSettingsDlg>([&] { Trigger("actUpdateSettings"); }, [](TISDocUpdateSettingsDlg& dialog) {
      auto* pages = dialog.findChild<QStackedWidget*>("pcPages");
      const int count = pages ? pages->count() : 1;
      for (int page = 0; page < count; ++page) {
        dialog.SelectPage(page);
        EXPECT_EQ(Unnamed(&dialog).join(", ").toStdString(), "") << "page " << page;
      }
    });
  }
}

TEST_F(AccessibilityTest, OpeningADocumentPutsTheVerdictIntoTheStatusAreasName) {
  NewForm();
  QWidget* area = form->findChild<QWidget*>("pnStatusBottom");
  ASSERT_NE(area, nullptr);
  OpenAndWait(Signed());
  EXPECT_EQ(area->accessibleName(), QString::fromStdString(Translate("Výsledek ověření podpisu") + ": " +
                                                           Translate("Podpis je platný")));
  // Control: closed, the area no longer speaks of a verdict.
  Trigger("actClose");
  EXPECT_EQ(area->accessibleName(), QString::fromStdString(Translate("Výsledek ověření podpisu")));
}

TEST_F(AccessibilityTest, MainPathRunsOnKeyPressesAlone) {
  NewForm();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  InModal<QFileDialog>([&] { Keys(QKeySequence("Ctrl+O")); }, [](QFileDialog& dialog) {
    EXPECT_TRUE(FocusInside(&dialog));
  });
  OpenAndWait(kExample);
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

  // The tree: reached by Tab, moved through by arrows, an attachment shown with Enter.
  auto* tree = form->findChild<QTreeWidget*>("tvSupplements");
  ASSERT_NE(tree, nullptr);
  ASSERT_TRUE(TabTo([&](QWidget* w) { return w == tree; })) << "Tab never reaches the structure tree";
  TISDocCustomPreview* document = form->CurrentPreview();
  QTest::keyClick(tree, Qt::Key_Down);
  QTest::keyClick(tree, Qt::Key_Return);
  EXPECT_NE(form->CurrentPreview(), document) << "Enter shows the attachment";
  QTest::keyClick(tree, Qt::Key_Home);
  QTest::keyClick(tree, Qt::Key_Return);
  EXPECT_EQ(form->CurrentPreview(), static_cast<TISDocCustomPreview*>(form->DocumentPreview()));

  // The preview's tabs: the tab bar takes the focus, an arrow switches to the XML source.
  Trigger("actPreviewOptions");
  auto* showXml = form->findChild<QAbstractButton*>("chkXSLPreviewShowXMLTab");
  ASSERT_NE(showXml, nullptr);
  if (!showXml->isChecked()) showXml->click();
  auto* apply = form->findChild<QAbstractButton*>("btnXSLOptionsApply");
  if (apply && apply->isEnabled()) apply->click();
  auto* tabs = form->findChild<QTabWidget*>("pgcPreview");
  ASSERT_NE(tabs, nullptr);
  ASSERT_TRUE(TabTo([&](QWidget* w) { return w == tabs->tabBar(); })) << "Tab never reaches the preview's tabs";
  QTest::keyClick(tabs->tabBar(), Qt::Key_Right);
  EXPECT_EQ(tabs->currentWidget()->objectName(), QStringLiteral("tabXML"));
  QTest::keyClick(tabs->tabBar(), Qt::Key_Left);
  EXPECT_EQ(tabs->currentWidget()->objectName(), QStringLiteral("tabHtml"));

  // Commands by their keys: print, save as PDF, settings; each dialog opens with the focus in it.
  InModal<QPrintDialog>([&] { Keys(QKeySequence("Ctrl+P")); }, [](QPrintDialog& dialog) {
    EXPECT_TRUE(FocusInside(&dialog));
  });
  InModal<QFileDialog>([&] { Keys(QKeySequence("Ctrl+Shift+S")); }, [](QFileDialog& dialog) {
    EXPECT_TRUE(FocusInside(&dialog));
  });
  InModal<TISDocUpdateSettingsDlg>([&] { Keys(QKeySequence("Ctrl+S")); }, [](TISDocUpdateSettingsDlg& dialog) {
    EXPECT_TRUE(FocusInside(&dialog));
  });
}

TEST_F(AccessibilityTest, SignatureDialogAndCertificateByKeys) {
  NewForm();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  OpenAndWait(Signed());
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  InModal<TShowSignatureForm>([&] { Keys(QKeySequence("Ctrl+I")); }, [](TShowSignatureForm& dialog) {
    ASSERT_TRUE(FocusInside(&dialog));
    // Tab reaches the button that shows the certificate.
    auto* show = dialog.findChild<QAbstractButton*>("btnShowCert");
    ASSERT_NE(show, nullptr);
    for (int i = 0; i < 20 && QApplication::focusWidget() != show; ++i)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), show);
  });
}

TEST_F(AccessibilityTest, DarkDesktopGivesTheXmlTabItsDarkColours) {
  const QPalette light = QApplication::palette();
  QPalette dark = light;
  dark.setColor(QPalette::Base, QColor(35, 35, 35));
  dark.setColor(QPalette::Window, QColor(45, 45, 45));
  dark.setColor(QPalette::Text, QColor(230, 230, 230));
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  QApplication::setPalette(dark);
  TXmlEdit onDark;
  QApplication::setPalette(light);
  TXmlEdit onLight;
  EXPECT_TRUE(onDark.Dark());
  EXPECT_FALSE(onLight.Dark());
  const QColor background = onDark.palette().color(QPalette::Base);
  const QColor text = onDark.palette().color(QPalette::Text);
  EXPECT_EQ(background, QColor(kDarkXmlBackground.r, kDarkXmlBackground.g, kDarkXmlBackground.b));
  EXPECT_GE(ContrastRatio({static_cast<std::uint8_t>(text.red()), static_cast<std::uint8_t>(text.green()),
                           static_cast<std::uint8_t>(text.blue())},
                          kDarkXmlBackground),
            4.5);
  EXPECT_EQ(onLight.palette().color(QPalette::Base), QColor(Qt::white));
}

// A dark desktop as a platform theme gives it.
QPalette DarkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(45, 45, 48));
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  dark.setColor(QPalette::Base, QColor(30, 30, 30));
  dark.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
  dark.setColor(QPalette::Text, QColor(230, 230, 230));
  dark.setColor(QPalette::Button, QColor(55, 55, 58));
  dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
  dark.setColor(QPalette::Highlight, QColor(38, 110, 190));
  dark.setColor(QPalette::HighlightedText, Qt::white);
  dark.setColor(QPalette::ToolTipBase, QColor(55, 55, 58));
  dark.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
  return dark;
}

// Pictures of the window with the example (page and XML tab) in every language, light and dark,
// into VELNOR_SCREENSHOT_DIR (run once more with QT_SCALE_FACTOR=2). Not a check: skipped
// unless asked for.
TEST_F(AccessibilityTest, Screenshots) {
  const char* out = std::getenv("VELNOR_SCREENSHOT_DIR");
  if (!out) GTEST_SKIP() << "VELNOR_SCREENSHOT_DIR not set";
  const QPalette light = QApplication::palette();
  const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR") : "1";
  for (const bool dark : {false, true}) {
    QApplication::setPalette(dark ? DarkPalette() : light);
    for (const char* language : {"cs", "en", "sk"}) {
      NewForm().SetLanguage(language);
      form->resize(1100, 760);
      OpenAndWait(Signed());
      const QString stem = QStringLiteral("%1/%2-%3-x%4").arg(out, language, dark ? "dark" : "light", scale);
      QSignalSpy painted(form->windowHandle(), &QWindow::activeChanged);
      painted.wait(500);
      form->grab().save(stem + "-page.png");
      auto* tabs = form->findChild<QTabWidget*>("pgcPreview");
      auto* html = dynamic_cast<TISDocXSLDocumentPreview*>(form->CurrentPreview());
      if (tabs && html) {
        html->ShowOptions(false);
        if (auto* showXml = form->findChild<QAbstractButton*>("chkXSLPreviewShowXMLTab"); showXml && !showXml->isChecked())
          showXml->click();
        if (auto* apply = form->findChild<QAbstractButton*>("btnXSLOptionsApply"); apply && apply->isEnabled()) apply->click();
        for (int i = 0; i < tabs->count(); ++i)
          if (tabs->widget(i)->objectName() == QStringLiteral("tabXML")) tabs->setCurrentIndex(i);
        painted.wait(300);
        form->grab().save(stem + "-xml.png");
      }
      form.reset();
    }
  }
  QApplication::setPalette(light);
  UseLanguage("cs");
}

}  // namespace
}  // namespace velnor::test
