// The program from its own entry on a document, until the document's page has finished
// loading; then, outside the measured span, the time of the transformation alone, and with
// $BENCH_HTML_OUT set the page itself written there (for the bare view to load the same).
// Run by bench/open-to-render.sh.
#include <QApplication>
#include <QFile>
#include <chrono>
#include <cstdio>

#include "BenchLaunch.h"
#include "app/fVelnor.h"
#include "app/uVelnorApplication.h"
#include "views/rXSLDocPreview.h"
#include "views/uWebView.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_open_render FILE\n");
    return 2;
  }
  return velnor::RunVelnor(argc, argv, [](velnor::TVelnorForm& form) {
    QObject::connect(&form, &velnor::TVelnorForm::documentOpened, &form, [&form] {
      velnor::TISDocXSLDocumentPreview* preview = form.DocumentPreview();
      auto finish = [preview] {
        velnor::bench::PrintReady();
        std::printf("view_size %dx%d\n", preview->Browser()->width(), preview->Browser()->height());
        if (const QString out = qEnvironmentVariable("BENCH_HTML_OUT"); !out.isEmpty()) {
          QFile file(out);
          if (file.open(QIODevice::WriteOnly)) file.write(preview->Browser()->Html());
        }
        // The transformation on its own, for its share of the whole.
        auto start = std::chrono::steady_clock::now();
        preview->BuildHtml();
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("transform_ms %.1f\n", ms);
        std::fflush(stdout);
        qApp->quit();
      };
      if (preview->Browser()->IsLoaded()) {
        finish();
      } else {
        QObject::connect(preview->Browser(), &velnor::TWebView::pageReady, &form, finish,
                         Qt::SingleShotConnection);
      }
    }, Qt::SingleShotConnection);
  });
}
