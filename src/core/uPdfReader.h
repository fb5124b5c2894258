// Read-only access to an ISDOC.PDF: a PDF (ideally PDF/A-3) that carries the invoice as an
// embedded file, possibly with embedded supplements and signatures of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/uEntryReader.h"

namespace velnor {

// What the PDF says about one embedded file besides its name and size.
struct PdfEmbeddedFile {
  std::string key;           // its name in the /EmbeddedFiles name tree, "" when not there
  std::string f;             // /F of the /Filespec dictionary
  std::string uf;            // /UF of the /Filespec dictionary
  std::string relationship;  // /AFRelationship without the slash, "" when missing
  std::string subtype;       // /Subtype of the embedded stream without the slash
  bool inAF = false;         // listed in the catalogue's /AF array
  bool inNameTree = false;
};

class TPdfReader : public TEntryReader {
 public:
  // More embedded files than this make the PDF unreadable, as an archive bomb would.
  static constexpr int kMaxEntries = 1000;
  // The name an ISDOC.PDF gives its invoice.
  static constexpr const char* kInvoiceName = "invoice.isdoc";

  // Opens the file; an encrypted PDF only when its user password is empty. Throws
  // EISDocument with a translated text when the file is no readable PDF, is locked by a
  // password or carries too many embedded files. Entry names are the /Filespec dictionaries'
  // /UF (else /F, else the name tree key): names to show and compare, never paths.
  // Embedded files that hold (or inflate to) more than maxEntrySize bytes are refused.
  explicit TPdfReader(const std::string& path, std::uint64_t maxEntrySize = kMaxEntrySize);
  ~TPdfReader() override;
  using TEntryReader::Extract;
  bool Extract(int index, std::string& out, std::string* error = nullptr) const override;
  // "#ef=NAME" names the embedded file NAME; any other reference names nothing in a PDF.
  int SupplementEntry(const std::string& fileName) const override;

  const PdfEmbeddedFile& File(int index) const { return files_.at(index); }
  // The invoice: "invoice.isdoc" listed in /AF, else "invoice.isdoc" in the name tree, else
  // the only embedded ".isdoc" file. -1 with a translated finding when there is none or the
  // choice is ambiguous.
  int InvoiceEntry(std::string* finding = nullptr) const;
  // A finding, translated, when /AF and the name tree name different invoice.isdoc streams:
  // the reader of one and the reader of the other would see different invoices. "" else.
  std::string InvoiceConflict(int invoice) const;
  // pdfaid:part and pdfaid:conformance of the XMP metadata, "" when absent.
  const std::string& PdfaPart() const { return pdfaPart_; }
  const std::string& PdfaConformance() const { return pdfaConformance_; }
  // One item per signature field that holds a signature: the signer's name where the
  // signature says it (its /Name, else the common name of the signing certificate), "" else.
  const std::vector<std::string>& Signers() const { return signers_; }
  // The ways the PDF departs from ISDOC.PDF around the invoice at the index, translated:
  // no PDF/A-3, conformance level other than A, invoice outside /AF or the name tree, its
  // /AFRelationship, /UF against /F, its stream's /Subtype, and the file's name (fileName,
  // without folder) not ending in "-isdoc.pdf".
  std::vector<std::string> ConformanceFindings(int invoice, const std::string& fileName) const;
  // The note on the PDF's own signatures (none when it has none), translated.
  std::string SignatureNote() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint64_t maxEntrySize_;
  std::vector<PdfEmbeddedFile> files_;
  std::string pdfaPart_;
  std::string pdfaConformance_;
  std::vector<std::string> signers_;
};

// Whether the name ends in ".pdf", compared without case.
bool HasPdfExtension(const std::string& fileName);

}  // namespace velnor
