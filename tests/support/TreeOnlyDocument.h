// A document that offers only its parsed tree, for code that needs nothing else of a
// document (the signatures). Header-only: the fuzz targets use it too.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "core/iISDoc.h"
#include "core/uXMLUtils.h"

namespace velnor::test {

// Implements IISDocument through XMLDocument alone. Every other member throws std::logic_error, so
// code under test that reaches for anything beyond the tree fails at once, with the member's name
// in the message.
class TTreeOnlyDocument : public IISDocument {
 public:
  // Parsing happens in the constructor, so an object never exists with an unparsed tree. A parse
  // failure throws std::runtime_error carrying the parser's reason.
  explicit TTreeOnlyDocument(const std::string& xml) : tree_(CreateDOM()) {
    if (!tree_->loadXML(xml))
      throw std::runtime_error("fixture does not parse: " + tree_->parseError().reason);
  }
  // Returns the tree parsed in the constructor.
  DOMDocument XMLDocument() override { return tree_; }

// Takes the return type, the member name and the parameter types. For example, VELNOR_UNUSED(void,
// SetName, const std::string&) becomes an override with an unnamed parameter that throws "SetName
// is not for signatures". The name is turned into a string with #name. A throw fits every return
// type, void included.
#define VELNOR_UNUSED(type, name, ...)                      \
  type name(__VA_ARGS__) override {                         \
    throw std::logic_error(#name " is not for signatures"); \
  }
  // Each line overrides one member. The #undef after the list keeps the macro from leaking into
  // files that include this header.
  VELNOR_UNUSED(std::string, FileName)
  VELNOR_UNUSED(std::string, DocumentFileName)
  VELNOR_UNUSED(int, DocumentType)
  VELNOR_UNUSED(std::string, Version)
  VELNOR_UNUSED(std::string, ID)
  VELNOR_UNUSED(std::string, UUID)
  VELNOR_UNUSED(std::string, IssuingSystem)
  VELNOR_UNUSED(TDateTime, IssueDate)
  VELNOR_UNUSED(TDateTime, TaxPointDate)
  VELNOR_UNUSED(std::string, Note)
  VELNOR_UNUSED(std::shared_ptr<IISDocOrderReferenceIterator>, OrderReferences)
  VELNOR_UNUSED(std::shared_ptr<IISDocDeliveryNoteReferenceIterator>, DeliveryNoteReferences)
  VELNOR_UNUSED(std::string, LocalCurrencyCode)
  VELNOR_UNUSED(std::string, ForeignCurrencyCode)
  VELNOR_UNUSED(double, CurrRate)
  VELNOR_UNUSED(double, RefCurrRate)
  VELNOR_UNUSED(std::shared_ptr<IISDocOriginalDocumentReference>, OriginalDocumentReference)
  VELNOR_UNUSED(std::shared_ptr<IISDocSupplementIterator>, Supplements)
  VELNOR_UNUSED(std::shared_ptr<IISDocParty>, AccountingSupplierParty)
  VELNOR_UNUSED(std::shared_ptr<IISDocParty>, SellerSupplierParty)
  VELNOR_UNUSED(std::shared_ptr<IISDocParty>, AccountingCustomerParty)
  VELNOR_UNUSED(std::shared_ptr<IISDocParty>, BuyerCustomerParty)
  VELNOR_UNUSED(std::shared_ptr<IISDocParty>, Delivery)
  VELNOR_UNUSED(std::shared_ptr<IISDocInvoiceLineIterator>, InvoiceLines)
  VELNOR_UNUSED(std::shared_ptr<IISDocNonTaxedDepositIterator>, NonTaxedDeposits)
  VELNOR_UNUSED(std::shared_ptr<IISDocTaxedDepositIterator>, TaxedDeposits)
  VELNOR_UNUSED(std::shared_ptr<IISDocTaxTotal>, TaxTotal)
  VELNOR_UNUSED(std::shared_ptr<IISDocLegalMonetaryTotal>, LegalMonetaryTotal)
  VELNOR_UNUSED(std::shared_ptr<IISDocPaymentMeans>, PaymentMeans)
  VELNOR_UNUSED(std::shared_ptr<IISDocSignatureNodeIterator>, Signatures)
  VELNOR_UNUSED(void, Load)
  VELNOR_UNUSED(bool, IsPlainFile)
  VELNOR_UNUSED(void, SaveToFile, const std::string&, bool)
  VELNOR_UNUSED(void, SaveToStream, std::ostream&)
  VELNOR_UNUSED(std::string, GetName)
  VELNOR_UNUSED(void, SetName, const std::string&)
  VELNOR_UNUSED(std::string, GetXML)
  VELNOR_UNUSED(void, SetXML, const std::string&)
  VELNOR_UNUSED(bool, IsLocalCurrency)
  VELNOR_UNUSED(bool, Validate, const std::string&, int&, std::string&)
  VELNOR_UNUSED(std::string, VATApplicable)
  VELNOR_UNUSED(std::string, ElectronicPossibilityAgreementReference)
  VELNOR_UNUSED(std::string, SubDocumentType)
  VELNOR_UNUSED(std::string, SubDocumentTypeOrigin)
  VELNOR_UNUSED(std::string, EgovFlag)
  VELNOR_UNUSED(std::vector<std::string>, EgovClassifiers)
  VELNOR_UNUSED(std::shared_ptr<IISDocContractReferenceIterator>, ContractReferences)
#undef VELNOR_UNUSED

 private:
  // Created by CreateDOM in the constructor's initialiser list, before loadXML fills it.
  DOMDocument tree_;
};

}  // namespace velnor::test
