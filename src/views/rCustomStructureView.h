// The base of the views listing a document's structure: the bound document.
#pragma once

#include "core/iISDoc.h"
#include "views/rCustomFrame.h"

namespace velnor {

class TISDocCustomStructureView : public TISDocCustomFrame {
  Q_OBJECT

 public:
  explicit TISDocCustomStructureView(QWidget* parent = nullptr);

  // The same reference does nothing; another one (or none) is kept and DocumentChanged runs.
  void SetDocument(const IISDocumentPtr& document);
  const IISDocumentPtr& Document() const { return document_; }

  virtual void DocumentChanged() {}
  // A new context forgets the document.
  void ContextChanged() override;

 private:
  IISDocumentPtr document_;
};

}  // namespace velnor
