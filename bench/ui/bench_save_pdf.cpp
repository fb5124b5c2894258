// "Save as PDF" of a long invoice: the engine's PDF with the header and footer laid over it
// against the page-picture path that printing uses (and that saving used before): each page
// rendered at 300 dpi and drawn into a PDF. Wall-clock time, since most of the work happens in
// the browser engine's own processes; the best of a few runs of each, taken in turn.
//   bench_save_pdf FILE.isdoc   (bench/save-pdf.sh makes the 1,000-line invoice and runs it)
// Target: the searchable PDF takes at most as long as the picture path.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPrinter>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "core/XmlService.h"
#include "core/uISDoc.h"
#include "core/uXMLUtils.h"
#include "support/TestSupport.h"
#include "views/uPagePrinter.h"
#include "views/uWebView.h"

using namespace velnor;

namespace {

// Runs start(done) and the event loop until done is called; the wall time in ms, -1 on failure.
double Timed(const std::function<void(std::function<void(bool)>)>& start) {
  QEventLoop loop;
  bool ok = false;
  QElapsedTimer timer;
  timer.start();
  start([&](bool result) {
    ok = result;
    loop.quit();
  });
  QTimer::singleShot(600000, &loop, &QEventLoop::quit);
  loop.exec();
  return ok ? static_cast<double>(timer.elapsed()) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_save_pdf FILE.isdoc\n");
    return 2;
  }
  RegisterVelnorScheme();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);

  auto context = test::TestContext::Create();
  auto document = TISDocument::Create(argv[1], context);
  const std::string sheet = TemplatesDir() + "/cs/default-" + ViewTemplateVersionFor(document->Version()) + ".xsl";
  std::string html;
  DOMDocument dom = document->XMLDocument();
  if (!dom || !xml::XsltTemplate::cachedFile(sheet)->transform(*dom, {}, html)) {
    std::fprintf(stderr, "the page could not be made from %s\n", argv[1]);
    return 2;
  }
  TWebView view;
  view.resize(1024, 768);
  view.show();
  {
    QEventLoop loop;
    QObject::connect(&view, &TWebView::pageReady, &loop, &QEventLoop::quit);
    view.SetHtml(QByteArray::fromStdString(html));
    loop.exec();
  }

  TDefaultPrintOptions options;
  options.SetDefaults();
  test::TempDir dir;
  const std::string text = dir.File("searchable.pdf"), pictures = dir.File("pictures.pdf");
  const int runs = 3;
  double searchable = 1e18, picture = 1e18;
  for (int i = 0; i < runs; ++i) {
    const double a = Timed([&](auto done) { SavePageAsPdf(&view, options, text, "bench", done); });
    const double b = Timed([&](auto done) {
      auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
      printer->setOutputFormat(QPrinter::PdfFormat);
      printer->setOutputFileName(QString::fromStdString(pictures));
      printer->setPageSize(QPageSize(QPageSize::A4));
      PrintPage(&view, options, printer, done);
    });
    if (a < 0 || b < 0) {
      std::fprintf(stderr, "a PDF could not be written\n");
      return 2;
    }
    searchable = std::min(searchable, a);
    picture = std::min(picture, b);
  }
  const bool met = searchable <= picture;
  std::printf("Save as PDF, %s (best wall time of %d runs)\n", argv[1], runs);
  std::printf("  engine PDF + header/footer overlay  %8.0f ms  %9ju bytes\n", searchable,
              static_cast<uintmax_t>(std::filesystem::file_size(text)));
  std::printf("  page pictures at 300 dpi            %8.0f ms  %9ju bytes\n", picture,
              static_cast<uintmax_t>(std::filesystem::file_size(pictures)));
  std::printf("  ratio %.2f (target <= 1.00): %s\n", searchable / picture, met ? "met" : "not met");
  return met ? 0 : 1;
}
