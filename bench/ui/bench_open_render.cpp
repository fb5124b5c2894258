// Starts the program's window on a document and ends as soon as its page has been loaded;
// prints the time of the transformation alone. Run by bench/open-to-render.sh.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>

#include "app/fVelnor.h"
#include "app/uVelnorApplication.h"
#include "settings/qt/uQtFormStorage.h"
#include "views/rXSLDocPreview.h"
#include "views/uWebView.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_open_render FILE\n");
    return 2;
  }
  velnor::PrepareApplication();
  velnor::TVelnorApplication app(argc, argv);
  QTemporaryDir dir;
  auto storage = std::make_shared<velnor::TQtFormStorage>(dir.filePath("Velnor.conf").toStdString());
  storage->WriteString("TestMode", "0");
  storage->WriteString("XSLPreviewShowOptions", "2");
  velnor::TVelnorForm form(storage);
  form.show();
  int status = 1;
  QTimer::singleShot(0, [&] {
    form.OpenDocument(argv[1]);
    velnor::TISDocXSLDocumentPreview* preview = form.DocumentPreview();
    auto finish = [&, preview] {
      // The transformation on its own, for its share of the whole.
      auto start = std::chrono::steady_clock::now();
      preview->BuildHtml();
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      std::printf("transform_ms %.1f\n", ms);
      std::fflush(stdout);
      status = 0;
      app.quit();
    };
    if (preview->Browser()->IsLoaded()) {
      finish();
    } else {
      QObject::connect(preview->Browser(), &velnor::TWebView::pageReady, &app, finish);
    }
  });
  app.exec();
  return status;
}
