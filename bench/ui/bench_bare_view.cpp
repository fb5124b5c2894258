// The yardstick: a bare browser view that loads a ready HTML file and ends when it is loaded.
//   bench_bare_view FILE.html [WIDTHxHEIGHT]   (the size of the program's page view)
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>
#include <cstdio>

#include "BenchLaunch.h"

int main(int argc, char** argv) {
  int width = 1024, height = 768;
  if (argc != 2 && (argc != 3 || std::sscanf(argv[2], "%dx%d", &width, &height) != 2)) {
    std::fprintf(stderr, "usage: bench_bare_view FILE.html [WIDTHxHEIGHT]\n");
    return 2;
  }
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QWebEngineView view;
  view.resize(width, height);
  view.show();
  int status = 1;
  QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool ok) {
    velnor::bench::PrintReady();
    status = ok ? 0 : 1;
    app.quit();
  });
  view.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
  app.exec();
  return status;
}
