// The program's one message window, used three ways: a modal message whose check box suppresses
// it in future, a note that stays up while a piece of work runs, and a "please wait" note that
// the caller closes itself.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace velnor {

class TShowMessageForm : public QDialog {
  Q_OBJECT

 public:
  explicit TShowMessageForm(QWidget* owner);

  // The memo shows the text; with useLabel the label takes the memo's place instead.
  void SetText(const std::string& text, bool useLabel = false);
  // Hides the check box and OK, shrinking the window to end 24 pixels below the button's top.
  void HideControls();
  void TranslateTexts();

  QLabel* lblMessage = nullptr;
  QPlainTextEdit* memMessage = nullptr;
  QCheckBox* chkNotShowAnyMore = nullptr;
  QPushButton* btnOK = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void CenterOnOwner();
};

// Modal. Returns whether the window was closed with OK; only then does doNotShowAgain take the
// box's state, any other way of closing leaves it as it was.
bool ShowMessageWithCheck(QWidget* owner, const std::string& text, bool& doNotShowAgain);

// Shows the text (optionally without check box and OK), paints it, runs the work and closes the
// window when the work returns or throws; the work's exception goes on to the caller.
void ShowMessageWhile(QWidget* owner, const std::string& text, bool hideControls,
                      const std::function<void()>& work);

// Shows a non-modal window with the text and paints it before returning, so that the user
// sees it while the caller works; the caller destroys it when done.
std::unique_ptr<QWidget> ShowWaitMessage(QWidget* owner, const std::string& text);

}  // namespace velnor
