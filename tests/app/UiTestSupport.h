// The one application object of a window-test process, and waiting on signals.
#pragma once

#include <QApplication>
#include <QSignalSpy>

namespace velnor::test {

// The program's own application object, created on first use and kept for the process
// (the browser engine's set-up must come before it).
QApplication& UiApp();

// Waits until the spy has seen count signals, running the event loop; false on timeout.
bool WaitFor(QSignalSpy& spy, int count = 1, int timeoutMs = 30000);

}  // namespace velnor::test
