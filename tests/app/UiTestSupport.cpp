#include "app/UiTestSupport.h"

#include "app/uVelnorApplication.h"

namespace velnor::test {

QApplication& UiApp() {
  static int argc = 1;
  static char arg0[] = "velnor-test";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = [] {
    // A window that checks for updates on its own talks to a closed local port, never the
    // real update server; tests that want a server name their own in the settings.
    if (qEnvironmentVariableIsEmpty("VELNOR_UPDATE_BASE_URL"))
      qputenv("VELNOR_UPDATE_BASE_URL", "http://127.0.0.1:9/");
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
