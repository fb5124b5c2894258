// The one application object of a window-test process, waiting on signals, and the base of the
// tests that drive the main window over a settings file of their own.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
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

  TempDir dir;
  std::string settingsFile;
  std::unique_ptr<TVelnorForm> form;
  std::vector<std::string> errors, messages;
};

}  // namespace velnor::test
