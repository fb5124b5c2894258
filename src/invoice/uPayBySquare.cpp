/*
 * Builds the Slovak PAY by square text for an invoice and chooses which payment code a page shows.
 * ChoosePaymentCode reads the document through DocumentPaymentData, picks the kind, and hands the
 * data to BuildPayBySquare or BuildSpayd. BuildPayBySquare validates and joins the fields with
 * PayBySquareFields, then PayBySquareText checksums, compresses and encodes them. The account,
 * amount and currency checks are shared with the SPAYD builder, so both codes reject the same data
 * with the same reasons.
 */
#include "invoice/uPayBySquare.h"

#include <lzma.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "settings/uTranslate.h"

namespace velnor {

namespace {

// Shared by the variable and the specific symbol, whose limits are both ten digits; the constant
// symbol has its own message because its limit is four.
constexpr const char* kBadSymbol = N_("Platební symbol není číslo o nejvýše 10 číslicích.");
constexpr const char* kBadConstant = N_("Konstantní symbol není číslo o nejvýše 4 číslicích.");

// The header's four nibbles: by square type 0, version 1 (1.1.0, the first with the
// beneficiary's name), document type 0 (Pay), reserved 0.
constexpr uint8_t kHeader[2] = {0x01, 0x00};
constexpr uint32_t kDictionary = 128 * 1024;

// Strips only whitespace and does not check that what remains is digits; SymbolOk does that
// afterwards. On the IBAN and currency it only removes blanks.
std::string Digits(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
  return out;
}

bool SymbolOk(const std::string& symbol, size_t limit) {
  return symbol.size() <= limit &&
         std::all_of(symbol.begin(), symbol.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Emits one character per five bits, most significant first, and keeps the unused low bits in
// buffer between bytes. Example: two bytes are 16 bits, giving three full characters and a fourth
// from the one bit left, shifted up by four.
std::string Base32Hex(const std::vector<uint8_t>& bytes) {
  static const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (uint8_t byte : bytes) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      out += kAlphabet[(buffer >> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  // The last group is filled with zero bits; the standard has no padding characters.
  if (bits > 0) out += kAlphabet[(buffer << (5 - bits)) & 31];
  return out;
}

}  // namespace

// Counts letters, not bytes: a UTF-8 lead byte of 0xC0, 0xE0 or 0xF0 and above sets the sequence
// length, and a sequence running past the end stops the loop. Only kept or folded letters count
// toward limit.
std::string PayBySquareValue(const std::string& text, size_t limit) {
  std::string out;
  size_t characters = 0;
  for (size_t i = 0; i < text.size() && characters < limit;) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (i + length > text.size()) break;
    const std::string_view letter(text.data() + i, length);
    i += length;
    if (length == 1) {
      // Tabs separate the fields; other control characters have no place in a bank's text.
      if (c < 0x20 || c == 0x7F) {
        // Each run of control characters becomes one space, and none is added at the start; e.g.
        // "A\r\nB" becomes "A B", three counted characters.
        if (!out.empty() && out.back() != ' ') out += ' ';
        else continue;
      } else {
        out += static_cast<char>(c);
      }
    } else if (const char plain = PlainLetter(letter)) {
      out += plain;
    } else if (c >= 0xC0) {
      out += letter;
    } else {
      continue;  // a stray continuation byte
    }
    ++characters;
  }
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// Checks run in the order account, amount, currency, then symbols, and the first failure returns
// its reason with fields left empty.
TPaymentCode PayBySquareFields(const TPaymentData& data, const std::string& dueDate, std::string& fields) {
  fields.clear();
  std::string reason, bic;
  const std::string iban = PaymentAccount(data, bic, reason);
  if (iban.empty()) return {{}, reason};
  const std::string amount = PaymentAmount(data, TPayBySquareLimits::Amount, reason);
  if (amount.empty()) return {{}, reason};
  const std::string currency = PaymentCurrency(data, reason);
  if (currency.empty()) return {{}, reason};
  const std::string variable = Digits(data.VariableSymbol);
  const std::string constant = Digits(data.ConstantSymbol);
  const std::string specific = Digits(data.SpecificSymbol);
  if (!SymbolOk(variable, TPayBySquareLimits::VariableSymbol) ||
      !SymbolOk(specific, TPayBySquareLimits::SpecificSymbol))
    return {{}, kBadSymbol};
  if (!SymbolOk(constant, TPayBySquareLimits::ConstantSymbol)) return {{}, kBadConstant};
  // A due date that is not exactly eight digits is sent as an empty field rather than failing the
  // code.
  const bool dated = dueDate.size() == 8 && SymbolOk(dueDate, 8);

  const std::vector<std::string> values = {
      "",  // invoice id: the note carries the number, which may be longer than its 10 characters
      "1",  // one payment
      "1",  // a payment order
      amount, currency, dated ? dueDate : std::string(), variable, constant, specific,
      "",  // originator's reference (SEPA)
      PayBySquareValue(data.Message, TPayBySquareLimits::Note),
      "1",  // one account
      iban, bic,
      "0",  // no standing order
      "0",  // no direct debit
      PayBySquareValue(data.Recipient, TPayBySquareLimits::BeneficiaryName),
      "", ""};  // the beneficiary's address lines
  for (size_t i = 0; i < values.size(); ++i) fields += (i ? "\t" : "") + values[i];
  return {};
}

std::string PayBySquareText(const std::string& fields) {
  // The checked data: the payload's CRC32, least significant byte first, then the payload.
  std::vector<uint8_t> data(4);
  const uint32_t crc = lzma_crc32(reinterpret_cast<const uint8_t*>(fields.data()), fields.size(), 0);
  for (int i = 0; i < 4; ++i) data[i] = static_cast<uint8_t>(crc >> (8 * i));
  data.insert(data.end(), fields.begin(), fields.end());
  // The length is written in two bytes below, so checked data over 65535 bytes yields an empty
  // text.
  if (data.size() > 0xFFFF) return {};

  lzma_options_lzma options{};
  if (lzma_lzma_preset(&options, LZMA_PRESET_DEFAULT)) return {};
  options.dict_size = kDictionary;
  options.lc = 3;
  options.lp = 0;
  options.pb = 2;
  options.ext_flags = 0;  // no end marker: the length in front gives the size
  lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  // Leaves room for input that does not shrink; if the output still runs out, lzma_code does not
  // reach LZMA_STREAM_END and the text is empty.
  std::vector<uint8_t> packed(data.size() + data.size() / 2 + 256);
  size_t used = 0;
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&stream, filters) != LZMA_OK) return {};
  stream.next_in = data.data();
  stream.avail_in = data.size();
  stream.next_out = packed.data();
  stream.avail_out = packed.size();
  const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
  used = packed.size() - stream.avail_out;
  lzma_end(&stream);
  if (result != LZMA_STREAM_END) return {};
  packed.resize(used);

  // The length is that of the checked data before compression, CRC included, least significant
  // byte first, after the two header bytes.
  std::vector<uint8_t> bytes = {kHeader[0], kHeader[1], static_cast<uint8_t>(data.size() & 0xFF),
                                static_cast<uint8_t>(data.size() >> 8)};
  bytes.insert(bytes.end(), packed.begin(), packed.end());
  return Base32Hex(bytes);
}

TPaymentCode BuildPayBySquare(const TPaymentData& data, const std::string& dueDate) {
  std::string fields;
  TPaymentCode failed = PayBySquareFields(data, dueDate, fields);
  if (!failed.Reason.empty()) return failed;
  return {PayBySquareText(fields), {}};
}

// Currency and IBAN are compared after removing whitespace and upper-casing, so " eur " with an
// IBAN starting "sk" chooses PAY by square; empty or any other values give QR Platba.
TPaymentCodeKind AutomaticPaymentCodeKind(const TPaymentData& data) {
  std::string iban = Digits(data.IBAN);
  std::string currency = Digits(data.Currency);
  for (char& c : iban) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (char& c : currency) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return currency == "EUR" && iban.rfind("SK", 0) == 0 ? TPaymentCodeKind::PayBySquare
                                                        : TPaymentCodeKind::QrPlatba;
}

TPagePaymentCode ChoosePaymentCode(IISDocument& document, TPaymentCodeChoice choice) {
  TPaymentData data;
  std::string dueDate;
  const TPaymentCode missing = DocumentPaymentData(document, data, &dueDate);
  TPagePaymentCode page;
  // The kind is set before the data check, so a page without a code still knows which code it
  // would have shown.
  page.Kind = choice == TPaymentCodeChoice::QrPlatba      ? TPaymentCodeKind::QrPlatba
              : choice == TPaymentCodeChoice::PayBySquare ? TPaymentCodeKind::PayBySquare
                                                          : AutomaticPaymentCodeKind(data);
  if (!missing.Reason.empty()) {
    page.Reason = missing.Reason;
    page.Quiet = missing.Quiet;
    return page;
  }
  const TPaymentCode code =
      page.Kind == TPaymentCodeKind::PayBySquare ? BuildPayBySquare(data, dueDate) : BuildSpayd(data);
  page.Text = code.Spayd;
  page.Reason = code.Reason;
  return page;
}

}  // namespace velnor
