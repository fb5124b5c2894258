// What a user does next with a received invoice: pays it from the QR code on the page (read
// back by a QR decoder from the screen and from the saved PDF), saves the page as a PDF,
// returns to a document opened earlier; and Qt's own texts speak the program's language.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <filesystem>
#include <iostream>

#include "app/UiTestSupport.h"
#include "app/fVelnor.h"
#include "invoice/uPayBySquare.h"
#include "invoice/uPaymentCode.h"
#include "support/InvoiceBuilder.h"
#include "support/TestSupport.h"
#include "views/rXSLDocPreview.h"
#include "views/uWebView.h"

namespace velnor::test {
namespace {

// Runs a tool and returns its standard output, waiting at most a minute. If the tool does not
// finish or cannot start, it returns a note in parentheses instead. A comparison against an
// expected payload then fails and shows that note.
std::string RunTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(60000)) return "(" + program.toStdString() + " did not finish)";
  return process.readAllStandardOutput().toStdString();
}

// The payload of the one QR code in the picture, as a decoder reads it.
std::string DecodeQr(const std::string& png) {
  // --raw prints only the payload without the symbol type, and -q drops the summary line. The
  // trailing line end that zbarimg writes is cut off below, so the result can be compared directly
  // with a payment string. Nothing decoded gives an empty string.
  std::string text = RunTool("zbarimg", {"--raw", "-q", QString::fromStdString(png)});
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Helpers that build payable invoices, read payment codes back from the screen and from PDFs, and
// save the page as a PDF. They all work on the fixture's form and temporary dir.
class PaymentWindowTest : public WindowTest {
 protected:
  // A generated invoice paid to a real-looking Czech account (its IBAN and BIC given too).
  std::string PayableInvoice(const std::string& name, int lines = 3) {
    // Without a line count the spec builds a three-line invoice; the long-PDF test passes forty.
    InvoiceSpec spec;
    spec.lines = lines;
    std::string xml = BuildInvoice(spec);
    // The account ID and the IBAN are swapped together, so the new IBAN carries the digits of the
    // new account number. Replace asserts that each original text is present, so a change in the
    // builder's output shows up here.
    Replace(xml, "<ID>123456789</ID>", "<ID>19-2000145399</ID>");
    Replace(xml, "CZ6508000000000123456789", "CZ6508000000192000145399");
    const std::string path = dir.File(name);
    WriteFile(path, xml);
    return path;
  }
  static void Replace(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
  // The same in euros paid to a Slovak IBAN (the Czech account beside it is not compared).
  std::string SlovakInvoice(const std::string& name) {
    InvoiceSpec spec;
    spec.foreignCurrency = true;
    std::string xml = BuildInvoice(spec);
    Replace(xml, "<ID>123456789</ID>", "<ID>19-2000145399</ID>");
    Replace(xml, "CZ6508000000000123456789", "SK3112000000198742637541");
    Replace(xml, "GIBACZPX", "TATRSKBX");
    const std::string path = dir.File(name);
    WriteFile(path, xml);
    return path;
  }
  // Computes the payment code from the loaded document itself, not from the page. The page's QR
  // code can then be checked against it. A failed code is reported, and its possibly empty Spayd
  // is still returned.
  std::string ExpectedSpayd() {
    TPaymentCode code = DocumentPaymentCode(*form->Document());
    EXPECT_TRUE(code.Ok()) << code.Reason;
    return code.Spayd;
  }
  // The page as the user sees it, saved as a picture (and kept for a look when asked).
  std::string Screenshot(const std::string& name) {
    // Only the browser widget is grabbed for decoding. When VELNOR_SCREENSHOT_DIR is set, the
    // whole window is also saved there under the given name.
    TWebView* view = form->DocumentPreview()->Browser();
    const std::string png = dir.File(name + ".png");
    EXPECT_TRUE(view->grab().save(QString::fromStdString(png)));
    if (const char* shots = std::getenv("VELNOR_SCREENSHOT_DIR"))
      form->grab().save(QString("%1/%2.png").arg(shots).arg(QString::fromStdString(name)));
    return png;
  }
  // The code read from the screen once the browser has painted the loaded page.
  std::string DecodedFromScreen(const std::string& name) {
    std::string text;
    // The spy is used only to run the event loop for 100 ms at a time. Up to 100 rounds, about ten
    // seconds plus decoding time, are spent until a code decodes. If it never does, the result is
    // empty.
    QSignalSpy never(form.get(), &TVelnorForm::documentClosed);
    for (int i = 0; i < 100 && text.empty(); ++i) {
      never.wait(100);
      text = DecodeQr(Screenshot(name));
    }
    return text;
  }
  // The PDF's first page as poppler renders it at 150 dpi (a PNG named prefix-…).
  std::string FirstPagePicture(const std::string& pdf, const std::string& prefix) {
    // pdftoppm adds a page number to the prefix, so the file is found by scanning for "prefix-".
    // The rfind at 0 is a starts-with test. If nothing was rendered, a name of a file that does
    // not exist is returned, and decoding it yields nothing.
    RunTool("pdftoppm", {"-r", "150", "-png", "-f", "1", "-l", "1", QString::fromStdString(pdf),
                         QString::fromStdString(dir.File(prefix))});
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      if (entry.path().filename().string().rfind(prefix + "-", 0) == 0) return entry.path().string();
    return dir.File(prefix + " (not rendered)");
  }
  bool SavePdf(const std::string& path) {
    // The callback may run before SaveAsPdf returns, so the signal is awaited only if it has not
    // run yet, for up to two minutes. The result is true only if the callback ran and reported
    // success.
    bool done = false, ok = false;
    QSignalSpy saved(form.get(), &TVelnorForm::pdfSaved);
    form->SaveAsPdf(path, [&](bool result) { done = true, ok = result; });
    if (!done) WaitFor(saved, 1, 120000);
    return done && ok;
  }
};

// Switching language re-renders the page. In every language the caption must change while the
// decoded payload stays equal to the SPAYD computed from the document.
TEST_F(PaymentWindowTest, QrCodeOnThePageReadsBackInEveryLanguage) {
  NewForm();
  form->resize(1200, 1000);
  OpenAndWait(PayableInvoice("pay.isdoc"));
  const std::string spayd = ExpectedSpayd();
  // The account field must carry the IBAN and the BIC joined by "+".
  EXPECT_NE(spayd.find("ACC:CZ6508000000192000145399+GIBACZPX*"), std::string::npos) << spayd;
  EXPECT_NE(spayd.find("*X-VS:20110815"), std::string::npos) << spayd;
  const struct {
    const char* language;
    const char* caption;
  } languages[] = {{"cs", "QR Platba"}, {"en", "QR payment (QR Platba)"}, {"sk", "QR Platba"}};
  for (const auto& l : languages) {
    SCOPED_TRACE(l.language);
    form->SetLanguage(l.language);
    WaitForPage(form->DocumentPreview()->Browser());
    const QByteArray html = form->DocumentPreview()->Browser()->Html();
    // The code must be inline SVG markup in the HTML, not an image loaded from elsewhere.
    EXPECT_TRUE(html.contains("<svg")) << "inline markup, nothing loaded";
    EXPECT_TRUE(html.contains(l.caption));
    EXPECT_EQ(DecodedFromScreen(std::string("payment-qr-") + l.language), spayd);
  }
  EXPECT_TRUE(errors.empty());
}

// A euro invoice to a Slovak IBAN must get PAY by square automatically. The text taken before the
// loop must be the same after every language switch, both as computed and as decoded from the
// screen.
TEST_F(PaymentWindowTest, PayBySquareOnThePageReadsBackInEveryLanguage) {
  NewForm();
  form->resize(1200, 1000);
  OpenAndWait(SlovakInvoice("pay-sk.isdoc"));
  const TPagePaymentCode& code = form->DocumentPreview()->PaymentCode();
  ASSERT_TRUE(code.Ok()) << code.Reason;
  EXPECT_EQ(code.Kind, TPaymentCodeKind::PayBySquare) << "EUR to a Slovak IBAN";
  const std::string text = code.Text;
  for (const char* language : {"cs", "en", "sk"}) {
    SCOPED_TRACE(language);
    form->SetLanguage(language);
    WaitForPage(form->DocumentPreview()->Browser());
    const QByteArray html = form->DocumentPreview()->Browser()->Html();
    EXPECT_TRUE(html.contains("<h2>PAY by square</h2>"));
    // No QR Platba caption is expected anywhere on the page.
    EXPECT_FALSE(html.contains("QR Platba"));
    EXPECT_EQ(form->DocumentPreview()->PaymentCode().Text, text) << "the same code in every language";
    EXPECT_EQ(DecodedFromScreen(std::string("payment-paybysquare-") + language), text);
  }
  EXPECT_TRUE(errors.empty());
}

// Choosing QR Platba in the combo box overrides the automatic choice. The decoded text must then
// be a SPAYD that starts with the Slovak IBAN and BIC. A new form opening another file must still
// use that choice, so it is stored beyond the form.
TEST_F(PaymentWindowTest, PaymentCodeOptionChoosesTheCodeAndIsKept) {
  NewForm();
  OpenAndWait(SlovakInvoice("choice.isdoc"));
  TISDocXSLDocumentPreview* preview = form->DocumentPreview();
  EXPECT_EQ(preview->PaymentCodeChoice(), TPaymentCodeChoice::Automatic) << "automatic by default";
  preview->ShowOptions(true);
  auto* box = preview->findChild<QComboBox*>("cbXSLPreviewPaymentCode");
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->count(), 3);
  EXPECT_EQ(box->itemText(0), "automaticky");
  EXPECT_EQ(box->itemText(1), "QR Platba");
  EXPECT_EQ(box->itemText(2), "PAY by square");
  box->setCurrentIndex(1);
  preview->ApplyOptions();
  WaitForPage(preview->Browser());
  EXPECT_EQ(preview->PaymentCode().Kind, TPaymentCodeKind::QrPlatba);
  EXPECT_TRUE(preview->Browser()->Html().contains("<h2>QR Platba</h2>"));
  EXPECT_EQ(DecodedFromScreen("payment-choice").rfind("SPD*1.0*ACC:SK3112000000198742637541+TATRSKBX*", 0), 0u);
  form->close();
  form.reset();
  NewForm();
  OpenAndWait(SlovakInvoice("choice2.isdoc"));
  EXPECT_EQ(form->DocumentPreview()->PaymentCodeChoice(), TPaymentCodeChoice::QrPlatba) << "kept";
  EXPECT_EQ(form->DocumentPreview()->PaymentCode().Kind, TPaymentCodeKind::QrPlatba);
}

// The code is saved as PNG and as SVG, and both must decode to the page's payment text. The SVG is
// checked by rendering it with Qt and decoding the picture.
TEST_F(PaymentWindowTest, PaymentCodeSavedAsPngAndSvgReadsBack) {
  NewForm();
  OpenAndWait(SlovakInvoice("save-code.isdoc"));
  TISDocXSLDocumentPreview* preview = form->DocumentPreview();
  const std::string text = preview->PaymentCode().Text;
  ASSERT_FALSE(text.empty());
  // Offered in the page's context menu.
  QMenu menu;
  preview->Browser()->FillContextMenu(menu);
  QStringList commands;
  for (QAction* action : menu.actions()) commands << action->text();
  EXPECT_TRUE(commands.contains("Uložit QR kód…")) << commands.join(", ").toStdString();
  const std::string png = dir.File("code.png");
  ASSERT_TRUE(preview->SavePaymentCode(png));
  EXPECT_EQ(DecodeQr(png), text);
  const std::string svg = dir.File("code.svg");
  ASSERT_TRUE(preview->SavePaymentCode(svg));
  EXPECT_EQ(ReadFile(svg).rfind("<?xml", 0), 0u);
  QSvgRenderer renderer(QString::fromStdString(svg));
  ASSERT_TRUE(renderer.isValid());
  // QImage does not initialise its pixels, so the fill gives a defined white background. render()
  // scales the drawing to the whole image, six times the viewBox size.
  QImage image(renderer.viewBox().size() * 6, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  renderer.render(&painter);
  painter.end();
  const std::string rendered = dir.File("svg.png");
  ASSERT_TRUE(image.save(QString::fromStdString(rendered)));
  EXPECT_EQ(DecodeQr(rendered), text);
  // With the code turned off there is nothing to save.
  preview->ShowOptions(true);
  // With the code switched off, saving must fail and the context menu must not offer the save
  // command.
  preview->findChild<QCheckBox*>("chkXSLPreviewShowPaymentQR")->setChecked(false);
  preview->ApplyOptions();
  WaitForPage(preview->Browser());
  EXPECT_FALSE(preview->SavePaymentCode(dir.File("none.png")));
  QMenu without;
  preview->Browser()->FillContextMenu(without);
  for (QAction* action : without.actions()) EXPECT_NE(action->text(), "Uložit QR kód…");
}

// The show-code option is on by default. Turning it off removes the SVG from the page, and a new
// form starts with it still off.
TEST_F(PaymentWindowTest, ViewOptionTurnsTheCodeOffAndIsKept) {
  NewForm();
  OpenAndWait(PayableInvoice("option.isdoc"));
  TISDocXSLDocumentPreview* preview = form->DocumentPreview();
  EXPECT_TRUE(preview->ShowPaymentQR()) << "on by default";
  preview->ShowOptions(true);
  auto* box = preview->findChild<QCheckBox*>("chkXSLPreviewShowPaymentQR");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "Zobrazovat QR kód pro platbu");
  box->setChecked(false);
  preview->ApplyOptions();
  WaitForPage(preview->Browser());
  EXPECT_FALSE(preview->Browser()->Html().contains("<svg"));
  form->close();
  form.reset();
  NewForm();
  OpenAndWait(PayableInvoice("option2.isdoc"));
  EXPECT_FALSE(form->DocumentPreview()->ShowPaymentQR());
}

TEST_F(PaymentWindowTest, NoteSaysWhyThereIsNoCode) {
  NewForm();
  InvoiceSpec spec;
  const std::string path = dir.File("bad-account.isdoc");
  WriteFile(path, BuildInvoice(spec));  // its IBAN has wrong check digits
  OpenAndWait(path);
  const QString html = QString::fromUtf8(form->DocumentPreview()->Browser()->Html());
  EXPECT_FALSE(html.contains("<svg"));
  // The page must say why there is no code, with the Czech reason for an invalid IBAN.
  EXPECT_TRUE(html.contains("QR Platba není k dispozici: IBAN v platebních údajích není platný.")) << html.toStdString();
}

// Custom print options replace the defaults. Header "&p" becomes the page number; the footer's "&p
// / &P" becomes number and count, e.g. "List 1 / 3". Orientation 1 must give wider-than-high
// pages.
TEST_F(PaymentWindowTest, SaveAsPdfUsesThePrintSettingsAndCarriesTheCode) {
  NewForm();
  OpenAndWait(PayableInvoice("long.isdoc", 40));
  EXPECT_EQ(form->Action("actSaveAsPdf")->shortcut(), QKeySequence("Ctrl+Shift+S"));
  EXPECT_TRUE(form->Action("actSaveAsPdf")->isEnabled());
  TDefaultPrintOptions& options = form->PrintOptions();
  options.Default = false;
  options.Header = "Hlavička dokladu &p";
  options.Footer = "&bList &p / &P";
  options.Orientation = 1;
  const std::string pdf = dir.File("saved.pdf");
  ASSERT_TRUE(SavePdf(pdf));

  const std::string info = RunTool("pdfinfo", {QString::fromStdString(pdf)});
  const size_t pagesAt = info.find("Pages:");
  ASSERT_NE(pagesAt, std::string::npos) << info;
  // stoi skips the spaces after "Pages:" and stops at the line end.
  const int pages = std::stoi(info.substr(pagesAt + 6));
  EXPECT_GE(pages, 2) << "forty lines fill more than a landscape page";
  // "Page size: 841.89 x 595.276 pts (A4)": wider than high.
  const size_t sizeAt = info.find("Page size:");
  ASSERT_NE(sizeAt, std::string::npos) << info;
  const double width = std::stod(info.substr(sizeAt + 10));
  // The height is read after the first " x " following "Page size:".
  const double height = std::stod(info.substr(info.find(" x ", sizeAt) + 3));
  EXPECT_GT(width, height) << info;
  const std::string first = RunTool("pdftotext", {"-f", "1", "-l", "1", QString::fromStdString(pdf), "-"});
  EXPECT_NE(first.find("Hlavička dokladu 1"), std::string::npos) << first;
  // The footer is checked on the first and on the last page, so the page count it prints must
  // match pdfinfo's.
  EXPECT_NE(first.find("List 1 / " + std::to_string(pages)), std::string::npos) << first;
  const std::string last = RunTool("pdftotext", {"-f", QString::number(pages), "-l",
                                             QString::number(pages), QString::fromStdString(pdf), "-"});
  EXPECT_NE(last.find("List " + std::to_string(pages) + " / " + std::to_string(pages)), std::string::npos);

  // The first page is rasterised at 150 dpi, and its QR code must decode to the document's SPAYD.
  EXPECT_EQ(DecodeQr(FirstPagePicture(pdf, "page")), ExpectedSpayd());
}

// The whitespace of pdftotext's output as single spaces: table cells may wrap.
std::string Words(const std::string& text) {
  // Runs of spaces, tabs, line and form feeds become one space, and leading whitespace is dropped.
  // For example, "a\n\n b" becomes "a b". A single trailing space can remain.
  std::string out;
  for (char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
    if (space && (out.empty() || out.back() == ' ')) continue;
    out += space ? ' ' : c;
  }
  return out;
}

// The same page is saved as a searchable PDF and as page pictures. The searchable one must hold
// the ID, every line description, the totals and the footers as text, and be at least five times
// smaller.
TEST_F(PaymentWindowTest, SavedPdfHasThePagesTextIsSmallAndCarriesTheCode) {
  NewForm();
  OpenAndWait(std::string(VELNOR_BIN_DIR) + "/example/velnor-example.isdocx");
  TISDocXSLDocumentPreview* preview = form->DocumentPreview();
  const std::string pdf = dir.File("searchable.pdf");
  ASSERT_TRUE(SavePdf(pdf));
  const std::string pictures = dir.File("pictures.pdf");
  bool done = false, ok = false;
  preview->SaveAsPdfAsPictures(pictures, [&](bool result) { done = true, ok = result; });
  QSignalSpy never(form.get(), &TVelnorForm::documentClosed);
  // The pictures callback is polled for up to 1200 rounds of 100 ms, about two minutes.
  for (int i = 0; i < 1200 && !done; ++i) never.wait(100);
  ASSERT_TRUE(done && ok);

  const std::string text = Words(RunTool("pdftotext", {QString::fromStdString(pdf), "-"}));
  EXPECT_NE(text.find(form->Document()->ID()), std::string::npos) << text;
  int lines = 0;
  IISDocInvoiceLineIteratorPtr it = form->Document()->InvoiceLines();
  // A null iterator or an empty list skips the loop. Descriptions go through Words too, so cell
  // wrapping in the PDF does not break the match.
  for (bool more = it && it->First(); more; more = it->Next()) {
    const std::string description = Words(it->Current()->Item()->Description());
    ++lines;
    EXPECT_NE(text.find(description), std::string::npos) << description;
  }
  EXPECT_EQ(lines, 7);
  // The totals as the page writes them, and the footer of the print settings.
  for (const char* total : {"Celkem bez DPH 19 570,00", "DPH celkem 3 878,85", "CELKEM K ÚHRADĚ 23 449,00 CZK",
                            "Strana 1 z 2", "Strana 2 z 2"})
    EXPECT_NE(text.find(total), std::string::npos) << total << "\n" << text;
  const auto size = std::filesystem::file_size(pdf);
  const auto before = std::filesystem::file_size(pictures);
  std::cout << "[ pdf      ] searchable " << size << " bytes, page pictures " << before << " bytes, "
            << static_cast<double>(before) / static_cast<double>(size) << " times smaller" << std::endl;
  EXPECT_GE(before, 5 * size);

  ASSERT_TRUE(preview->PaymentCode().Ok()) << preview->PaymentCode().Reason;
  EXPECT_EQ(DecodeQr(FirstPagePicture(pdf, "example")), preview->PaymentCode().Text);
}

// Opening a, b, then a again must list each once, most recent first. The list must survive a new
// form, and a file deleted meanwhile stays listed but marked missing.
TEST_F(PaymentWindowTest, RecentDocumentsAcrossRunsMissingMarkedRemovedAndCleared) {
  const std::string a = PayableInvoice("a.isdoc");
  const std::string b = PayableInvoice("b.isdoc");
  NewForm();
  OpenAndWait(a);
  OpenAndWait(b);
  OpenAndWait(a);
  EXPECT_EQ(form->RecentFiles().Items(), (std::vector<std::string>{a, b}));
  form->close();
  form.reset();

  std::filesystem::remove(b);
  NewForm();
  ASSERT_EQ(form->RecentFiles().Items(), (std::vector<std::string>{a, b})) << "kept across runs";
  form->FillRecentMenu();
  QList<QAction*> items = form->RecentMenu()->actions();
  // The two documents come first, so items 0 and 1 are a and b.
  ASSERT_GE(items.size(), 4);  // two documents, a separator, the clear command
  EXPECT_TRUE(items[0]->text().endsWith("a.isdoc"));
  EXPECT_FALSE(items[0]->property("missing").toBool());
  EXPECT_TRUE(items[1]->text().contains("(soubor chybí)"));
  EXPECT_TRUE(items[1]->property("missing").toBool());

  // Choosing the missing one offers to remove it.
  OnNextModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
  items[1]->trigger();
  // Answering Yes removes only the missing entry. Triggering the remaining one must open it once.
  EXPECT_EQ(form->RecentFiles().Items(), (std::vector<std::string>{a}));
  QSignalSpy opened(form.get(), &TVelnorForm::documentOpened);
  form->FillRecentMenu();
  form->RecentMenu()->actions()[0]->trigger();
  EXPECT_EQ(opened.count(), 1);

  form->FillRecentMenu();
  ASSERT_TRUE(form->Action("actClearRecent")->isEnabled());
  // Clearing empties the list, and a new form must find it still empty.
  form->Action("actClearRecent")->trigger();
  EXPECT_TRUE(form->RecentFiles().Items().empty());
  form->close();
  form.reset();
  NewForm();
  EXPECT_TRUE(form->RecentFiles().Items().empty());
}

// Qt's standard buttons must follow SetLanguage. Czech is set again at the end to check that
// switching back also works. The '&' mnemonic markers are removed before comparing.
TEST_F(PaymentWindowTest, QtStandardButtonsSpeakTheProgramsLanguage) {
  NewForm();
  const struct {
    const char* language;
    const char* yes;
    const char* cancel;
  } cases[] = {{"cs", "Ano", "Zrušit"}, {"sk", "Áno", "Zrušiť"}, {"en", "Yes", "Cancel"}, {"cs", "Ano", "Zrušit"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    form->SetLanguage(c.language);
    QMessageBox box(QMessageBox::Question, "?", "?", QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&').toStdString(), c.yes);
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().remove('&').toStdString(), c.cancel);
  }
}

}  // namespace
}  // namespace velnor::test
