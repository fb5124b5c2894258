/*
 * Writes a token stream as an RTF document: a header that opens the font table, the font entries,
 * a colour table, then a body in which each token follows a colour switch. SaveToStream pulls
 * tokens through the virtual Next, GetEol, GetToken and GetTokenKind, which do nothing in this
 * class, so subclasses supply the tokens, their escaping and their colour index. Text is written
 * as single bytes of a Windows code page. Characters the page lacks become RTF Unicode escapes,
 * found through reverse tables built once per code page.
 */
#include "views/logic/HighLightRichSyntax.h"

#include <algorithm>
#include <array>
#include <sstream>
#include <utility>

namespace velnor {

namespace {

// Unicode code points of the bytes 0x80..0xFF; 0 where the code page has no character.
constexpr std::array<std::uint16_t, 128> kCp1250 = {
    0x20AC, 0,      0x201A, 0,      0x201E, 0x2026, 0x2020, 0x2021, 0,      0x2030, 0x0160, 0x2039,
    0x015A, 0x0164, 0x017D, 0x0179, 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0,      0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141,
    0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB,
    0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3,
    0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB,
    0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};

constexpr std::array<std::uint16_t, 128> kCp1252 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
    0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3,
    0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB,
    0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3,
    0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,
    0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF};

// Code point -> byte, sorted by code point, for the characters above 0x7F.
using ReverseTable = std::vector<std::pair<std::uint16_t, char>>;

// Inverts a byte table and leaves out the zero slots; the byte for slot i is 0x80 + i. The result
// is sorted by code point so AppendInCodePage can binary-search it.
ReverseTable MakeReverse(const std::array<std::uint16_t, 128>& table) {
  ReverseTable reverse;
  for (int i = 0; i < 128; ++i)
    if (table[i] != 0) reverse.emplace_back(table[i], static_cast<char>(0x80 + i));
  std::sort(reverse.begin(), reverse.end());
  return reverse;
}

// Each table is built once, on first use; any codePage other than 1250 gets the 1252 table.
const ReverseTable& ReverseFor(int codePage) {
  static const ReverseTable cp1250 = MakeReverse(kCp1250);
  static const ReverseTable cp1252 = MakeReverse(kCp1252);
  return codePage == 1250 ? cp1250 : cp1252;
}

// Decodes one UTF-8 sequence at pos; a malformed byte yields U+FFFD and a length of 1.
char32_t DecodeUtf8(const std::string& s, std::size_t pos, std::size_t& length) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  int extra = 0;
  char32_t cp = 0;
  // The lead byte chooses how many bytes follow and how many of its own bits are kept. Example: C3
  // A9 has one extra byte, so cp = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3;
    cp = b0 & 0x07;
  } else if (b0 >= 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xC2 && b0 < 0xE0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else {
    length = 1;
    return 0xFFFD;
  }
  if (pos + extra >= s.size()) {
    length = 1;
    return 0xFFFD;
  }
  for (int i = 1; i <= extra; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      length = 1;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // kMin holds the smallest code point each length may carry, so longer-than-needed encodings are
  // rejected, as are surrogates and values past U+10FFFF.
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    length = 1;
    return 0xFFFD;
  }
  length = static_cast<std::size_t>(extra) + 1;
  return cp;
}

void AppendUnicodeEscape(std::string& out, char32_t cp) {
  auto unit = [&out](unsigned value) {
    // RTF takes a signed 16-bit number.
    out += "\\u" + std::to_string(static_cast<std::int16_t>(value)) + "?";
  };
  if (cp > 0xFFFF) {
    cp -= 0x10000;
    unit(0xD800 + static_cast<unsigned>(cp >> 10));
    unit(0xDC00 + static_cast<unsigned>(cp & 0x3FF));
  } else {
    unit(static_cast<unsigned>(cp));
  }
}

}  // namespace

// ASCII is copied unchanged, so RTF escapes already in utf8 pass through as they are. Each other
// character is decoded and looked up by code point: a hit appends the one code-page byte, and a
// miss appends Unicode escapes. Code points above U+FFFF skip the lookup because the tables hold
// 16-bit values. Malformed bytes decode to U+FFFD and take the same path.
void THighlightRichSyntax::AppendInCodePage(std::string& out, const std::string& utf8,
                                            int codePage) {
  const ReverseTable& reverse = ReverseFor(codePage);
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const auto c = static_cast<unsigned char>(utf8[pos]);
    if (c < 0x80) {
      // Runs of ASCII go in one piece.
      std::size_t end = pos + 1;
      while (end < utf8.size() && static_cast<unsigned char>(utf8[end]) < 0x80) ++end;
      out.append(utf8, pos, end - pos);
      pos = end;
      continue;
    }
    std::size_t length = 1;
    const char32_t cp = DecodeUtf8(utf8, pos, length);
    pos += length;
    if (cp <= 0xFFFF) {
      auto it = std::lower_bound(reverse.begin(), reverse.end(),
                                 std::make_pair(static_cast<std::uint16_t>(cp), '\0'),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
      if (it != reverse.end() && it->first == cp) {
        out += it->second;
        continue;
      }
    }
    AppendUnicodeEscape(out, cp);
  }
}

// The header is built with the default code page 1252, so a subclass that changes codePage_ must
// call BuildHeader again. Courier New's 0x31 is 49, which SetFonts turns into \fmodern with
// \fcharset0.
THighlightRichSyntax::THighlightRichSyntax() {
  BuildHeader();
  // Courier New reports fixed pitch in the modern family and the Western character set.
  SetFonts({{"Courier New", 0x31, 0}});
}

// Leaves the font table group open; SaveToStream follows the header with fontEntries_, then
// fontTableEnd_, which closes it.
void THighlightRichSyntax::BuildHeader() {
  header_ = "{\\rtf1\\ansi\\ansicpg" + std::to_string(codePage_) + "\\deff0\\deftab720{\\fonttbl";
}

void THighlightRichSyntax::EscapeText(std::string&) {}

// The space ends the \cf control word, and the reader drops it, so the token text follows
// unchanged.
std::string THighlightRichSyntax::FormatToken(int colorIndex, const std::string& text) {
  return "\\cf" + std::to_string(colorIndex) + " " + text;
}

// In this class the stream is empty from the start: GetEol answers true, so SaveToStream writes
// only the tables and an empty body.
void THighlightRichSyntax::Next() {}
bool THighlightRichSyntax::GetEol() { return true; }
std::string THighlightRichSyntax::GetToken() { return {}; }
int THighlightRichSyntax::GetTokenKind() { return 0; }

std::string THighlightRichSyntax::ColorToRtf(const TRtfColor& color) {
  return "\\red" + std::to_string(color.r) + "\\green" + std::to_string(color.g) + "\\blue" +
         std::to_string(color.b) + ";";
}

void THighlightRichSyntax::SetLine(const std::string&, int) {}

void THighlightRichSyntax::SetText(const std::string& text) { SetLine(text, 1); }

// Font i becomes \fi in list order, so the first font is the \f0 the body uses. Family values
// 16..31 and those of 96 and above fall through to \froman.
void THighlightRichSyntax::SetFonts(const std::vector<TRtfFont>& fonts) {
  fontEntries_.clear();
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    const int pf = fonts[i].pitchAndFamily & 0xFF;
    const char* family = "froman";
    if (pf < 16)
      family = "fdontcare";
    else if (pf >= 32 && pf < 48)
      family = "fswiss";
    else if (pf >= 48 && pf < 64)
      family = "fmodern";
    else if (pf >= 64 && pf < 80)
      family = "fscript";
    else if (pf >= 80 && pf < 96)
      family = "fdecorative";
    std::string charset;
    switch (fonts[i].charset) {
      case 0:
      case 1:
      case 2:
      case 128:
      case 255:
        charset = "fcharset" + std::to_string(fonts[i].charset);
        break;
      default:
        break;
    }
    fontEntries_ += "{\\f" + std::to_string(i) + "\\" + family;
    // An unknown character set gets no control word at all: a bare backslash before the
    // blank would be an RTF control symbol of its own.
    if (!charset.empty()) fontEntries_ += "\\" + charset;
    fontEntries_ += " " + fonts[i].name + ";}";
  }
}

// Entry 0 is always black, so the caller's colours start at \cf1. Each call replaces the whole
// table, and until the first call there is none.
void THighlightRichSyntax::SetColors(const std::vector<TRtfColor>& colors) {
  colorTable_ = "{\\colortbl\\red0\\green0\\blue0;";
  for (const TRtfColor& color : colors) colorTable_ += ColorToRtf(color);
  colorTable_ += "}\r\n";
}

// Output is collected in a string, written out at 65536 bytes and again at the end. The loop reads
// the current token and its kind before Next moves on, so the scanner must already hold its first
// token, as THighlightXML's SetLineView arranges.
void THighlightRichSyntax::SaveToStream(std::ostream& stream) {
  std::string out;
  out.reserve(4096);
  out += header_;
  out += fontEntries_;
  out += fontTableEnd_;
  out += colorTable_;
  out += bodyStart_;
  out += "\\f0 ";
  std::string token;
  while (!GetEol()) {
    token = GetToken();
    const int kind = GetTokenKind();
    // The test runs on the raw token, before EscapeText can change it. RTF readers ignore bare CR
    // and LF in text, so \par is what makes the break.
    const bool lineBreak = token == "\r\n" || token == "\r" || token == "\n";
    EscapeText(token);
    if (lineBreak) out += "\\par";
    out += FormatToken(kind, token);
    if (out.size() >= 1 << 16) {
      stream.write(out.data(), static_cast<std::streamsize>(out.size()));
      out.clear();
    }
    Next();
  }
  // Closes the outer group opened by "{\rtf1" in the header.
  out += " }";
  stream.write(out.data(), static_cast<std::streamsize>(out.size()));
}

std::string THighlightRichSyntax::GetRtf() {
  std::ostringstream stream;
  SaveToStream(stream);
  return std::move(stream).str();
}

void THighlightRichSyntax::SetDefaultColors() {}

}  // namespace velnor
