// The base of the previews of one supplement: the info panel on top, opening the supplement
// with the desktop's program and saving it under a chosen name.
#pragma once

#include <QByteArray>
#include <string>
#include <vector>

#include "invoice/iISDocInvoice.h"
#include "views/rCustomPreview.h"

class QLabel;

namespace velnor {

class TISDocSupplementInfoFrame;

// What follows the last backslash, slash or colon of a declared name.
std::string SupplementNamePart(const std::string& fileName);
// The declared name made harmless for use as the end of a file name of ours: no folder part,
// no control characters, never "." or ".."; empty when nothing usable is left.
std::string SafeSupplementName(const std::string& fileName);
// A new file in the temporary folder, created by us, whose name ends in the supplement's own
// name (so its type and program are the supplement's); with a list the name is recorded there.
std::string NewSupplementCopyName(const std::string& fileName, std::vector<std::string>* list);
// Which preview a supplement gets, by the extension of its name (letter case aside).
enum class TPreviewKind { NestedArchive, NestedDocument, Picture, Pdf, Text, Other };
TPreviewKind PreviewKindFor(const std::string& fileName);
// Opens the file with the desktop's program; when that fails, tells the user which file it is.
void OpenWithDesktop(QWidget* parent, const std::string& path);

class TISDocSupplementPreview : public TISDocCustomPreview {
  Q_OBJECT

 public:
  explicit TISDocSupplementPreview(QWidget* parent = nullptr);

  void SetSupplement(const IISDocSupplementPtr& supplement);
  const IISDocSupplementPtr& Supplement() const { return supplement_; }
  TISDocSupplementInfoFrame* InfoFrame() const;

  virtual void SupplementChanged() {}
  virtual void OpenSupplement();
  virtual void SaveSupplement();

  void ContextChanged() override;
  bool CanSaveAs() override { return exists_; }
  bool CanOpenAs() override { return exists_; }
  // Whether the archive holds the bound supplement (asked once: every failing ask is recorded
  // as one more finding, and the commands ask several times a second).
  bool Exists() const { return exists_; }
  bool HasSupplement() override { return supplement_ != nullptr; }
  void SaveAs() override;
  void OpenAs() override;
  // Extracts to a new file of ours that is left for the program it is handed to.
  std::string GetSupplementFileName(bool extract) override;

  // The text shown instead of the content (a damaged file, a missing supplement); empty: none.
  QString PreviewMessage() const;

 protected:
  // The supplement's bytes, read from the archive into memory; false (and the reason shown in
  // the preview area) when the archive cannot give them.
  bool ReadSupplement(QByteArray& bytes);
  // The common start of SupplementChanged: clears the old message and reads the bound
  // supplement; without one, or when it is missing or unreadable, hides the content, says why
  // and answers false.
  bool ReadForDisplay(QWidget* content, QByteArray& bytes);
  // Shows a text in the middle of the preview area instead of the content; empty hides it.
  void SetPreviewMessage(const QString& text);
  // Double click on the content: open, or tell that the supplement is missing.
  void ContentDoubleClicked();

 private:
  IISDocSupplementPtr supplement_;
  bool exists_ = false;
  QLabel* lblMessage_ = nullptr;
};

}  // namespace velnor
