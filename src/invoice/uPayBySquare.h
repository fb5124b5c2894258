// The Slovak payment QR code ("PAY by square", version 1.1.0): one payment order as the Pay
// document's tab-separated fields, its CRC32 in front, compressed with raw LZMA1, behind the
// header and the length, in base32hex. And the choice of code the page shows.
#pragma once

#include <string>

#include "invoice/uPaymentCode.h"

namespace velnor {

// Field limits of the Pay document, in characters.
struct TPayBySquareLimits {
  static constexpr size_t Amount = 15;
  static constexpr size_t VariableSymbol = 10;
  static constexpr size_t ConstantSymbol = 4;
  static constexpr size_t SpecificSymbol = 10;
  static constexpr size_t Note = 140;
  static constexpr size_t BeneficiaryName = 70;
};

// The tab-separated Pay document of one payment order: no invoice id, the amount, currency,
// due date (YYYYMMDD or empty), the three symbols, no payment reference, the note (the
// invoice number), one account (IBAN and BIC), no standing order or direct debit, and the
// beneficiary's name without address. Empty with the reason when the data fails.
TPaymentCode PayBySquareFields(const TPaymentData& data, const std::string& dueDate, std::string& fields);

// The QR text for the data (in TPaymentCode::Spayd's place: the text to encode), or the reason.
TPaymentCode BuildPayBySquare(const TPaymentData& data, const std::string& dueDate);

// The QR text of a Pay document's fields: CRC32, raw LZMA1 (lc=3, lp=0, pb=2, dictionary
// 128 KiB, no end marker), header and length, in base32hex. Empty when compression fails.
std::string PayBySquareText(const std::string& fields);

// Text of a field: Czech and Slovak letters without diacritics, tabs and line breaks as spaces,
// trimmed and cut at the limit (in characters, never inside one).
std::string PayBySquareValue(const std::string& text, size_t limit);

// Which code the view shows: chosen by currency and account, or always the one the user set.
enum class TPaymentCodeChoice { Automatic = 0, QrPlatba = 1, PayBySquare = 2 };
enum class TPaymentCodeKind { None, QrPlatba, PayBySquare };

struct TPagePaymentCode {
  TPaymentCodeKind Kind = TPaymentCodeKind::None;
  std::string Text;    // what the QR symbol holds
  std::string Reason;  // Czech message id when there is no code
  bool Quiet = false;  // not paid by bank transfer: nothing worth saying
  bool Ok() const { return !Text.empty(); }
};

// Automatic: PAY by square for EUR paid to a Slovak IBAN, QR Platba otherwise (CZK, Czech
// accounts, every other case). A reason names the code that was chosen.
TPaymentCodeKind AutomaticPaymentCodeKind(const TPaymentData& data);
TPagePaymentCode ChoosePaymentCode(IISDocument& document, TPaymentCodeChoice choice);

}  // namespace velnor
