/*
 * Binds a preview to one document. SetDocument stores it and calls DocumentChanged, a context
 * change clears it, and export is offered only for a bare ".isdoc" file name and then handed to
 * the context.
 */
#include "views/rCustomDocPreview.h"

#include <strings.h>

namespace velnor {

TISDocCustomDocumentPreview::TISDocCustomDocumentPreview(QWidget* parent)
    : TISDocCustomPreview(parent) {}

void TISDocCustomDocumentPreview::SetDocument(const IISDocumentPtr& document) {
  if (document == document_) return;
  document_ = document;
  DocumentChanged();
}

void TISDocCustomDocumentPreview::ContextChanged() {
  TISDocCustomPreview::ContextChanged();
  SetDocument(nullptr);
}

bool TISDocCustomDocumentPreview::CanExport() {
  if (!document_) return false;
  const std::string name = document_->DocumentFileName();
  // A slash or backslash anywhere counts as a folder part, so export is refused.
  if (name.find_first_of("/\\") != std::string::npos) return false;
  const std::string ext = ".isdoc";
  // The name must be longer than the extension, so ".isdoc" alone fails; the comparison ignores
  // case, so "A.ISDOC" passes.
  return name.size() > ext.size() &&
         strcasecmp(name.c_str() + name.size() - ext.size(), ext.c_str()) == 0;
}

void TISDocCustomDocumentPreview::ExportToPath() {
  if (Context()) Context()->ExportToPath();
}

}  // namespace velnor
