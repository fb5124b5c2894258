/*
 * Counts the pages of a PDF held in memory, and lays the pages of one in-memory PDF over the
 * matching pages of another, writing the result to a file with qpdf. Both functions read through
 * Load, which silences qpdf's warnings and parses the bytes without a file on disk.
 * OverlayPdfPages turns each overlay page into a form XObject and copies it into the base
 * document. It registers the form under an unused resource name and wraps the page's contents so
 * that the form is drawn over the trim box. Any qpdf exception becomes a false result with its
 * message.
 */
#include "core/uPdfOverlay.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <vector>

namespace velnor {

namespace {

void Load(QPDF& pdf, const char* name, const std::string& bytes) {
  pdf.setSuppressWarnings(true);
  pdf.processMemoryFile(name, bytes.data(), bytes.size());
}

}  // namespace

int PdfPageCount(const std::string& pdf) {
  try {
    QPDF document;
    Load(document, "page.pdf", pdf);
    return static_cast<int>(QPDFPageDocumentHelper(document).getAllPages().size());
  } catch (const std::exception&) {
    // -1 keeps an unreadable PDF apart from one that has no pages.
    return -1;
  }
}

bool OverlayPdfPages(const std::string& base, const std::string& overlay, const std::string& path,
                     std::string& error) {
  try {
    QPDF page;
    QPDF bands;
    Load(page, "page.pdf", base);
    Load(bands, "bands.pdf", overlay);
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(page).getAllPages();
    std::vector<QPDFPageObjectHelper> over = QPDFPageDocumentHelper(bands).getAllPages();
    // Page i of the overlay belongs to page i of the base, so differing counts are refused before
    // any page is changed.
    if (pages.size() != over.size()) {
      error = "page counts differ";
      return false;
    }
    for (size_t i = 0; i < pages.size(); ++i) {
      // The form XObject belongs to the overlay document; copyForeignObject brings it, with what
      // it refers to, into the base document so the page can refer to it.
      QPDFObjectHandle form = page.copyForeignObject(over[i].getFormXObjectForPage());
      QPDFObjectHandle object = pages[i].getObjectHandle();
      QPDFObjectHandle resources = object.getKey("/Resources");
      if (!resources.isDictionary()) {
        resources = QPDFObjectHandle::newDictionary();
        object.replaceKey("/Resources", resources);
      }
      if (!resources.getKey("/XObject").isDictionary())
        resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
      int suffix = 0;
      // The name starts with /Bands and is one that no resource of the page already uses, so an
      // existing XObject is never replaced.
      const std::string name = resources.getUniqueResourceName("/Bands", suffix);
      resources.getKey("/XObject").replaceKey(name, form);
      // The returned operators draw the form scaled into the trim box under the name it was just
      // registered as.
      const std::string place =
          pages[i].placeFormXObject(form, name, pages[i].getTrimBox().getArrayAsRectangle());
      // The page's own drawing in its own graphics state, the bands on top.
      pages[i].addPageContents(QPDFObjectHandle::newStream(&page, "q\n"), true);
      // The true flag puts the first stream before the existing contents and false puts the second
      // after them. The leading newline keeps "Q" from running into the page's last token, and the
      // first "Q" undoes whatever graphics state the page left changed before the bands draw.
      pages[i].addPageContents(QPDFObjectHandle::newStream(&page, "\nQ\nq\n" + place + "\nQ\n"), false);
    }
    QPDFWriter writer(page, path.c_str());
    // Object streams are generated when writing, and the file gets a real /ID rather than a fixed
    // one.
    writer.setStaticID(false);
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

}  // namespace velnor
