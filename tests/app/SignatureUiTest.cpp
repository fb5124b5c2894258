// The signature verdict on screen: the coloured status bar, the language switch, the signature
// dialog and our certificate window, driven with documents signed by the test PKI.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cmath>
#include <filesystem>
#include <functional>

#include "TestPki.h"
#include "app/UiTestSupport.h"
#include "app/fVelnor.h"
#include "app/uVelnorApplication.h"
#include "core/uExceptions.h"
#include "settings/qt/uQtFormStorage.h"
#include "settings/uTranslate.h"
#include "signature/qt/fCertificateView.h"
#include "signature/qt/fSignatureShow.h"
#include "signature/uSignature.h"
#include "support/TestSupport.h"
#include "views/rXSLDocPreview.h"
#include "views/uWebView.h"

namespace velnor::test {
namespace {

using testpki::TTestPki;

// Expected status colours for green, orange and red verdicts; the tests compare them exactly
// against label palettes and list cell backgrounds, so a change of shade in the program needs the
// same change here.
const QColor kGreen(75, 189, 24), kOrange(219, 116, 19), kRed(254, 54, 38);

// WCAG contrast of two colours (1 to 21).
double Contrast(const QColor& a, const QColor& b) {
  // Relative luminance: each channel, taken as 0..1, is linearised, then weighted with green
  // counting most. White gives 1.0 and black 0.0, so their contrast is (1 + 0.05) / (0 + 0.05) =
  // 21, the top of the range.
  auto luminance = [](const QColor& c) {
    // Channels at or below 0.03928 lie on the linear part of the sRGB curve and are only divided
    // by 12.92; brighter ones go through the 2.4 power curve.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  double la = luminance(a), lb = luminance(b);
  // Taking max over min makes the ratio independent of argument order, and the 0.05 added to both
  // keeps a pure black from dividing by zero.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every document in these tests starts from this file: signing wraps it, and the tampering case
// searches its text for "papír A4".
std::string ValidInvoice() { return ReadFile(std::string(VELNOR_TEST_DATA_DIR) + "/invoice-5.3.isdoc"); }

class SignatureUiTest : public WindowTest {
 protected:
  void SetUp() override {
    // Sets the user's trusted folder (an environment variable) before the application starts
    // threads that read the environment, and before anything is verified.
    TTestPki::Get();
    // The settings below are written after the base setup and before any test calls NewForm, so
    // every form made here starts in Czech, which all the Czech expected texts rely on.
    WindowTest::SetUp();
    TQtFormStorage store(settingsFile);
    store.WriteString("Language", "cs");
    // With the CRL check off, the verdicts come only from the certificates of the test PKI and the
    // trusted folder.
    store.WriteBoolean("CRLCheckEnabled", false);
  }
  void TearDown() override {
    // The form and its dialogs go first, so nothing still shown uses the language or the opener
    // restored next; the opener is cleared because test lambdas capture locals that die with the
    // test.
    form.reset();
    UseLanguage("cs");
    SetDesktopCertificateOpener(nullptr);
    WindowTest::TearDown();
    // Checked after the base teardown so errors reported while closing count too; the streamed
    // message is built only on failure, so front() is read only when there is an error.
    EXPECT_TRUE(errors.empty()) << errors.front();
  }

  std::string Document(const std::string& name, const std::string& content) {
    // Files live in the test's temporary folder; the returned path is what OpenAndWait takes.
    const std::string path = dir.File(name);
    WriteFile(path, content);
    return path;
  }
  std::string Signed(const std::string& name, const testpki::TPkiIdentity& signer,
                     const testpki::TSignOptions& options = {}) {
    // Options default to a plain signature; callers pass them for a carried root or XAdES.
    return Document(name, TTestPki::Get().Sign(ValidInvoice(), signer, options));
  }

  // Runs the check inside the modal signature dialog, then closes it with Esc.
  void WithSignatureDialog(const std::function<void(TShowSignatureForm&)>& check,
                           const std::function<void()>& open) {
    // The dialog is modal, so open() returns only after it closes; a zero-delay timer queued
    // before open() therefore runs inside the dialog's own event loop, where it finds the dialog,
    // runs the check and closes it with Esc.
    bool seen = false;
    QTimer::singleShot(0, form.get(), [&] {
      auto* dialog = form->findChild<TShowSignatureForm*>();
      ASSERT_NE(dialog, nullptr);
      seen = true;
      check(*dialog);
      QTest::keyClick(dialog, Qt::Key_Escape);
    });
    open();
    // If the dialog never opened, the timer fires in some later loop and seen stays false.
    EXPECT_TRUE(seen) << "the signature dialog did not open";
    // After Esc the dialog must be deleted, not just hidden, or findChild would still find it
    // under the form.
    EXPECT_EQ(form->findChild<TShowSignatureForm*>(), nullptr) << "the dialog is freed";
  }

  // Labels 0 to 3 of the status bar; the tests read 1 as the verdict text, 2 as the description
  // and 3 as the ellipsis.
  QLabel* Label(int index) { return form->StatusLabel(index); }
};

// ------------------------------------------------------------------ status bar

TEST_F(SignatureUiTest, StatusBarShowsTheVerdictInItsColourAndFramesThePreview) {
  auto& pki = TTestPki::Get();
  std::string changed = pki.Sign(ValidInvoice(), pki.leaf);
  // Editing signed content must turn the verdict to invalid. 9 is the byte length of "papír A4" in
  // UTF-8: seven one-byte characters plus two bytes for "í".
  changed.replace(changed.find("papír A4"), 9, "papír A5");
  // Each case gives the expected worst status, the colour of all four labels, and whether the
  // preview is framed; only the trusted document is unframed.
  const struct {
    const char* name;
    std::string path;
    int status;
    QColor color;
    bool framed;
  } cases[] = {
      {"trusted", Signed("trusted.isdoc", pki.leaf), ssValid, kGreen, false},
      {"untrusted root", Signed("stranger.isdoc", pki.untrustedLeaf), ssIdentityUnverified, kOrange, true},
      {"unsigned", Document("unsigned.isdoc", ValidInvoice()), ssNoSignature, kRed, true},
      {"tampered", Document("changed.isdoc", changed), ssInvalid, kRed, true},
  };
  NewForm();
  // Read before any document opens, so each close can be checked against the panel's own starting
  // colour.
  const QColor neutral = form->ClientPanel()->palette().color(QPalette::Button);
  // On an empty form the bar has no verdict text in any of its four labels.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Label(i)->text().isEmpty()) << "no document, no verdict";

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenAndWait(c.path);
    // An assert, because the label checks that follow mean nothing against a different verdict.
    ASSERT_EQ(form->Signatures()->Worst(false)->Status(), c.status);
    EXPECT_EQ(Label(1)->text().toStdString(), TISDocSignature::StatusTextOf(c.status));
    // The description label carries four leading spaces before the text of the worst signature.
    EXPECT_EQ(Label(2)->text().toStdString(), "    " + form->Signatures()->Worst(false)->StatusDescription());
    EXPECT_EQ(Label(1)->toolTip(), QString::fromUtf8("Dvojklikem zobrazit detail výsledku kontroly certifikátu."));
    for (int i = 0; i < 4; ++i) {
      QLabel* label = Label(i);
      EXPECT_TRUE(label->autoFillBackground()) << i;
      EXPECT_EQ(label->palette().color(QPalette::Window), c.color) << i;
      // 4.5 to 1 is the WCAG AA minimum for normal text, so every label's text colour must stand
      // out on its status colour.
      EXPECT_GE(Contrast(label->palette().color(QPalette::WindowText), c.color), 4.5)
          << "text must read clearly on the status colour, label " << i;
      // Framed cases align the labels to the top; the trusted case must not.
      EXPECT_EQ(bool(label->alignment() & Qt::AlignTop), c.framed) << i;
    }
    // The panel around the preview takes the status colour as a frame only for framed cases,
    // otherwise keeping its neutral colour.
    EXPECT_EQ(form->ClientPanel()->palette().color(QPalette::Window), c.framed ? c.color : neutral);

    // Closing must undo everything (panel colour, texts, fill, tooltip), so the next case starts
    // from the same state as the empty form.
    form->CloseDocument();
    EXPECT_EQ(form->ClientPanel()->palette().color(QPalette::Window), neutral);
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(Label(i)->text().isEmpty()) << i;
      EXPECT_FALSE(Label(i)->autoFillBackground()) << i;
      EXPECT_TRUE(Label(i)->toolTip().isEmpty()) << i;
    }
  }
}

TEST_F(SignatureUiTest, EllipsisFollowsTheWidthOfTheDescription) {
  NewForm();
  form->resize(700, 600);
  // An unsigned document gives the description long enough to be cut at 700 pixels.
  OpenAndWait(Document("unsigned.isdoc", ValidInvoice()));
  QLabel* desc = Label(2);
  QLabel* right = Label(3);
  // Pixel width the description needs in its label's font; it must exceed 700, or the narrow
  // window would prove nothing.
  const int needed = desc->fontMetrics().horizontalAdvance(desc->text());
  ASSERT_GT(needed, 700) << "the description must be longer than the narrow window";
  // Layout runs on the event loop, so each state is awaited, not read at once; " ...   " in label
  // 3 marks a cut description.
  EXPECT_TRUE(QTest::qWaitFor([&] { return right->text() == " ...   "; }, 10000));

  // 600 pixels beyond the text's need leaves room for the other labels, so the ellipsis must go.
  form->resize(needed + 600, 600);
  EXPECT_TRUE(QTest::qWaitFor([&] { return desc->width() > needed; }, 10000)) << desc->width();
  EXPECT_TRUE(QTest::qWaitFor([&] { return right->text().isEmpty(); }, 10000));

  form->resize(700, 600);
  EXPECT_TRUE(QTest::qWaitFor([&] { return right->text() == " ...   "; }, 10000));
}

TEST_F(SignatureUiTest, DoubleClickOnTheBarOpensTheSignatureDialog) {
  NewForm();
  OpenAndWait(Signed("trusted.isdoc", TTestPki::Get().leaf));
  // Each of the four labels, not just the verdict, must answer a double-click.
  for (int i : {0, 1, 2, 3}) {
    SCOPED_TRACE(i);
    WithSignatureDialog([](TShowSignatureForm& dialog) { EXPECT_TRUE(dialog.isVisible()); },
                        [&] { QTest::mouseDClick(Label(i), Qt::LeftButton); });
  }
}

// ------------------------------------------------------------------ language switch

TEST_F(SignatureUiTest, TwoLanguageSwitchesTranslateFromTheRecordedIds) {
  NewForm();
  OpenAndWait(Signed("stranger.isdoc", TTestPki::Get().untrustedLeaf));
  QAction* open = form->Action("actOpen");
  QAction* signature = form->Action("actShowSignature");
  for (const char* language : {"en", "sk", "cs"}) {
    SCOPED_TRACE(language);
    // SetLanguage switches the form, and UseLanguage switches this test's Translate, so expected
    // texts come from the same table as the program's.
    form->SetLanguage(language);
    UseLanguage(language);
    EXPECT_EQ(open->text().toStdString(), Translate("Otevřít"));
    // The open action's tooltip follows its text in each language.
    EXPECT_EQ(open->toolTip(), open->text());
    EXPECT_EQ(signature->text().toStdString(), Translate("Certifikát"));
    // Label 1 holds the orange verdict of the untrusted signer, translated with the rest.
    EXPECT_EQ(Label(1)->text().toStdString(), Translate("Nepodařilo se ověřit identitu autora"));
  }
  // Going English then Slovak checks that each switch translates from the stored Czech ids rather
  // than from the text currently shown.
  form->SetLanguage("en");
  const QString english = open->text();
  form->SetLanguage("sk");
  EXPECT_NE(open->text(), english) << "Slovak comes from the Czech id, not from the English text";
  EXPECT_EQ(open->text().toStdString(), Translate("Otevřít"));
  // Guards the check above: English must really differ from the Czech id, or the two switches
  // would prove nothing.
  EXPECT_NE(english.toStdString(), "Otevřít");
}

TEST_F(SignatureUiTest, LanguageSwitchReturnsFromASupplementToTheDocumentInTheNewLanguage) {
  const std::string example = std::string(VELNOR_BIN_DIR) + "/example/velnor-example.isdocx";
  // The example archive is a build product; without it the test is skipped, not failed.
  if (!std::filesystem::exists(example)) GTEST_SKIP() << "the example archive is not built";
  NewForm();
  OpenAndWait(example);
  // The preview's HTML carries the language as a lang attribute, used here and after the switch.
  ASSERT_TRUE(form->DocumentPreview()->Browser()->Html().contains("lang=\"cs\""));
  auto supplements = form->Document()->Supplements();
  ASSERT_TRUE(supplements && supplements->First());
  // Showing the first supplement leaves the document preview, so the switch has to bring it back.
  form->ShowSupplementPreview(supplements->Current());
  ASSERT_NE(form->CurrentPreview(), form->DocumentPreview());

  // The spy exists before SetLanguage, so a pageReady emitted during the switch is not missed.
  QSignalSpy ready(form->DocumentPreview()->Browser(), &TWebView::pageReady);
  form->SetLanguage("en");
  EXPECT_EQ(form->CurrentPreview(), form->DocumentPreview());
  EXPECT_TRUE(form->DocumentPreview()->isVisible());
  ASSERT_TRUE(WaitFor(ready));
  EXPECT_TRUE(form->DocumentPreview()->Browser()->Html().contains("lang=\"en\""));
}

// ------------------------------------------------------------------ signature dialog

TEST_F(SignatureUiTest, DialogSelectsTheWorstOfTwoSignaturesAndShowsItsDetails) {
  auto& pki = TTestPki::Get();
  // The second signature, by the untrusted signer, is added over the first, giving one green and
  // one orange signature in that order.
  const std::string twice = pki.Sign(pki.Sign(ValidInvoice(), pki.leaf), pki.untrustedLeaf);
  NewForm();
  OpenAndWait(Document("twice.isdoc", twice));
  ASSERT_EQ(form->Signatures()->Count(), 2);

  int gridHeight = 0;
  WithSignatureDialog(
      [&](TShowSignatureForm& dialog) {
        QTableWidget* list = dialog.SignatureList();
        ASSERT_EQ(list->rowCount(), 2);
        // Orange ranks worse than green, so the dialog opens on the second row.
        EXPECT_EQ(dialog.CurrentIndex(), 1) << "the orange one is worse than the green one";
        EXPECT_EQ(list->currentRow(), 1);
        EXPECT_EQ(list->item(0, 1)->background().color(), kGreen);
        EXPECT_EQ(list->item(1, 2)->background().color(), kOrange);
        // The first column numbers signatures from 1, so row 1 shows "2".
        EXPECT_EQ(list->item(1, 0)->text(), "2");
        EXPECT_TRUE(list->item(1, 2)->text().startsWith("Velnor Stranger"));
        EXPECT_EQ(dialog.DetailText("lblValidity").toStdString(), "Nepodařilo se ověřit identitu autora");
        EXPECT_EQ(dialog.DetailText("lblSerialNumberValue"), "20");

        // Choosing the first row must switch the details to the first signature; its serial
        // appears in lower-case hex byte pairs.
        list->setCurrentCell(0, 1);
        EXPECT_EQ(dialog.Shown(), form->Signatures()->Get(0));
        EXPECT_EQ(dialog.DetailText("lblSerialNumberValue"), "01 a2 3f") << "lower case";
        EXPECT_TRUE(dialog.DetailText("lblSubject").startsWith("Velnor Test Signer"));
        EXPECT_TRUE(dialog.DetailText("lblIssuer").startsWith("Velnor Test Root"));
        EXPECT_FALSE(dialog.DetailText("lblValidFrom").isEmpty());
        EXPECT_NE(dialog.DetailText("lblSignatureMethodAlgorithmValue").indexOf("rsa"), -1);
        EXPECT_FALSE(dialog.DetailText("lblDigestMethodAlgorithmValue").isEmpty());
        EXPECT_TRUE(dialog.ShowCertButton()->isEnabled());

        // Only the third column takes a change of the dialog's width.
        const int first = list->columnWidth(0), second = list->columnWidth(1), third = list->columnWidth(2);
        // Only width matters for columns; the extra 40 in height changes the grid panel, whose
        // height is kept for the check after closing.
        dialog.resize(dialog.width() + 150, dialog.height() + 40);
        // Column widths follow the resize through the event loop, so the change is awaited before
        // exact widths are compared.
        EXPECT_TRUE(QTest::qWaitFor([&] { return list->columnWidth(2) != third; }, 10000));
        EXPECT_EQ(list->columnWidth(0), first);
        EXPECT_EQ(list->columnWidth(1), second);
        // The whole 150 pixels go to the third column; the first two keep their widths.
        EXPECT_EQ(list->columnWidth(2), third + 150);
        gridHeight = dialog.GridPanel()->height();
      },
      [&] { form->Action("actShowSignature")->trigger(); });
  // The row chosen in the dialog stays the collection's current signature after closing.
  EXPECT_EQ(form->Signatures()->Current(), 0) << "the dialog's selection is the collection's";
  // Closing the dialog stores the grid panel's height under this key.
  EXPECT_EQ(form->Storage()->ReadInteger("Form_ShowSignatureFormGridHeight", -1), gridHeight);
}

TEST_F(SignatureUiTest, StoredGridHeightIsAppliedAtTheFirstShow) {
  {
    TQtFormStorage store(settingsFile);
    store.WriteInteger("Form_ShowSignatureFormGridHeight", 260);
  }
  NewForm();
  OpenAndWait(Signed("trusted.isdoc", TTestPki::Get().leaf));
  WithSignatureDialog(
      [](TShowSignatureForm& dialog) {
        // 260 is the stored height; it is awaited because it is applied when the dialog is first
        // laid out.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.GridPanel()->height() == 260; }, 10000))
            << dialog.GridPanel()->height();
      },
                      [&] { form->Action("actShowSignature")->trigger(); });
}

TEST_F(SignatureUiTest, UnsignedDocumentHasNoCertificateToShow) {
  NewForm();
  OpenAndWait(Document("unsigned.isdoc", ValidInvoice()));
  WithSignatureDialog(
      [](TShowSignatureForm& dialog) {
        QTableWidget* list = dialog.SignatureList();
        // An unsigned document still gets one row: number 1, a red "cannot verify" status, an
        // empty signer column, no certificate to show and no serial, but a CRL line that is not
        // empty.
        ASSERT_EQ(list->rowCount(), 1);
        EXPECT_EQ(list->item(0, 0)->text(), "1");
        EXPECT_EQ(list->item(0, 1)->text().toStdString(), "Podpis nelze ověřit");
        EXPECT_TRUE(list->item(0, 2)->text().isEmpty());
        EXPECT_EQ(list->item(0, 1)->background().color(), kRed);
        EXPECT_FALSE(dialog.ShowCertButton()->isEnabled());
        EXPECT_FALSE(dialog.DetailText("lblCRLValue").isEmpty());
        EXPECT_TRUE(dialog.DetailText("lblSerialNumberValue").isEmpty());
      },
      [&] { form->Action("actShowSignature")->trigger(); });
}

// ------------------------------------------------------------------ certificate window

TEST_F(SignatureUiTest, CertificateWindowShowsTheCarriedChainWhenTheDesktopHasNoViewer) {
  auto& pki = TTestPki::Get();
  testpki::TSignOptions options;
  // Puts the root ahead of the signer among the carried certificates, so the window must still
  // pick the signer out of the order.
  options.rootBeforeSigner = true;
  NewForm();
  OpenAndWait(Signed("chain.isdoc", pki.leaf, options));
  std::vector<std::string> handedOver;
  SetDesktopCertificateOpener([&](const std::string& path) {
    handedOver.push_back(path);
    // Refusing here makes the dialog fall back to its own certificate window after handing over
    // the file.
    return false;  // no viewer registered
  });

  WithSignatureDialog(
      [&](TShowSignatureForm& dialog) {
        QTest::mouseClick(dialog.ShowCertButton(), Qt::LeftButton);
        ASSERT_EQ(handedOver.size(), 1u) << "the desktop is asked first";
        // The certificate goes to the desktop as a DER file.
        EXPECT_EQ(std::filesystem::path(handedOver[0]).extension(), ".der");
        auto* window = dialog.findChild<TCertificateForm*>();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        ASSERT_EQ(window->ChainCount(), 2);
        EXPECT_EQ(window->CurrentIndex(), 0) << "the signer is shown first";

        QTreeWidget* tree = window->ChainView();
        // The tree runs from the root down: the root at the top, the signer as its only child.
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        EXPECT_EQ(tree->topLevelItem(0)->text(0), "Velnor Test Root");
        ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
        EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "Velnor Test Signer");

        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        // SHA-256 gives 32 bytes; each is printed as two upper-case hex digits and joined with
        // spaces, so byte 0x0a becomes "0A", matching the window's fingerprint after whitespace is
        // simplified.
        X509_digest(pki.leaf.cert.get(), EVP_sha256(), md, &size);
        QStringList pairs;
        for (unsigned int i = 0; i < size; ++i) pairs << QStringLiteral("%1").arg(static_cast<uint>(md[i]), 2, 16, QLatin1Char('0')).toUpper();
        EXPECT_EQ(window->FieldText("lblSha256").simplified(), pairs.join(' '));
        // SHA-1 is 20 bytes, so 20 space-separated pairs.
        EXPECT_EQ(window->FieldText("lblSha1").simplified().split(' ').size(), 20);
        EXPECT_EQ(window->FieldText("lblSerialNumber"), "01 a2 3f");
        EXPECT_TRUE(window->FieldText("lblSubject").startsWith("CN = Velnor Test Signer"));
        EXPECT_TRUE(window->FieldText("lblIssuer").startsWith("CN = Velnor Test Root"));
        EXPECT_TRUE(window->FieldText("lblPublicKey").contains("bitů"));
        EXPECT_FALSE(window->FieldText("lblValidTo").isEmpty());
        EXPECT_FALSE(window->FieldText("lblKeyUsage").isEmpty());

        EXPECT_TRUE(window->Trusted());
        // Both certificates came with the signature, so the carried count is 2.
        EXPECT_EQ(window->CarriedCount(), 2) << "the carried root needs nothing from the store";

        // Selecting the root moves the details to index 1, and a root's key usage includes
        // certificate signing.
        tree->setCurrentItem(tree->topLevelItem(0));
        EXPECT_EQ(window->CurrentIndex(), 1);
        EXPECT_TRUE(window->FieldText("lblKeyUsage").contains("Podepisování certifikátů"));

        // The window comes back at the size the user gave it.
        const QSize chosen(window->width() + 90, window->height() + 50);
        window->resize(chosen);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == chosen; }, 10000));
        // QPointer turns null once the window is deleted, showing that close() frees it rather
        // than hiding it.
        QPointer<TCertificateForm> closed(window);
        window->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }, 10000));
        QTest::mouseClick(dialog.ShowCertButton(), Qt::LeftButton);
        auto* again = dialog.findChild<TCertificateForm*>();
        ASSERT_NE(again, nullptr);
        // The reopened window takes the size the user gave the first one.
        EXPECT_EQ(again->size(), chosen);
        again->close();
      },
      [&] { form->Action("actShowSignature")->trigger(); });
}

TEST_F(SignatureUiTest, CertificateGoesToTheDesktopViewerWhenThereIsOne) {
  NewForm();
  OpenAndWait(Signed("trusted.isdoc", TTestPki::Get().leaf));
  std::string handedOver;
  SetDesktopCertificateOpener([&](const std::string& path) {
    handedOver = ReadFile(path);
    // Returning true claims a viewer opened it, so the dialog must show no window of its own.
    return true;
  });
  WithSignatureDialog(
      [&](TShowSignatureForm& dialog) {
        QTest::mouseClick(dialog.ShowCertButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.findChild<TCertificateForm*>(), nullptr) << "no window of ours";
      },
      [&] { form->Action("actShowSignature")->trigger(); });
  const auto der = TTestPki::Get().leaf.CertDer();
  // The file handed over holds exactly the signer certificate's DER bytes.
  EXPECT_EQ(handedOver, std::string(der.begin(), der.end()));
}

// A signature carrying only the signer's certificate: the window completes the path from the
// trusted certificates and says whether it ends at a trusted one.
TEST_F(SignatureUiTest, CertificateWindowCompletesThePathFromTheTrustedStores) {
  // Needed here because this test builds the certificate window alone, without a main form.
  UiApp();
  auto& pki = TTestPki::Get();
  auto copy = [](const testpki::TPkiIdentity& identity) {
    // X509_up_ref adds a reference so the X509Ptr can release its own without freeing the PKI's
    // certificate.
    X509_up_ref(identity.cert.get());
    return X509Ptr(identity.cert.get());
  };
  {
    TCertificateForm window;
    std::vector<X509Ptr> chain;
    chain.push_back(copy(pki.leaf));
    window.SetChain(std::move(chain));
    // With only the signer carried, the window finds the root among the trusted certificates; the
    // carried count of 1 shows where the second one came from.
    ASSERT_EQ(window.ChainCount(), 2) << "the root comes from the user's trusted folder";
    EXPECT_EQ(window.CarriedCount(), 1);
    EXPECT_TRUE(window.Trusted());
    QTreeWidget* tree = window.ChainView();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    // A root taken from the store is listed by its name followed by a note in parentheses.
    EXPECT_TRUE(tree->topLevelItem(0)->text(0).startsWith("Velnor Test Root ("));
    EXPECT_EQ(window.CurrentIndex(), 0);
    EXPECT_EQ(window.FieldText("lblSerialNumber"), "01 a2 3f");
  }
  {
    TCertificateForm window;
    std::vector<X509Ptr> chain;
    chain.push_back(copy(pki.untrustedLeaf));
    chain.push_back(copy(pki.otherCa));
    window.SetChain(std::move(chain));
    // Both certificates are carried, but the other authority ends no trusted path, so the trust
    // line says the signer cannot be verified this way.
    EXPECT_EQ(window.ChainCount(), 2);
    EXPECT_FALSE(window.Trusted()) << "nobody trusts the other authority";
    EXPECT_EQ(window.FieldText("lblTrust").toStdString(),
              "Certifikační cesta nekončí u důvěryhodného certifikátu. Autora podpisu nelze touto cestou ověřit.");
  }
}

// Pictures for review, made only when VELNOR_SCREENSHOT_DIR names a folder.
// A signature whose certificate has expired since, with a timestamp from when it stood.
std::string StampedInvoice() {
  auto& pki = TTestPki::Get();
  testpki::TSignOptions xades;
  // XAdES is turned on for this signature before the timestamps are added to it.
  xades.xades = true;
  // kStampedDaysAgo days back, at 86400 seconds a day, a moment when the past signer's certificate
  // still stood.
  const std::time_t stamped = std::time(nullptr) - TTestPki::kStampedDaysAgo * 24 * 3600;
  std::string xml = pki.Sign(ValidInvoice(), pki.pastLeaf, xades);
  xml = pki.AddTimestamp(xml, 0, pki.tsa, stamped);
  // Two timestamps on signature 0, one from the trusted authority and one from the untrusted one;
  // only the first can prove the time, and the second shows up in the notes.
  return pki.AddTimestamp(xml, 0, pki.untrustedTsa, stamped);
}

TEST_F(SignatureUiTest, DialogAndCertificateWindowShowTheSigningTimes) {
  NewForm();
  OpenAndWait(Document("stamped.isdoc", StampedInvoice()));
  SetDesktopCertificateOpener([](const std::string&) { return false; });
  WithSignatureDialog(
      [&](TShowSignatureForm& dialog) {
        // Judged at the time the timestamp proves, the expired certificate still yields a valid
        // signature.
        EXPECT_EQ(dialog.DetailText("lblValidity").toStdString(), "Podpis je platný");
        // The claimed time is the fixed one set in the signature, shown as a Czech date.
        EXPECT_TRUE(dialog.DetailText("lblClaimedTimeValue").startsWith("1.10.2026 "));
        const QString proven = dialog.DetailText("lblProvenTimeValue");
        EXPECT_TRUE(proven.contains("časové razítko autority Velnor Test TSA")) << proven.toStdString();
        EXPECT_TRUE(dialog.DetailText("lblJudgedAtValue").startsWith("k času prokázanému časovým razítkem"));
        EXPECT_TRUE(dialog.DetailText("lblTimeNotesValue").contains("Velnor Stranger TSA není důvěryhodná"));
        QTest::mouseClick(dialog.ShowCertButton(), Qt::LeftButton);
        auto* window = dialog.findChild<TCertificateForm*>();
        ASSERT_NE(window, nullptr);
        const QString line = window->FieldText("lblSignatureTime");
        // The certificate window also states that it judged at the timestamp's time and names the
        // authority.
        EXPECT_TRUE(line.startsWith("Certifikát posouzen k času prokázanému časovým razítkem")) << line.toStdString();
        EXPECT_TRUE(line.contains("Velnor Test TSA"));
        window->close();
      },
      [&] { form->Action("actShowSignature")->trigger(); });

  // A plain signature: judged today, no timestamp.
  OpenAndWait(Signed("plain.isdoc", TTestPki::Get().leaf));
  WithSignatureDialog(
      [&](TShowSignatureForm& dialog) {
        // Without a claimed time or a trusted timestamp, the fields fall back to fixed texts and
        // judgement at today.
        EXPECT_EQ(dialog.DetailText("lblClaimedTimeValue"), "neuveden");
        EXPECT_EQ(dialog.DetailText("lblProvenTimeValue"), "bez důvěryhodného časového razítka");
        EXPECT_EQ(dialog.DetailText("lblJudgedAtValue"), "k dnešnímu dni");
        EXPECT_EQ(dialog.DetailText("lblTimeNotesValue"), "žádné");
      },
      [&] { form->Action("actShowSignature")->trigger(); });
}

TEST_F(SignatureUiTest, Screenshots) {
  const char* out = std::getenv("VELNOR_SCREENSHOT_DIR");
  // An unset or empty variable skips the test, so normal runs write no pictures.
  if (out == nullptr || *out == 0) GTEST_SKIP() << "VELNOR_SCREENSHOT_DIR is not set";
  auto& pki = TTestPki::Get();
  testpki::TSignOptions chain;
  chain.rootBeforeSigner = true;
  const std::pair<const char*, std::string> documents[] = {
      {"green", Signed("green.isdoc", pki.leaf)},
      {"chain", Signed("chain.isdoc", pki.leaf, chain)},
      {"orange", Signed("orange.isdoc", pki.untrustedLeaf)},
      {"stamped", Document("stamped.isdoc", StampedInvoice())},
      {"red", Document("red.isdoc", ValidInvoice())},
  };
  // Refusing the desktop viewer makes every certificate click open this program's window, which
  // can be grabbed.
  SetDesktopCertificateOpener([](const std::string&) { return false; });
  // The documents and the root to trust, for pictures of the real program.
  for (const auto& [name, path] : documents) std::filesystem::copy_file(path, std::string(out) + "/" + name + ".isdoc", std::filesystem::copy_options::overwrite_existing);
  // The root's PEM goes beside the documents so they can be opened in a real installation that
  // trusts it.
  WriteFile(std::string(out) + "/root.pem", pki.root.CertPem());
  NewForm();
  // A fixed window size keeps pictures of every language and document the same size.
  form->resize(1100, 760);
  for (const char* language : {"cs", "en", "sk"}) {
    form->SetLanguage(language);
    for (const auto& [name, path] : documents) {
      OpenAndWait(path);
      const std::string base = std::string(out) + "/" + language + "-" + name;
      form->grab().save(QString::fromStdString(base + "-window.png"));
      WithSignatureDialog(
          [&](TShowSignatureForm& dialog) {
            dialog.grab().save(QString::fromStdString(base + "-dialog.png"));
            // The unsigned document has no certificate to show, so it gets only window and dialog
            // pictures.
            if (!dialog.ShowCertButton()->isEnabled()) return;
            QTest::mouseClick(dialog.ShowCertButton(), Qt::LeftButton);
            // Closed after the grab, so the dialog can then be closed with Esc.
            if (auto* window = dialog.findChild<TCertificateForm*>()) {
              window->grab().save(QString::fromStdString(base + "-certificate.png"));
              window->close();
            }
          },
          [&] { form->Action("actShowSignature")->trigger(); });
    }
  }
}

}  // namespace
}  // namespace velnor::test
