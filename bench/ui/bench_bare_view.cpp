// The yardstick: a bare browser view that loads a ready HTML file and ends when it is loaded.
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_bare_view FILE.html\n");
    return 2;
  }
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QWebEngineView view;
  view.resize(1024, 768);
  view.show();
  int status = 1;
  QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool ok) {
    status = ok ? 0 : 1;
    app.quit();
  });
  view.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
  app.exec();
  return status;
}
