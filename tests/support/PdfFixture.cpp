/*
 * Writes small PDF files for tests with qpdf: WritePdf builds pages of text, optional PDF/A
 * metadata, embedded files and signature fields from a PdfSpec, then saves the file. InvoiceFile
 * fills a PdfFile for an ISDOC attachment, and Deflate compresses each embedded file's bytes. Any
 * exception raised while building or writing comes back as a runtime_error whose message starts
 * with "WritePdf: ".
 */
#include "support/PdfFixture.h"

#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <stdexcept>

namespace velnor::test {

namespace {

// Prefixes the slash that qpdf expects at the start of a name.
QPDFObjectHandle Name(const std::string& name) {
  return QPDFObjectHandle::newName("/" + name);
}

// A PDF text string built by qpdf from UTF-8 text.
QPDFObjectHandle Utf8(const std::string& text) {
  return QPDFObjectHandle::newUnicodeString(text);
}

// An XMP packet that only declares the PDF/A part and conformance in the pdfaid namespace.
std::string Xmp(const std::string& part, const std::string& conformance) {
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">"
         "<pdfaid:part>" +
         part + "</pdfaid:part><pdfaid:conformance>" + conformance +
         "</pdfaid:conformance></rdf:Description>\n</rdf:RDF></x:xmpmeta>\n"
         "<?xpacket end=\"w\"?>";
}

}  // namespace

PdfFile InvoiceFile(const std::string& xml, const std::string& relationship) {
  PdfFile file;
  // The name-tree key, /F and /UF all name the attachment invoice.isdoc.
  file.key = file.f = file.uf = "invoice.isdoc";
  file.relationship = relationship;
  file.content = xml;
  return file;
}

std::string Deflate(const std::string& bytes) {
  std::string out;
  // The deflater writes into sink, which appends to out; finish flushes both stages, and without
  // it the output would be incomplete.
  Pl_String sink("deflated", nullptr, out);
  Pl_Flate flate("deflate", &sink, Pl_Flate::a_deflate);
  flate.write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  flate.finish();
  return out;
}

void WritePdf(const std::string& path, const PdfSpec& spec) {
  try {
    QPDF pdf;
    pdf.emptyPDF();
    // One indirect font object, shared by every page as /F1.
    QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    QPDFPageDocumentHelper pages(pdf);
    for (int i = 0; i < spec.pages; ++i) {
      // Each page shows 40 lines of text, one per ' operator, stepping down 14 points per line
      // from the start at 72 760.
      std::string content = "BT /F1 12 Tf 72 760 Td 14 TL\n";
      for (int line = 0; line < 40; ++line)
        content += "(Faktura FV-1, strana " + std::to_string(i + 1) + ", radek " +
                   std::to_string(line + 1) + ") '\n";
      content += "ET\n";
      QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
          "<< /Type /Page /MediaBox [0 0 595 842] /Resources << /Font << >> >> >>"));
      page.getKey("/Resources").getKey("/Font").replaceKey("/F1", font);
      page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
      pages.addPage(QPDFPageObjectHelper(page), false);
    }
    QPDFObjectHandle root = pdf.getRoot();
    if (!spec.pdfaPart.empty()) {
      QPDFObjectHandle xmp =
          QPDFObjectHandle::newStream(&pdf, Xmp(spec.pdfaPart, spec.pdfaConformance));
      xmp.getDict().replaceKey("/Type", Name("Metadata"));
      xmp.getDict().replaceKey("/Subtype", Name("XML"));
      root.replaceKey("/Metadata", xmp);
    }
    QPDFObjectHandle af = QPDFObjectHandle::newArray();
    QPDFObjectHandle names = QPDFObjectHandle::newArray();
    for (const PdfFile& file : spec.files) {
      QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf);
      // The data is already deflated, so it is stored as given, with a FlateDecode filter and no
      // decode parameters.
      stream.replaceStreamData(Deflate(file.content), Name("FlateDecode"),
                               QPDFObjectHandle::newNull());
      QPDFObjectHandle dict = stream.getDict();
      dict.replaceKey("/Type", Name("EmbeddedFile"));
      if (!file.subtype.empty()) dict.replaceKey("/Subtype", Name(file.subtype));
      QPDFObjectHandle params = QPDFObjectHandle::newDictionary();
      // A negative declaredSize means the real length of the uncompressed content; any other value
      // is written as it stands.
      params.replaceKey("/Size", QPDFObjectHandle::newInteger(
                                     file.declaredSize >= 0 ? file.declaredSize
                                                            : static_cast<long long>(file.content.size())));
      if (!file.modDate.empty()) params.replaceKey("/ModDate", Utf8(file.modDate));
      dict.replaceKey("/Params", params);
      QPDFObjectHandle spec_ = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
      spec_.replaceKey("/Type", Name("Filespec"));
      if (!file.f.empty()) spec_.replaceKey("/F", QPDFObjectHandle::newString(file.f));
      if (!file.uf.empty()) spec_.replaceKey("/UF", Utf8(file.uf));
      if (!file.relationship.empty()) spec_.replaceKey("/AFRelationship", Name(file.relationship));
      QPDFObjectHandle ef = QPDFObjectHandle::newDictionary();
      // Both /F and /UF of /EF point to the same stream.
      ef.replaceKey("/F", stream);
      ef.replaceKey("/UF", stream);
      spec_.replaceKey("/EF", ef);
      // inAF and key decide independently whether the file is listed in the catalogue's /AF array
      // and in the /EmbeddedFiles name array, whose key and file pairs keep the order of
      // spec.files.
      if (file.inAF) af.appendItem(spec_);
      if (!file.key.empty()) {
        names.appendItem(Utf8(file.key));
        names.appendItem(spec_);
      }
    }
    // Empty collections leave /AF and /Names out of the catalogue.
    if (af.getArrayNItems() > 0) root.replaceKey("/AF", af);
    if (names.getArrayNItems() > 0) {
      QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
      tree.replaceKey("/Names", names);
      QPDFObjectHandle nameDict = QPDFObjectHandle::newDictionary();
      nameDict.replaceKey("/EmbeddedFiles", tree);
      root.replaceKey("/Names", nameDict);
    }
    if (!spec.signers.empty()) {
      QPDFObjectHandle fields = QPDFObjectHandle::newArray();
      int n = 0;
      for (const std::string& signer : spec.signers) {
        // Each signer gets a signature value with a zeroed byte range and fixed contents, replaced
        // by signatureContents[n] when that entry exists and is not empty.
        QPDFObjectHandle value = QPDFObjectHandle::parse(
            "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /ETSI.CAdES.detached "
            "/ByteRange [0 0 0 0] /Contents <3000> >>");
        if (!signer.empty()) value.replaceKey("/Name", Utf8(signer));
        if (static_cast<size_t>(n) < spec.signatureContents.size() &&
            !spec.signatureContents[n].empty())
          value.replaceKey("/Contents", QPDFObjectHandle::newString(spec.signatureContents[n]));
        QPDFObjectHandle field = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        field.replaceKey("/FT", Name("Sig"));
        // n is raised here, after the contents lookup, so signatureContents[0] belongs to the
        // field Podpis1.
        field.replaceKey("/T", QPDFObjectHandle::newString("Podpis" + std::to_string(++n)));
        field.replaceKey("/V", pdf.makeIndirectObject(value));
        fields.appendItem(field);
      }
      QPDFObjectHandle form = QPDFObjectHandle::newDictionary();
      form.replaceKey("/Fields", fields);
      form.replaceKey("/SigFlags", QPDFObjectHandle::newInteger(3));
      root.replaceKey("/AcroForm", form);
    }
    QPDFWriter writer(pdf, path.c_str());
    // A static file identifier keeps /ID the same from run to run.
    writer.setStaticID(true);
    writer.setCompressStreams(true);
    if (spec.encrypt) {
      // Revision 6 encryption with the spec's user password, a fixed owner password and every
      // permission allowed.
      writer.setR6EncryptionParameters(spec.userPassword.c_str(), "vlastnik", true, true, true,
                                       true, true, true, qpdf_r3p_full, true);
    }
    writer.write();
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("WritePdf: ") + e.what());
  }
}

}  // namespace velnor::test
