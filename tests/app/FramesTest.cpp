// The frame family and the dialog base as the window relies on them.
#include <gtest/gtest.h>

#include "app/UiTestSupport.h"
#include "core/uISDoc.h"
#include "settings/qt/fISDOCCustomForm.h"
#include "settings/uMemoryStorage.h"
#include "support/InvoiceBuilder.h"
#include "support/TestSupport.h"
#include "views/rXSLDocPreview.h"
#include "views/uWebView.h"

namespace velnor::test {
namespace {

// Each test gets a fresh UI application, a new test context and an invoice file, written from the
// default InvoiceSpec into its own temporary folder.
class FramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiApp();
    context = TestContext::Create();
    path = dir.File("invoice.isdoc");
    WriteFile(path, BuildInvoice(InvoiceSpec()));
  }
  TempDir dir;
  std::shared_ptr<TestContext> context;
  std::string path;
};

TEST_F(FramesTest, DocumentBindingRendersOncePerChangeAndForgetsOnNewContext) {
  auto document = TISDocument::Create(path, context);
  TISDocXSLDocumentPreview preview;
  preview.SetContext(context);
  preview.SetStorage(context->storage);
  preview.SetDocument(document);
  // Binding a document renders it at once, so the count is already one before the page has loaded.
  EXPECT_EQ(preview.RenderCount(), 1);
  // Waiting for the first page to load means the second bind comes after the first render has
  // completed.
  WaitForPage(preview.Browser());
  preview.SetDocument(document);
  EXPECT_EQ(preview.RenderCount(), 1) << "the same document does not rebuild";
  EXPECT_TRUE(preview.CanExport());
  EXPECT_FALSE(preview.CanSaveAs()) << "no supplement bound";

  preview.SetContext(TestContext::Create());
  EXPECT_EQ(preview.Document(), nullptr) << "a new context unbinds the document";
  EXPECT_FALSE(preview.CanExport()) << "no document, no ISDOC name";
}

TEST_F(FramesTest, ReloadSettingsAtLevelOneReadsTheOptionsAndRestoresTheLevel) {
  TISDocXSLDocumentPreview preview;
  preview.SetStorage(context->storage);
  EXPECT_FALSE(preview.ShowRowRef());
  context->storage->WriteBoolean("XSLPreviewShowRowRef", true);
  context->storage->WriteBoolean("XSLPreviewShowUserExt", false);
  // Level 1 reads both XSL preview options from storage, and the settings level is expected to be
  // back at 0 afterwards.
  preview.ReloadSettings(1, 0);
  EXPECT_TRUE(preview.ShowRowRef());
  EXPECT_FALSE(preview.ShowUserExt());
  EXPECT_EQ(preview.SettingsLevel(), 0);
  context->storage->WriteBoolean("XSLPreviewShowRowRef", false);
  // The stored value is now false, so a true left after this reload shows that level 2 read
  // nothing.
  preview.ReloadSettings(2, 0);
  EXPECT_TRUE(preview.ShowRowRef()) << "level 2 reads nothing";
}

TEST_F(FramesTest, MissingTemplateFailsWithItsPath) {
  auto document = TISDocument::Create(path, context);
  // The templates folder points at a path that does not exist, so the render must throw with the
  // missing template's file name in its message.
  ScopedEnv templates("VELNOR_TEMPLATES_DIR", dir.File("nowhere"));
  TISDocXSLDocumentPreview preview;
  preview.SetContext(context);
  try {
    preview.SetDocument(document);
    FAIL() << "rendered without a template";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("default-5.0.xsl"), std::string::npos) << error.what();
  }
}

// The fixed object name keys the placement as Form_TestDlg, and the 200 by 100 start size is what
// malformed values must leave in place.
class PlacementForm : public TISDOCCustomForm {
 public:
  PlacementForm() {
    setObjectName("TestDlg");
    resize(200, 100);
  }
};

TEST_F(FramesTest, DialogPlacementRestoresSizeAndIgnoresMalformedValues) {
  // Each case pairs a stored placement with the height and width expected after show. Only a full
  // four-number value is applied, read as left, top, height, width, so 300,400 gives height 300
  // and width 400.
  struct Case {
    const char* stored;
    int height, width;
  } cases[] = {
      {"10,20,300,400", 300, 400},
      {"10,20", 100, 200},
      {"10,20,abc,x", 100, 200},
      {"", 100, 200},
  };
  for (const Case& c : cases) {
    auto store = std::make_shared<TMemoryFormStorage>();
    // The empty case writes no key at all, so the form keeps its constructed size.
    if (*c.stored) store->WriteString("Form_TestDlg", c.stored);
    PlacementForm form;
    form.SetFormStorage(store);
    form.show();
    EXPECT_EQ(form.height(), c.height) << c.stored;
    EXPECT_EQ(form.width(), c.width) << c.stored;
    // After resize(250, 150) the width is 250 and the height 150, which SavePlacement stores as
    // ...,150,250.
    form.resize(250, 150);
    form.SavePlacement();
    const std::string saved = store->ReadString("Form_TestDlg", "");
    EXPECT_NE(saved.find(",150,250"), std::string::npos) << "left, top, height, width: " << saved;
  }
}

}  // namespace
}  // namespace velnor::test
