/*
 * Starts the program and keeps exceptions that reach the event loop from ending it. RunVelnor
 * answers --help or --version without building anything; otherwise it sets process-wide settings,
 * creates the application, installs the message and problem handlers, shows the main window and
 * asks it to open the command-line document before entering the event loop.
 * TVelnorApplication::notify turns every escaping exception except EAbort into one error through
 * ShowError. ShowError hands the error to the installed handler when there is one, and shows a
 * modal box otherwise.
 */
#include "app/uVelnorApplication.h"

#include <QMessageBox>
#include <unistd.h>

#include <iostream>

#include "app/fVelnor.h"
#include "app/uAccessibility.h"
#include "core/uExceptions.h"
#include "settings/qt/uQtFormStorage.h"
#include "settings/iVelnor.h"
#include "settings/uFunc.h"
#include "settings/uTranslate.h"
#include "settings/uUserFiles.h"
#include "views/uImage.h"
#include "views/uWebView.h"

namespace velnor {

namespace {
// Shared by SetErrorHandler and ShowError; it stays empty until a handler is set, and while empty
// ShowError shows the box.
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
    // Library and system texts never reach the box itself: a translated sentence, the
    // technical text under its details.
    std::string details;
    const std::string text = UserErrorText(error, &details);
    ShowError(text, details);
  } catch (...) {
    ShowError(Translate("Došlo k neočekávané chybě."));
  }
  // After a caught exception Qt is told the event was not handled, and the loop carries on.
  return false;
}

void TVelnorApplication::SetErrorHandler(ErrorHandler handler) { Handler() = std::move(handler); }

void TVelnorApplication::ShowError(const std::string& text, const std::string& details) {
  // A set handler receives only the text; the details are dropped on this path.
  if (Handler()) {
    Handler()(text);
    return;
  }
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Velnor"), QString::fromStdString(text),
                  QMessageBox::Ok, QApplication::activeWindow());
  if (!details.empty()) box.setDetailedText(QString::fromStdString(details));
  // exec blocks in a nested event loop until the box is closed.
  box.exec();
}

void ShowProblemBox(const std::string& text, const std::string& details) {
  // Not modal to the work under way: the document goes on loading and showing.
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Velnor"),
                              QString::fromStdString(text), QMessageBox::Ok,
                              QApplication::activeWindow());
  // Nothing keeps the pointer, so the box deletes itself when closed; open returns at once, unlike
  // exec.
  box->setAttribute(Qt::WA_DeleteOnClose);
  if (!details.empty()) box->setDetailedText(QString::fromStdString(details));
  box->open();
}

bool AnswerCommandLine(const QStringList& arguments, std::ostream& out) {
  if (arguments.contains(QStringLiteral("--version"))) {
    out << "Velnor " << kProgramVersion << "\n";
    return true;
  }
  if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
    out << "Usage: velnor [FILE]\n"
           "\n"
           "Shows an ISDOC invoice (.isdoc), archive (.isdocx) or ISDOC.PDF with the findings of\n"
           "its check and the verdict on its signatures. Without FILE the window opens empty.\n"
           "\n"
           "  --help, -h   print this help and exit\n"
           "  --version    print the program's version and exit\n"
           "\n"
           "The error log is kept in $XDG_STATE_HOME/Velnor (by default ~/.local/state/Velnor),\n"
           "the settings in ~/.config/Velnor. velnor-check(1) checks documents without a window.\n";
    return true;
  }
  return false;
}

QString DocumentArgument(const QStringList& arguments) {
  // Example: {"velnor", "a.isdoc"} gives "a.isdoc"; {"velnor"} or three entries give an empty
  // string.
  return arguments.size() == 2 ? arguments.at(1) : QString();
}

void PrepareApplication() {
  // The browser engine refuses to start its sandbox as root; a root session still gets a view.
  if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
  // Qt honours this attribute only when it is set before the application object exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  RegisterVelnorScheme();
  EnsureIconResources();
}

int RunVelnor(int argc, char** argv, const std::function<void(TVelnorForm&)>& started) {
  QStringList arguments;
  // The program name is left out here, while DocumentArgument below expects it first, so it is
  // given QCoreApplication::arguments instead.
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  // Answered before the application object is created, so these options need no window system.
  if (AnswerCommandLine(arguments, std::cout)) return 0;
  PrepareApplication();
  TVelnorApplication app(argc, argv);
  PreparePageAccessibility();  // needs the session bus, and comes before the first page
  SetMessageBoxHandler([](const std::string& text) {
    QMessageBox::information(QApplication::activeWindow(), QStringLiteral("Velnor"),
                             QString::fromStdString(text));
  });
  SetProblemHandler(ShowProblemBox);
  auto storage = std::make_shared<TQtFormStorage>();
  TVelnorForm form(storage);
  form.show();
  // started runs after the window is shown and before the document is requested and the loop
  // starts.
  if (started) started(form);
  const QString document = DocumentArgument(QCoreApplication::arguments());
  if (!document.isEmpty()) form.PostOpenDocument(document.toStdString());
  // The form and the application live in this frame until exec returns.
  return app.exec();
}

}  // namespace velnor
