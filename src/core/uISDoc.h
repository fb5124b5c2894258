// One loaded ISDOC document: a plain .isdoc file, the invoice inside an .isdocx archive or the
// invoice embedded in an ISDOC.PDF,
// version-checked, validated against its schema and business rules, and kept as a tree.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "core/iISDoc.h"
#include "core/uXMLUtils.h"
#include "core/uPdfReader.h"
#include "core/uZipReader.h"

namespace velnor {

// The entry of an ISDOC archive that holds the invoice: the root-level ".isdoc" entry that
// manifest.xml names, when it names one that exists; otherwise the first root-level ".isdoc"
// entry in directory order. -1 when there is none. When an ISDOC manifest (its root in the
// manifest namespace) names nothing usable (a missing entry, a path outside the archive root,
// another kind of file, or no name at all), fails the manifest schema (templates'
// isdoc-manifest.xsd), declares a DTD or is too large to read, finding says so in a translated
// text and the first root-level entry is taken; a manifest.xml that is no ISDOC manifest is
// passed over. Throws EISDocument when an ISDOC manifest is there but the schema is not.
int MainDocumentEntry(const TZipReader& archive, std::string* finding = nullptr);

class TISDocument : public virtual IISDocumentInternals,
                    public std::enable_shared_from_this<TISDocument> {
  struct PrivateTag {};

 public:
  // Loads the document at path. A path that does not exist adds a message to the context's
  // list and throws EISDocument. A failed check shows the error preview through the
  // context's message list and throws EAbort (or EISDocument when the context asks for
  // errors); a version newer than the newest supported one calls onNewerVersion.
  static std::shared_ptr<TISDocument> Create(const std::string& path, IVelnorContextPtr context,
                                             TNewerVersionCallback onNewerVersion = nullptr,
                                             const std::string& name = "");
  // Use Create; the object is usable only once Create has loaded it.
  TISDocument(PrivateTag, IVelnorContextPtr context, TNewerVersionCallback onNewerVersion,
              const std::string& name);
  ~TISDocument() override;

  // IISDocument: loading and raw content.
  std::string FileName() override { return fileName_; }
  std::string DocumentFileName() override { return documentFileName_; }
  DOMDocument XMLDocument() override;
  std::string Version() override;
  void Load() override;
  bool IsPlainFile() override { return archive_ == nullptr; }
  void SaveToFile(const std::string& path, bool keepExisting) override;
  void SaveToStream(std::ostream& stream) override;
  std::string GetName() override { return name_; }
  void SetName(const std::string& value) override { name_ = value; }
  std::string GetXML() override { return xml_; }
  void SetXML(const std::string& value) override { xml_ = value; }
  bool Validate(const std::string& file, int& line, std::string& errorText) override;

  // IISDocument: invoice content (defined with the invoice node classes).
  int DocumentType() override;
  std::string ID() override;
  std::string UUID() override;
  std::string IssuingSystem() override;
  TDateTime IssueDate() override;
  TDateTime TaxPointDate() override;
  std::string Note() override;
  std::shared_ptr<IISDocOrderReferenceIterator> OrderReferences() override;
  std::shared_ptr<IISDocDeliveryNoteReferenceIterator> DeliveryNoteReferences() override;
  std::string LocalCurrencyCode() override;
  std::string ForeignCurrencyCode() override;
  double CurrRate() override;
  double RefCurrRate() override;
  std::shared_ptr<IISDocOriginalDocumentReference> OriginalDocumentReference() override;
  std::shared_ptr<IISDocSupplementIterator> Supplements() override;
  std::shared_ptr<IISDocParty> AccountingSupplierParty() override;
  std::shared_ptr<IISDocParty> SellerSupplierParty() override;
  std::shared_ptr<IISDocParty> AccountingCustomerParty() override;
  std::shared_ptr<IISDocParty> BuyerCustomerParty() override;
  std::shared_ptr<IISDocParty> Delivery() override;
  std::shared_ptr<IISDocInvoiceLineIterator> InvoiceLines() override;
  std::shared_ptr<IISDocNonTaxedDepositIterator> NonTaxedDeposits() override;
  std::shared_ptr<IISDocTaxedDepositIterator> TaxedDeposits() override;
  std::shared_ptr<IISDocTaxTotal> TaxTotal() override;
  std::shared_ptr<IISDocLegalMonetaryTotal> LegalMonetaryTotal() override;
  std::shared_ptr<IISDocPaymentMeans> PaymentMeans() override;
  std::shared_ptr<IISDocSignatureNodeIterator> Signatures() override;
  bool IsLocalCurrency() override;
  std::string VATApplicable() override;
  std::string ElectronicPossibilityAgreementReference() override;
  std::string SubDocumentType() override;
  std::string SubDocumentTypeOrigin() override;
  std::string EgovFlag() override;
  std::vector<std::string> EgovClassifiers() override;
  std::shared_ptr<IISDocContractReferenceIterator> ContractReferences() override;

  // IISDocumentInternals.
  // Throws std::logic_error for a plain file (callers ask IsPlainFile first).
  TEntryReader& Archive() override;
  bool AlwaysTrue() override { return true; }
  TNewerVersionCallback GetOnNewerVersion() override { return onNewerVersion_; }
  void SetOnNewerVersion(TNewerVersionCallback callback) override {
    onNewerVersion_ = std::move(callback);
  }
  IVelnorContextPtr GetContext() override { return context_; }
  void SetContext(IVelnorContextPtr context) override { context_ = std::move(context); }

  // The validation stages, usable on their own.
  // Runs the rules of the version on the document; errorText receives the rendered report.
  bool CheckRules(const DOMDocument& dom, const std::string& version, std::string& errorText);
  // Renders an SVRL report into the text of the failed rules; true when none failed.
  bool RenderReport(std::string& text);
  // mode: 0 source and stylesheet are files, 1 source text and stylesheet file, 2 source
  // file and stylesheet text, 3 both texts.
  static bool Transform(int mode, const std::string& source, const std::string& stylesheet,
                        std::string& result);
  // Adds the finding of a failed (or test-passed) validation of the copy in file.
  void ReportValidationError(const std::string& file, int line, const std::string& errorText);
  // Stops with the update callback or the silent abort for a version newer than supported;
  // reports a file without a version.
  void CheckVersion(const std::string& file, bool callbackAllowed);

  // Whether a tree was loaded (false for an archive without a root-level invoice).
  bool HasTree() const { return xmlDocument_ && xmlDocument_->hasTree(); }
  // The open archive or PDF, or null for a plain file.
  TEntryReader* ArchiveReader() const { return archive_.get(); }
  // The open PDF, or null when the document is no ISDOC.PDF.
  TPdfReader* PdfReader() const { return pdf_; }

 private:
  void LoadPlainFile();
  void OpenArchive();
  void OpenPdf();
  void LoadFromStream(const std::string& data);
  void LoadFromMemory(std::string buffer);
  // Ends the load after a finding was added: EISDocument with the first message when the
  // context asks for errors, otherwise the error preview and the silent abort.
  [[noreturn]] void FailWithPreview();
  // The version check on a version already read: a missing one ends the load with its
  // finding, a newer one calls the callback or aborts.
  void CheckParsedVersion(const std::string& version, bool callbackAllowed);
  // The schema used for a document version (the newest one under the test switch).
  std::string ValidationVersion(const std::string& documentVersion);
  // The schema file of a version; throws EISDocument when it is missing.
  static std::string SchemaPathFor(const std::string& version);
  static void ReportParseError(const xml::ParseError& error, int& line, std::string& errorText);
  // Both validation stages on a parsed tree.
  bool ValidateTree(const DOMDocument& dom, const std::string& schema, const std::string& version,
                    const std::string* source, int& line, std::string& errorText);
  void AddMessage(int kind, const std::string& text, const std::string& version,
                  const std::string& document);

  std::string fileName_;
  std::string documentFileName_;
  std::unique_ptr<TEntryReader> archive_;
  TPdfReader* pdf_ = nullptr;  // archive_ when it is a PDF
  DOMDocument xmlDocument_;
  std::string name_;
  std::string xml_;
  IVelnorContextPtr context_;
  TNewerVersionCallback onNewerVersion_;
};

}  // namespace velnor
