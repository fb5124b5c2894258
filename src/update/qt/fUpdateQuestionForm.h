// The question shown for a document newer than the program supports: it explains why the
// document cannot be shown and offers an update check.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

namespace velnor {

class TVelnorUpdate;

class TUpdateQuestionForm : public QDialog {
  Q_OBJECT

 public:
  // The document's file name is kept but not shown.
  TUpdateQuestionForm(TVelnorUpdate* update, const std::string& documentVersion,
                      const std::string& fileName, QWidget* parent = nullptr);

  void TranslateTexts();
  QString MessageText() const;
  const std::string& FileName() const { return fileName_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void btnOKClick();

  TVelnorUpdate* update_;
  std::string documentVersion_;
  std::string newestVersion_;
  std::string fileName_;
  QLabel* lblMessage_ = nullptr;
  QPushButton* btnOK_ = nullptr;
  QPushButton* btnCancel_ = nullptr;
};

// Shows the question window-modal on the parent and returns at once; the dialog deletes
// itself when closed.
TUpdateQuestionForm* ShowUpdateQuestionForm(TVelnorUpdate* update, const std::string& documentVersion,
                                            const std::string& fileName, QWidget* parent);

}  // namespace velnor
