// Node classes and typed iterators of the invoice model. Each object wraps one node of the
// live tree (or none) and reads its values at the moment of the call; nothing is cached.
#pragma once

#include "core/uXMLUtils.h"
#include "invoice/iISDocInvoice.h"

namespace velnor {

// The first node the path selects (or none), wrapped in the node class T.
template <class T>
std::shared_ptr<T> SelectNodeObject(const DOMNode& node, const char* xpath) {
  // NodeSelect yields the first match or no node, and T is built from that node either way, so the
  // result is never a null pointer. A path that matches nothing still gives an object, so a
  // missing element cannot be found by testing the pointer.
  return std::make_shared<T>(NodeSelect(node, xpath));
}
// Every node the path selects, in document order, behind the iterator class T.
template <class T>
std::shared_ptr<T> SelectNodesIterator(const DOMNode& node, const char* xpath) {
  // The whole match list goes to the iterator class T, which is never null either. An empty or
  // missing list is dealt with inside the iterator, where TISDocNodeIterator::Current wraps no
  // node when there is no list.
  return std::make_shared<T>(NodeSelectAll(node, xpath));
}

// Each node class inherits the TXMLNodeObject constructors, so it is built straight from the
// DOMNode that SelectNodeObject or an iterator passes. Its interface is a virtual base, so an
// interface reached along two inheritance paths is one subobject. Getters returning a Ptr type
// hand out further node objects, and PartyTaxSchemes returns an iterator type where PartyTaxScheme
// returns a single object.
class TISDocParty : public TXMLNodeObject, public virtual IISDocParty {
 public:
  using TXMLNodeObject::TXMLNodeObject;
  IISDocPartyIdentificationPtr PartyIdentification() override;
  std::string PartyName() override;
  IISDocPostalAddressPtr PostalAddress() override;
  IISDocPartyTaxSchemePtr PartyTaxScheme() override;
  IISDocRegisterIdentificationPtr RegisterIdentification() override;
  IISDocContactPtr Contact() override;
  IISDocPartyTaxSchemeIteratorPtr PartyTaxSchemes() override;
};

class TISDocPartyIdentification : public TXMLNodeObject, public virtual IISDocPartyIdentification {
 public:
  using TXMLNodeObject::TXMLNodeObject;
  std::string UserID() override;
  std::string CatalogFirmIdentification() override;
  std::string ID() override;
};

class TISDocPostalAddress : public TXMLNodeObject, public virtual IISDocPostalAddress {
 public:
  using TXMLNodeObject::TXMLNodeObject;
  std::string StreetName() override;
  std::string BuildingNumber() override;
  std::string CityName() override;
  std::string PostalZone() override;
  // Country returns a nested node object, whose TISDocCountry implementation gives the code and
  // the name as text.
  IISDocCountryPtr Country() override;
};

class TISDocCountry : public TXMLNodeObject, public virtual IISDocCountry {
 public:
  using TXMLNodeObject::TXMLNodeObject;
  std::string IdentificationCode() override;
  std::string Name() override;
};

class TISDocPartyTaxScheme : public TXMLNodeObject, public virtual IISDocPartyTaxScheme {
 public:
  using TXMLNodeObject::TXMLNodeObject;
  std::string CompanyID() override;
  std::string TaxScheme() override;
};

class TISDocRegisterIdentification : public TXMLNodeObject,
                                     public virtual IISDocRegisterIdentification {
 public:
  using TXMLNodeObject::TXMLNodeObject;
  std::string RegisterKeptAt() override;
  std::string RegisterFileRef() override;
  TDateTime RegisterDate() override;
};

class TISDocContact : public TXMLNodeObject, public virtual IISDocContact {
 public:
  using TXMLNodeObject::TXMLNodeObject;
  std::string Name() override;
  std::string Telephone() override;
  std::string ElectronicMail() override;
};

// OrderReference and DeliveryNoteReference return the interfaces of the two reference classes
// built on TISDocListedReference below. The quantity, amount, tax-category and item getters return
// the interfaces that TISDocQuantity, TISDocAmount, TISDocClassifiedTaxCategory and TISDocItem
// implement.
class TISDocInvoiceLine : public TXMLNodeObject, public virtual IISDocInvoiceLine {
 public:
  using TXMLNodeObject::TXMLNodeObject;
  std::string ID() override;
  IISDocOrderReferencePtr OrderReference() override;
  IISDocDeliveryNoteReferencePtr DeliveryNoteReference() override;
  IISDocQuantityPtr InvoicedQuantity() override;
  // Every amount getter returns the same amount interface, for which TISDocAmount overrides only
  // Value, a double. The Curr and plain variants are separate calls, each returning its own
  // object.
  IISDocAmountPtr LineExtensionAmountCurr() override;
  IISDocAmountPtr LineExtensionAmount() override;
  IISDocAmountPtr LineExtensionAmountTaxInclusiveCurr() override;
  IISDocAmountPtr LineExtensionAmountTaxInclusive() override;
  IISDocAmountPtr LineExtensionTaxAmount() override;
  IISDocAmountPtr UnitPrice() override;
  IISDocAmountPtr UnitPriceTaxInclusive() override;
  IISDocClassifiedTaxCategoryPtr ClassifiedTaxCategory() override;
  std::string Note() override;
  IISDocItemPtr Item() override;
};

// ISDOC 6 lists the orders and delivery notes in the header, each with an id, and a line's
// reference names one by "@ref" and adds only the line: such a line reference reads what it
// does not state itself from the listed reference it names.
class TISDocListedReference : public TXMLNodeObject {
 public:
  // node: the reference element; list: the path of the header's listed references.
  TISDocListedReference(DOMNode node, const char* list);

 protected:
  // The node the path selects below the reference, or below the listed one it names.
  DOMNode Pick(const std::string& xpath) const;

 private:
  // The header's listed reference that Pick falls back to, kept beside the node TXMLNodeObject
  // wraps.
  DOMNode listed_;
};

// The order and delivery-note references derive from TISDocListedReference instead of
// TXMLNodeObject, so the protected Pick is open to their getters.
class TISDocOrderReference : public TISDocListedReference, public virtual IISDocOrderReference {
 public:
  // It declares its own constructor because the base takes a second argument, the list path. The
  // default empty node lets an iterator build one over no node, and explicit stops a DOMNode from
  // converting to it silently.
  explicit TISDocOrderReference(DOMNode node = {});
  std::string SalesOrderID() override;
  std::string ExternalOrderID() override;
  std::string ID() override;
  TDateTime IssueDate() override;
  int OrderLine() override;
  std::string LineID() override;
};

class TISDocDeliveryNoteReference : public TISDocListedReference,
                                    public virtual IISDocDeliveryNoteReference {
 public:
  // As for the order reference: its own constructor supplies the base's list path, and the default
  // lets TISDocDeliveryNoteReferenceIterator build one over no node.
  explicit TISDocDeliveryNoteReference(DOMNode node = {});
  std::string DeliveryNoteID() override;
  TDateTime IssueDate() override;
  int DeliveryNoteLine() override;
};

class TISDocQuantity : public TXMLNodeObject, public virtual IISDocQuantity {
 public:
  using TXMLNodeObject::TXMLNodeObject;
  double Value() override;
  std::string UnitCode() override;
};

class TISDocAmount : public TXMLNodeObject, public virtual IISDocAmount {
 public:
  using TXMLNodeObject::TXMLNodeObject;
  double Value() override;
};

class TISDocTaxCategory : public TXMLNodeObject, public virtual IISDocTaxCategory {
 public:
  using TXMLNodeObject::TXMLNodeObject;
  double Percent() override;
};

// The constructor and Percent come from TISDocTaxCategory, so both classes read the percent the
// same way.
class TISDocClassifiedTaxCategory : public TISDocTaxCategory,
                                    public virtual IISDocClassifiedTaxCategory {
 public:
  using TISDocTaxCategory::TISDocTaxCategory;
  // This is the only member the classified category adds. Invoice lines and taxed deposits get it,
  // while TISDocTaxSubTotal::TaxCategory returns the plain category with Percent alone.
  int VATCalculationMethod() override;
};

class TISDocItem : public TXMLNodeObject, public virtual IISDocItem {
 public:
  using TXMLNodeObject::TXMLNodeObject;
  std::string Description() override;
  std::string CatalogueItemIdentification() override;
  std::string SellersItemIdentification() override;
  std::string SellersItemIdentification2() override;
  std::string SellersItemIdentification3() override;
  std::string BuyersItemIdentification() override;
  // The iterator type here is what TISDocStoreBatchIterator implements. Each batch's Quantity
  // returns the same quantity interface that invoice lines use.
  IISDocStoreBatchIteratorPtr StoreBatches() override;
};

class TISDocStoreBatch : public TXMLNodeObject, public virtual IISDocStoreBatch {
 public:
  using TXMLNodeObject::TXMLNodeObject;
  std::string Name() override;
  std::string Note() override;
  TDateTime ExpirationDate() override;
  std::string Specification() override;
  IISDocQuantityPtr Quantity() override;
  bool IsSerialNumber() override;
};

class TISDocNonTaxedDeposit : public TXMLNodeObject, public virtual IISDocNonTaxedDeposit {
 public:
  using TXMLNodeObject::TXMLNodeObject;
  std::string ID() override;
  std::string VariableSymbol() override;
  IISDocAmountPtr DepositAmountCurr() override;
  IISDocAmountPtr DepositAmount() override;
};

class TISDocTaxedDeposit : public TXMLNodeObject, public virtual IISDocTaxedDeposit {
 public:
  using TXMLNodeObject::TXMLNodeObject;
  std::string ID() override;
  std::string VariableSymbol() override;
  IISDocAmountPtr TaxableDepositAmountCurr() override;
  IISDocAmountPtr TaxableDepositAmount() override;
  IISDocAmountPtr TaxInclusiveDepositAmountCurr() override;
  IISDocAmountPtr TaxInclusiveDepositAmount() override;
  IISDocClassifiedTaxCategoryPtr ClassifiedTaxCategory() override;
};

class TISDocTaxTotal : public TXMLNodeObject, public virtual IISDocTaxTotal {
 public:
  using TXMLNodeObject::TXMLNodeObject;
  IISDocAmountPtr TaxAmountCurr() override;
  IISDocAmountPtr TaxAmount() override;
  // Each subtotal the iterator yields carries its own tax category, apart from the total's two
  // amounts.
  IISDocTaxSubTotalIteratorPtr TaxSubTotals() override;
};

class TISDocTaxSubTotal : public TXMLNodeObject, public virtual IISDocTaxSubTotal {
 public:
  using TXMLNodeObject::TXMLNodeObject;
  IISDocAmountPtr TaxableAmountCurr() override;
  IISDocAmountPtr TaxableAmount() override;
  IISDocAmountPtr TaxInclusiveAmountCurr() override;
  IISDocAmountPtr TaxInclusiveAmount() override;
  IISDocAmountPtr TaxAmountCurr() override;
  IISDocAmountPtr TaxAmount() override;
  IISDocAmountPtr AlreadyClaimedTaxableAmountCurr() override;
  IISDocAmountPtr AlreadyClaimedTaxableAmount() override;
  IISDocAmountPtr AlreadyClaimedTaxAmountCurr() override;
  IISDocAmountPtr AlreadyClaimedTaxAmount() override;
  IISDocAmountPtr AlreadyClaimedTaxInclusiveAmountCurr() override;
  IISDocAmountPtr AlreadyClaimedTaxInclusiveAmount() override;
  IISDocAmountPtr DifferenceTaxableAmountCurr() override;
  IISDocAmountPtr DifferenceTaxableAmount() override;
  IISDocAmountPtr DifferenceTaxAmountCurr() override;
  IISDocAmountPtr DifferenceTaxAmount() override;
  IISDocAmountPtr DifferenceTaxInclusiveAmountCurr() override;
  IISDocAmountPtr DifferenceTaxInclusiveAmount() override;
  IISDocTaxCategoryPtr TaxCategory() override;
};

class TISDocLegalMonetaryTotal : public TXMLNodeObject, public virtual IISDocLegalMonetaryTotal {
 public:
  using TXMLNodeObject::TXMLNodeObject;
  IISDocAmountPtr TaxExclusiveAmount() override;
  IISDocAmountPtr TaxExclusiveAmountCurr() override;
  IISDocAmountPtr TaxInclusiveAmount() override;
  IISDocAmountPtr TaxInclusiveAmountCurr() override;
  IISDocAmountPtr AlreadyClaimedTaxExclusiveAmount() override;
  IISDocAmountPtr AlreadyClaimedTaxExclusiveAmountCurr() override;
  IISDocAmountPtr AlreadyClaimedTaxInclusiveAmount() override;
  IISDocAmountPtr AlreadyClaimedTaxInclusiveAmountCurr() override;
  IISDocAmountPtr DifferenceTaxExclusiveAmount() override;
  IISDocAmountPtr DifferenceTaxExclusiveAmountCurr() override;
  IISDocAmountPtr DifferenceTaxInclusiveAmount() override;
  IISDocAmountPtr DifferenceTaxInclusiveAmountCurr() override;
  IISDocAmountPtr PayableRoundingAmount() override;
  IISDocAmountPtr PayableRoundingAmountCurr() override;
  IISDocAmountPtr PaidDepositsAmount() override;
  IISDocAmountPtr PaidDepositsAmountCurr() override;
  IISDocAmountPtr PayableAmount() override;
  IISDocAmountPtr PayableAmountCurr() override;
};

class TISDocPaymentMeans : public TXMLNodeObject, public virtual IISDocPaymentMeans {
 public:
  using TXMLNodeObject::TXMLNodeObject;
  // Payments and alternate accounts come only as iterators; this class has no single-object getter
  // for either.
  IISDocPaymentIteratorPtr Payments() override;
  IISDocAlternateBankAccountIteratorPtr AlternateBankAccounts() override;
};

class TISDocPayment : public TXMLNodeObject, public virtual IISDocPayment {
 public:
  using TXMLNodeObject::TXMLNodeObject;
  IISDocAmountPtr PaidAmount() override;
  int PaymentMeansCode() override;
  // Details returns the base details interface. TISDocCashPaymentDetails and
  // TISDocBankPaymentDetails both derive from TISDocPaymentDetails: the cash one adds a document
  // id and issue date, the bank one account and symbol fields.
  IISDocPaymentDetailsPtr Details() override;
  bool PartialPayment() override;
};

// Adds no members. It is only the shared base and constructor, so both detail classes are built
// the same way from a node.
class TISDocPaymentDetails : public TXMLNodeObject, public virtual IISDocPaymentDetails {
 public:
  using TXMLNodeObject::TXMLNodeObject;
};

class TISDocCashPaymentDetails : public TISDocPaymentDetails,
                                 public virtual IISDocCashPaymentDetails {
 public:
  using TISDocPaymentDetails::TISDocPaymentDetails;
  std::string DocumentID() override;
  TDateTime IssueDate() override;
};

class TISDocBankPaymentDetails : public TISDocPaymentDetails,
                                 public virtual IISDocBankPaymentDetails {
 public:
  using TISDocPaymentDetails::TISDocPaymentDetails;
  TDateTime PaymentDueDate() override;
  std::string ID() override;
  std::string BankCode() override;
  std::string Name() override;
  std::string IBAN() override;
  std::string BIC() override;
  std::string VariableSymbol() override;
  std::string ConstantSymbol() override;
  std::string SpecificSymbol() override;
};

// Has the same five account fields as TISDocBankPaymentDetails, without the due date and the three
// symbols.
class TISDocAlternateBankAccount : public TXMLNodeObject,
                                   public virtual IISDocAlternateBankAccount {
 public:
  using TXMLNodeObject::TXMLNodeObject;
  std::string ID() override;
  std::string BankCode() override;
  std::string Name() override;
  std::string IBAN() override;
  std::string BIC() override;
};

class TISDocOriginalDocumentReference : public TXMLNodeObject,
                                        public virtual IISDocOriginalDocumentReference {
 public:
  using TXMLNodeObject::TXMLNodeObject;
  std::string ID() override;
  TDateTime IssueDate() override;
  std::string UUID() override;
  std::string LineID() override;
};

class TISDocContractReference : public TXMLNodeObject, public virtual IISDocContractReference {
 public:
  using TXMLNodeObject::TXMLNodeObject;
  std::string ID() override;
  std::string UUID() override;
  TDateTime IssueDate() override;
  TDateTime LastValidDate() override;
  bool LastValidDateUnbounded() override;
  std::string ISDS_ID() override;
  std::string FileReference() override;
  std::string ReferenceNumber() override;
};

class TISDocSignatureNode : public TXMLNodeObject, public virtual IISDocSignatureNode {
 public:
  using TXMLNodeObject::TXMLNodeObject;
  std::string SignatureMethod() override;
};

// An iterator over a node list whose Current wraps the node in TNode. A missing list (a
// selection below an object over none) iterates nothing.
template <class IIterator, class INode, class TNode>
class TISDocNodeIterator : public TXMLNodesIterator, public virtual IIterator {
 public:
  using TXMLNodesIterator::TXMLNodesIterator;
  // Each call builds a new node object over the current node, so two calls at the same position
  // return distinct objects over one node.
  std::shared_ptr<INode> Current() override {
    // Testing list_ first keeps CurrentNode from being reached without a list. The result is then
    // an object over no node rather than a null pointer.
    return std::make_shared<TNode>(list_ ? CurrentNode() : DOMNode{});
  }
};

// Each expansion defines a named class that inherits the template's constructors, so the name can
// be used where the header needs a complete class type. The #undef below keeps the macro out of
// files that include this header.
#define VELNOR_ITERATOR_CLASS(T, I, INode, TNode)                  \
  class T : public TISDocNodeIterator<I, INode, TNode> {           \
   public:                                                         \
    using TISDocNodeIterator<I, INode, TNode>::TISDocNodeIterator; \
  };

// Twelve expansions, each pairing an iterator interface with the node interface its Current
// returns and the node class that implements it.
VELNOR_ITERATOR_CLASS(TISDocInvoiceLineIterator, IISDocInvoiceLineIterator, IISDocInvoiceLine,
                      TISDocInvoiceLine)
VELNOR_ITERATOR_CLASS(TISDocOrderReferenceIterator, IISDocOrderReferenceIterator,
                      IISDocOrderReference, TISDocOrderReference)
VELNOR_ITERATOR_CLASS(TISDocDeliveryNoteReferenceIterator, IISDocDeliveryNoteReferenceIterator,
                      IISDocDeliveryNoteReference, TISDocDeliveryNoteReference)
VELNOR_ITERATOR_CLASS(TISDocNonTaxedDepositIterator, IISDocNonTaxedDepositIterator,
                      IISDocNonTaxedDeposit, TISDocNonTaxedDeposit)
VELNOR_ITERATOR_CLASS(TISDocTaxedDepositIterator, IISDocTaxedDepositIterator, IISDocTaxedDeposit,
                      TISDocTaxedDeposit)
VELNOR_ITERATOR_CLASS(TISDocTaxSubTotalIterator, IISDocTaxSubTotalIterator, IISDocTaxSubTotal,
                      TISDocTaxSubTotal)
VELNOR_ITERATOR_CLASS(TISDocStoreBatchIterator, IISDocStoreBatchIterator, IISDocStoreBatch,
                      TISDocStoreBatch)
VELNOR_ITERATOR_CLASS(TISDocPaymentIterator, IISDocPaymentIterator, IISDocPayment, TISDocPayment)
VELNOR_ITERATOR_CLASS(TISDocAlternateBankAccountIterator, IISDocAlternateBankAccountIterator,
                      IISDocAlternateBankAccount, TISDocAlternateBankAccount)
VELNOR_ITERATOR_CLASS(TISDocPartyTaxSchemeIterator, IISDocPartyTaxSchemeIterator,
                      IISDocPartyTaxScheme, TISDocPartyTaxScheme)
VELNOR_ITERATOR_CLASS(TISDocSignatureNodeIterator, IISDocSignatureNodeIterator, IISDocSignatureNode,
                      TISDocSignatureNode)
VELNOR_ITERATOR_CLASS(TISDocContractReferenceIterator, IISDocContractReferenceIterator,
                      IISDocContractReference, TISDocContractReference)

#undef VELNOR_ITERATOR_CLASS

// Rule 10: without a foreign currency, or with the same code, amounts are local.
bool IsLocalCurrencyPair(const std::string& localCode, const std::string& foreignCode);

}  // namespace velnor
