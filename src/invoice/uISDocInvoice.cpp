/*
 * Implements the readers of the invoice model objects, each reading one value or sub-object
 * relative to the node its object wraps (node_). Macros generate most readers: TEXT, INTEGER,
 * FLOAT and DATE return the selected value, CHILD wraps one selected node in a model object and
 * ITERATOR wraps every match. Order and delivery-note references on a line may point with a ref
 * attribute into the document-level lists. The constructor finds that listed element once, and
 * Pick later falls back to it field by field. Payment details take their concrete type from the
 * payment means code, while amounts and quantities read their own element's text.
 */
#include "invoice/uISDocInvoice.h"

namespace velnor {

// One accessor per line: class, operation, reader and relative path. The readers select
// nothing below an object over none, so every value is then its default.
#define TEXT(C, Op, XP)         \
  std::string C::Op() {         \
    return NodeText(node_, XP); \
  }
// Because 0 is the fallback, a present 0 and a missing element read alike; a reader that must tell
// them apart has to test the node itself, as LastValidDateUnbounded does.
#define INTEGER(C, Op, XP)            \
  int C::Op() {                       \
    return NodeInteger(node_, XP, 0); \
  }
#define FLOAT(C, Op, XP)            \
  double C::Op() {                  \
    return NodeFloat(node_, XP, 0); \
  }
#define DATE(C, Op, XP)            \
  TDateTime C::Op() {              \
    return NodeDate(node_, XP, 0); \
  }
// X names the model type without its prefix: ISDocAmount for TISDocAmount/IISDocAmount.
#define CHILD(C, Op, X, XP)                   \
  I##X##Ptr C::Op() {                         \
    return SelectNodeObject<T##X>(node_, XP); \
  }
// For example AMOUNT(TISDocTaxTotal, TaxAmount, "isd:TaxAmount") expands to IISDocAmountPtr
// TISDocTaxTotal::TaxAmount() returning SelectNodeObject<TISDocAmount>(node_, "isd:TaxAmount").
#define AMOUNT(C, Op, XP) CHILD(C, Op, ISDocAmount, XP)
// Like CHILD but over every match: ITERATOR(TISDocParty, PartyTaxSchemes,
// ISDocPartyTaxSchemeIterator, ...) returns IISDocPartyTaxSchemeIteratorPtr built by
// SelectNodesIterator<TISDocPartyTaxSchemeIterator>.
#define ITERATOR(C, Op, X, XP)                   \
  I##X##Ptr C::Op() {                            \
    return SelectNodesIterator<T##X>(node_, XP); \
  }

// The party's data sits under its isd:Party child, except Contact, which is read directly under
// the party element; PartyTaxScheme wraps a single selected node and PartyTaxSchemes every node of
// the same path.
CHILD(TISDocParty, PartyIdentification, ISDocPartyIdentification,
      "isd:Party/isd:PartyIdentification")
TEXT(TISDocParty, PartyName, "isd:Party/isd:PartyName/isd:Name")
CHILD(TISDocParty, PostalAddress, ISDocPostalAddress, "isd:Party/isd:PostalAddress")
CHILD(TISDocParty, PartyTaxScheme, ISDocPartyTaxScheme, "isd:Party/isd:PartyTaxScheme")
CHILD(TISDocParty, RegisterIdentification, ISDocRegisterIdentification,
      "isd:Party/isd:RegisterIdentification")
CHILD(TISDocParty, Contact, ISDocContact, "isd:Contact")
ITERATOR(TISDocParty, PartyTaxSchemes, ISDocPartyTaxSchemeIterator, "isd:Party/isd:PartyTaxScheme")

TEXT(TISDocPartyIdentification, UserID, "isd:UserID")
TEXT(TISDocPartyIdentification, CatalogFirmIdentification, "isd:CatalogFirmIdentification")
TEXT(TISDocPartyIdentification, ID, "isd:ID")

TEXT(TISDocPostalAddress, StreetName, "isd:StreetName")
TEXT(TISDocPostalAddress, BuildingNumber, "isd:BuildingNumber")
TEXT(TISDocPostalAddress, CityName, "isd:CityName")
TEXT(TISDocPostalAddress, PostalZone, "isd:PostalZone")
CHILD(TISDocPostalAddress, Country, ISDocCountry, "isd:Country")

TEXT(TISDocCountry, IdentificationCode, "isd:IdentificationCode")
TEXT(TISDocCountry, Name, "isd:Name")

TEXT(TISDocPartyTaxScheme, CompanyID, "isd:CompanyID")
TEXT(TISDocPartyTaxScheme, TaxScheme, "isd:TaxScheme")

TEXT(TISDocRegisterIdentification, RegisterKeptAt, "isd:RegisterKeptAt")
TEXT(TISDocRegisterIdentification, RegisterFileRef, "isd:RegisterFileRef")
DATE(TISDocRegisterIdentification, RegisterDate, "isd:RegisterDate")

TEXT(TISDocContact, Name, "isd:Name")
TEXT(TISDocContact, Telephone, "isd:Telephone")
TEXT(TISDocContact, ElectronicMail, "isd:ElectronicMail")

TEXT(TISDocInvoiceLine, ID, "isd:ID")
CHILD(TISDocInvoiceLine, OrderReference, ISDocOrderReference, "isd:OrderReference")
CHILD(TISDocInvoiceLine, DeliveryNoteReference, ISDocDeliveryNoteReference,
      "isd:DeliveryNoteReference")
CHILD(TISDocInvoiceLine, InvoicedQuantity, ISDocQuantity, "isd:InvoicedQuantity")
AMOUNT(TISDocInvoiceLine, LineExtensionAmountCurr, "isd:LineExtensionAmountCurr")
AMOUNT(TISDocInvoiceLine, LineExtensionAmount, "isd:LineExtensionAmount")
AMOUNT(TISDocInvoiceLine, LineExtensionAmountTaxInclusiveCurr,
       "isd:LineExtensionAmountTaxInclusiveCurr")
AMOUNT(TISDocInvoiceLine, LineExtensionAmountTaxInclusive, "isd:LineExtensionAmountTaxInclusive")
AMOUNT(TISDocInvoiceLine, LineExtensionTaxAmount, "isd:LineExtensionTaxAmount")
AMOUNT(TISDocInvoiceLine, UnitPrice, "isd:UnitPrice")
AMOUNT(TISDocInvoiceLine, UnitPriceTaxInclusive, "isd:UnitPriceTaxInclusive")
CHILD(TISDocInvoiceLine, ClassifiedTaxCategory, ISDocClassifiedTaxCategory,
      "isd:ClassifiedTaxCategory")
TEXT(TISDocInvoiceLine, Note, "isd:Note")
CHILD(TISDocInvoiceLine, Item, ISDocItem, "isd:Item")

TISDocListedReference::TISDocListedReference(DOMNode node, const char* list)
    : TXMLNodeObject(std::move(node)) {
  // Without a ref attribute, or with an empty one, listed_ stays null and Pick reads only the
  // reference's own children.
  const std::string ref = NodeText(node_, "@ref");
  if (ref.empty()) return;
  // Compared here rather than put into the path: the id is the document's text.
  if (DOMNodeList listed = NodeSelectAll(node_, list)) {
    for (int i = 0; i < listed->length(); ++i) {
      // The comparison is exact: an id of "r2" or " R2" does not match a ref of "R2".
      if (NodeText(listed->item(i), "@id") == ref) {
        // The matched node is kept so that later Pick calls need no second search.
        listed_ = listed->item(i);
        return;
      }
    }
  }
}

// A field of the reference itself wins whenever its element exists, even with empty text, since
// only isNull is tested; the listed element is consulted only for fields the reference lacks.
DOMNode TISDocListedReference::Pick(const std::string& xpath) const {
  DOMNode own = NodeSelect(node_, xpath);
  return own.isNull() && !listed_.isNull() ? NodeSelect(listed_, xpath) : own;
}

// The readers of the listed references: the selected node's text, trimmed where a number or a
// date is read, as NodeText, NodeInteger and NodeDate read it.
#define LISTED_TEXT(C, Op, XP)      \
  std::string C::Op() {             \
    return NodeText(Pick(XP), "."); \
  }
#define LISTED_INTEGER(C, Op, XP)         \
  int C::Op() {                           \
    return NodeInteger(Pick(XP), ".", 0); \
  }
#define LISTED_DATE(C, Op, XP)         \
  TDateTime C::Op() {                  \
    return NodeDate(Pick(XP), ".", 0); \
  }

// A line's OrderReference looks itself up in the document's OrderReferences list, so fields absent
// on the line come from the listed order reference with the same id.
TISDocOrderReference::TISDocOrderReference(DOMNode node)
    : TISDocListedReference(std::move(node),
                            "/isd:Invoice/isd:OrderReferences/isd:OrderReference") {}
LISTED_TEXT(TISDocOrderReference, SalesOrderID, "isd:SalesOrderID")
LISTED_TEXT(TISDocOrderReference, ExternalOrderID, "isd:ExternalOrderID")
LISTED_TEXT(TISDocOrderReference, ID, "isd:ID")
LISTED_DATE(TISDocOrderReference, IssueDate, "isd:IssueDate")
LISTED_INTEGER(TISDocOrderReference, OrderLine, "isd:OrderLine")
LISTED_TEXT(TISDocOrderReference, LineID, "isd:LineID")

TISDocDeliveryNoteReference::TISDocDeliveryNoteReference(DOMNode node)
    : TISDocListedReference(std::move(node),
                            "/isd:Invoice/isd:DeliveryNoteReferences/isd:DeliveryNoteReference") {}
// Delivery-note references resolve against the DeliveryNoteReferences list the same way;
// DeliveryNoteLine reads 0 when neither the reference nor the listed element has it.
LISTED_TEXT(TISDocDeliveryNoteReference, DeliveryNoteID, "isd:DeliveryNoteID")
LISTED_DATE(TISDocDeliveryNoteReference, IssueDate, "isd:IssueDate")
LISTED_INTEGER(TISDocDeliveryNoteReference, DeliveryNoteLine, "isd:DeliveryNoteLine")

// Amounts and quantities read the wrapped element's own text.
static double OwnNumber(const DOMNode& node) {
  // A missing element gives 0 without calling StrToFloatDot; otherwise the element's own whole
  // text is converted, not a child's.
  return node.isNull() ? 0 : StrToFloatDot(node.text(), 0);
}
double TISDocQuantity::Value() {
  return OwnNumber(node_);
}
// The unit comes from the quantity element's own unitCode attribute, read through the same node as
// Value.
TEXT(TISDocQuantity, UnitCode, "@unitCode")

double TISDocAmount::Value() {
  return OwnNumber(node_);
}

FLOAT(TISDocTaxCategory, Percent, "isd:Percent")
INTEGER(TISDocClassifiedTaxCategory, VATCalculationMethod, "isd:VATCalculationMethod")

TEXT(TISDocItem, Description, "isd:Description")
TEXT(TISDocItem, CatalogueItemIdentification, "isd:CatalogueItemIdentification/isd:ID")
TEXT(TISDocItem, SellersItemIdentification, "isd:SellersItemIdentification/isd:ID")
TEXT(TISDocItem, SellersItemIdentification2, "isd:SellersItemIdentification2/isd:ID")
TEXT(TISDocItem, SellersItemIdentification3, "isd:SellersItemIdentification3/isd:ID")
TEXT(TISDocItem, BuyersItemIdentification, "isd:BuyersItemIdentification/isd:ID")
ITERATOR(TISDocItem, StoreBatches, ISDocStoreBatchIterator, "isd:StoreBatches/isd:StoreBatch")

TEXT(TISDocStoreBatch, Name, "isd:Name")
TEXT(TISDocStoreBatch, Note, "isd:Note")
DATE(TISDocStoreBatch, ExpirationDate, "isd:ExpirationDate")
TEXT(TISDocStoreBatch, Specification, "isd:Specification")
CHILD(TISDocStoreBatch, Quantity, ISDocQuantity, "isd:Quantity")
// "S" marks a serial number, "B" a batch; compared exactly as written.
bool TISDocStoreBatch::IsSerialNumber() {
  // Only the exact text "S" counts: "s", " S", "B" or a missing element all give false.
  return NodeText(node_, "isd:BatchOrSerialNumber") == "S";
}

TEXT(TISDocNonTaxedDeposit, ID, "isd:ID")
TEXT(TISDocNonTaxedDeposit, VariableSymbol, "isd:VariableSymbol")
AMOUNT(TISDocNonTaxedDeposit, DepositAmountCurr, "isd:DepositAmountCurr")
AMOUNT(TISDocNonTaxedDeposit, DepositAmount, "isd:DepositAmount")

TEXT(TISDocTaxedDeposit, ID, "isd:ID")
TEXT(TISDocTaxedDeposit, VariableSymbol, "isd:VariableSymbol")
AMOUNT(TISDocTaxedDeposit, TaxableDepositAmountCurr, "isd:TaxableDepositAmountCurr")
AMOUNT(TISDocTaxedDeposit, TaxableDepositAmount, "isd:TaxableDepositAmount")
AMOUNT(TISDocTaxedDeposit, TaxInclusiveDepositAmountCurr, "isd:TaxInclusiveDepositAmountCurr")
AMOUNT(TISDocTaxedDeposit, TaxInclusiveDepositAmount, "isd:TaxInclusiveDepositAmount")
CHILD(TISDocTaxedDeposit, ClassifiedTaxCategory, ISDocClassifiedTaxCategory,
      "isd:ClassifiedTaxCategory")

AMOUNT(TISDocTaxTotal, TaxAmountCurr, "isd:TaxAmountCurr")
AMOUNT(TISDocTaxTotal, TaxAmount, "isd:TaxAmount")
ITERATOR(TISDocTaxTotal, TaxSubTotals, ISDocTaxSubTotalIterator, "isd:TaxSubTotal")

AMOUNT(TISDocTaxSubTotal, TaxableAmountCurr, "isd:TaxableAmountCurr")
AMOUNT(TISDocTaxSubTotal, TaxableAmount, "isd:TaxableAmount")
AMOUNT(TISDocTaxSubTotal, TaxInclusiveAmountCurr, "isd:TaxInclusiveAmountCurr")
AMOUNT(TISDocTaxSubTotal, TaxInclusiveAmount, "isd:TaxInclusiveAmount")
AMOUNT(TISDocTaxSubTotal, TaxAmountCurr, "isd:TaxAmountCurr")
AMOUNT(TISDocTaxSubTotal, TaxAmount, "isd:TaxAmount")
AMOUNT(TISDocTaxSubTotal, AlreadyClaimedTaxableAmountCurr, "isd:AlreadyClaimedTaxableAmountCurr")
AMOUNT(TISDocTaxSubTotal, AlreadyClaimedTaxableAmount, "isd:AlreadyClaimedTaxableAmount")
AMOUNT(TISDocTaxSubTotal, AlreadyClaimedTaxAmountCurr, "isd:AlreadyClaimedTaxAmountCurr")
AMOUNT(TISDocTaxSubTotal, AlreadyClaimedTaxAmount, "isd:AlreadyClaimedTaxAmount")
AMOUNT(TISDocTaxSubTotal, AlreadyClaimedTaxInclusiveAmountCurr,
       "isd:AlreadyClaimedTaxInclusiveAmountCurr")
AMOUNT(TISDocTaxSubTotal, AlreadyClaimedTaxInclusiveAmount, "isd:AlreadyClaimedTaxInclusiveAmount")
AMOUNT(TISDocTaxSubTotal, DifferenceTaxableAmountCurr, "isd:DifferenceTaxableAmountCurr")
AMOUNT(TISDocTaxSubTotal, DifferenceTaxableAmount, "isd:DifferenceTaxableAmount")
AMOUNT(TISDocTaxSubTotal, DifferenceTaxAmountCurr, "isd:DifferenceTaxAmountCurr")
AMOUNT(TISDocTaxSubTotal, DifferenceTaxAmount, "isd:DifferenceTaxAmount")
AMOUNT(TISDocTaxSubTotal, DifferenceTaxInclusiveAmountCurr, "isd:DifferenceTaxInclusiveAmountCurr")
AMOUNT(TISDocTaxSubTotal, DifferenceTaxInclusiveAmount, "isd:DifferenceTaxInclusiveAmount")
CHILD(TISDocTaxSubTotal, TaxCategory, ISDocTaxCategory, "isd:TaxCategory")

AMOUNT(TISDocLegalMonetaryTotal, TaxExclusiveAmount, "isd:TaxExclusiveAmount")
AMOUNT(TISDocLegalMonetaryTotal, TaxExclusiveAmountCurr, "isd:TaxExclusiveAmountCurr")
AMOUNT(TISDocLegalMonetaryTotal, TaxInclusiveAmount, "isd:TaxInclusiveAmount")
AMOUNT(TISDocLegalMonetaryTotal, TaxInclusiveAmountCurr, "isd:TaxInclusiveAmountCurr")
AMOUNT(TISDocLegalMonetaryTotal, AlreadyClaimedTaxExclusiveAmount,
       "isd:AlreadyClaimedTaxExclusiveAmount")
AMOUNT(TISDocLegalMonetaryTotal, AlreadyClaimedTaxExclusiveAmountCurr,
       "isd:AlreadyClaimedTaxExclusiveAmountCurr")
AMOUNT(TISDocLegalMonetaryTotal, AlreadyClaimedTaxInclusiveAmount,
       "isd:AlreadyClaimedTaxInclusiveAmount")
AMOUNT(TISDocLegalMonetaryTotal, AlreadyClaimedTaxInclusiveAmountCurr,
       "isd:AlreadyClaimedTaxInclusiveAmountCurr")
AMOUNT(TISDocLegalMonetaryTotal, DifferenceTaxExclusiveAmount, "isd:DifferenceTaxExclusiveAmount")
AMOUNT(TISDocLegalMonetaryTotal, DifferenceTaxExclusiveAmountCurr,
       "isd:DifferenceTaxExclusiveAmountCurr")
AMOUNT(TISDocLegalMonetaryTotal, DifferenceTaxInclusiveAmount, "isd:DifferenceTaxInclusiveAmount")
AMOUNT(TISDocLegalMonetaryTotal, DifferenceTaxInclusiveAmountCurr,
       "isd:DifferenceTaxInclusiveAmountCurr")
AMOUNT(TISDocLegalMonetaryTotal, PayableRoundingAmount, "isd:PayableRoundingAmount")
AMOUNT(TISDocLegalMonetaryTotal, PayableRoundingAmountCurr, "isd:PayableRoundingAmountCurr")
AMOUNT(TISDocLegalMonetaryTotal, PaidDepositsAmount, "isd:PaidDepositsAmount")
AMOUNT(TISDocLegalMonetaryTotal, PaidDepositsAmountCurr, "isd:PaidDepositsAmountCurr")
AMOUNT(TISDocLegalMonetaryTotal, PayableAmount, "isd:PayableAmount")
AMOUNT(TISDocLegalMonetaryTotal, PayableAmountCurr, "isd:PayableAmountCurr")

ITERATOR(TISDocPaymentMeans, Payments, ISDocPaymentIterator, "isd:Payment")
ITERATOR(TISDocPaymentMeans, AlternateBankAccounts, ISDocAlternateBankAccountIterator,
         "isd:AlternateBankAccounts/isd:AlternateBankAccount")

AMOUNT(TISDocPayment, PaidAmount, "isd:PaidAmount")
INTEGER(TISDocPayment, PaymentMeansCode, "isd:PaymentMeansCode")

// The payment means code decides which kind of details the element holds.
IISDocPaymentDetailsPtr TISDocPayment::Details() {
  // The code is read before the details, and a missing code reads as 0 and so falls to the generic
  // details type; e.g. code 42 gives bank details, 10 cash details, 48 the generic type.
  const int code = PaymentMeansCode();
  // Details may be a null node when the element is absent; whichever object is chosen is built
  // over it anyway.
  DOMNode details = NodeSelect(node_, "isd:Details");
  switch (code) {
    case 10:
      return std::make_shared<TISDocCashPaymentDetails>(std::move(details));
    case 31:
    case 42:
    case 49:
      return std::make_shared<TISDocBankPaymentDetails>(std::move(details));
    default:
      return std::make_shared<TISDocPaymentDetails>(std::move(details));
  }
}

bool TISDocPayment::PartialPayment() {
  // Only the literal "true" counts; "1", "TRUE" or a missing attribute give false.
  return NodeText(node_, "@partialPayment") == "true";
}

TEXT(TISDocCashPaymentDetails, DocumentID, "isd:DocumentID")
DATE(TISDocCashPaymentDetails, IssueDate, "isd:IssueDate")

DATE(TISDocBankPaymentDetails, PaymentDueDate, "isd:PaymentDueDate")
TEXT(TISDocBankPaymentDetails, ID, "isd:ID")
TEXT(TISDocBankPaymentDetails, BankCode, "isd:BankCode")
TEXT(TISDocBankPaymentDetails, Name, "isd:Name")
TEXT(TISDocBankPaymentDetails, IBAN, "isd:IBAN")
TEXT(TISDocBankPaymentDetails, BIC, "isd:BIC")
TEXT(TISDocBankPaymentDetails, VariableSymbol, "isd:VariableSymbol")
TEXT(TISDocBankPaymentDetails, ConstantSymbol, "isd:ConstantSymbol")
TEXT(TISDocBankPaymentDetails, SpecificSymbol, "isd:SpecificSymbol")

TEXT(TISDocAlternateBankAccount, ID, "isd:ID")
TEXT(TISDocAlternateBankAccount, BankCode, "isd:BankCode")
TEXT(TISDocAlternateBankAccount, Name, "isd:Name")
TEXT(TISDocAlternateBankAccount, IBAN, "isd:IBAN")
TEXT(TISDocAlternateBankAccount, BIC, "isd:BIC")

TEXT(TISDocOriginalDocumentReference, ID, "isd:ID")
DATE(TISDocOriginalDocumentReference, IssueDate, "isd:IssueDate")
TEXT(TISDocOriginalDocumentReference, UUID, "isd:UUID")
TEXT(TISDocOriginalDocumentReference, LineID, "isd:LineID")

TEXT(TISDocContractReference, ID, "isd:ID")
TEXT(TISDocContractReference, UUID, "isd:UUID")
DATE(TISDocContractReference, IssueDate, "isd:IssueDate")
DATE(TISDocContractReference, LastValidDate, "isd:LastValidDate")
bool TISDocContractReference::LastValidDateUnbounded() {
  // The element's presence alone decides; its text is not read, so an empty element also gives
  // true.
  return !NodeSelect(node_, "isd:LastValidDateUnbounded").isNull();
}
TEXT(TISDocContractReference, ISDS_ID, "isd:ISDS_ID")
TEXT(TISDocContractReference, FileReference, "isd:FileReference")
TEXT(TISDocContractReference, ReferenceNumber, "isd:ReferenceNumber")

TEXT(TISDocSignatureNode, SignatureMethod, "dsig:SignedInfo/dsig:SignatureMethod/@Algorithm")

bool IsLocalCurrencyPair(const std::string& localCode, const std::string& foreignCode) {
  // Codes compare exactly: "CZK" with "" gives true, "CZK" with "CZK" true, "CZK" with "EUR"
  // false, and "czk" with "CZK" false.
  return foreignCode.empty() || localCode == foreignCode;
}

}  // namespace velnor
