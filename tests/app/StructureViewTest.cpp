// The structure tree of an archive or an ISDOC.PDF and the previews of its supplements: order,
// states, clicks, the choice of preview, the info panel, damaged and hostile supplements.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>

#include "app/SupplementArchive.h"
#include "app/UiTestSupport.h"
#include "app/fVelnor.h"
#include "app/uVelnorApplication.h"
#include "core/uISDoc.h"
#include "settings/qt/uQtFormStorage.h"
#include "settings/uFunc.h"
#include "settings/uTranslate.h"
#include "support/InvoiceBuilder.h"
#include "support/PdfFixture.h"
#include "support/TestSupport.h"
#include "views/rListStructureView.h"
#include "views/rPdfPreview.h"
#include "views/rPicturePreview.h"
#include "views/rSupplementInfoFrame.h"
#include "views/rTextPreview.h"
#include "views/rUnknownPreview.h"
#include "views/rXSLDocPreview.h"
#include "views/uImage.h"
#include "views/uWebView.h"

#include <QFileInfo>
#include <QWindow>

namespace velnor::test {
namespace {

namespace fs = std::filesystem;

const std::string kInvalidNested =
    "<?xml version=\"1.0\"?><Invoice xmlns=\"http://isdoc.cz/namespace/2013\" version=\"5.3\"/>";

class StructureViewTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // A fresh context for each test, pointed at the fixture's own directory, so temporary copies
    // and preview counters never carry over from an earlier test.
    context = TestContext::Create();
    context->tempFolder = dir.Path();
  }
  void TearDown() override {
    // The standalone tree is destroyed before the base class tears down, so it is gone before
    // anything the base class cleans up.
    view.reset();
    WindowTest::TearDown();
  }

  // SetDocument rebuilds the tree. The first test shows that this rebuild already asks the context
  // for the document preview once, so the counters start at one document preview and no supplement
  // previews.
  TISDocListStructureView& ViewOf(const std::string& archive) {
    document = TISDocument::Create(archive, context);
    view = std::make_unique<TISDocListStructureView>();
    view->SetContext(context);
    view->SetDocument(document);
    view->show();
    return *view;
  }
  // Children of the document node are in display order, with preview entries before supplements.
  // Index 0 is therefore the preview when the archive flags one. QTreeWidgetItem::child gives
  // nullptr for an index out of range.
  QTreeWidgetItem* Node(int index) { return view->DocumentNode()->child(index); }

  TVelnorForm& NewForm() {
    // MakeForm creates the fixture's form. The size is set before show, so the first layout
    // already has room for the tree beside the preview.
    MakeForm().resize(1000, 700);
    form->show();
    return *form;
  }
  // Selects the form's supplement node and asks for its preview as a click does.
  TISDocCustomPreview* Click(int index) {
    TISDocListStructureView* tree = form->StructureView();
    tree->Tree()->setCurrentItem(tree->DocumentNode()->child(index));
    // Calls the click handler directly rather than sending a mouse event, and then reads back
    // whichever preview the form made current.
    tree->tvSupplementsClick();
    return form->CurrentPreview();
  }

  // Whether the PDF preview has its document, waiting for it when it is still loading.
  static bool Loaded(TISDocPdfPreview* pdf) {
    // A document that is already ready will send no pdfLoaded signal, so waiting on the spy would
    // only time out. The spy is used only while loading is still under way.
    if (pdf->PdfDocument()->status() == QPdfDocument::Status::Ready) return true;
    QSignalSpy loaded(pdf, &TISDocPdfPreview::pdfLoaded);
    return WaitFor(loaded);
  }

  std::shared_ptr<TestContext> context;
  IISDocumentPtr document;
  // Only set by ViewOf. Tests built on NewForm leave it empty, and TearDown resets it either way.
  std::unique_ptr<TISDocListStructureView> view;
};

// The PDF is flagged as a preview, so it is listed first even though the archive declares it
// second. A nested path such as slozka\dodaci\list.txt shows only its last component. Captions put
// two spaces after the colon.
TEST_F(StructureViewTest, PreviewsComeFirstAndNodesShowOnlyTheName) {
  ViewOf(Archive(dir, "a.isdocx",
                 {{"scan.png", "scan.png", Png(4, 4)},
                  {"faktura.pdf", "faktura.pdf", Pdf(), true},
                  {"slozka\\dodaci\\list.txt", "slozka/dodaci/list.txt", "dodano"}}));
  ASSERT_EQ(view->DocumentNode()->childCount(), 3);
  // The node is named after the archive's main document, faktura.isdoc, not after the archive file
  // a.isdocx.
  EXPECT_EQ(view->DocumentNode()->text(0).toStdString(), "Dokument: faktura.isdoc");
  EXPECT_EQ(Node(0)->text(0).toStdString(), "Náhled:  faktura.pdf");
  EXPECT_EQ(Node(1)->text(0).toStdString(), "Příloha:  scan.png");
  EXPECT_EQ(Node(2)->text(0).toStdString(), "Příloha:  list.txt");
  EXPECT_TRUE(view->DocumentNode()->isExpanded());
  EXPECT_EQ(view->Tree()->currentItem(), view->DocumentNode());
  // The counter is 1 with no click at all, because building the tree selects the document node and
  // shows it.
  EXPECT_EQ(context->documentPreviews, 1) << "the rebuild shows the document";
  EXPECT_EQ(TISDocListStructureView::StateImage(view->DocumentNode()), ssDocument);
}

TEST_F(StructureViewTest, EachNodeShowsTheStateOfItsCheck) {
  // The four entries cover the possible check results: a matching file, a declared name with no
  // stored file (empty second field), content that disagrees with the given digest, and a nested
  // document that does not validate.
  ViewOf(Archive(dir, "a.isdocx",
                 {{"dobra.txt", "dobra.txt", "obsah"},
                  {"chybi.pdf", "", "nikde"},
                  {"podvrh.txt", "podvrh.txt", "obsah", false, Sha256("jiny obsah")},
                  {"vnorena.isdoc", "vnorena.isdoc", kInvalidNested, false, "neplatny otisk"}}));
  // None of these entries is a preview, so the node order matches the declaration order and the
  // states can be compared by index.
  const std::vector<int> expected = {ssChecked, ssMissing, ssDigestMismatch, ssInvalidDocument};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(TISDocListStructureView::StateImage(Node(i)), expected[i]) << Node(i)->text(0).toStdString();
    // The icon on the tree item and the state kept by Supplements() must agree, because one draws
    // the node and the other is what the code queries.
    EXPECT_EQ(view->Supplements().State(Node(i)), expected[i]);
    EXPECT_FALSE(Node(i)->icon(0).isNull());
  }
}

TEST_F(StructureViewTest, TheSameNodeAsksForItsPreviewOnce) {
  ViewOf(Archive(dir, "a.isdocx", {{"a.txt", "a.txt", "a"}, {"b.txt", "b.txt", "b"}}));
  view->Tree()->setCurrentItem(Node(0));
  view->tvSupplementsClick();
  // A second click on the node already shown makes no new request, so the counter stays at 1.
  view->tvSupplementsClick();
  EXPECT_EQ(context->supplementPreviews, 1);
  view->Tree()->setCurrentItem(view->DocumentNode());
  view->tvSupplementsClick();
  // Two, because the rebuild counted one and this click on the document node counts the second.
  EXPECT_EQ(context->documentPreviews, 2);
  view->Tree()->setCurrentItem(Node(0));
  view->tvSupplementsClick();
  // Node(0) is shown again because the document was shown in between. The once-only rule applies
  // only to the node currently on screen.
  EXPECT_EQ(context->supplementPreviews, 2);

  // The keyboard: arrows move only, Enter and Space show.
  view->Tree()->setFocus();
  // The arrow key moves the current item to Node(1) but requests nothing, so the count stays at 2.
  QTest::keyClick(view->Tree(), Qt::Key_Down);
  EXPECT_EQ(view->Tree()->currentItem(), Node(1));
  EXPECT_EQ(context->supplementPreviews, 2);
  QTest::keyClick(view->Tree(), Qt::Key_Space);
  EXPECT_EQ(context->supplementPreviews, 3);
  // Return on Node(1), which Space has just shown, is the same node again, so the count stays at
  // 3.
  QTest::keyClick(view->Tree(), Qt::Key_Return);
  EXPECT_EQ(context->supplementPreviews, 3);
}

TEST_F(StructureViewTest, LanguageSwitchRetranslatesTheNodes) {
  ViewOf(Archive(dir, "a.isdocx", {{"a.pdf", "a.pdf", "a", true}, {"b.txt", "b.txt", "b"}}));
  UseLanguage("en");
  // Switching the language does not change existing captions. TranslateCaptions has to be called
  // to rewrite every node.
  view->TranslateCaptions();
  EXPECT_EQ(view->DocumentNode()->text(0).toStdString(), "Document: faktura.isdoc");
  EXPECT_EQ(Node(0)->text(0).toStdString(), "Preview:  a.pdf");
  // Czech is restored so that later tests, which expect Czech captions, are not affected by this
  // one.
  UseLanguage("cs");
  view->TranslateCaptions();
  EXPECT_EQ(Node(1)->text(0).toStdString(), "Příloha:  b.txt");
}

TEST(SupplementPreviewKinds, ChosenByTheExtensionWithoutCase) {
  // Only the extension of the last path component counts, and case is ignored. .tif is a picture
  // but .tiff is Other. slozka.pdf\soubor is Other because the .pdf belongs to the folder. An #ef=
  // prefix still yields the kind of the name after it.
  const std::vector<std::pair<std::string, TPreviewKind>> table = {
      {"scan.PNG", TPreviewKind::Picture},       {"a.jpeg", TPreviewKind::Picture},
      {"a.Jpg", TPreviewKind::Picture},          {"a.bmp", TPreviewKind::Picture},
      {"a.gif", TPreviewKind::Picture},          {"a.tif", TPreviewKind::Picture},
      {"a.tiff", TPreviewKind::Other},           {"a.docx", TPreviewKind::Other},
      {"bez-pripony", TPreviewKind::Other},      {"dalsi.ISDOCX", TPreviewKind::NestedArchive},
      {"x\\vnorena.isdoc", TPreviewKind::NestedDocument}, {"a.pdf", TPreviewKind::Pdf},
      {"a.XML", TPreviewKind::Text},             {"a.csv", TPreviewKind::Text},
      {"a.txt", TPreviewKind::Text},             {"slozka.pdf\\soubor", TPreviewKind::Other},
      {"#ef=sken.png", TPreviewKind::Picture},   {"#ef=vnorena.isdoc", TPreviewKind::NestedDocument},
  };
  for (const auto& [name, kind] : table) EXPECT_EQ(PreviewKindFor(name), kind) << name;
}

TEST(SupplementInfoTexts, SizeInWholeKilobytes) {
  // Bytes are divided by 1024 and truncated. For example 1023 gives 0 KB, and 5*1024*1024+1 =
  // 5242881 bytes gives 5120.0009, shown as 5120 KB.
  const std::vector<std::pair<std::int64_t, std::string>> table = {
      {0, "0 KB"}, {1023, "0 KB"}, {1024, "1 KB"}, {2048, "2 KB"}, {5 * 1024 * 1024 + 1, "5120 KB"}};
  for (const auto& [bytes, text] : table)
    EXPECT_EQ(TISDocSupplementInfoFrame::SizeText(bytes).toStdString(), text) << bytes;
}

TEST(SupplementCopies, HostileNamesNeverChooseThePath) {
  // Normalised so the comparison below is not thrown off by trailing separators or dot segments in
  // the temporary folder path.
  const std::string tempDir = fs::path(CFXFileUtils::TempDir()).lexically_normal().string();
  // Covers parent-directory traversal, absolute paths, backslash traversal, a drive-relative name,
  // control characters, an empty name, bare dots and one ordinary name. The rule is the same for
  // every one.
  const std::vector<std::string> names = {"..", "../../etc/passwd", "/etc/passwd", "a\\..\\..\\b.txt",
                                          "C:evil.txt", "bad\x01\nname.pdf", "", "...", "ok.pdf"};
  for (const std::string& name : names) {
    const std::string path = NewSupplementCopyName(name, nullptr);
    const fs::path p(path);
    // Whatever the declared name contains, the copy lands directly in the temporary folder.
    EXPECT_EQ(p.parent_path().lexically_normal().string(), tempDir) << name;
    EXPECT_EQ(p.filename().string().rfind("~IS", 0), 0u) << name;
    for (unsigned char c : p.filename().string()) EXPECT_GE(c, 0x20) << name;
    // The file exists as soon as the name is returned, so the name is taken before anyone writes
    // to it. Each one is removed so that the loop leaves nothing behind.
    EXPECT_TRUE(fs::exists(p)) << "made by us before use";
    fs::remove(p);
  }
  // Of a backslash path only the last component is kept, joined to the generated prefix by an
  // underscore.
  EXPECT_NE(NewSupplementCopyName("slozka\\faktura.pdf", nullptr).find("_faktura.pdf"), std::string::npos);
}

TEST_F(StructureViewTest, MainWindowShowsTheTreeAndThePreviewOfEachKind) {
  const std::string nested = Archive(dir, "vnorena.isdocx", {{"x.txt", "x.txt", "x"}});
  // No entry is flagged as a preview, so the click indexes below follow this declaration order:
  // picture, unknown, nested archive, text, PDF.
  const std::string archive =
      Archive(dir, "a.isdocx",
              {{"scan.PNG", "scan.PNG", Png(40, 30)},
               {"scan.tiff", "scan.tiff", "II*\0"},
               {"dalsi.ISDOCX", "dalsi.ISDOCX", ReadFile(nested)},
               {"poznamka.txt", "poznamka.txt", "řádek 1\nřádek 2\n"},
               {"faktura.pdf", "faktura.pdf", Pdf()}});
  NewForm().OpenDocument(archive);
  ASSERT_NE(form->StructureView(), nullptr);
  EXPECT_TRUE(form->StructurePanel()->isVisible());
  // Opening a document shows the document preview until a supplement is clicked.
  EXPECT_EQ(form->CurrentPreview(), form->DocumentPreview());

  auto* picture = dynamic_cast<TISDocPicturePreview*>(Click(0));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Image()->Picture().size(), QSize(40, 30));
  EXPECT_TRUE(picture->CanOpenAs());
  EXPECT_FALSE(form->DocumentPreview()->isVisible()) << "kept, hidden";

  auto* unknown = dynamic_cast<TISDocUnknownPreview*>(Click(1));
  ASSERT_NE(unknown, nullptr);
  EXPECT_FALSE(unknown->Image()->Picture().isNull()) << "an icon, from the theme or our own";

  // The nested archive gets an XSL document preview of its own, distinct from the form's document
  // preview, which the checks below compare.
  auto* nestedPreview = dynamic_cast<TISDocXSLDocumentPreview*>(Click(2));
  ASSERT_NE(nestedPreview, nullptr);
  EXPECT_EQ(nestedPreview->objectName(), "PreviewIsdocx");
  EXPECT_NE(nestedPreview, form->DocumentPreview());
  auto* info = qobject_cast<TISDocSupplementInfoFrame*>(nestedPreview->SupplementInfo());
  ASSERT_NE(info, nullptr) << "the info panel sits on the nested document";
  EXPECT_EQ(info->lblFileName->text().toStdString(), "dalsi.ISDOCX");
  EXPECT_EQ(nestedPreview->Document()->GetName(), "dalsi.ISDOCX");
  // Writes a copy of the nested archive under a generated name. The test deletes it right away.
  const std::string nestedCopy = nestedPreview->GetSupplementFileName(false);
  EXPECT_EQ(fs::path(nestedCopy).filename().string().rfind("~IS", 0), 0u) << "never the declared name";
  fs::remove(nestedCopy);

  auto* text = dynamic_cast<TISDocTextPreview*>(Click(3));
  ASSERT_NE(text, nullptr);
  // The text contains Czech letters, so an exact match shows the bytes are decoded as UTF-8 and
  // not in some local code page.
  EXPECT_EQ(text->Text()->toPlainText().toStdString(), "řádek 1\nřádek 2\n");
  EXPECT_TRUE(text->Text()->isReadOnly());

  auto* pdf = dynamic_cast<TISDocPdfPreview*>(Click(4));
  ASSERT_NE(pdf, nullptr);
  // PDF loading may still be running after the click. Loaded waits for it before the pages are
  // counted.
  ASSERT_TRUE(Loaded(pdf));
  ASSERT_EQ(pdf->PdfDocument()->pageCount(), 1);
  // Renders page 0 at 50 by 50 and samples the centre pixel, which the Pdf() fixture page is
  // expected to fill with blue.
  const QImage page = pdf->PdfDocument()->render(0, QSize(50, 50));
  EXPECT_EQ(QColor(page.pixel(25, 25)), QColor(Qt::blue)) << "the first page is drawn";
  EXPECT_TRUE(pdf->PreviewMessage().isEmpty());

  // Back to the document: the same preview, shown again.
  TISDocListStructureView* tree = form->StructureView();
  tree->Tree()->setCurrentItem(tree->DocumentNode());
  tree->tvSupplementsClick();
  // The same DocumentPreview object comes back, not a new one, because the form keeps it hidden
  // while supplements are shown.
  EXPECT_EQ(form->CurrentPreview(), form->DocumentPreview());
  // The streamed message is evaluated only when the expectation fails. errors.front() is therefore
  // read only when errors is not empty.
  EXPECT_TRUE(errors.empty()) << errors.front();

  form->CloseDocument();
  // Closing the document removes the tree and hides its panel, so a later document builds a fresh
  // one.
  EXPECT_EQ(form->StructureView(), nullptr);
  EXPECT_FALSE(form->StructurePanel()->isVisible());
}

TEST_F(StructureViewTest, InfoPanelStateCarriesOverToTheNextPreview) {
  // 1023 bytes shows as 0 KB and 2048 as 2 KB. The third entry has no stored file, so it is
  // missing.
  const std::string archive = Archive(dir, "a.isdocx",
                                      {{"a.bin", "a.bin", std::string(1023, 'x')},
                                       {"b.bin", "b.bin", std::string(2048, 'y')},
                                       {"chybi.png", "", "nikde"}});
  NewForm().OpenDocument(archive);
  auto* first = dynamic_cast<TISDocSupplementPreview*>(Click(0));
  ASSERT_NE(first, nullptr);
  TISDocSupplementInfoFrame* info = first->InfoFrame();
  EXPECT_EQ(info->lblFileSize->text().toStdString(), "0 KB");
  EXPECT_EQ(info->lblStatus->text().toStdString(), Translate("Příloha nebyla změněna a je autentická, "
                                                             "její uložený otisk a otisk skutečného "
                                                             "dokumentu se shodují."));
  // A new window opens the panels collapsed to the name row.
  EXPECT_TRUE(info->Collapsed());
  EXPECT_EQ(info->height(), 28);
  EXPECT_FALSE(info->DetailsVisible());
  // Both buttons are pressed: one opens the details, the other the info panel. The pressed state
  // is what carries over to the next preview.
  info->btnShowDetails->click();
  info->btnShowSupplementInfo->click();
  EXPECT_FALSE(info->Collapsed());
  EXPECT_GE(info->height(), 89 + 61);

  // The new preview has its own info frame, yet it opens in the state the last one was left in:
  // expanded, with details.
  auto* second = dynamic_cast<TISDocSupplementPreview*>(Click(1));
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(second->InfoFrame()->Collapsed());
  EXPECT_TRUE(second->InfoFrame()->DetailsVisible());
  EXPECT_GE(second->InfoFrame()->height(), 89 + 61);
  EXPECT_EQ(second->InfoFrame()->lblFileSize->text().toStdString(), "2 KB");
  // The shown real checksum equals the SHA-256 of the stored 2048 bytes.
  EXPECT_EQ(second->InfoFrame()->lblChecksumRealValue->text().toStdString(),
            Sha256(std::string(2048, 'y')));
  // Collapsing this frame changes the state that the settings store when the window closes.
  second->InfoFrame()->btnShowSupplementInfo->click();
  EXPECT_TRUE(second->InfoFrame()->Collapsed());
  EXPECT_EQ(second->InfoFrame()->height(), 28);

  // A missing supplement: N/A, nothing to open or save, and the commands asking all the time
  // add no findings.
  auto* missing = dynamic_cast<TISDocSupplementPreview*>(Click(2));
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->InfoFrame()->lblFileSize->text().toStdString(), "N/A");
  EXPECT_EQ(missing->InfoFrame()->lblStatus->text().toStdString(),
            Translate("Doklad neobsahuje deklarovanou přílohu."));
  // The count of the supplement's findings is taken before the commands are updated, so any
  // finding that updating adds would show up below.
  const int findings = missing->Supplement()->Messages()->Count();
  // Five updates stand in for the repeated refreshes the window does. None of them may add a
  // finding for the missing file.
  for (int i = 0; i < 5; ++i) form->ActionManagerUpdate();
  EXPECT_FALSE(form->Action("actOpenAs")->isEnabled());
  EXPECT_FALSE(form->Action("actSaveAs")->isEnabled());
  EXPECT_EQ(missing->Supplement()->Messages()->Count(), findings);

  form->close();
  TQtFormStorage saved(settingsFile);
  // Details were opened on the first frame and never hidden, so true is stored. The info panel was
  // last collapsed on the second frame, so false is stored.
  EXPECT_TRUE(saved.ReadBoolean("PreviewDetailsVisible", false));
  EXPECT_FALSE(saved.ReadBoolean("PreviewInfoPanelVisible", true));
}

TEST_F(StructureViewTest, DamagedFilesSayWhyAndLeaveTheTreeUsable) {
  // Each damaged file is only its format's header followed by junk. The good picture comes last,
  // to show that the earlier failures do not affect it.
  const std::string archive = Archive(dir, "a.isdocx",
                                      {{"poskozeny.png", "poskozeny.png", "\x89PNG\r\n\x1a\nnic"},
                                       {"poskozeny.pdf", "poskozeny.pdf", "%PDF-1.4 nic"},
                                       {"dobry.png", "dobry.png", Png(2, 2)}});
  NewForm().OpenDocument(archive);
  auto* picture = dynamic_cast<TISDocSupplementPreview*>(Click(0));
  ASSERT_NE(picture, nullptr);
  EXPECT_FALSE(picture->PreviewMessage().isEmpty());
  // Decoding fails but the node keeps ssChecked. The digest check and the preview are separate, so
  // a file that cannot be shown can still match its digest.
  EXPECT_EQ(TISDocListStructureView::StateImage(form->StructureView()->DocumentNode()->child(0)), ssChecked);

  auto* pdf = dynamic_cast<TISDocPdfPreview*>(Click(1));
  ASSERT_NE(pdf, nullptr);
  // The failure message may be set at once or only after the asynchronous load ends. The test
  // waits only in the second case.
  if (pdf->PreviewMessage().isEmpty()) {
    QSignalSpy loaded(pdf, &TISDocPdfPreview::pdfLoaded);
    ASSERT_TRUE(WaitFor(loaded));
  }
  // The message names the file, so the user knows which supplement could not be shown.
  EXPECT_NE(pdf->PreviewMessage().toStdString().find("poskozeny.pdf"), std::string::npos);

  auto* good = dynamic_cast<TISDocPicturePreview*>(Click(2));
  ASSERT_NE(good, nullptr);
  // The good picture after the failures shows no message, so an earlier failure's message is not
  // carried over to it.
  EXPECT_TRUE(good->PreviewMessage().isEmpty());
  EXPECT_TRUE(errors.empty());
}

// Flips bytes inside the stored data of the named entry, so that reading it fails.
void DamageEntry(const std::string& archive, const std::string& entry) {
  // The archive is rewritten in place, so the test opens the damaged bytes under the same path.
  std::string bytes = ReadFile(archive);
  // The first mention of the name is its local header; the data follows it.
  size_t at = bytes.find(entry);
  // ASSERT can be used here because the helper returns void. A failure leaves only this helper,
  // not the calling test.
  ASSERT_NE(at, std::string::npos);
  at += entry.size() + 8;  // into the compressed data, past a possible extra field start
  // XOR with a fixed byte changes every byte it touches. The bound on bytes.size() stops the loop
  // at the end of a short file.
  for (size_t i = at; i < at + 16 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
  WriteFile(archive, bytes);
}

TEST_F(StructureViewTest, UnreadableEntrySaysWhyAndCopiesForOpeningKeepOurName) {
  std::string noise;
  // 20000 generated letters give the entry a body much longer than the 16 bytes DamageEntry flips.
  for (int i = 0; i < 20000; ++i) noise += static_cast<char>('a' + (i * 7919) % 26);
  const std::string archive = Archive(dir, "a.isdocx",
                                      {{"poskozena.txt", "poskozena.txt", noise},
                                       {"..\\..\\tmp\\scan.png", "../../tmp/scan.png", Png(3, 3)}});
  DamageEntry(archive, "poskozena.txt");
  NewForm().OpenDocument(archive);
  TISDocListStructureView* tree = form->StructureView();
  ASSERT_NE(tree, nullptr);
  // The damage shows in the tree's state before any preview is asked for.
  EXPECT_NE(TISDocListStructureView::StateImage(tree->DocumentNode()->child(0)), ssChecked);
  auto* text = dynamic_cast<TISDocTextPreview*>(Click(0));
  ASSERT_NE(text, nullptr);
  EXPECT_FALSE(text->PreviewMessage().isEmpty()) << "the reason is shown where the text would be";
  EXPECT_TRUE(errors.empty());

  // The copy handed to another program: our own unique name ending in the attachment's, in the
  // temporary folder, left there afterwards.
  auto* picture = dynamic_cast<TISDocPicturePreview*>(Click(1));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(tree->DocumentNode()->child(1)->text(0).toStdString(), "Příloha:  scan.png");
  // Passing true writes a copy meant for another program. It gets the generated ~IS prefix, ends
  // in _scan.png, and holds the stored bytes unchanged.
  const std::string copy = picture->GetSupplementFileName(true);
  EXPECT_EQ(fs::path(copy).parent_path(), fs::path(CFXFileUtils::TempDir()));
  EXPECT_EQ(fs::path(copy).filename().string().rfind("~IS", 0), 0u);
  EXPECT_TRUE(QString::fromStdString(copy).endsWith("_scan.png"));
  EXPECT_EQ(ReadFile(copy), Png(3, 3));
  const auto& recorded = form->TempFiles();
  // This copy is not in the form's temporary-file list, so it stays on disk after use. The test
  // removes it itself.
  EXPECT_EQ(std::find(recorded.begin(), recorded.end(), copy), recorded.end());
  fs::remove(copy);
}

TEST_F(StructureViewTest, PictureLargerThanTheAreaScrollsAtItsOwnSize) {
  TISDocImage image;
  image.SetCenter(true);
  image.SetPicture(QPixmap::fromImage(QImage(40, 20, QImage::Format_RGB32)));
  // Centred at its own size: (100-40)/2 = 30 and (100-20)/2 = 40.
  EXPECT_EQ(image.DestRect(QSize(100, 100)), QRect(30, 40, 40, 20));
  // In a 10 by 10 area the offsets are (10-40)/2 = -15 and (10-20)/2 = -5. The picture overflows
  // on every side, and that overflow is what scrolls.
  EXPECT_EQ(image.DestRect(QSize(10, 10)), QRect(-15, -5, 40, 20)) << "own size, not scaled";
  image.SetProportional(true);
  // Proportional scaling by 10/40 gives 10 by 5, centred vertically at (10-5)/2 = 2 after integer
  // division.
  EXPECT_EQ(image.DestRect(QSize(10, 10)), QRect(0, 2, 10, 5));
  image.SetProportional(false);
  image.SetStretch(true);
  // Stretch ignores the aspect ratio and fills the whole area.
  EXPECT_EQ(image.DestRect(QSize(10, 10)), QRect(0, 0, 10, 10));
}

// Until the user sets the tree's width, it opens wide enough to read its longest name, within two
// fifths of the window; a width the user chose is kept and stored.
TEST_F(StructureViewTest, TreeFitsItsNamesUntilTheUserChoosesAWidth) {
  const std::string archive =
      Archive(dir, "a.isdocx",
              {{"dodaci-list-k-fakture-2026-000123-vcetne-priloh.pdf",
                "dodaci-list-k-fakture-2026-000123-vcetne-priloh.pdf", Pdf()}});
  // settingsFile belongs to the fixture, not the form, so this reference stays valid after
  // form.reset().
  const std::string& settings = settingsFile;
  // The splitter is looked up on each call because the form, and with it the splitter, is replaced
  // partway through the test.
  auto splitter = [&] { return form->findChild<QSplitter*>("splStructure"); };
  // At 1400 pixels wide the limit is 1400*2/5 = 560.
  NewForm().resize(1400, 900);  // room beside the page's narrowest width
  form->OpenDocument(archive);
  QTreeWidget* tree = form->StructureView()->Tree();
  // The cast calls the public base declaration. Virtual dispatch still runs the tree's own
  // implementation.
  const int names = static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(0);
  const int width = splitter()->sizes().first();
  EXPECT_GT(width, kStructureWidth);
  EXPECT_LE(width, form->width() * 2 / 5);
  // The viewport reaches its final width only after layout events, so the test polls for up to ten
  // seconds instead of checking once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return tree->viewport()->width() >= names; }, 10000))
      << tree->viewport()->width() << " < " << names;
  form->close();  // the settings are stored as the window closes
  form.reset();
  // The user never moved the handle, so the key is absent and the -1 default comes back.
  EXPECT_EQ(TQtFormStorage(settings).ReadInteger("pnStructure.Width", -1), -1) << "nothing chosen, nothing kept";

  TQtFormStorage(settings).WriteInteger("pnStructure.Width", 200);
  NewForm().resize(1400, 900);
  form->OpenDocument(archive);
  // The stored 200 overrides the fitted width, even though the long name would want more.
  EXPECT_EQ(splitter()->sizes().first(), 200) << "the stored width wins";
  // The second pane takes what remains after 300 pixels and the handle.
  splitter()->setSizes({300, splitter()->width() - 300 - splitter()->handleWidth()});
  ASSERT_EQ(splitter()->sizes().first(), 300);
  // setSizes does not emit splitterMoved, so the test emits it itself, the way a drag would report
  // it, to mark the width as chosen by the user.
  emit splitter()->splitterMoved(300, 1);  // as a drag of the handle reports it
  form->close();
  form.reset();
  EXPECT_EQ(TQtFormStorage(settings).ReadInteger("pnStructure.Width", -1), 300);
}

}  // namespace
}  // namespace velnor::test

namespace velnor::test {
namespace {

// Pictures of the window for every supplement of the archives named in VELNOR_SCREENSHOT_FILES
// (colon-separated), in every language, into VELNOR_SCREENSHOT_DIR. Not a check: skipped unless
// asked for.
TEST_F(StructureViewTest, Screenshots) {
  const char* out = std::getenv("VELNOR_SCREENSHOT_DIR");
  const char* files = std::getenv("VELNOR_SCREENSHOT_FILES");
  // Both variables are needed: one names the output folder and the other the input files.
  if (!out || !files) GTEST_SKIP() << "VELNOR_SCREENSHOT_DIR and VELNOR_SCREENSHOT_FILES not set";
  // Colon-separated paths, with empty parts dropped, so a stray colon adds no blank path.
  const QStringList paths = QString::fromUtf8(files).split(':', Qt::SkipEmptyParts);
  for (const char* language : {"cs", "en", "sk"}) {
    // A new form for each language, so that each set of pictures starts from a newly opened
    // window.
    NewForm().SetLanguage(language);
    // Czech with the panels as a new user has them, the others opened out with the digests.
    form->PreviewInfoPanelVisible = form->PreviewDetailsVisible = std::string(language) != "cs";
    for (const QString& path : paths) {
      // completeBaseName drops only the last suffix, so a.isdoc.pdf in English gives a.isdoc-en.
      const QString stem = QFileInfo(path).completeBaseName() + "-" + language;
      try {
        // A file that fails to open is saved as a -failed picture and counted as a failure, and
        // the loop continues with the next file.
        form->OpenDocument(path.toStdString());
      } catch (const std::exception& error) {
        form->grab().save(QString::fromUtf8(out) + "/" + stem + "-failed.png");
        ADD_FAILURE() << path.toStdString() << ": " << error.what();
        continue;
      }
      ASSERT_NE(form->StructureView(), nullptr);
      const int count = form->StructureView()->DocumentNode()->childCount();
      // Index -1 stands for the document node. Pictures are numbered i+1, so the document is 0 and
      // supplement k is k+1.
      for (int i = -1; i < count; ++i) {
        TISDocListStructureView* tree = form->StructureView();
        tree->Tree()->setCurrentItem(i < 0 ? tree->DocumentNode() : tree->DocumentNode()->child(i));
        tree->tvSupplementsClick();
        if (auto* html = dynamic_cast<TISDocXSLDocumentPreview*>(form->CurrentPreview())) {
          if (!html->Browser()->IsLoaded()) {
            QSignalSpy ready(html->Browser(), &TWebView::pageReady);
            // An HTML preview may still be loading. The wait is capped at ten seconds so that a
            // page that never loads does not stall the run.
            WaitFor(ready, 1, 10000);
          }
        }
        if (auto* pdf = dynamic_cast<TISDocPdfPreview*>(form->CurrentPreview())) {
          // Only a document still loading is waited for. A ready or failed one is captured as it
          // is.
          if (pdf->PdfDocument()->status() == QPdfDocument::Status::Loading) {
            QSignalSpy loaded(pdf, &TISDocPdfPreview::pdfLoaded);
            WaitFor(loaded, 1, 10000);
          }
        }
        // Let the browser paint what it has loaded.
        QSignalSpy painted(form->windowHandle(), &QWindow::activeChanged);
        // No activation change is expected. The timed wait just runs the event loop for 300 ms so
        // that pending painting can happen.
        painted.wait(300);
        form->grab().save(QString::fromUtf8(out) + "/" + stem + "-" + QString::number(i + 1) + ".png");
      }
    }
    // The form is dropped before the next language, and NewForm makes a new one.
    form.reset();
  }
  // Czech is restored for the tests that follow.
  UseLanguage("cs");
}

// An ISDOC.PDF: the invoice node, the PDF itself as the first preview, its embedded
// supplements, the caption, the note on the PDF's own signatures and saving the invoice.
TEST_F(StructureViewTest, ThePdfIsTheFirstPreviewAndItsSupplementsFollow) {
  // The captions checked below are Czech, so the language is fixed first.
  UseLanguage("cs");
  InvoiceSpec invoiceSpec;
  invoiceSpec.version = "6.0.2";
  std::string xml = BuildInvoice(invoiceSpec);
  const std::string terms = "Obchodní podmínky\n";
  // Declares one supplement inside the invoice. Its #ef= name points at a file embedded in the
  // PDF, and its SHA-1 digest, in Base64, is computed from the same terms text that gets embedded.
  xml.insert(xml.rfind("</Invoice>"),
             "<SupplementsList><Supplement><Filename>#ef=podminky.txt</Filename>"
             "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue>" +
                 Sha1Base64(terms) + "</DigestValue></Supplement></SupplementsList>");
  // Two pages and one signer. The invoice is embedded with relationship Source and the terms text
  // as a Supplement.
  PdfSpec spec;
  spec.pages = 2;
  spec.signers = {"Jan Novák"};
  spec.files.push_back(InvoiceFile(xml, "Source"));
  PdfFile attachment;
  // The key and both file-name fields carry the same name that the #ef= reference in the invoice
  // uses.
  attachment.key = attachment.f = attachment.uf = "podminky.txt";
  attachment.subtype = "text/plain";
  attachment.relationship = "Supplement";
  attachment.content = terms;
  spec.files.push_back(attachment);
  const std::string path = dir.File("faktura-isdoc.pdf");
  WritePdf(path, spec);

  NewForm().OpenDocument(path);
  ASSERT_NE(form->Document(), nullptr);
  // The title is the invoice ID, the opened path in parentheses, and the program name.
  EXPECT_EQ(form->windowTitle().toStdString(), form->Document()->ID() + " (" + path + ") - Velnor");
  TISDocListStructureView* tree = form->StructureView();
  ASSERT_NE(tree, nullptr);
  QTreeWidgetItem* root = tree->DocumentNode();
  EXPECT_EQ(root->text(0).toStdString(), "Dokument: invoice.isdoc");
  ASSERT_EQ(root->childCount(), 2);
  // The PDF itself is the first preview, named after the file on disk.
  EXPECT_EQ(root->child(0)->text(0).toStdString(), "Náhled:  faktura-isdoc.pdf");
  EXPECT_EQ(root->child(1)->text(0).toStdString(), "Příloha:  podminky.txt");
  // The embedded terms match their declared SHA-1 digest, so the node shows ssChecked.
  EXPECT_EQ(TISDocListStructureView::StateImage(root->child(1)), ssChecked);

  auto* pdf = dynamic_cast<TISDocPdfPreview*>(Click(0));
  ASSERT_NE(pdf, nullptr);
  ASSERT_TRUE(Loaded(pdf));
  EXPECT_EQ(pdf->PdfDocument()->pageCount(), 2);
  auto* text = dynamic_cast<TISDocTextPreview*>(Click(1));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Text()->toPlainText().toStdString(), terms);

  // The PDF's own signature is noted beside the ISDOC's verdict.
  const std::string status = form->StatusLabel(2)->text().toStdString();
  // The third status label reports the PDF's own signature, by type and by signer, alongside the
  // ISDOC check.
  EXPECT_NE(status.find("PAdES"), std::string::npos) << status;
  EXPECT_NE(status.find("Jan Novák"), std::string::npos) << status;

  // On the invoice node "Uložit přílohu" saves the embedded invoice.
  tree->Tree()->setCurrentItem(root);
  tree->tvSupplementsClick();
  ASSERT_EQ(form->CurrentPreview(), form->DocumentPreview());
  ASSERT_TRUE(form->Action("actSaveAs")->isEnabled());
  const std::string target = dir.File("ulozena.isdoc");
  std::string proposed;
  // Handles the next file dialog: it records the name the dialog proposes, then picks the target
  // path and accepts.
  OnNextModal<QFileDialog>([&](QFileDialog* dialog) {
    proposed = dialog->selectedFiles().value(0).toStdString();
    dialog->selectFile(QString::fromStdString(target));
    static_cast<QDialog*>(dialog)->accept();
  });
  Trigger("actSaveAs");
  EXPECT_EQ(std::filesystem::path(proposed).filename().string(), "invoice.isdoc");
  // The saved file holds exactly the embedded invoice XML.
  EXPECT_EQ(ReadFile(target), xml);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(StructureViewTest, ThePublishedIsdocPdfOpens) {
  const std::string shared = SharedDataDir();
  // The test runs only where the shared sample data is present. Without it the test is skipped,
  // not failed.
  if (shared.empty()) GTEST_SKIP() << "VELNOR_SHARED_DIR/isdoc-data is absent: no published samples";
  const std::string path = shared + "/samples/abragen-isdoc-pdf/test001.isdoc.pdf";
  NewForm().OpenDocument(path);
  ASSERT_NE(form->Document(), nullptr);
  EXPECT_EQ(form->Document()->ID(), "FV-1/2021");
  ASSERT_NE(form->StructureView(), nullptr);
  // This sample has one child node, the PDF preview, and no further supplements.
  EXPECT_EQ(form->StructureView()->DocumentNode()->childCount(), 1);
  auto* pdf = dynamic_cast<TISDocPdfPreview*>(Click(0));
  ASSERT_NE(pdf, nullptr);
  ASSERT_TRUE(Loaded(pdf));
  EXPECT_GE(pdf->PdfDocument()->pageCount(), 1);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
}  // namespace velnor::test
