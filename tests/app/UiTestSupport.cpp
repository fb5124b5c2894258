#include "app/UiTestSupport.h"

#include <execinfo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include "app/uVelnorApplication.h"
#include "settings/qt/uQtFormStorage.h"
#include "settings/uFunc.h"
#include "views/rXSLDocPreview.h"
#include "views/uWebView.h"

namespace velnor::test {

namespace {

QApplication* gApp = nullptr;

// The application goes at the end of the process the way the program's own does: the browser
// engine then shuts its helper processes down instead of leaving them behind.
class UiEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    if (!gApp) return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete gApp;
    gApp = nullptr;
  }
};

[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment);

// A window test that crashes prints where, so that a rare crash on another machine can be traced.
// Only async-signal-safe calls; the signal is then raised again with its default action.
void PrintBacktraceAndDie(int signal) {
  static const char header[] = "\n*** test_app crashed; backtrace:\n";
  [[maybe_unused]] const auto written = write(STDERR_FILENO, header, sizeof header - 1);
  void* frames[64];
  backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

[[maybe_unused]] const bool gCrashHandler = [] {
  void* warmUp[1];
  backtrace(warmUp, 1);  // loads the unwinder now, not inside the handler
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(signal, PrintBacktraceAndDie);
  return true;
}();

}  // namespace

QApplication& UiApp() {
  static int argc = 1;
  static char arg0[] = "velnor-test";
  static char* argv[] = {arg0, nullptr};
  if (!gApp) {
    PrepareApplication();
    gApp = new TVelnorApplication(argc, argv);
  }
  return *gApp;
}

bool WaitFor(QSignalSpy& spy, int count, int timeoutMs) {
  while (spy.count() < count) {
    if (!spy.wait(timeoutMs)) return spy.count() >= count;
  }
  return true;
}

void WaitForPage(TWebView* view) {
  if (view->IsLoaded()) return;
  QSignalSpy ready(view, &TWebView::pageReady);
  ASSERT_TRUE(WaitFor(ready));
}

void WindowTest::SetUp() {
  UiApp();
  TVelnorApplication::SetErrorHandler([this](const std::string& text) { errors.push_back(text); });
  SetMessageBoxHandler([this](const std::string& text) { messages.push_back(text); });
  settingsFile = dir.File("Velnor.conf");
  WriteSettings({{"TestMode", "0"}, {"AllowWriteErrorLogFileName", dir.File("ISDOCLog.xml")}});
}

void WindowTest::TearDown() {
  modalDriver.reset();
  form.reset();
  TVelnorApplication::SetErrorHandler(nullptr);
  SetMessageBoxHandler(nullptr);
}

void WindowTest::WriteSettings(const SettingValues& values) {
  TQtFormStorage store(settingsFile);
  for (const auto& [name, value] : values) store.WriteString(name, value);
}

std::string WindowTest::SettingsText() {
  if (form) static_cast<TQtFormStorage&>(*form->Storage()).Sync();
  return ReadFile(settingsFile);
}

TVelnorForm& WindowTest::MakeForm(bool restore) {
  // The new window reads the settings before the one it replaces goes.
  form = std::make_unique<TVelnorForm>(std::make_shared<TQtFormStorage>(settingsFile), restore);
  return *form;
}

TVelnorForm& WindowTest::NewForm(bool restore) {
  MakeForm(restore).show();
  return *form;
}

void WindowTest::OpenAndWait(const std::string& path) {
  form->OpenDocument(path);
  ASSERT_NE(form->DocumentPreview(), nullptr) << (errors.empty() ? "" : errors.front());
  WaitForPage(form->DocumentPreview()->Browser());
}

void WindowTest::Trigger(const char* action) {
  form->ActionManagerUpdate();
  ASSERT_TRUE(form->Action(action)->isEnabled()) << action;
  form->Action(action)->trigger();
}

}  // namespace velnor::test
