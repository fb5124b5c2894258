// The one application object of a window-test process, waiting on signals, and the base of the
// tests that drive the main window over a settings file of their own.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/fVelnor.h"
#include "support/TestSupport.h"

namespace velnor {
class TWebView;
}

namespace velnor::test {

// The program's own application object, created on first use and kept for the process
// (the browser engine's set-up must come before it).
QApplication& UiApp();

// Waits until the spy has seen count signals, running the event loop; false on timeout.
bool WaitFor(QSignalSpy& spy, int count = 1, int timeoutMs = 30000);

// Waits until the view has loaded its page (at once when it already has).
void WaitForPage(TWebView* view);

// A main window over its own settings file in a temporary folder. The errors and message boxes
// the program would show are recorded instead. The settings start with the test switch (which
// keeps the notifications at home and sets none of the real ones) and an error log in the folder.
class WindowTest : public ::testing::Test {
 protected:
  using SettingValues = std::vector<std::pair<std::string, std::string>>;

  void SetUp() override;
  void TearDown() override;

  void WriteSettings(const SettingValues& values);
  // The settings file as it is on disk, after the window's store has written what it holds.
  std::string SettingsText();

  // A new window over the settings file, not yet shown; it replaces the previous one.
  TVelnorForm& MakeForm(bool restore = true);
  // A new window over the settings file, shown.
  TVelnorForm& NewForm(bool restore = true);
  // Opens the document in the window and waits until its page has been loaded.
  void OpenAndWait(const std::string& path);
  // Runs the window's action (enabled first), as the menu does.
  void Trigger(const char* action);

  // Runs the action on the next modal window, from inside the loop that the window runs.
  template <typename Dialog>
  void OnNextModal(std::function<void(Dialog*)> action) {
    modalDriver = std::make_unique<QTimer>();
    modalDriver->setInterval(0);
    QObject::connect(modalDriver.get(), &QTimer::timeout, [this, action] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->isVisible()) return;
      modalDriver->stop();
      auto* dialog = qobject_cast<Dialog*>(modal);
      if (!dialog) {
        ADD_FAILURE() << "unexpected modal window " << modal->metaObject()->className();
        modal->close();
        return;
      }
      action(dialog);
    });
    modalDriver->start();
  }

  TempDir dir;
  std::string settingsFile;
  std::unique_ptr<TVelnorForm> form;
  std::unique_ptr<QTimer> modalDriver;
  std::vector<std::string> errors, messages;
};

}  // namespace velnor::test
