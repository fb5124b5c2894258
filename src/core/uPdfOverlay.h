// Laying one PDF's pages over another's: the header and footer of a printed page over the page
// the browser engine made, so that the page keeps its text and vector lines.
#pragma once

#include <string>

namespace velnor {

// The number of pages of the PDF held in memory; -1 when it cannot be read.
int PdfPageCount(const std::string& pdf);

// Writes base with page i of overlay laid over its page i (as a form XObject, scaled into the
// page's box) to path. Both must have the same number of pages. False, with a short technical
// reason in error, when a PDF cannot be read or the file cannot be written.
bool OverlayPdfPages(const std::string& base, const std::string& overlay, const std::string& path,
                     std::string& error);

}  // namespace velnor
