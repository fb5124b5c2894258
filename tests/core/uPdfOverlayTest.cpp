// One PDF's pages laid over another's, as Save as PDF lays the header and footer over the
// engine's page: each page gets the other's page as a form, drawn after its own content.
#include <gtest/gtest.h>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "core/uPdfOverlay.h"
#include "support/PdfFixture.h"
#include "support/TestSupport.h"

namespace velnor::test {
namespace {

std::string Pdf(TempDir& dir, const std::string& name, int pages) {
  PdfSpec spec;
  spec.pages = pages;
  spec.pdfaPart = "";
  const std::string path = dir.File(name);
  WritePdf(path, spec);
  return ReadFile(path);
}

TEST(PdfOverlay, EveryPageGetsItsBandsAndMismatchesFail) {
  TempDir dir;
  const std::string base = Pdf(dir, "base.pdf", 3);
  const std::string bands = Pdf(dir, "bands.pdf", 3);
  ASSERT_EQ(PdfPageCount(base), 3);
  std::string error;
  const std::string out = dir.File("out.pdf");
  ASSERT_TRUE(OverlayPdfPages(base, bands, out, error)) << error;
  const std::string written = ReadFile(out);
  EXPECT_EQ(PdfPageCount(written), 3);
  // Each page draws its form of the bands after its own content, in a graphics state of its own.
  QPDF pdf;
  pdf.processFile(out.c_str());
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    QPDFObjectHandle forms = page.getObjectHandle().getKey("/Resources").getKey("/XObject");
    ASSERT_TRUE(forms.isDictionary());
    std::string name;
    for (const std::string& key : forms.getKeys())
      if (key.rfind("/Bands", 0) == 0) name = key;
    ASSERT_FALSE(name.empty());
    EXPECT_TRUE(forms.getKey(name).isFormXObject());
    Pl_Buffer buffer("contents");
    page.pipeContents(&buffer);
    std::unique_ptr<Buffer> bytes(buffer.getBuffer());
    const std::string contents(reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize());
    EXPECT_EQ(contents.rfind("q\n", 0), 0u) << contents;
    const size_t drawn = contents.rfind(name + " Do");
    ASSERT_NE(drawn, std::string::npos) << contents;
    EXPECT_EQ(contents.find_first_not_of(" \nQ", drawn + name.size() + 3), std::string::npos) << "drawn last";
  }

  EXPECT_FALSE(OverlayPdfPages(base, Pdf(dir, "two.pdf", 2), dir.File("x.pdf"), error));
  EXPECT_EQ(error, "page counts differ");
  EXPECT_FALSE(OverlayPdfPages("not a pdf", bands, dir.File("y.pdf"), error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(PdfPageCount("not a pdf"), -1);
}

}  // namespace
}  // namespace velnor::test
