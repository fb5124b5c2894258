#include "app/UiTestSupport.h"

#include <gtest/gtest.h>

#include "app/uVelnorApplication.h"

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

}  // namespace velnor::test
