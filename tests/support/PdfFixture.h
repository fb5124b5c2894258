// ISDOC.PDF files made at test time with qpdf: pages of text, embedded files listed in /AF
// and the name tree as asked, XMP metadata with a PDF/A claim, signature fields, encryption.
//
//   velnor::test::PdfSpec spec;
//   spec.files.push_back(velnor::test::InvoiceFile(xml));
//   velnor::test::WritePdf(dir.File("a-isdoc.pdf"), spec);
#pragma once

#include <string>
#include <vector>

namespace velnor::test {

struct PdfFile {
  std::string key;           // name tree key; "" keeps the file out of the name tree
  std::string f;             // /F, left out when ""
  std::string uf;            // /UF, left out when ""
  std::string relationship;  // /AFRelationship, left out when ""
  std::string subtype = "text/xml";
  std::string content;
  bool inAF = true;
  long long declaredSize = -1;  // /Params /Size; -1 writes the true size
  std::string modDate;          // /Params /ModDate, left out when ""
};

struct PdfSpec {
  int pages = 1;
  std::string pdfaPart = "3";  // "" writes no XMP metadata
  std::string pdfaConformance = "A";
  std::vector<PdfFile> files;
  std::vector<std::string> signers;  // one signature field per item, its /V /Name ("" none)
  std::vector<std::string> signatureContents;  // /Contents of the same fields (DER CMS), if any
  std::string userPassword;          // with encrypt, AES-256 with these passwords
  bool encrypt = false;
};

// The invoice as an ISDOC.PDF writer embeds it: "invoice.isdoc" as key, /F and /UF.
PdfFile InvoiceFile(const std::string& xml, const std::string& relationship = "Alternative");
// Throws std::runtime_error when qpdf fails.
void WritePdf(const std::string& path, const PdfSpec& spec);
// Bytes deflated as a /FlateDecode stream holds them.
std::string Deflate(const std::string& bytes);

}  // namespace velnor::test
