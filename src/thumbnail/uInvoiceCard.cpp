/*
 * Reads an ISDOC file into the card a thumbnail shows. The file is size-checked first. It is then
 * opened with a check context built on an in-memory store that switches off revocation checks and
 * error logging, and with a version callback that aborts by throwing EAbort. On an abort the file
 * is checked again with the document checker, only to tell an invalid invoice (a red card with
 * checked false) from anything else (no card). On success the card gets the supplier, number,
 * payable amount, first bank due date and the colour of the worst signature; any exception along
 * the way yields no card.
 */
#include "thumbnail/uInvoiceCard.h"

#include <exception>
#include <filesystem>

#include "check/uCheckContext.h"
#include "check/uDocumentCheck.h"
#include "core/uExceptions.h"
#include "core/uISDoc.h"
#include "core/uXMLUtils.h"
#include "invoice/iISDocInvoice.h"
#include "settings/uDateTime.h"
#include "settings/uMemoryStorage.h"
#include "signature/uSignature.h"

namespace velnor {

namespace {

// The exact text of an amount element: the typed model gives only a floating-point value.
std::string AmountText(const IISDocAmountPtr& amount) {
  // Reads the node's raw text so the amount keeps its digits as written. A pointer that is not an
  // XML node object, or a null node, gives an empty string.
  auto node = std::dynamic_pointer_cast<TXMLNodeObject>(amount);
  return node && !node->IsNull() ? node->Node().text() : std::string();
}

// The first due date among the payments: bank transfers carry one.
std::string DueDate(IISDocument& document) {
  // Returns the first bank transfer with a nonzero due date, formatted as an ISO date. No payment
  // means, no iterator, or no such payment gives an empty string.
  IISDocPaymentMeansPtr means = document.PaymentMeans();
  IISDocPaymentIteratorPtr payments = means && !means->IsNull() ? means->Payments() : nullptr;
  if (!payments) return {};
  for (bool ok = payments->First(); ok; ok = payments->Next()) {
    // Details of other payment kinds fail the cast and are skipped.
    auto bank = std::dynamic_pointer_cast<IISDocBankPaymentDetails>(payments->Current()->Details());
    if (bank && !bank->IsNull() && bank->PaymentDueDate() != 0) return FormatISODate(bank->PaymentDueDate());
  }
  return {};
}

// Any status colour other than the three known ones maps to Unsigned.
TCardVerdict VerdictOf(TColor color) {
  if (color == kStatusGreen) return TCardVerdict::Valid;
  if (color == kStatusOrange) return TCardVerdict::Warning;
  if (color == kStatusRed) return TCardVerdict::Invalid;
  return TCardVerdict::Unsigned;
}

}  // namespace

std::optional<TInvoiceCard> ReadInvoiceCard(const std::string& path) {
  std::error_code error;
  // file_size with an error code does not throw. A missing file, an empty file, a file over
  // kMaxCardInputSize or a non-regular file gets no card before any parsing starts.
  const auto size = std::filesystem::file_size(path, error);
  if (error || size == 0 || size > kMaxCardInputSize || !std::filesystem::is_regular_file(path, error))
    return std::nullopt;

  auto storage = std::make_shared<TMemoryFormStorage>();
  // The settings live only in this store for this run. With the revocation check off, reading
  // needs no network.
  storage->WriteBoolean("CRLCheckEnabled", false);
  storage->WriteBoolean("AllowWriteErrorLog", false);
  auto context = TCheckContext::Create(storage);
  TInvoiceCard card;
  std::shared_ptr<TISDocument> document;
  try {
    document = TISDocument::Create(path, context, [](const IISDocumentPtr&, const std::string&, const std::string&) {
      throw EAbort();  // newer than we read: nothing to show
    });
    // Touching the XML document inside the try keeps any exception it raises within the handlers
    // below.
    document->XMLDocument();
  } catch (const EAbort&) {
    // Only an invoice that failed its schema or rules gets a red card; text that is no XML
    // at all, or no invoice, gets none.
    CheckOptions options;
    options.crlCheck = false;
    // The second check decides the case: only outcome Invalid produces a card, and it is red with
    // checked false. Every other outcome produces no card.
    if (DocumentChecker(options).Check(path).outcome != CheckOutcome::Invalid) return std::nullopt;
    card.checked = false;
    card.verdict = TCardVerdict::Invalid;
    return card;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  try {
    card.number = document->ID();
    if (IISDocPartyPtr supplier = document->AccountingSupplierParty(); supplier && !supplier->IsNull())
      card.supplier = supplier->PartyName();
    if (IISDocLegalMonetaryTotalPtr total = document->LegalMonetaryTotal(); total && !total->IsNull()) {
      // A local-currency invoice takes the payable amount and the local code. Any other invoice
      // takes the foreign-currency amount and the foreign code.
      const bool local = document->IsLocalCurrency();
      card.amount = AmountText(local ? total->PayableAmount() : total->PayableAmountCurr());
      card.currency = local ? document->LocalCurrencyCode() : document->ForeignCurrencyCode();
    }
    card.dueDate = DueDate(*document);
    // Signatures are checked without revocation lists. Only when there is at least one does the
    // worst one's colour set the verdict; otherwise the verdict stays Unsigned.
    TISDocSignatures signatures(context);
    signatures.SetCRLCheckEnabled(false);
    signatures.SetDocument(document);
    if (signatures.Count() > 0)
      if (TISDocSignature* worst = signatures.Worst(false)) card.verdict = VerdictOf(worst->StatusColor());
  } catch (const std::exception&) {
    // Any exception while reading fields or signatures drops the whole card rather than showing a
    // partial one.
    return std::nullopt;
  }
  return card;
}

}  // namespace velnor
