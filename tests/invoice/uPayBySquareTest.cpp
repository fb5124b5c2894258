// The Slovak payment code: the Pay document's fields, its container read back with liblzma's
// decoder, the choice between the two codes; and both codes checked against independent
// readers from the npm registry (bysquare decodes ours, spayd writes what ours should be).
#include <gtest/gtest.h>
#include <lzma.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "InvoiceFixtures.h"
#include "invoice/uPayBySquare.h"

namespace velnor::test {
namespace {

namespace fs = std::filesystem;

// The IBAN is written with spaces and the name with Czech diacritics, so the expected field text
// below shows the spaces removed and the letters reduced to plain ASCII.
const TPaymentData kSlovak = {"SK31 1200 0000 1987 4263 7541", "TATRSKBX", "", "", "1250.5", "EUR", "2026001",
                              "0308", "", "FV-2026-001", "Kancelářské potřeby Žilina s.r.o."};

// The fields of a PAY by square text as its reader gets them: base32hex, header, length,
// LZMA1 without end marker, CRC32 of the payload. An empty result tells what failed.
struct Opened {
  // Empty when the text opened; otherwise it holds the first check that failed, and the other
  // members stay at their defaults.
  std::string error = {};
  // The four 4-bit values of the first two bytes, high nibble first.
  int header[4] = {};
  // The decompressed payload after its 4-byte CRC, which is the tab-separated field text.
  std::string fields = {};
};

// Reads each character as 5 bits and emits a byte whenever 8 or more bits are pending, so fewer
// than 8 trailing bits are dropped; for example "00" yields one zero byte and two spare bits.
// Bytes 0–1 are the header and bytes 2–3 the payload length. The rest is decompressed as raw LZMA1
// into exactly that many bytes, and the first four decompressed bytes must be the CRC32 of the
// remainder.
Opened Open(const std::string& text) {
  Opened result;
  std::vector<uint8_t> bytes;
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    // Only '0'–'9' and 'A'–'V', the 32 symbols of base32hex, are accepted; lower case or a padding
    // '=' makes the whole text fail.
    const int value = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'V' ? c - 'A' + 10 : -1;
    if (value < 0) return {"not base32hex"};
    buffer = (buffer << 5) | static_cast<uint32_t>(value);
    bits += 5;
    if (bits >= 8) {
      // At most 12 bits are pending here, and the cast keeps the oldest 8 of them; older bits
      // already emitted are cut off by the cast.
      bytes.push_back(static_cast<uint8_t>(buffer >> (bits - 8)));
      bits -= 8;
    }
  }
  // Two header bytes and two length bytes must be present before any compressed data.
  if (bytes.size() < 4) return {"too short"};
  result.header[0] = bytes[0] >> 4, result.header[1] = bytes[0] & 15;
  result.header[2] = bytes[1] >> 4, result.header[3] = bytes[1] & 15;
  // Little-endian: bytes 0x34 and 0x01 give a length of 0x134, which is 308.
  const size_t size = bytes[2] | (bytes[3] << 8);

  lzma_options_lzma options{};
  lzma_lzma_preset(&options, LZMA_PRESET_DEFAULT);
  // A raw stream has no properties header, so the dictionary size and the lc, lp and pb values
  // must be given here or the decoder reads the data wrongly.
  options.dict_size = 128 * 1024, options.lc = 3, options.lp = 0, options.pb = 2;
  options.ext_flags = 0;  // an end marker is an error
  // Gives the decoder the exact uncompressed length, because the stream itself carries no end
  // marker to stop at.
  lzma_set_ext_size(options, size);
  // The LZMA1EXT filter is the one whose options take the uncompressed size set above; the second
  // entry ends the filter list.
  lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&stream, filters) != LZMA_OK) return {"no decoder"};
  std::vector<uint8_t> out(size + 16);
  stream.next_in = bytes.data() + 4;
  stream.avail_in = bytes.size() - 4;
  stream.next_out = out.data();
  stream.avail_out = out.size();
  // All input is passed in one call with LZMA_FINISH, so anything other than LZMA_STREAM_END means
  // the data was incomplete or corrupt.
  const lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
  const size_t got = out.size() - stream.avail_out;
  lzma_end(&stream);
  // A payload under 4 bytes cannot hold the CRC. The error carries the numeric lzma_ret, so a
  // failure shows which decoder result came back.
  if (ret != LZMA_STREAM_END || got != size || size < 4) return {"LZMA: " + std::to_string(ret)};
  result.fields.assign(out.begin() + 4, out.begin() + static_cast<long>(got));
  // The CRC is little-endian. The last byte is cast first because a uint8_t promoted to int and
  // shifted by 24 could reach the sign bit.
  const uint32_t crc = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<uint32_t>(out[3]) << 24);
  // The CRC covers only the fields, not its own four bytes, and starts from 0.
  if (crc != lzma_crc32(reinterpret_cast<const uint8_t*>(result.fields.data()), result.fields.size(), 0))
    return {"CRC32 differs"};
  return result;
}

// Checks the tab-separated field text in the standard's order, then checks that the container
// opens back to exactly that text.
TEST(PayBySquare, FieldsInTheStandardsOrderAndTheContainerReadsBack) {
  std::string fields = {};
  // An empty Reason means success; the due date is passed as YYYYMMDD and appears unchanged as the
  // sixth field.
  ASSERT_EQ(PayBySquareFields(kSlovak, "20260131", fields).Reason, "");
  // After the empty leading field come the payment count 1, type 1, then amount, currency, due
  // date and the variable, constant and specific symbols. The empty specific symbol and empty
  // reference give two tabs in a row. Then come the note, one account with IBAN and BIC, two zero
  // flags, the name and two empty trailing fields. The amount 1250.5 gains its second decimal.
  EXPECT_EQ(fields,
            "\t1\t1\t1250.50\tEUR\t20260131\t2026001\t0308\t\t\tFV-2026-001\t1\tSK3112000000198742637541\tTATRSKBX"
            "\t0\t0\tKancelarske potreby Zilina s.r.o.\t\t");

  const TPaymentCode code = BuildPayBySquare(kSlovak, "20260131");
  ASSERT_TRUE(code.Ok()) << code.Reason;
  // The code's text is read back with the decoder above, independently of how it was built.
  const Opened opened = Open(code.Spayd);
  ASSERT_EQ(opened.error, "");
  // The expected four header nibbles as Open splits them from bytes 0 and 1.
  EXPECT_EQ(std::vector<int>(opened.header, opened.header + 4), (std::vector<int>{0, 1, 0, 0}));
  // The decompressed text must equal what PayBySquareFields produced, so the container adds and
  // loses nothing.
  EXPECT_EQ(opened.fields, fields);
  // A long note still fits a symbol the page can show.
  TPaymentData longNote = kSlovak;
  longNote.Message = std::string(400, 'x');
  // An empty due date is also accepted here. QrCodeSvg returns an empty string for text that does
  // not fit a symbol, so a non-empty result means the long note still fits.
  EXPECT_FALSE(QrCodeSvg(BuildPayBySquare(longNote, "").Spayd, 150).empty());
}

TEST(PayBySquare, TextValuesAndReasons) {
  // Outer spaces are trimmed, the tab and the CR LF pair each become one space, and the diacritics
  // are dropped. Removing the tab matters because tabs separate the fields.
  EXPECT_EQ(PayBySquareValue("  Ťažká\tčasť\r\nňou  ", 70), "Tazka cast nou");
  // Characters that have no plain-letter form pass through unchanged.
  EXPECT_EQ(PayBySquareValue("€ 5 ß", 70), "€ 5 ß") << "kept as UTF-8, which the standard allows";
  // The limit counts characters after the letters are reduced: five é become five e, and three of
  // them are kept.
  EXPECT_EQ(PayBySquareValue("ééééé", 3), "eee");
  // The limit of 2 counts characters, not bytes: "a€" is 4 bytes, and the cut never leaves a
  // partial euro sign.
  EXPECT_EQ(PayBySquareValue("a€€€", 2), "a€") << "cut in characters, never inside one";

  struct Case {
    const char* name;
    // A captureless lambda converts to this plain function pointer, which lets the table be a
    // braced list.
    void (*change)(TPaymentData&);
    const char* reason;
  };
  // Each case applies one change to kSlovak, so the reason shown belongs to that change alone. An
  // amount that is too long gets the same reason as a non-positive one.
  const Case cases[] = {
      {"constant symbol of five digits", [](TPaymentData& d) { d.ConstantSymbol = "12345"; },
       "Konstantní symbol není číslo o nejvýše 4 číslicích."},
      {"variable symbol with letters", [](TPaymentData& d) { d.VariableSymbol = "FV1"; },
       "Platební symbol není číslo o nejvýše 10 číslicích."},
      {"amount of sixteen characters", [](TPaymentData& d) { d.Amount = "1234567890123.45"; },
       "Doklad neuvádí kladnou částku k úhradě."},
      {"iban check digits wrong", [](TPaymentData& d) { d.IBAN = "SK3212000000198742637541"; },
       "IBAN v platebních údajích není platný."},
      {"no account", [](TPaymentData& d) { d.IBAN.clear(); }, "Platební údaje neuvádějí číslo účtu ani IBAN."},
      {"currency no code", [](TPaymentData& d) { d.Currency = "€"; }, "Doklad neuvádí platný kód měny."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPaymentData data = kSlovak;
    c.change(data);
    // An empty due date, as in each case here, does not cause a failure of its own.
    const TPaymentCode code = BuildPayBySquare(data, "");
    // On failure the text stays empty and only the reason is set.
    EXPECT_EQ(code.Spayd, "");
    EXPECT_EQ(code.Reason, c.reason);
  }
  // The control: fifteen characters of amount are the most the field takes.
  TPaymentData data = kSlovak;
  // Twelve digits, the point and two decimals make fifteen characters; the sixteen-character case
  // above has one more digit.
  data.Amount = "123456789012.45";
  EXPECT_TRUE(BuildPayBySquare(data, "").Ok());
}

// Payment details as an invoice carries them.
std::string Invoice(const std::string& currency, const std::string& bank, const std::string& amount = "250.00") {
  // Wraps the currency, payable amount and bank details into invoice XML with payment means code
  // 42 and a due date of 2026-02-15. The due date later appears as 20260215 among the fields.
  return InvoiceXml("<DocumentType>1</DocumentType><LocalCurrencyCode>" + currency +
                        "</LocalCurrencyCode><LegalMonetaryTotal><PayableAmount>" + amount +
                        "</PayableAmount></LegalMonetaryTotal><PaymentMeans><Payment><PaymentMeansCode>42</"
                        "PaymentMeansCode><Details><PaymentDueDate>2026-02-15</PaymentDueDate>" +
                        bank + "</Details></Payment></PaymentMeans>",
                    "FV-2026-7");
}

TEST(PayBySquare, PageChoosesTheCodeByCurrencyAndAccountUnlessTheUserChose) {
  TemplatesFixture templates;
  TempDir dir;
  // A Slovak IBAN with a variable symbol, but no account number in the Czech form.
  const std::string sk = "<IBAN>SK3112000000198742637541</IBAN><VariableSymbol>7</VariableSymbol>";
  // A Czech account number with a bank code, and no IBAN.
  const std::string cz = "<ID>19-2000145399</ID><BankCode>0800</BankCode>";
  using K = TPaymentCodeKind;
  using C = TPaymentCodeChoice;
  // With Automatic, only EUR paid to a Slovak IBAN gives PAY by square, and the other three
  // pairings give QR Platba. An explicit choice wins in both directions, including PAY by square
  // for a Czech account in CZK.
  const struct {
    const char* name;
    std::string xml;
    C choice;
    K kind;
  } cases[] = {
      {"EUR to a Slovak IBAN", Invoice("EUR", sk), C::Automatic, K::PayBySquare},
      {"CZK to a Czech account", Invoice("CZK", cz), C::Automatic, K::QrPlatba},
      {"EUR to a Czech account", Invoice("EUR", cz), C::Automatic, K::QrPlatba},
      {"CZK to a Slovak IBAN", Invoice("CZK", sk), C::Automatic, K::QrPlatba},
      {"EUR to a Slovak IBAN, QR Platba chosen", Invoice("EUR", sk), C::QrPlatba, K::QrPlatba},
      {"CZK to a Czech account, PAY by square chosen", Invoice("CZK", cz), C::PayBySquare, K::PayBySquare},
  };
  // Each case gets its own file name (c1.isdoc, c2.isdoc, …) inside the one temporary folder.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto document = OpenPlain(dir, c.xml, "c" + std::to_string(++n) + ".isdoc");
    const TPagePaymentCode code = ChoosePaymentCode(*document, c.choice);
    ASSERT_TRUE(code.Ok()) << code.Reason;
    EXPECT_EQ(code.Kind, c.kind);
    if (c.kind == K::QrPlatba) {
      // rfind with position 0 tests only whether the text starts with the SPAYD header.
      EXPECT_EQ(code.Text.rfind("SPD*1.0*", 0), 0u);
      continue;
    }
    const Opened opened = Open(code.Text);
    ASSERT_EQ(opened.error, "");
    // The tabs around each value make the match a whole field. 250.00 is the default amount of
    // Invoice().
    EXPECT_NE(opened.fields.find("\t250.00\t"), std::string::npos) << opened.fields;
    EXPECT_NE(opened.fields.find("\t20260215\t"), std::string::npos) << "the due date";
    EXPECT_NE(opened.fields.find("\tFV-2026-7\t"), std::string::npos) << "the invoice number as the note";
  }
  // Same reasons as today, for either code.
  auto bad = OpenPlain(dir, Invoice("EUR", "<IBAN>SK3212000000198742637541</IBAN>"), "bad.isdoc");
  // A bad IBAN check digit still fails when PAY by square is forced, and the reason is worded as
  // in BuildPayBySquare.
  const TPagePaymentCode code = ChoosePaymentCode(*bad, C::PayBySquare);
  EXPECT_FALSE(code.Ok());
  EXPECT_EQ(code.Reason, "IBAN v platebních údajích není platný.");
}

// ---- independent readers ----

std::string FindNode() {
  // Splits PATH on ':', skips empty entries and returns the first folder that holds a file named
  // node. It returns an empty string when PATH is unset or has no such file. Only existence is
  // checked.
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && fs::exists(dir + "/node")) return dir + "/node";
  return {};
}

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
    else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else out += static_cast<char>(c);
  }
  return out + "\"";
}

// Parses one answer line of key=value pairs joined by '&'. Each %XX is decoded byte by byte, so
// multi-byte UTF-8 comes back whole. A '+' stays a '+', and a later repeated key replaces an
// earlier one.
std::map<std::string, std::string> Pairs(const std::string& line) {
  std::map<std::string, std::string> pairs;
  std::stringstream items(line);
  for (std::string item; std::getline(items, item, '&');) {
    const size_t eq = item.find('=');
    std::string value;
    for (size_t i = eq + 1; i < item.size(); ++i) {
      // A '%' is decoded only when two characters follow it; otherwise it is kept as it is.
      if (item[i] == '%' && i + 2 < item.size()) {
        value += static_cast<char>(std::stoi(item.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else value += item[i];
    }
    pairs[item.substr(0, eq)] = value;
  }
  return pairs;
}

// The SPAYD string's fields, upper-cased: the spayd package writes the whole string so.
std::map<std::string, std::string> SpaydFields(std::string text) {
  // Upper-casing both strings also makes %2a and %2A compare equal.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::map<std::string, std::string> fields;
  std::stringstream items(text);
  // Items without a colon, such as "SPD" and "1.0", become keys with empty values. A map ignores
  // the order of the fields, so two strings compare equal when they hold the same fields in any
  // order.
  for (std::string item; std::getline(items, item, '*');) {
    const size_t colon = item.find(':');
    fields[colon == std::string::npos ? item : item.substr(0, colon)] =
        colon == std::string::npos ? "" : item.substr(colon + 1);
  }
  return fields;
}

// One input together with what the decoder should report back for it.
struct OracleCase {
  const char* name;
  TPaymentData data;
  const char* dueDate;
  const char* iban;  // the account as an IBAN
  const char* note;  // the note and the name as the reader should get them
  const char* beneficiary;
  // When false, the SPAYD request is still sent, but its answer is not compared.
  bool spayd;  // within SPAYD's limits
};

const std::string kLongNote =
    "Dodávka kancelářských potřeb podle objednávky č. 2026/118 ze dne 12. ledna 2026, včetně dopravy "
    "na pobočku Žilina a montáže regálů; fakturováno dle rámcové smlouvy č. 7/2025 – platba do 14 dní.";

// The cases cover a Czech account that must appear as its IBAN, escape characters in "A*B%C", a
// ten-digit variable symbol, and amounts of ten and fifteen characters, which are the length
// limits of SPAYD and PAY by square.
const OracleCase kOracleCases[] = {
    {"EUR to a Slovak account with every symbol",
     {"SK3112000000198742637541", "TATRSKBX", "", "", "1250.5", "EUR", "2026001", "1148", "77", "FV-2026-001",
      "Kancelária Žilina s.r.o."},
     "20260131", "SK3112000000198742637541", "FV-2026-001", "Kancelaria Zilina s.r.o.", true},
    {"CZK to a Czech account without symbols",
     {"", "", "19-2000145399", "0800", "100", "CZK", "", "", "", "FV-1", "Pekárna U Mlýna"}, "",
     "CZ6508000000192000145399", "FV-1", "Pekarna U Mlyna", true},
    {"diacritics of both languages",
     {"SK3112000000198742637541", "", "", "", "48.9", "EUR", "12", "", "", "Faktúra č. 5 – ÄÔ ĽĹŔ ůř",
      "Ľubovňa Šťastná, Ďumbierska 7"},
     "", "SK3112000000198742637541", "Faktura c. 5 – AO LLR ur", "Lubovna Stastna, Dumbierska 7", false},
    {"long note, cut at 140 characters",
     {"SK3112000000198742637541", "", "", "", "2", "EUR", "", "", "", kLongNote.c_str(), "Dodávateľ"}, "",
     "SK3112000000198742637541",
     "Dodavka kancelarskych potreb podle objednavky c. 2026/118 ze dne 12. ledna 2026, vcetne dopravy na "
     "pobocku Zilina a montaze regalu; fakturov",
     "Dodavatel", false},
    {"amount with fifteen characters",
     {"SK3112000000198742637541", "", "", "", "123456789012.45", "EUR", "", "", "", "F", "X"}, "",
     "SK3112000000198742637541", "F", "X", false},
    {"amount with ten characters in crowns",
     {"CZ6508000000192000145399", "GIBACZPX", "", "", "9876543.21", "CZK", "9999999999", "", "1234567890", "A*B%C",
      "Žluťoučký kůň a syn, výroba a prodej"},
     "20261231", "CZ6508000000192000145399", "A*B%C", "Zlutoucky kun a syn, vyroba a prodej", true},
};

TEST(PaymentCodeOracles, OursReadBackByBysquareAndEqualToWhatSpaydWrites) {
  const std::string node = FindNode();
  // GTEST_SKIP returns from the test, so nothing below runs without node.
  if (node.empty()) GTEST_SKIP() << "node is not installed: the independent readers cannot run";
  // This build's own folder, else the one scripts/install-deps.sh fills (the sanitizer build has none).
  std::string npm;
  // The first folder that holds both packages wins, and the empty() guard stops a later folder
  // from replacing it.
  for (const std::string& dir : {std::string(VELNOR_NPM_DIR), std::string(VELNOR_SOURCE_DIR) + "/build/npm"})
    if (npm.empty() && fs::exists(dir + "/node_modules/bysquare") && fs::exists(dir + "/node_modules/spayd")) npm = dir;
  if (npm.empty())
    GTEST_SKIP() << "bysquare and spayd are not installed in " << VELNOR_NPM_DIR
                 << " (tests/oracles/install-npm-oracles.sh, run by scripts/install-deps.sh)";

  TempDir dir;
  // JSON Lines with two requests per case, a decode and then a spayd, in table order. The script's
  // answers are matched to the cases by position.
  std::string requests;
  std::vector<std::string> ours;
  for (const OracleCase& c : kOracleCases) {
    const TPaymentCode square = BuildPayBySquare(c.data, c.dueDate);
    EXPECT_TRUE(square.Ok()) << c.name << ": " << square.Reason;
    requests += "{\"decode\":" + Json(square.Spayd) + "}\n";
    const TPaymentData& d = c.data;
    // The account is passed as c.iban, its IBAN form. The other values are passed raw, so the
    // package does its own cutting and reduction to ASCII.
    requests += "{\"spayd\":{\"iban\":" + Json(c.iban) + ",\"bic\":" + Json(d.BIC) + ",\"amount\":" +
                Json(d.Amount) + ",\"currency\":" + Json(d.Currency) + ",\"vs\":" + Json(d.VariableSymbol) +
                ",\"ks\":" + Json(d.ConstantSymbol) + ",\"ss\":" + Json(d.SpecificSymbol) + ",\"message\":" +
                Json(d.Message) + ",\"recipient\":" + Json(d.Recipient) + "}}\n";
  }
  const std::string file = dir.File("requests.jsonl");
  WriteFile(file, requests);
  const RunResult run =
      RunProgram(node, {std::string(VELNOR_SOURCE_DIR) + "/tests/oracles/payment-oracles.mjs", npm, file});
  // A failing exit code prints the script's output.
  ASSERT_EQ(run.exitCode, 0) << run.out;
  std::vector<std::string> answers;
  std::stringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) answers.push_back(line);
  // Exactly two answers per case, or the pairing below would be off.
  ASSERT_EQ(answers.size(), 2 * std::size(kOracleCases)) << run.out;

  size_t i = 0;
  for (const OracleCase& c : kOracleCases) {
    SCOPED_TRACE(c.name);
    // The first answer of the pair is bysquare's reading of our PAY by square text.
    auto theirs = Pairs(answers[i++]);
    EXPECT_EQ(theirs["error"], "");
    EXPECT_EQ(theirs["payments"], "1");
    EXPECT_EQ(theirs["type"], "1") << "a payment order";
    // Compared as numbers, so 1250.5 and 1250.50 are equal.
    EXPECT_EQ(std::stod(theirs["amount"]), std::stod(NormalizeAmount(c.data.Amount)));
    EXPECT_EQ(theirs["currency"], c.data.Currency);
    // A case without a due date expects an empty due value.
    EXPECT_EQ(theirs["due"], c.dueDate);
    EXPECT_EQ(theirs["vs"], c.data.VariableSymbol);
    EXPECT_EQ(theirs["ks"], c.data.ConstantSymbol);
    EXPECT_EQ(theirs["ss"], c.data.SpecificSymbol);
    EXPECT_EQ(theirs["reference"], "");
    EXPECT_EQ(theirs["note"], c.note);
    EXPECT_EQ(theirs["accounts"], "1");
    EXPECT_EQ(theirs["iban"], c.iban);
    EXPECT_EQ(theirs["bic"], c.data.BIC);
    EXPECT_EQ(theirs["name"], c.beneficiary);

    // This answer is consumed before any skip, which keeps i aligned with the pairs for the next
    // case.
    auto written = Pairs(answers[i++]);
    const TPaymentCode spayd = BuildSpayd(c.data);
    if (!c.spayd) continue;
    ASSERT_TRUE(spayd.Ok()) << spayd.Reason;
    EXPECT_EQ(written["error"], "");
    // Field-by-field comparison with case and order ignored; on failure our string is printed.
    EXPECT_EQ(SpaydFields(spayd.Spayd), SpaydFields(written["text"])) << "ours: " << spayd.Spayd;
  }
}

}  // namespace
}  // namespace velnor::test
