/*
 * Builds the Czech QR Platba string (SPAYD) for an invoice's bank transfer, holds the account,
 * amount and currency checks the PAY by square code also uses, and draws any QR text as SVG.
 * DocumentPaymentData pulls the first bank payment, amount and supplier out of the document;
 * BuildSpayd validates that data through PaymentAccount, PaymentAmount and PaymentCurrency and
 * joins the fields; QrCodeSvg renders the result. Failures are reported as an empty value plus a
 * Czech message id, and the first failing check decides the reason.
 */
#include "invoice/uPaymentCode.h"

#include <qrencode.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>

#include "invoice/iISDocInvoice.h"
#include "settings/uDateTime.h"
#include "settings/uTranslate.h"

namespace velnor {

namespace {

// Field limits of the SPAYD format, version 1.0.
constexpr size_t kMaxAccount = 46;  // IBAN "+" BIC
constexpr size_t kMaxAmount = 10;
constexpr size_t kMaxMessage = 60;
constexpr size_t kMaxRecipient = 35;
constexpr size_t kMaxSymbol = 10;
constexpr int kBankTransfer = 42;

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Removes blanks anywhere, not just at the ends, so "1234 5678" and "12345678" are the same
// account or symbol.
std::string WithoutSpaces(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
  return out;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool AllDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool AllAlnum(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// The remainder of a long number (letters count as 10 to 35) divided by 97.
int Mod97(const std::string& digitsAndLetters) {
  // Works one character at a time so the remainder stays below 97 and no big-number arithmetic is
  // needed. A letter stands for two decimal digits, hence the factor 100: "CZ" is read as 1235.
  int remainder = 0;
  for (char c : digitsAndLetters) {
    int value = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'A' + 10;
    remainder = (value >= 10 ? remainder * 100 : remainder * 10) + value;
    remainder %= 97;
  }
  return remainder;
}

// Czech account numbers carry their own check: the weighted digit sum is divisible by 11.
bool CzechCheckDigitsOk(const std::string& digits) {
  static const int kWeights[] = {6, 3, 7, 9, 10, 5, 8, 4, 2, 1};
  // Weights are aligned to the right, so a shorter number uses the last ones; a six-digit prefix
  // uses 10, 5, 8, 4, 2, 1. Callers check the size first, since at most ten digits are allowed.
  const size_t offset = 10 - digits.size();
  int sum = 0;
  for (size_t i = 0; i < digits.size(); ++i) sum += (digits[i] - '0') * kWeights[offset + i];
  return sum % 11 == 0;
}

std::string PadLeft(const std::string& digits, size_t width) {
  return std::string(width - digits.size(), '0') + digits;
}

// Czech and Slovak letters with diacritics in UTF-8 and their plain forms.
struct TFold {
  std::string_view From;
  char To;
};
// Matched by exact byte sequence, so only precomposed letters fold; a letter written with a
// separate combining mark is not folded.
constexpr TFold kFolds[] = {
    {"á", 'a'}, {"ä", 'a'}, {"č", 'c'}, {"ď", 'd'}, {"é", 'e'}, {"ě", 'e'}, {"í", 'i'}, {"ĺ", 'l'},
    {"ľ", 'l'}, {"ň", 'n'}, {"ó", 'o'}, {"ô", 'o'}, {"ö", 'o'}, {"ŕ", 'r'}, {"ř", 'r'}, {"š", 's'},
    {"ť", 't'}, {"ú", 'u'}, {"ů", 'u'}, {"ü", 'u'}, {"ý", 'y'}, {"ž", 'z'}, {"Á", 'A'}, {"Ä", 'A'},
    {"Č", 'C'}, {"Ď", 'D'}, {"É", 'E'}, {"Ě", 'E'}, {"Í", 'I'}, {"Ĺ", 'L'}, {"Ľ", 'L'}, {"Ň", 'N'},
    {"Ó", 'O'}, {"Ô", 'O'}, {"Ö", 'O'}, {"Ŕ", 'R'}, {"Ř", 'R'}, {"Š", 'S'}, {"Ť", 'T'}, {"Ú", 'U'},
    {"Ů", 'U'}, {"Ü", 'U'}, {"Ý", 'Y'}, {"Ž", 'Z'},
};

// The reason texts; translated where they are shown.
constexpr const char* kNoAccount = N_("Platební údaje neuvádějí číslo účtu ani IBAN.");
constexpr const char* kBadAccount = N_("Číslo účtu nebo kód banky v platebních údajích není platné.");
constexpr const char* kBadIban = N_("IBAN v platebních údajích není platný.");
constexpr const char* kMismatch = N_("IBAN neodpovídá číslu účtu a kódu banky v platebních údajích.");
constexpr const char* kBadBic = N_("BIC v platebních údajích není platný.");
constexpr const char* kNoAmount = N_("Doklad neuvádí kladnou částku k úhradě.");
constexpr const char* kBadCurrency = N_("Doklad neuvádí platný kód měny.");
constexpr const char* kBadSymbol = N_("Platební symbol není číslo o nejvýše 10 číslicích.");

// An encoded value cut to the field's length, never inside an escape.
std::string Cut(std::string value, size_t length) {
  if (value.size() <= length) return value;
  value.resize(length);
  // The cut happens after encoding, so length counts the three characters of each escape. Example:
  // "ab%2A" cut to 4 is "ab%2", and since the last '%' has fewer than two characters after it, the
  // result falls back to "ab".
  if (size_t escape = value.rfind('%'); escape != std::string::npos && escape + 3 > value.size()) value.resize(escape);
  return value;
}

}  // namespace

// The result is "CZ", two check digits, then a 20-digit BBAN: the bank code, the prefix padded to
// six digits and the number padded to ten.
std::string CzechIban(const std::string& account, const std::string& bankCode) {
  const std::string code = WithoutSpaces(bankCode);
  const std::string number = WithoutSpaces(account);
  if (code.size() != 4 || !AllDigits(code)) return {};
  std::string prefix;
  std::string base = number;
  // Only the first dash splits. An empty prefix such as "-123" fails, because AllDigits rejects
  // empty text.
  if (size_t dash = number.find('-'); dash != std::string::npos) {
    prefix = number.substr(0, dash);
    base = number.substr(dash + 1);
    if (!AllDigits(prefix) || prefix.size() > 6 || !CzechCheckDigitsOk(prefix)) return {};
  }
  if (!AllDigits(base) || base.size() < 2 || base.size() > 10 || !CzechCheckDigitsOk(base)) return {};
  // An all-zero number passes the weighted check, since its sum is 0, so it is refused separately.
  if (std::count(base.begin(), base.end(), '0') == static_cast<long>(base.size())) return {};
  const std::string bban = code + PadLeft(prefix, 6) + PadLeft(base, 10);
  // Country code and "00" go behind the BBAN, and 98 minus the remainder gives check digits from
  // 02 to 98, padded to two.
  const int check = 98 - Mod97(bban + "CZ00");
  return "CZ" + PadLeft(std::to_string(check), 2) + bban;
}

bool IsValidIban(const std::string& text) {
  const std::string iban = Upper(WithoutSpaces(text));
  if (iban.size() < 15 || iban.size() > 34 || !AllAlnum(iban)) return false;
  if (!std::isalpha(static_cast<unsigned char>(iban[0])) || !std::isalpha(static_cast<unsigned char>(iban[1])) ||
      !std::isdigit(static_cast<unsigned char>(iban[2])) || !std::isdigit(static_cast<unsigned char>(iban[3])))
    return false;
  return Mod97(iban.substr(4) + iban.substr(0, 4)) == 1;
}

std::string NormalizeAmount(const std::string& text) {
  std::string t = Trim(text);
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  bool negative = !t.empty() && t[0] == '-';
  if (negative) t.erase(0, 1);
  const size_t dot = t.find('.');
  std::string whole = t.substr(0, dot);
  std::string fraction = dot == std::string::npos ? std::string() : t.substr(dot + 1);
  if (whole.empty()) whole = "0";
  // Rejects anything but digits and one dot, such as "1,50" or "1.2.3"; a lone "." is refused,
  // while "" and "-" pass as zero.
  if (!AllDigits(whole) || (!fraction.empty() && !AllDigits(fraction)) ||
      (dot != std::string::npos && fraction.empty() && t.size() == 1))
    return {};
  // Cents as a digit string, rounded half up on the third decimal.
  const bool roundUp = fraction.size() > 2 && fraction[2] >= '5';
  fraction = (fraction + "00").substr(0, 2);
  std::string cents = whole + fraction;
  if (roundUp) {
    // Carries through trailing nines: "99.995" gives cents "9999", which becomes "10000" and
    // finally "100.00".
    int i = static_cast<int>(cents.size()) - 1;
    while (i >= 0 && cents[i] == '9') cents[i--] = '0';
    if (i < 0) cents.insert(cents.begin(), '1');
    else ++cents[i];
  }
  // Drops leading zeros but keeps at least three digits, so one whole digit is left: "0.5" gives
  // cents "050" and stays "0.50", while "007.10" gives "00710" and becomes "7.10".
  cents.erase(0, std::min(cents.find_first_not_of('0'), cents.size() - 3));
  std::string result = cents.substr(0, cents.size() - 2) + "." + cents.substr(cents.size() - 2);
  return negative && result != "0.00" ? "-" + result : result;
}

char PlainLetter(std::string_view letter) {
  for (const TFold& fold : kFolds)
    if (fold.From == letter) return fold.To;
  return 0;
}

std::string SpaydValue(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '*') {
      out += "%2A";
    } else if (c == '%') {
      out += "%25";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c == '\t' || c == '\r' || c == '\n') {
      out += ' ';
    } else {
      // A multi-byte letter: its plain form when it is one of ours, otherwise left out.
      size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      // A sequence running past the end is shortened to what remains, matches no fold and is
      // dropped. Continuation bytes and control characters other than tab, CR and LF also come
      // here, one byte at a time, and are dropped.
      std::string_view letter(text.data() + i, std::min(length, text.size() - i));
      if (const char plain = PlainLetter(letter)) out += plain;
      i += letter.size();
      continue;
    }
    ++i;
  }
  return out;
}

std::string PaymentAccount(const TPaymentData& data, std::string& bic, std::string& reason) {
  // The IBAN as given, else the one of the Czech account; both must agree.
  std::string iban = Upper(WithoutSpaces(data.IBAN));
  const bool hasCzech = !Trim(data.AccountNumber).empty() || !Trim(data.BankCode).empty();
  const std::string czech = hasCzech ? CzechIban(data.AccountNumber, data.BankCode) : std::string();
  reason.clear();
  // The first failure sets the reason. Either Czech field alone counts as given, so a bank code
  // without a number gives kBadAccount, not kNoAccount. The account and IBAN must agree only when
  // the IBAN is Czech, so a foreign IBAN beside a Czech account is used without comparison.
  if (iban.empty() && !hasCzech) reason = kNoAccount;
  else if (!iban.empty() && !IsValidIban(iban)) reason = kBadIban;
  else if (hasCzech && czech.empty()) reason = kBadAccount;
  else if (!iban.empty() && hasCzech && iban.rfind("CZ", 0) == 0 && iban != czech) reason = kMismatch;
  bic = Upper(WithoutSpaces(data.BIC));
  // The BIC is checked only when the account passed, and only for length 8 or 11 and for letters
  // and digits; an empty BIC is allowed.
  if (reason.empty() && !bic.empty() && ((bic.size() != 8 && bic.size() != 11) || !AllAlnum(bic))) reason = kBadBic;
  if (!reason.empty()) return {};
  return iban.empty() ? czech : iban;
}

std::string PaymentAmount(const TPaymentData& data, size_t maxLength, std::string& reason) {
  const std::string amount = NormalizeAmount(data.Amount);
  // maxLength counts the whole normalized text, dot included: 10 for SPAYD gives at most
  // 9999999.99. Negative and zero amounts share the kNoAmount reason.
  if (amount.empty() || amount[0] == '-' || amount == "0.00" || amount.size() > maxLength) {
    reason = kNoAmount;
    return {};
  }
  return amount;
}

std::string PaymentCurrency(const TPaymentData& data, std::string& reason) {
  const std::string currency = Upper(Trim(data.Currency));
  if (currency.size() != 3 || !std::all_of(currency.begin(), currency.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    reason = kBadCurrency;
    return {};
  }
  return currency;
}

TPaymentCode BuildSpayd(const TPaymentData& data) {
  std::string reason, bic;
  std::string account = PaymentAccount(data, bic, reason);
  if (account.empty()) return {{}, reason};
  if (!bic.empty()) account += "+" + bic;
  if (account.size() > kMaxAccount) return {{}, kBadIban};

  const std::string amount = PaymentAmount(data, kMaxAmount, reason);
  if (amount.empty()) return {{}, reason};
  const std::string currency = PaymentCurrency(data, reason);
  if (currency.empty()) return {{}, reason};

  std::string spayd = "SPD*1.0*ACC:" + account + "*AM:" + amount + "*CC:" + currency;
  // The value is encoded first, then cut to the limit, then trimmed again because the cut may
  // leave a trailing space; an empty result drops the field.
  if (const std::string recipient = Trim(Cut(SpaydValue(Trim(data.Recipient)), kMaxRecipient)); !recipient.empty())
    spayd += "*RN:" + recipient;
  const std::pair<const char*, const std::string*> symbols[] = {
      {"X-VS", &data.VariableSymbol}, {"X-KS", &data.ConstantSymbol}, {"X-SS", &data.SpecificSymbol}};
  for (const auto& [key, value] : symbols) {
    const std::string symbol = WithoutSpaces(*value);
    // Empty symbols are left out. A non-empty one that fails the digit or length check fails the
    // whole code, not just that field.
    if (symbol.empty()) continue;
    if (!AllDigits(symbol) || symbol.size() > kMaxSymbol) return {{}, kBadSymbol};
    spayd += std::string("*") + key + ":" + symbol;
  }
  if (const std::string message = Trim(Cut(SpaydValue(Trim(data.Message)), kMaxMessage)); !message.empty())
    spayd += "*MSG:" + message;
  return {spayd, {}};
}

namespace {

// The exact text of an amount element; the typed model only gives a floating-point value.
std::string AmountText(const IISDocAmountPtr& amount) {
  // An amount that is not also a TXMLNodeObject yields empty text, which NormalizeAmount reads as
  // 0.00 and PaymentAmount then rejects as kNoAmount.
  auto node = std::dynamic_pointer_cast<TXMLNodeObject>(amount);
  return node && !node->IsNull() ? node->Node().text() : std::string();
}

}  // namespace

TPaymentCode DocumentPaymentData(IISDocument& document, TPaymentData& data, std::string* dueDate) {
  // Credit notes are paid back by the supplier; a document on a received payment is paid.
  const int type = document.DocumentType();
  // Nothing is written to data or dueDate until the bank details are found, so these early returns
  // leave both as the caller passed them.
  if (type == 2 || type == 6) return {{}, N_("Dobropis se nehradí: částku vrací dodavatel.")};
  if (type == 5) return {{}, N_("Doklad k přijaté platbě potvrzuje platbu, která již proběhla.")};
  IISDocPaymentMeansPtr means = document.PaymentMeans();
  IISDocPaymentIteratorPtr payments = means && !means->IsNull() ? means->Payments() : nullptr;
  if (!payments || !payments->First()) return {{}, N_("Doklad neuvádí způsob úhrady."), true};
  IISDocPaymentPtr payment = payments->Current();
  if (payment->PaymentMeansCode() != kBankTransfer)
    return {{}, N_("Doklad se nehradí bankovním převodem."), true};
  // A split payment: no single amount to ask for.
  if (payments->Next()) return {{}, N_("Doklad uvádí více plateb.")};
  auto bank = std::dynamic_pointer_cast<IISDocBankPaymentDetails>(payment->Details());
  if (!bank || bank->IsNull()) return {{}, kNoAccount};

  data.IBAN = bank->IBAN();
  data.BIC = bank->BIC();
  data.AccountNumber = bank->ID();
  data.BankCode = bank->BankCode();
  data.VariableSymbol = bank->VariableSymbol();
  data.ConstantSymbol = bank->ConstantSymbol();
  data.SpecificSymbol = bank->SpecificSymbol();
  data.Message = document.ID();
  if (dueDate) {
    // A zero due date means none and leaves dueDate empty; otherwise the dashes of the ISO date
    // are removed, giving the eight digits PayBySquareFields accepts.
    const std::string iso = bank->PaymentDueDate() != 0 ? FormatISODate(bank->PaymentDueDate()) : std::string();
    dueDate->clear();
    for (char c : iso)
      if (c != '-') *dueDate += c;
  }
  if (IISDocPartyPtr supplier = document.AccountingSupplierParty(); supplier && !supplier->IsNull())
    data.Recipient = supplier->PartyName();
  IISDocLegalMonetaryTotalPtr total = document.LegalMonetaryTotal();
  if (!total || total->IsNull()) return {{}, kNoAmount};
  if (document.IsLocalCurrency()) {
    data.Amount = AmountText(total->PayableAmount());
    data.Currency = document.LocalCurrencyCode();
  } else {
    data.Amount = AmountText(total->PayableAmountCurr());
    data.Currency = document.ForeignCurrencyCode();
  }
  return {};
}

TPaymentCode DocumentPaymentCode(IISDocument& document) {
  TPaymentData data;
  TPaymentCode missing = DocumentPaymentData(document, data, nullptr);
  return missing.Reason.empty() ? BuildSpayd(data) : missing;
}

std::string QrCodeSvg(const std::string& text, int pixels) {
  // When the text has an embedded NUL, QRcode_encodeData is used because it takes an explicit
  // length, while c_str would end the text at the first NUL. Version 0 lets the library pick the
  // smallest symbol that fits, and a null result means none does.
  std::unique_ptr<QRcode, void (*)(QRcode*)> code(
      // Mixed modes: runs of digits and upper-case letters (all of a PAY by square text, most of
      // a SPAYD string) take fewer bits than bytes, so the symbol is smaller and easier to read.
      text.find('\0') == std::string::npos
          ? QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1)
          : QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                              QR_ECLEVEL_M),
      QRcode_free);
  if (!code) return {};
  constexpr int kQuiet = 4;  // modules of white around the symbol, as the standard asks
  const int width = code->width;
  const int size = width + 2 * kQuiet;
  // One path of unit squares, joined along each row.
  std::string path;
  for (int y = 0; y < width; ++y) {
    for (int x = 0; x < width;) {
      if (!(code->data[y * width + x] & 1)) {
        ++x;
        continue;
      }
      int run = 1;
      while (x + run < width && (code->data[y * width + x + run] & 1)) ++run;
      // Each run of dark modules becomes one closed rectangle one module high, offset by the quiet
      // zone: a run of 3 at x=0, y=0 gives "M4 4h3v1h-3z".
      path += "M" + std::to_string(x + kQuiet) + " " + std::to_string(y + kQuiet) + "h" + std::to_string(run) +
              "v1h-" + std::to_string(run) + "z";
      x += run;
    }
  }
  const std::string s = std::to_string(size);
  // The viewBox is in modules, quiet zone included on each side, and width and height scale it to
  // pixels, so a 21-module symbol spans 29 units.
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"qr\" width=\"" + std::to_string(pixels) +
         "\" height=\"" + std::to_string(pixels) + "\" viewBox=\"0 0 " + s + " " + s +
         "\" shape-rendering=\"crispEdges\"><rect width=\"" + s + "\" height=\"" + s +
         "\" fill=\"#fff\"/><path fill=\"#000\" d=\"" + path + "\"/></svg>";
}

}  // namespace velnor
