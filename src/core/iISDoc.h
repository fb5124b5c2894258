// Interfaces of a loaded document and of the message list.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "core/uXMLUtils.h"
#include "settings/iVelnor.h"

namespace velnor {

class TEntryReader;

// Invoice content interfaces (declared in invoice/iISDocInvoice.h).
class IISDocOrderReferenceIterator;
class IISDocDeliveryNoteReferenceIterator;
class IISDocOriginalDocumentReference;
class IISDocContractReferenceIterator;
class IISDocSupplementIterator;
class IISDocParty;
class IISDocInvoiceLineIterator;
class IISDocNonTaxedDepositIterator;
class IISDocTaxedDepositIterator;
class IISDocTaxTotal;
class IISDocLegalMonetaryTotal;
class IISDocPaymentMeans;
class IISDocSignatureNodeIterator;

// A list of findings; see uErrors.
class IISDocValidMessages {
 public:
  virtual ~IISDocValidMessages() = default;
  virtual int GetMaxKind() = 0;
  virtual void SetMaxKind(int value) = 0;
  virtual std::string GetText(int index) = 0;
  virtual int GetKind(int index) = 0;
  virtual std::string GetItem(int index) = 0;
  virtual int Add(int kind, const std::string& text, const std::string& document,
                  const std::string& documentVersion) = 0;
  virtual int Count() = 0;
  virtual void Clear() = 0;
  virtual int KindFromByte(int value) = 0;
  virtual int KindToInteger(int value) = 0;
  virtual int MaxKindValue() = 0;
  virtual void ShowErrorPreview(bool abort) = 0;
  virtual void ShowErrorPreviewIn(bool abort, void* parent) = 0;
  virtual void GetHTML(std::string& text) = 0;
  virtual std::string GetLogXML() = 0;
  virtual void GetRecordXML(int index, bool log, std::string& record) = 0;
  virtual std::string GetLastLogXML() = 0;
  virtual void GetExtraText(std::string& text) = 0;
  virtual void AppendToLog(const std::string& record) = 0;
  virtual std::string GetLogStylesheet() = 0;
  virtual std::string GetLastText() = 0;
  // A warning is shown with the findings but judges nothing: it changes no MaxKind and
  // makes no document fail (departures of an ISDOC.PDF from its format, for one).
  virtual int AddWarning(const std::string& text, const std::string& document,
                         const std::string& documentVersion) = 0;
  virtual bool IsWarning(int index) = 0;
};
using IISDocValidMessagesPtr = std::shared_ptr<IISDocValidMessages>;

class IISDocument;
using IISDocumentPtr = std::shared_ptr<IISDocument>;

// Called when the document is newer than the newest supported version.
using TNewerVersionCallback =
    std::function<void(const IISDocumentPtr& document, const std::string& documentVersion,
                       const std::string& documentFileName)>;

class IISDocument {
 public:
  virtual ~IISDocument() = default;
  virtual std::string FileName() = 0;
  virtual std::string DocumentFileName() = 0;
  // Throws EISDocument "Archiv neobsahuje doklad ve formátu ISDOC" for an archive without
  // a root-level invoice.
  virtual DOMDocument XMLDocument() = 0;
  virtual int DocumentType() = 0;
  virtual std::string Version() = 0;
  virtual std::string ID() = 0;
  virtual std::string UUID() = 0;
  virtual std::string IssuingSystem() = 0;
  virtual TDateTime IssueDate() = 0;
  virtual TDateTime TaxPointDate() = 0;
  virtual std::string Note() = 0;
  virtual std::shared_ptr<IISDocOrderReferenceIterator> OrderReferences() = 0;
  virtual std::shared_ptr<IISDocDeliveryNoteReferenceIterator> DeliveryNoteReferences() = 0;
  virtual std::string LocalCurrencyCode() = 0;
  virtual std::string ForeignCurrencyCode() = 0;
  virtual double CurrRate() = 0;
  virtual double RefCurrRate() = 0;
  virtual std::shared_ptr<IISDocOriginalDocumentReference> OriginalDocumentReference() = 0;
  virtual std::shared_ptr<IISDocSupplementIterator> Supplements() = 0;
  virtual std::shared_ptr<IISDocParty> AccountingSupplierParty() = 0;
  virtual std::shared_ptr<IISDocParty> SellerSupplierParty() = 0;
  virtual std::shared_ptr<IISDocParty> AccountingCustomerParty() = 0;
  virtual std::shared_ptr<IISDocParty> BuyerCustomerParty() = 0;
  virtual std::shared_ptr<IISDocParty> Delivery() = 0;
  virtual std::shared_ptr<IISDocInvoiceLineIterator> InvoiceLines() = 0;
  virtual std::shared_ptr<IISDocNonTaxedDepositIterator> NonTaxedDeposits() = 0;
  virtual std::shared_ptr<IISDocTaxedDepositIterator> TaxedDeposits() = 0;
  virtual std::shared_ptr<IISDocTaxTotal> TaxTotal() = 0;
  virtual std::shared_ptr<IISDocLegalMonetaryTotal> LegalMonetaryTotal() = 0;
  virtual std::shared_ptr<IISDocPaymentMeans> PaymentMeans() = 0;
  virtual std::shared_ptr<IISDocSignatureNodeIterator> Signatures() = 0;
  virtual void Load() = 0;
  virtual bool IsPlainFile() = 0;
  virtual void SaveToFile(const std::string& path, bool keepExisting) = 0;
  virtual void SaveToStream(std::ostream& stream) = 0;
  virtual std::string GetName() = 0;
  virtual void SetName(const std::string& value) = 0;
  virtual std::string GetXML() = 0;
  virtual void SetXML(const std::string& value) = 0;
  virtual bool IsLocalCurrency() = 0;
  virtual bool Validate(const std::string& file, int& line, std::string& errorText) = 0;
  // Since ISDOC 5.3, mandatory since 6.0.1: whether the document is subject to VAT ("true" or
  // "false" as written; empty when absent), and the reference to the agreement on electronic
  // invoices.
  virtual std::string VATApplicable() = 0;
  virtual std::string ElectronicPossibilityAgreementReference() = 0;
  // ISDOC 6: the finer document type from a code list and the keeper of that list (a document
  // gives both or neither); whether the state governs the document ("true" or "false" as
  // written, empty when absent); its classifiers for state accounting, in document order; the
  // related contracts listed in the header. Documents without them give empty results.
  virtual std::string SubDocumentType() = 0;
  virtual std::string SubDocumentTypeOrigin() = 0;
  virtual std::string EgovFlag() = 0;
  virtual std::vector<std::string> EgovClassifiers() = 0;
  virtual std::shared_ptr<IISDocContractReferenceIterator> ContractReferences() = 0;
};

class IISDocumentInternals : public virtual IISDocument {
 public:
  // Asserts that there is an archive.
  virtual TEntryReader& Archive() = 0;
  virtual bool AlwaysTrue() = 0;
  virtual TNewerVersionCallback GetOnNewerVersion() = 0;
  virtual void SetOnNewerVersion(TNewerVersionCallback callback) = 0;
  virtual IVelnorContextPtr GetContext() = 0;
  virtual void SetContext(IVelnorContextPtr context) = 0;
};

}  // namespace velnor
