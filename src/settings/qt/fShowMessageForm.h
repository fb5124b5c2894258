// The program's small message window; here its non-modal "please wait" form.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

class QLabel;

namespace velnor {

// Shows a non-modal window with the text and paints it before returning, so that the user
// sees it while the caller works; the caller destroys it when done.
std::unique_ptr<QWidget> ShowWaitMessage(QWidget* owner, const std::string& text);

}  // namespace velnor
