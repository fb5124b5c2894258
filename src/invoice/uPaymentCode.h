// The payment QR code of an invoice: a "QR Platba" string in the Short Payment Descriptor
// format (SPD*1.0*…) built from the invoice's bank transfer, and its QR symbol as SVG markup.
#pragma once

#include <string>
#include <string_view>

#include "core/iISDoc.h"

namespace velnor {

// What a bank transfer needs, as the invoice gives it (untrimmed text is fine).
struct TPaymentData {
  std::string IBAN;
  std::string BIC;
  std::string AccountNumber;  // Czech account: "[prefix-]number"
  std::string BankCode;       // four digits
  std::string Amount;         // decimal text with a dot
  std::string Currency;       // ISO 4217 code
  std::string VariableSymbol;
  std::string ConstantSymbol;
  std::string SpecificSymbol;
  std::string Message;        // the invoice number
  std::string Recipient;      // the supplier's name
};

// A payment string, or none with the reason (a Czech message id to translate).
struct TPaymentCode {
  std::string Spayd;
  std::string Reason;
  // The document is not paid by bank transfer at all: nothing worth saying.
  bool Quiet = false;
  bool Ok() const { return !Spayd.empty(); }
};

// The SPAYD string for the data, or the reason why there is none.
TPaymentCode BuildSpayd(const TPaymentData& data);

// The checks both payment codes share; each gives an empty result and sets reason (a Czech
// message id) when the data fails. The account is an IBAN, bic the BIC given (may be empty).
std::string PaymentAccount(const TPaymentData& data, std::string& bic, std::string& reason);
std::string PaymentAmount(const TPaymentData& data, size_t maxLength, std::string& reason);
std::string PaymentCurrency(const TPaymentData& data, std::string& reason);

// The IBAN of a Czech account "[prefix-]number" at a four-digit bank code; empty when the
// account or the bank code is not well formed or fails the account number's own check.
std::string CzechIban(const std::string& account, const std::string& bankCode);
// Whether the text (spaces allowed) is an IBAN with correct check digits.
bool IsValidIban(const std::string& iban);
// Amount text rounded half up to at most two decimals, with a dot and always two decimals;
// empty when the text is not a plain decimal number.
std::string NormalizeAmount(const std::string& text);
// A value for the SPAYD string: "*" and "%" percent-encoded, letters with Czech and Slovak
// diacritics written without them, other characters outside printable ASCII dropped.
std::string SpaydValue(const std::string& text);
// The plain ASCII letter of one UTF-8 letter with Czech or Slovak diacritics, else 0.
char PlainLetter(std::string_view letter);

// The payment data of the document's first payment when it is a bank transfer (code 42) with
// an amount due, with its due date as YYYYMMDD (empty when none); otherwise the reason in the
// result's Reason (empty when the data was filled).
TPaymentCode DocumentPaymentData(IISDocument& document, TPaymentData& data, std::string* dueDate);
// The SPAYD string of the document's payment data, or the reason why there is none.
TPaymentCode DocumentPaymentCode(IISDocument& document);

// The QR symbol of the text (mixed modes, error correction level M) as inline SVG markup of
// the given width in CSS pixels, with the quiet zone; empty when it does not fit a symbol.
std::string QrCodeSvg(const std::string& text, int pixels);

}  // namespace velnor
