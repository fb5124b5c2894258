#include "app/UiTestSupport.h"

#include "app/uVelnorApplication.h"

namespace velnor::test {

QApplication& UiApp() {
  static int argc = 1;
  static char arg0[] = "velnor-test";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = [] {
    PrepareApplication();
    return new TVelnorApplication(argc, argv);
  }();
  return *app;
}

bool WaitFor(QSignalSpy& spy, int count, int timeoutMs) {
  while (spy.count() < count) {
    if (!spy.wait(timeoutMs)) return spy.count() >= count;
  }
  return true;
}

}  // namespace velnor::test
