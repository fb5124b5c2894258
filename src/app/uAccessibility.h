// What assistive technologies get from the window: names for controls that show only an icon
// or stand next to their label, the page's content when a screen reader runs, and the verdict
// said once when a document opens.
#pragma once

#include <QString>

class QWidget;

namespace velnor {

// Whether the desktop says an assistive technology runs: org.a11y.Status (IsEnabled or
// ScreenReaderEnabled) on the session bus, or QT_LINUX_ACCESSIBILITY_ALWAYS_ON.
bool AssistiveTechnologyRunning();

// Before the browser engine starts: with an assistive technology running, the engine builds
// the accessibility tree of its pages (otherwise a page is an empty document node).
void PreparePageAccessibility();

// Names every control of the window and of the dialogs it opens that has none: the program's
// own names for the icon-only and structural ones (toolbar, tree, status area, tables), the
// text of the label beside a field (which becomes the field's buddy), else its tooltip. Again on
// every show, so dialogs and panels made later are named too. Tables and trees give Tab back to
// the window.
void InstallAccessibleNames(QWidget* window);
// Names the controls under root anew, in the current language.
void NameControls(QWidget* root);

// Says the verdict once: the status area takes it as its name, and assistive technologies are
// told that the name changed and that it is an alert.
void AnnounceVerdict(QWidget* statusArea, const QString& verdict);

}  // namespace velnor
