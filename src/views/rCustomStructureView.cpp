/*
 * Keeps the structure view's document. SetDocument calls DocumentChanged on a new reference, and
 * any context change resets the document to none.
 */
#include "views/rCustomStructureView.h"

namespace velnor {

TISDocCustomStructureView::TISDocCustomStructureView(QWidget* parent) : TISDocCustomFrame(parent) {}

void TISDocCustomStructureView::SetDocument(const IISDocumentPtr& document) {
  if (document == document_) return;
  document_ = document;
  DocumentChanged();
}

void TISDocCustomStructureView::ContextChanged() {
  TISDocCustomFrame::ContextChanged();
  SetDocument(nullptr);
}

}  // namespace velnor
