// The example archive's PDF delivery note as our own PDF preview reads it: its font travels
// with the file, so Qt PDF gives back every letter the generator wrote.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPdfDocument>
#include <QProcess>
#include <QStringList>

#include "app/UiTestSupport.h"
#include "core/uZipReader.h"
#include "support/TestSupport.h"

namespace velnor::test {
namespace {

QString Words(const QString& text) { return text.simplified(); }

TEST(ExampleDeliveryNote, QtPdfGivesBackEveryLineTheGeneratorWrote) {
  UiApp();
  std::string pdf;
  TZipReader archive(std::string(VELNOR_BIN_DIR) + "/example/velnor-example.isdocx");
  ASSERT_TRUE(archive.Extract("dodaci-list.pdf", pdf));
  EXPECT_NE(pdf.find("/FontFile2"), std::string::npos) << "the font program is in the file";

  QProcess generator;
  generator.start("python3", {QString(VELNOR_SOURCE_DIR) + "/templates/example/make_example.py",
                              "--delivery-note-text"});
  ASSERT_TRUE(generator.waitForFinished(60000));
  const QStringList lines =
      QString::fromUtf8(generator.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 10);

  QByteArray bytes = QByteArray::fromStdString(pdf);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument document;
  document.load(&buffer);
  ASSERT_EQ(document.status(), QPdfDocument::Status::Ready);
  ASSERT_EQ(document.pageCount(), 1);
  const QString text = Words(document.getAllText(0).text());
  for (const QString& line : lines) EXPECT_TRUE(text.contains(Words(line))) << line.toStdString() << "\n" << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf8("Kancelářské potřeby"))) << text.toStdString();

  // The page is drawn with the text on it, not left blank.
  const QImage page = document.render(0, QSize(595, 842));
  int dark = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) dark += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
  EXPECT_GT(dark, 2000);
}

}  // namespace
}  // namespace velnor::test
