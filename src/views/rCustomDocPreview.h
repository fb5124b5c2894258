// A preview bound to one loaded document.
#pragma once

#include "core/iISDoc.h"
#include "views/rCustomPreview.h"

namespace velnor {

class TISDocCustomDocumentPreview : public TISDocCustomPreview {
  Q_OBJECT

 public:
  explicit TISDocCustomDocumentPreview(QWidget* parent = nullptr);

  // The same reference does nothing; another one (or none) is kept and DocumentChanged runs.
  void SetDocument(const IISDocumentPtr& document);
  const IISDocumentPtr& Document() const { return document_; }

  virtual void DocumentChanged() {}

  // A new context forgets the document.
  void ContextChanged() override;
  // Only a document whose invoice is an ".isdoc" file without a folder part can be exported.
  bool CanExport() override;
  void ExportToPath() override;

 private:
  IISDocumentPtr document_;
};

}  // namespace velnor
