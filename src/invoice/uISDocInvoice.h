// Node classes and typed iterators of the invoice model. Each object wraps one node of the
// live tree (or none) and reads its values at the moment of the call; nothing is cached.
#pragma once

#include "core/uXMLUtils.h"
#include "invoice/iISDocInvoice.h"

namespace velnor {

#define VELNOR_NODE_CLASS(T, I)                         \
  class T : public TXMLNodeObject, public virtual I {  \
   public:                                              \
    using TXMLNodeObject::TXMLNodeObject;

VELNOR_NODE_CLASS(TISDocParty, IISDocParty)
  IISDocPartyIdentificationPtr PartyIdentification() override;
  std::string PartyName() override;
  IISDocPostalAddressPtr PostalAddress() override;
  IISDocPartyTaxSchemePtr PartyTaxScheme() override;
  IISDocRegisterIdentificationPtr RegisterIdentification() override;
  IISDocContactPtr Contact() override;
};

VELNOR_NODE_CLASS(TISDocPartyIdentification, IISDocPartyIdentification)
  std::string UserID() override;
  std::string CatalogFirmIdentification() override;
  std::string ID() override;
};

VELNOR_NODE_CLASS(TISDocPostalAddress, IISDocPostalAddress)
  std::string StreetName() override;
  std::string BuildingNumber() override;
  std::string CityName() override;
  std::string PostalZone() override;
  IISDocCountryPtr Country() override;
};

VELNOR_NODE_CLASS(TISDocCountry, IISDocCountry)
  std::string IdentificationCode() override;
  std::string Name() override;
};

VELNOR_NODE_CLASS(TISDocPartyTaxScheme, IISDocPartyTaxScheme)
  std::string CompanyID() override;
  std::string TaxScheme() override;
};

VELNOR_NODE_CLASS(TISDocRegisterIdentification, IISDocRegisterIdentification)
  std::string RegisterKeptAt() override;
  std::string RegisterFileRef() override;
  TDateTime RegisterDate() override;
};

VELNOR_NODE_CLASS(TISDocContact, IISDocContact)
  std::string Name() override;
  std::string Telephone() override;
  std::string ElectronicMail() override;
};

VELNOR_NODE_CLASS(TISDocInvoiceLine, IISDocInvoiceLine)
  std::string ID() override;
  IISDocOrderReferencePtr OrderReference() override;
  IISDocDeliveryNoteReferencePtr DeliveryNoteReference() override;
  IISDocQuantityPtr InvoicedQuantity() override;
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

VELNOR_NODE_CLASS(TISDocOrderReference, IISDocOrderReference)
  std::string SalesOrderID() override;
  std::string ExternalOrderID() override;
  std::string ID() override;
  TDateTime IssueDate() override;
  int OrderLine() override;
  std::string LineID() override;
};

VELNOR_NODE_CLASS(TISDocDeliveryNoteReference, IISDocDeliveryNoteReference)
  std::string DeliveryNoteID() override;
  TDateTime IssueDate() override;
  int DeliveryNoteLine() override;
};

VELNOR_NODE_CLASS(TISDocQuantity, IISDocQuantity)
  double Value() override;
  std::string UnitCode() override;
};

VELNOR_NODE_CLASS(TISDocAmount, IISDocAmount)
  double Value() override;
};

VELNOR_NODE_CLASS(TISDocTaxCategory, IISDocTaxCategory)
  double Percent() override;
};

class TISDocClassifiedTaxCategory : public TISDocTaxCategory,
                                    public virtual IISDocClassifiedTaxCategory {
 public:
  using TISDocTaxCategory::TISDocTaxCategory;
  int VATCalculationMethod() override;
};

VELNOR_NODE_CLASS(TISDocItem, IISDocItem)
  std::string Description() override;
  std::string CatalogueItemIdentification() override;
  std::string SellersItemIdentification() override;
  std::string SellersItemIdentification2() override;
  std::string SellersItemIdentification3() override;
  std::string BuyersItemIdentification() override;
  IISDocStoreBatchIteratorPtr StoreBatches() override;
};

VELNOR_NODE_CLASS(TISDocStoreBatch, IISDocStoreBatch)
  std::string Name() override;
  std::string Note() override;
  TDateTime ExpirationDate() override;
  std::string Specification() override;
  IISDocQuantityPtr Quantity() override;
  bool IsSerialNumber() override;
};

VELNOR_NODE_CLASS(TISDocNonTaxedDeposit, IISDocNonTaxedDeposit)
  std::string ID() override;
  std::string VariableSymbol() override;
  IISDocAmountPtr DepositAmountCurr() override;
  IISDocAmountPtr DepositAmount() override;
};

VELNOR_NODE_CLASS(TISDocTaxedDeposit, IISDocTaxedDeposit)
  std::string ID() override;
  std::string VariableSymbol() override;
  IISDocAmountPtr TaxableDepositAmountCurr() override;
  IISDocAmountPtr TaxableDepositAmount() override;
  IISDocAmountPtr TaxInclusiveDepositAmountCurr() override;
  IISDocAmountPtr TaxInclusiveDepositAmount() override;
  IISDocClassifiedTaxCategoryPtr ClassifiedTaxCategory() override;
};

VELNOR_NODE_CLASS(TISDocTaxTotal, IISDocTaxTotal)
  IISDocAmountPtr TaxAmountCurr() override;
  IISDocAmountPtr TaxAmount() override;
  IISDocTaxSubTotalIteratorPtr TaxSubTotals() override;
};

VELNOR_NODE_CLASS(TISDocTaxSubTotal, IISDocTaxSubTotal)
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

VELNOR_NODE_CLASS(TISDocLegalMonetaryTotal, IISDocLegalMonetaryTotal)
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

VELNOR_NODE_CLASS(TISDocPaymentMeans, IISDocPaymentMeans)
  IISDocPaymentIteratorPtr Payments() override;
  IISDocAlternateBankAccountIteratorPtr AlternateBankAccounts() override;
};

VELNOR_NODE_CLASS(TISDocPayment, IISDocPayment)
  IISDocAmountPtr PaidAmount() override;
  int PaymentMeansCode() override;
  IISDocPaymentDetailsPtr Details() override;
};

VELNOR_NODE_CLASS(TISDocPaymentDetails, IISDocPaymentDetails)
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

VELNOR_NODE_CLASS(TISDocAlternateBankAccount, IISDocAlternateBankAccount)
  std::string ID() override;
  std::string BankCode() override;
  std::string Name() override;
  std::string IBAN() override;
  std::string BIC() override;
};

VELNOR_NODE_CLASS(TISDocOriginalDocumentReference, IISDocOriginalDocumentReference)
  std::string ID() override;
  TDateTime IssueDate() override;
  std::string UUID() override;
  std::string LineID() override;
};

VELNOR_NODE_CLASS(TISDocSignatureNode, IISDocSignatureNode)
  std::string SignatureMethod() override;
};

#undef VELNOR_NODE_CLASS

// An iterator over a node list whose Current wraps the node in TNode. A missing list (a
// selection below an object over none) iterates nothing.
template <class IIterator, class INode, class TNode>
class TISDocNodeIterator : public TXMLNodesIterator, public virtual IIterator {
 public:
  using TXMLNodesIterator::TXMLNodesIterator;
  std::shared_ptr<INode> Current() override {
    return std::make_shared<TNode>(list_ ? CurrentNode() : DOMNode{});
  }
};

#define VELNOR_ITERATOR_CLASS(T, I, INode, TNode)                          \
  class T : public TISDocNodeIterator<I, INode, TNode> {                  \
   public:                                                                \
    using TISDocNodeIterator<I, INode, TNode>::TISDocNodeIterator;        \
  };

VELNOR_ITERATOR_CLASS(TISDocInvoiceLineIterator, IISDocInvoiceLineIterator, IISDocInvoiceLine, TISDocInvoiceLine)
VELNOR_ITERATOR_CLASS(TISDocOrderReferenceIterator, IISDocOrderReferenceIterator, IISDocOrderReference, TISDocOrderReference)
VELNOR_ITERATOR_CLASS(TISDocDeliveryNoteReferenceIterator, IISDocDeliveryNoteReferenceIterator, IISDocDeliveryNoteReference, TISDocDeliveryNoteReference)
VELNOR_ITERATOR_CLASS(TISDocNonTaxedDepositIterator, IISDocNonTaxedDepositIterator, IISDocNonTaxedDeposit, TISDocNonTaxedDeposit)
VELNOR_ITERATOR_CLASS(TISDocTaxedDepositIterator, IISDocTaxedDepositIterator, IISDocTaxedDeposit, TISDocTaxedDeposit)
VELNOR_ITERATOR_CLASS(TISDocTaxSubTotalIterator, IISDocTaxSubTotalIterator, IISDocTaxSubTotal, TISDocTaxSubTotal)
VELNOR_ITERATOR_CLASS(TISDocStoreBatchIterator, IISDocStoreBatchIterator, IISDocStoreBatch, TISDocStoreBatch)
VELNOR_ITERATOR_CLASS(TISDocPaymentIterator, IISDocPaymentIterator, IISDocPayment, TISDocPayment)
VELNOR_ITERATOR_CLASS(TISDocAlternateBankAccountIterator, IISDocAlternateBankAccountIterator, IISDocAlternateBankAccount, TISDocAlternateBankAccount)
VELNOR_ITERATOR_CLASS(TISDocSignatureNodeIterator, IISDocSignatureNodeIterator, IISDocSignatureNode, TISDocSignatureNode)

#undef VELNOR_ITERATOR_CLASS

// Rule 10: without a foreign currency, or with the same code, amounts are local.
bool IsLocalCurrencyPair(const std::string& localCode, const std::string& foreignCode);

}  // namespace velnor
