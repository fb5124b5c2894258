// Interfaces of the typed invoice model and of supplements. Every node interface extends
// IXMLNodeObject virtually, so an object that implements several of them (the payment
// details kinds, the classified tax category) answers to each through dynamic_pointer_cast.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/iISDoc.h"
#include "core/uXMLUtils.h"
#include "settings/uDateTime.h"

namespace velnor {

// Forward-declares an interface and names its shared pointer: VELNOR_DECLARE_PTR(IISDocItem) gives
// class IISDocItem and IISDocItemPtr, so accessors can return interfaces defined further down.
#define VELNOR_DECLARE_PTR(I) \
  class I;                    \
  using I##Ptr = std::shared_ptr<I>;

// Each interface used as a return type needs its line here before its class appears; the macro is
// undefined after the list.
VELNOR_DECLARE_PTR(IISDocParty)
VELNOR_DECLARE_PTR(IISDocPartyIdentification)
VELNOR_DECLARE_PTR(IISDocPostalAddress)
VELNOR_DECLARE_PTR(IISDocCountry)
VELNOR_DECLARE_PTR(IISDocPartyTaxScheme)
VELNOR_DECLARE_PTR(IISDocRegisterIdentification)
VELNOR_DECLARE_PTR(IISDocContact)
VELNOR_DECLARE_PTR(IISDocInvoiceLine)
VELNOR_DECLARE_PTR(IISDocOrderReference)
VELNOR_DECLARE_PTR(IISDocDeliveryNoteReference)
VELNOR_DECLARE_PTR(IISDocQuantity)
VELNOR_DECLARE_PTR(IISDocAmount)
VELNOR_DECLARE_PTR(IISDocTaxCategory)
VELNOR_DECLARE_PTR(IISDocClassifiedTaxCategory)
VELNOR_DECLARE_PTR(IISDocItem)
VELNOR_DECLARE_PTR(IISDocStoreBatch)
VELNOR_DECLARE_PTR(IISDocNonTaxedDeposit)
VELNOR_DECLARE_PTR(IISDocTaxedDeposit)
VELNOR_DECLARE_PTR(IISDocTaxTotal)
VELNOR_DECLARE_PTR(IISDocTaxSubTotal)
VELNOR_DECLARE_PTR(IISDocLegalMonetaryTotal)
VELNOR_DECLARE_PTR(IISDocPaymentMeans)
VELNOR_DECLARE_PTR(IISDocPayment)
VELNOR_DECLARE_PTR(IISDocPaymentDetails)
VELNOR_DECLARE_PTR(IISDocCashPaymentDetails)
VELNOR_DECLARE_PTR(IISDocBankPaymentDetails)
VELNOR_DECLARE_PTR(IISDocAlternateBankAccount)
VELNOR_DECLARE_PTR(IISDocOriginalDocumentReference)
VELNOR_DECLARE_PTR(IISDocContractReference)
VELNOR_DECLARE_PTR(IISDocSignatureNode)
VELNOR_DECLARE_PTR(IISDocSupplement)

VELNOR_DECLARE_PTR(IISDocInvoiceLineIterator)
VELNOR_DECLARE_PTR(IISDocOrderReferenceIterator)
VELNOR_DECLARE_PTR(IISDocDeliveryNoteReferenceIterator)
VELNOR_DECLARE_PTR(IISDocNonTaxedDepositIterator)
VELNOR_DECLARE_PTR(IISDocTaxedDepositIterator)
VELNOR_DECLARE_PTR(IISDocTaxSubTotalIterator)
VELNOR_DECLARE_PTR(IISDocStoreBatchIterator)
VELNOR_DECLARE_PTR(IISDocPaymentIterator)
VELNOR_DECLARE_PTR(IISDocAlternateBankAccountIterator)
VELNOR_DECLARE_PTR(IISDocPartyTaxSchemeIterator)
VELNOR_DECLARE_PTR(IISDocSignatureNodeIterator)
VELNOR_DECLARE_PTR(IISDocContractReferenceIterator)
VELNOR_DECLARE_PTR(IISDocSupplementIterator)

#undef VELNOR_DECLARE_PTR

class IISDocParty : public virtual IXMLNodeObject {
 public:
  // Each accessor returns its sub-structure as its own node interface; all of them extend
  // IXMLNodeObject, so a result answers IsNull.
  virtual IISDocPartyIdentificationPtr PartyIdentification() = 0;
  // Text fields come back as std::string, dates as TDateTime, amounts as IISDocAmount, and counts
  // or codes as int.
  virtual std::string PartyName() = 0;
  virtual IISDocPostalAddressPtr PostalAddress() = 0;
  virtual IISDocPartyTaxSchemePtr PartyTaxScheme() = 0;
  virtual IISDocRegisterIdentificationPtr RegisterIdentification() = 0;
  virtual IISDocContactPtr Contact() = 0;
  // Since ISDOC 6.0.1 a party may be registered for several taxes; PartyTaxScheme is the first.
  virtual IISDocPartyTaxSchemeIteratorPtr PartyTaxSchemes() = 0;
};

class IISDocPartyIdentification : public virtual IXMLNodeObject {
 public:
  virtual std::string UserID() = 0;
  virtual std::string CatalogFirmIdentification() = 0;
  virtual std::string ID() = 0;
};

class IISDocPostalAddress : public virtual IXMLNodeObject {
 public:
  virtual std::string StreetName() = 0;
  virtual std::string BuildingNumber() = 0;
  virtual std::string CityName() = 0;
  virtual std::string PostalZone() = 0;
  // The country is a further node, not a string, carrying both a code and a name.
  virtual IISDocCountryPtr Country() = 0;
};

class IISDocCountry : public virtual IXMLNodeObject {
 public:
  virtual std::string IdentificationCode() = 0;
  virtual std::string Name() = 0;
};

class IISDocPartyTaxScheme : public virtual IXMLNodeObject {
 public:
  virtual std::string CompanyID() = 0;
  virtual std::string TaxScheme() = 0;
};

class IISDocRegisterIdentification : public virtual IXMLNodeObject {
 public:
  virtual std::string RegisterKeptAt() = 0;
  virtual std::string RegisterFileRef() = 0;
  // Like each date in these interfaces, a TDateTime.
  virtual TDateTime RegisterDate() = 0;
};

class IISDocContact : public virtual IXMLNodeObject {
 public:
  virtual std::string Name() = 0;
  virtual std::string Telephone() = 0;
  virtual std::string ElectronicMail() = 0;
};

class IISDocInvoiceLine : public virtual IXMLNodeObject {
 public:
  virtual std::string ID() = 0;
  virtual IISDocOrderReferencePtr OrderReference() = 0;
  virtual IISDocDeliveryNoteReferencePtr DeliveryNoteReference() = 0;
  // A quantity pairs a double with its unit code, while an amount carries only the value.
  virtual IISDocQuantityPtr InvoicedQuantity() = 0;
  // The line extension amounts, plain and tax-inclusive, come as a Curr and a plain pair; the tax
  // amount and the unit prices have one form each.
  virtual IISDocAmountPtr LineExtensionAmountCurr() = 0;
  virtual IISDocAmountPtr LineExtensionAmount() = 0;
  virtual IISDocAmountPtr LineExtensionAmountTaxInclusiveCurr() = 0;
  virtual IISDocAmountPtr LineExtensionAmountTaxInclusive() = 0;
  virtual IISDocAmountPtr LineExtensionTaxAmount() = 0;
  virtual IISDocAmountPtr UnitPrice() = 0;
  virtual IISDocAmountPtr UnitPriceTaxInclusive() = 0;
  // The classified category extends IISDocTaxCategory, so Percent is read from the same object as
  // VATCalculationMethod.
  virtual IISDocClassifiedTaxCategoryPtr ClassifiedTaxCategory() = 0;
  virtual std::string Note() = 0;
  virtual IISDocItemPtr Item() = 0;
};

class IISDocOrderReference : public virtual IXMLNodeObject {
 public:
  virtual std::string SalesOrderID() = 0;
  virtual std::string ExternalOrderID() = 0;
  virtual std::string ID() = 0;
  virtual TDateTime IssueDate() = 0;
  // The referenced line number is an int, while LineID is text.
  virtual int OrderLine() = 0;
  virtual std::string LineID() = 0;
};

class IISDocDeliveryNoteReference : public virtual IXMLNodeObject {
 public:
  virtual std::string DeliveryNoteID() = 0;
  virtual TDateTime IssueDate() = 0;
  virtual int DeliveryNoteLine() = 0;
};

class IISDocQuantity : public virtual IXMLNodeObject {
 public:
  virtual double Value() = 0;
  virtual std::string UnitCode() = 0;
};

class IISDocAmount : public virtual IXMLNodeObject {
 public:
  virtual double Value() = 0;
};

class IISDocTaxCategory : public virtual IXMLNodeObject {
 public:
  virtual double Percent() = 0;
};

// Virtual inheritance keeps one IISDocTaxCategory and one IXMLNodeObject in an object that
// implements both tax category interfaces.
class IISDocClassifiedTaxCategory : public virtual IISDocTaxCategory {
 public:
  virtual int VATCalculationMethod() = 0;
};

class IISDocItem : public virtual IXMLNodeObject {
 public:
  virtual std::string Description() = 0;
  virtual std::string CatalogueItemIdentification() = 0;
  virtual std::string SellersItemIdentification() = 0;
  virtual std::string SellersItemIdentification2() = 0;
  virtual std::string SellersItemIdentification3() = 0;
  virtual std::string BuyersItemIdentification() = 0;
  // Batches come as an iterator rather than a single node, so one item can carry several.
  virtual IISDocStoreBatchIteratorPtr StoreBatches() = 0;
};

class IISDocStoreBatch : public virtual IXMLNodeObject {
 public:
  virtual std::string Name() = 0;
  virtual std::string Note() = 0;
  virtual TDateTime ExpirationDate() = 0;
  virtual std::string Specification() = 0;
  virtual IISDocQuantityPtr Quantity() = 0;
  virtual bool IsSerialNumber() = 0;
};

class IISDocNonTaxedDeposit : public virtual IXMLNodeObject {
 public:
  virtual std::string ID() = 0;
  virtual std::string VariableSymbol() = 0;
  virtual IISDocAmountPtr DepositAmountCurr() = 0;
  virtual IISDocAmountPtr DepositAmount() = 0;
};

class IISDocTaxedDeposit : public virtual IXMLNodeObject {
 public:
  virtual std::string ID() = 0;
  virtual std::string VariableSymbol() = 0;
  virtual IISDocAmountPtr TaxableDepositAmountCurr() = 0;
  virtual IISDocAmountPtr TaxableDepositAmount() = 0;
  virtual IISDocAmountPtr TaxInclusiveDepositAmountCurr() = 0;
  virtual IISDocAmountPtr TaxInclusiveDepositAmount() = 0;
  // The same classified category type as on invoice lines, with Percent and VATCalculationMethod.
  virtual IISDocClassifiedTaxCategoryPtr ClassifiedTaxCategory() = 0;
};

class IISDocTaxTotal : public virtual IXMLNodeObject {
 public:
  virtual IISDocAmountPtr TaxAmountCurr() = 0;
  virtual IISDocAmountPtr TaxAmount() = 0;
  // The subtotals are walked with their own iterator; the totals here sit beside them.
  virtual IISDocTaxSubTotalIteratorPtr TaxSubTotals() = 0;
};

class IISDocTaxSubTotal : public virtual IXMLNodeObject {
 public:
  virtual IISDocAmountPtr TaxableAmountCurr() = 0;
  virtual IISDocAmountPtr TaxableAmount() = 0;
  virtual IISDocAmountPtr TaxInclusiveAmountCurr() = 0;
  virtual IISDocAmountPtr TaxInclusiveAmount() = 0;
  virtual IISDocAmountPtr TaxAmountCurr() = 0;
  virtual IISDocAmountPtr TaxAmount() = 0;
  virtual IISDocAmountPtr AlreadyClaimedTaxableAmountCurr() = 0;
  virtual IISDocAmountPtr AlreadyClaimedTaxableAmount() = 0;
  virtual IISDocAmountPtr AlreadyClaimedTaxAmountCurr() = 0;
  virtual IISDocAmountPtr AlreadyClaimedTaxAmount() = 0;
  virtual IISDocAmountPtr AlreadyClaimedTaxInclusiveAmountCurr() = 0;
  virtual IISDocAmountPtr AlreadyClaimedTaxInclusiveAmount() = 0;
  virtual IISDocAmountPtr DifferenceTaxableAmountCurr() = 0;
  virtual IISDocAmountPtr DifferenceTaxableAmount() = 0;
  virtual IISDocAmountPtr DifferenceTaxAmountCurr() = 0;
  virtual IISDocAmountPtr DifferenceTaxAmount() = 0;
  virtual IISDocAmountPtr DifferenceTaxInclusiveAmountCurr() = 0;
  virtual IISDocAmountPtr DifferenceTaxInclusiveAmount() = 0;
  // Declared as the base IISDocTaxCategory; dynamic_pointer_cast to IISDocClassifiedTaxCategory is
  // non-null only if the object implements that interface too.
  virtual IISDocTaxCategoryPtr TaxCategory() = 0;
};

class IISDocLegalMonetaryTotal : public virtual IXMLNodeObject {
 public:
  virtual IISDocAmountPtr TaxExclusiveAmount() = 0;
  virtual IISDocAmountPtr TaxExclusiveAmountCurr() = 0;
  virtual IISDocAmountPtr TaxInclusiveAmount() = 0;
  virtual IISDocAmountPtr TaxInclusiveAmountCurr() = 0;
  virtual IISDocAmountPtr AlreadyClaimedTaxExclusiveAmount() = 0;
  virtual IISDocAmountPtr AlreadyClaimedTaxExclusiveAmountCurr() = 0;
  virtual IISDocAmountPtr AlreadyClaimedTaxInclusiveAmount() = 0;
  virtual IISDocAmountPtr AlreadyClaimedTaxInclusiveAmountCurr() = 0;
  virtual IISDocAmountPtr DifferenceTaxExclusiveAmount() = 0;
  virtual IISDocAmountPtr DifferenceTaxExclusiveAmountCurr() = 0;
  virtual IISDocAmountPtr DifferenceTaxInclusiveAmount() = 0;
  virtual IISDocAmountPtr DifferenceTaxInclusiveAmountCurr() = 0;
  virtual IISDocAmountPtr PayableRoundingAmount() = 0;
  virtual IISDocAmountPtr PayableRoundingAmountCurr() = 0;
  virtual IISDocAmountPtr PaidDepositsAmount() = 0;
  virtual IISDocAmountPtr PaidDepositsAmountCurr() = 0;
  virtual IISDocAmountPtr PayableAmount() = 0;
  // Each amount in this total has a plain and a Curr accessor.
  virtual IISDocAmountPtr PayableAmountCurr() = 0;
};

class IISDocPaymentMeans : public virtual IXMLNodeObject {
 public:
  // Payments and alternate bank accounts are separate iterators under one payment means.
  virtual IISDocPaymentIteratorPtr Payments() = 0;
  virtual IISDocAlternateBankAccountIteratorPtr AlternateBankAccounts() = 0;
};

class IISDocPayment : public virtual IXMLNodeObject {
 public:
  virtual IISDocAmountPtr PaidAmount() = 0;
  // The code selects, as described at Details, which details interface the result implements.
  virtual int PaymentMeansCode() = 0;
  // Cash details for code 10, bank details for 42 and for the ISDOC 6 codes 31 (debit
  // transfer) and 49 (direct debit), plain details otherwise; ask the result for the kind's
  // interface.
  virtual IISDocPaymentDetailsPtr Details() = 0;
  // ISDOC 6: the payment is one part of several ("@partialPayment" is "true").
  virtual bool PartialPayment() = 0;
};

// Declares nothing beyond IXMLNodeObject: callers dynamic_pointer_cast it to the cash or bank
// interface, and a cast to a kind the object lacks gives null.
class IISDocPaymentDetails : public virtual IXMLNodeObject {};

// Virtual inheritance of IISDocPaymentDetails lets one object implement both kinds while keeping a
// single IXMLNodeObject.
class IISDocCashPaymentDetails : public virtual IISDocPaymentDetails {
 public:
  virtual std::string DocumentID() = 0;
  virtual TDateTime IssueDate() = 0;
};

// Holds the due date, the account fields and three symbols; IISDocAlternateBankAccount repeats
// only the five account fields.
class IISDocBankPaymentDetails : public virtual IISDocPaymentDetails {
 public:
  virtual TDateTime PaymentDueDate() = 0;
  virtual std::string ID() = 0;
  virtual std::string BankCode() = 0;
  virtual std::string Name() = 0;
  virtual std::string IBAN() = 0;
  virtual std::string BIC() = 0;
  virtual std::string VariableSymbol() = 0;
  virtual std::string ConstantSymbol() = 0;
  virtual std::string SpecificSymbol() = 0;
};

class IISDocAlternateBankAccount : public virtual IXMLNodeObject {
 public:
  virtual std::string ID() = 0;
  virtual std::string BankCode() = 0;
  virtual std::string Name() = 0;
  virtual std::string IBAN() = 0;
  virtual std::string BIC() = 0;
};

class IISDocOriginalDocumentReference : public virtual IXMLNodeObject {
 public:
  virtual std::string ID() = 0;
  virtual TDateTime IssueDate() = 0;
  virtual std::string UUID() = 0;
  virtual std::string LineID() = 0;
};

// A contract the document relates to (ISDOC 6): its readable and unique identifiers, the date
// it was signed, its term (an end date, or none for a contract of indefinite term), and where
// it stands in the data-box system and the filing service.
class IISDocContractReference : public virtual IXMLNodeObject {
 public:
  virtual std::string ID() = 0;
  virtual std::string UUID() = 0;
  virtual TDateTime IssueDate() = 0;
  virtual TDateTime LastValidDate() = 0;
  // Whether the contract runs for an indefinite term (an empty LastValidDateUnbounded).
  virtual bool LastValidDateUnbounded() = 0;
  virtual std::string ISDS_ID() = 0;
  virtual std::string FileReference() = 0;
  virtual std::string ReferenceNumber() = 0;
};

class IISDocSignatureNode : public virtual IXMLNodeObject {
 public:
  // Only the signature method is read through this interface.
  virtual std::string SignatureMethod() = 0;
};

// One attachment declared in the supplements list of an archive.
class IISDocSupplement : public virtual IXMLNodeObject {
 public:
  // "isd:Filename" without one leading backslash.
  virtual std::string FileName() = 0;
  virtual bool IsPreview() = 0;
  // The declared digest and the method naming its algorithm; CheckDigest compares the declared
  // value with ComputedDigest.
  virtual std::string DigestValue() = 0;
  virtual std::string DigestMethod() = 0;
  // Records a kind 1 message on a mismatch, and when the digest cannot be computed (then
  // nothing is compared and DigestProblem says why).
  virtual bool CheckDigest() = 0;
  // Base64 digest of the content, or a text saying why there is none.
  virtual std::string ComputedDigest() = 0;
  // After CheckDigest: why the digest could not be computed (unknown algorithm, read error,
  // size limit); empty when it was.
  virtual std::string DigestProblem() { return {}; }
  // Records a kind 3 message when the archive lacks the attachment.
  virtual bool Exists() = 0;
  // A 64-bit size, so contents beyond the int range fit.
  virtual std::int64_t Size() = 0;
  virtual TDateTime DateTime() = 0;
  virtual std::string MessageText(int index) = 0;
  virtual IISDocValidMessagesPtr Messages() = 0;
  // Presence, then a nested invoice's validity, then the digest; stops at the first failure.
  virtual bool Check() = 0;
  // The stream is a memory buffer: emptied when the attachment is missing, otherwise the
  // content is appended.
  virtual void SaveToStream(std::string& stream) = 0;
  // Writes to exactly the given path; with reuseExisting an existing file keeps its identity.
  virtual void SaveToFile(const std::string& fileName, bool reuseExisting) = 0;
};

// Typed iterators: Current wraps the node at the current position.
class IISDocInvoiceLineIterator : public virtual IISDocIterator {
 public:
  // Each typed iterator adds only Current to the shared First, Prior, Next, Last and IsEmpty, and
  // Current is read after a positioning call returned true. Virtual inheritance of IISDocIterator
  // lets an implementation also derive from TISDocCustomIterator, which inherits it virtually too,
  // and keep one base.
  virtual IISDocInvoiceLinePtr Current() = 0;
};
// An invoice line exposes one order reference directly; this iterator walks several.
class IISDocOrderReferenceIterator : public virtual IISDocIterator {
 public:
  virtual IISDocOrderReferencePtr Current() = 0;
};
// An invoice line exposes one delivery note reference directly; this iterator walks several.
class IISDocDeliveryNoteReferenceIterator : public virtual IISDocIterator {
 public:
  virtual IISDocDeliveryNoteReferencePtr Current() = 0;
};
// Non-taxed and taxed deposits have separate iterators, matching their different amount sets.
class IISDocNonTaxedDepositIterator : public virtual IISDocIterator {
 public:
  virtual IISDocNonTaxedDepositPtr Current() = 0;
};
class IISDocTaxedDepositIterator : public virtual IISDocIterator {
 public:
  virtual IISDocTaxedDepositPtr Current() = 0;
};
// Produced by IISDocTaxTotal::TaxSubTotals.
class IISDocTaxSubTotalIterator : public virtual IISDocIterator {
 public:
  virtual IISDocTaxSubTotalPtr Current() = 0;
};
// Produced by IISDocItem::StoreBatches.
class IISDocStoreBatchIterator : public virtual IISDocIterator {
 public:
  virtual IISDocStoreBatchPtr Current() = 0;
};
// Produced by IISDocPaymentMeans::Payments; each payment then picks its details kind by its code.
class IISDocPaymentIterator : public virtual IISDocIterator {
 public:
  virtual IISDocPaymentPtr Current() = 0;
};
// Produced by IISDocPaymentMeans::AlternateBankAccounts.
class IISDocAlternateBankAccountIterator : public virtual IISDocIterator {
 public:
  virtual IISDocAlternateBankAccountPtr Current() = 0;
};
// Produced by IISDocParty::PartyTaxSchemes.
class IISDocPartyTaxSchemeIterator : public virtual IISDocIterator {
 public:
  virtual IISDocPartyTaxSchemePtr Current() = 0;
};
class IISDocSignatureNodeIterator : public virtual IISDocIterator {
 public:
  virtual IISDocSignatureNodePtr Current() = 0;
};
class IISDocContractReferenceIterator : public virtual IISDocIterator {
 public:
  virtual IISDocContractReferencePtr Current() = 0;
};
class IISDocSupplementIterator : public virtual IISDocIterator {
 public:
  virtual IISDocSupplementPtr Current() = 0;
};

}  // namespace velnor
