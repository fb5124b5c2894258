// The document-level accessors of the invoice content. Each one asks for the tree first, so
// an archive without an invoice fails here with the loader's error.
#include "core/uISDoc.h"
#include "invoice/uISDocInvoice.h"
#include "invoice/uISDocSupplement.h"

namespace velnor {

namespace {

// Every accessor starts from the document node, so the paths below are absolute and begin at
// /isd:Invoice; nothing is cached here, each call selects again.
DOMNode Root(TISDocument& document) {
  return document.XMLDocument()->documentNode();
}

// Wraps the node an absolute path selects in a T; OriginalDocumentReference tests such a result
// with IsNull before trying a second path.
template <class T>
std::shared_ptr<T> Child(TISDocument& document, const char* xpath) {
  return SelectNodeObject<T>(Root(document), xpath);
}
// Same start as Child, but SelectNodesIterator yields a T for every matching node rather than one.
template <class T>
std::shared_ptr<T> All(TISDocument& document, const char* xpath) {
  return SelectNodesIterator<T>(Root(document), xpath);
}

}  // namespace

int TISDocument::DocumentType() {
  return NodeInteger(Root(*this), "/isd:Invoice/isd:DocumentType", 1);
}
std::string TISDocument::ID() {
  return NodeText(Root(*this), "/isd:Invoice/isd:ID");
}
std::string TISDocument::UUID() {
  return NodeText(Root(*this), "/isd:Invoice/isd:UUID");
}
std::string TISDocument::IssuingSystem() {
  return NodeText(Root(*this), "/isd:Invoice/isd:IssuingSystem");
}
TDateTime TISDocument::IssueDate() {
  return NodeDate(Root(*this), "/isd:Invoice/isd:IssueDate");
}
TDateTime TISDocument::TaxPointDate() {
  return NodeDate(Root(*this), "/isd:Invoice/isd:TaxPointDate");
}
std::string TISDocument::VATApplicable() {
  return NodeText(Root(*this), "/isd:Invoice/isd:VATApplicable");
}
std::string TISDocument::ElectronicPossibilityAgreementReference() {
  return NodeText(Root(*this), "/isd:Invoice/isd:ElectronicPossibilityAgreementReference");
}
std::string TISDocument::SubDocumentType() {
  return NodeText(Root(*this), "/isd:Invoice/isd:SubDocumentType");
}
std::string TISDocument::SubDocumentTypeOrigin() {
  return NodeText(Root(*this), "/isd:Invoice/isd:SubDocumentTypeOrigin");
}
std::string TISDocument::EgovFlag() {
  return NodeText(Root(*this), "/isd:Invoice/isd:EgovFlag");
}
// Each classifier's own text is kept in document order, "." selecting the item itself; when the
// selection gives an empty handle the vector stays empty.
std::vector<std::string> TISDocument::EgovClassifiers() {
  std::vector<std::string> classifiers;
  if (DOMNodeList list =
          NodeSelectAll(Root(*this), "/isd:Invoice/isd:EgovClassifiers/isd:EgovClassifier")) {
    for (int i = 0; i < list->length(); ++i) classifiers.push_back(NodeText(list->item(i), "."));
  }
  return classifiers;
}
std::string TISDocument::Note() {
  return NodeText(Root(*this), "/isd:Invoice/isd:Note");
}

IISDocOrderReferenceIteratorPtr TISDocument::OrderReferences() {
  return All<TISDocOrderReferenceIterator>(*this,
                                           "/isd:Invoice/isd:OrderReferences/isd:OrderReference");
}
IISDocDeliveryNoteReferenceIteratorPtr TISDocument::DeliveryNoteReferences() {
  return All<TISDocDeliveryNoteReferenceIterator>(
      *this, "/isd:Invoice/isd:DeliveryNoteReferences/isd:DeliveryNoteReference");
}

std::string TISDocument::LocalCurrencyCode() {
  return NodeText(Root(*this), "/isd:Invoice/isd:LocalCurrencyCode");
}
std::string TISDocument::ForeignCurrencyCode() {
  return NodeText(Root(*this), "/isd:Invoice/isd:ForeignCurrencyCode");
}
// Both exchange rates fall back to 1 rather than 0.
double TISDocument::CurrRate() {
  return NodeFloat(Root(*this), "/isd:Invoice/isd:CurrRate", 1);
}
double TISDocument::RefCurrRate() {
  return NodeFloat(Root(*this), "/isd:Invoice/isd:RefCurrRate", 1);
}

// ISDOC 6 (and 5.3 optionally) lists the original documents; the first one answers.
IISDocOriginalDocumentReferencePtr TISDocument::OriginalDocumentReference() {
  // The direct child is tried first; only when it is null is the list form read, and that second
  // result is returned even if it is null as well, so callers still have to test IsNull.
  auto single =
      Child<TISDocOriginalDocumentReference>(*this, "/isd:Invoice/isd:OriginalDocumentReference");
  if (!single->IsNull()) return single;
  return Child<TISDocOriginalDocumentReference>(
      *this, "/isd:Invoice/isd:OriginalDocumentReferences/isd:OriginalDocumentReference");
}

IISDocContractReferenceIteratorPtr TISDocument::ContractReferences() {
  return All<TISDocContractReferenceIterator>(
      *this, "/isd:Invoice/isd:ContractReferences/isd:ContractReference");
}

// Only an archive carries the supplements it lists; a plain file's list names nothing.
IISDocSupplementIteratorPtr TISDocument::Supplements() {
  DOMNode root = Root(*this);
  DOMNodeList list;
  // The query is skipped rather than filtered: for a plain file list stays a default-constructed
  // handle.
  if (!IsPlainFile()) list = NodeSelectAll(root, "/isd:Invoice/isd:SupplementsList/isd:Supplement");
  // shared_from_this gives the iterator shared ownership of the document, so this must be called
  // on a document already held by a std::shared_ptr; otherwise it throws std::bad_weak_ptr.
  return std::make_shared<TISDocSupplementIterator>(std::move(list), shared_from_this());
}

IISDocPartyPtr TISDocument::AccountingSupplierParty() {
  return Child<TISDocParty>(*this, "/isd:Invoice/isd:AccountingSupplierParty");
}
IISDocPartyPtr TISDocument::SellerSupplierParty() {
  return Child<TISDocParty>(*this, "/isd:Invoice/isd:SellerSupplierParty");
}
IISDocPartyPtr TISDocument::AccountingCustomerParty() {
  return Child<TISDocParty>(*this, "/isd:Invoice/isd:AccountingCustomerParty");
}
IISDocPartyPtr TISDocument::BuyerCustomerParty() {
  return Child<TISDocParty>(*this, "/isd:Invoice/isd:BuyerCustomerParty");
}
IISDocPartyPtr TISDocument::Delivery() {
  return Child<TISDocParty>(*this, "/isd:Invoice/isd:Delivery");
}

IISDocInvoiceLineIteratorPtr TISDocument::InvoiceLines() {
  return All<TISDocInvoiceLineIterator>(*this, "/isd:Invoice/isd:InvoiceLines/isd:InvoiceLine");
}
IISDocNonTaxedDepositIteratorPtr TISDocument::NonTaxedDeposits() {
  return All<TISDocNonTaxedDepositIterator>(
      *this, "/isd:Invoice/isd:NonTaxedDeposits/isd:NonTaxedDeposit");
}
IISDocTaxedDepositIteratorPtr TISDocument::TaxedDeposits() {
  return All<TISDocTaxedDepositIterator>(*this, "/isd:Invoice/isd:TaxedDeposits/isd:TaxedDeposit");
}
IISDocTaxTotalPtr TISDocument::TaxTotal() {
  return Child<TISDocTaxTotal>(*this, "/isd:Invoice/isd:TaxTotal");
}
IISDocLegalMonetaryTotalPtr TISDocument::LegalMonetaryTotal() {
  return Child<TISDocLegalMonetaryTotal>(*this, "/isd:Invoice/isd:LegalMonetaryTotal");
}
IISDocPaymentMeansPtr TISDocument::PaymentMeans() {
  return Child<TISDocPaymentMeans>(*this, "/isd:Invoice/isd:PaymentMeans");
}
IISDocSignatureNodeIteratorPtr TISDocument::Signatures() {
  return All<TISDocSignatureNodeIterator>(*this, "/isd:Invoice/dsig:Signature");
}

// True when no foreign currency code is given or both codes are equal; each call reads both codes
// anew from the tree.
bool TISDocument::IsLocalCurrency() {
  return IsLocalCurrencyPair(LocalCurrencyCode(), ForeignCurrencyCode());
}

}  // namespace velnor
