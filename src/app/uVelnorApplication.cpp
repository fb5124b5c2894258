#include "app/uVelnorApplication.h"

#include <QMessageBox>
#include <unistd.h>

#include "app/fVelnor.h"
#include "app/uAccessibility.h"
#include "core/uExceptions.h"
#include "settings/qt/uQtFormStorage.h"
#include "settings/uFunc.h"
#include "views/uImage.h"
#include "views/uWebView.h"

namespace velnor {

namespace {
TVelnorApplication::ErrorHandler& Handler() {
  static TVelnorApplication::ErrorHandler handler;
  return handler;
}
}  // namespace

TVelnorApplication::TVelnorApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Velnor"));
  setOrganizationName(QStringLiteral("Velnor"));
  setApplicationDisplayName(QStringLiteral("Velnor"));
  setDesktopFileName(QStringLiteral("velnor"));
}

bool TVelnorApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const EAbort&) {
    // The user has been told already.
  } catch (const std::exception& error) {
    ShowError(error.what());
  } catch (...) {
    ShowError("Unknown error");
  }
  return false;
}

void TVelnorApplication::SetErrorHandler(ErrorHandler handler) { Handler() = std::move(handler); }

void TVelnorApplication::ShowError(const std::string& text) {
  if (Handler()) {
    Handler()(text);
    return;
  }
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Velnor"), QString::fromStdString(text),
                  QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

QString DocumentArgument(const QStringList& arguments) {
  return arguments.size() == 2 ? arguments.at(1) : QString();
}

void PrepareApplication() {
  // The browser engine refuses to start its sandbox as root; a root session still gets a view.
  if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  RegisterVelnorScheme();
  EnsureIconResources();
}

int RunVelnor(int argc, char** argv, const std::function<void(TVelnorForm&)>& started) {
  PrepareApplication();
  TVelnorApplication app(argc, argv);
  PreparePageAccessibility();  // needs the session bus, and comes before the first page
  SetMessageBoxHandler([](const std::string& text) {
    QMessageBox::information(QApplication::activeWindow(), QStringLiteral("Velnor"),
                             QString::fromStdString(text));
  });
  auto storage = std::make_shared<TQtFormStorage>();
  TVelnorForm form(storage);
  form.show();
  if (started) started(form);
  const QString document = DocumentArgument(QCoreApplication::arguments());
  if (!document.isEmpty()) form.PostOpenDocument(document.toStdString());
  return app.exec();
}

}  // namespace velnor
