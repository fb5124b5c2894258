// The application object: every exception that reaches the event loop is shown in one error
// box (the silent abort never), and the window stays usable.
#pragma once

#include <QApplication>
#include <functional>
#include <ostream>
#include <string>

namespace velnor {

class TVelnorApplication : public QApplication {
  Q_OBJECT

 public:
  TVelnorApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;

  // Where the error texts go; the default shows the error box. Tests record them instead.
  using ErrorHandler = std::function<void(const std::string&)>;
  static void SetErrorHandler(ErrorHandler handler);
  // details: the technical text, under the box's details.
  static void ShowError(const std::string& text, const std::string& details = "");
};

// A failure that stops nothing (a side file not written): a box that does not halt the work.
void ShowProblemBox(const std::string& text, const std::string& details);

// --version and --help: prints the answer and gives true when the arguments ask one of them.
bool AnswerCommandLine(const QStringList& arguments, std::ostream& out);

// The document named on the command line (program name first): exactly one argument is a
// path; none or more name nothing (empty).
QString DocumentArgument(const QStringList& arguments);

// Settings that must be in place before the application object exists.
void PrepareApplication();

class TVelnorForm;

// The program from its entry: the application, the main window on the user's settings, and the
// document named on the command line. started sees the window once it is shown, before the
// event loop runs (the open-to-render benchmark watches it from there).
int RunVelnor(int argc, char** argv, const std::function<void(TVelnorForm&)>& started = nullptr);

}  // namespace velnor
