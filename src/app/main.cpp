// Program entry: the application, the main window, and the document named on the command line.
#include <QCoreApplication>
#include <QMessageBox>
#include <QStringList>
#include <memory>

#include "app/fVelnor.h"
#include "app/uVelnorApplication.h"
#include "settings/qt/uQtFormStorage.h"
#include "settings/uFunc.h"

int main(int argc, char** argv) {
  velnor::PrepareApplication();
  velnor::TVelnorApplication app(argc, argv);
  velnor::SetMessageBoxHandler([](const std::string& text) {
    QMessageBox::information(QApplication::activeWindow(), QStringLiteral("Velnor"),
                             QString::fromStdString(text));
  });
  auto storage = std::make_shared<velnor::TQtFormStorage>();
  velnor::TVelnorForm form(storage);
  form.show();
  const QString document = velnor::DocumentArgument(QCoreApplication::arguments());
  if (!document.isEmpty()) form.PostOpenDocument(document.toStdString());
  return app.exec();
}
