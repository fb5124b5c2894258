/*
 * Splits XML into coloured tokens and writes it as RTF through the base writer. Each Next takes
 * one token, the bytes [tokenStart_, run_) of line_, and updates range_. range_ survives between
 * calls and lines, so comments, blocks and values can span lines. Block states run their own
 * routine. Other states go through a per-byte table, where blanks, line ends, "<", ">" and the end
 * have fixed routines and all other bytes reach RangeProc, which switches on the state. Token ids
 * map to colour indices for FormatToken.
 */
#include "views/logic/HighLightXML.h"

#include <algorithm>
#include <array>

namespace velnor {

namespace {

constexpr TRtfColor kBlack{0, 0, 0};
constexpr TRtfColor kMaroon{128, 0, 0};
constexpr TRtfColor kGreen{0, 128, 0};
constexpr TRtfColor kBlue{0, 0, 255};
constexpr TRtfColor kRed{255, 0, 0};

// Digits and ':' share the range '0'..':', so a prefixed name such as xs:element is one token.
bool IsNameChar(char c) {
  return c == '-' || c == '.' || (c >= '0' && c <= ':') || (c >= 'A' && c <= 'Z') || c == '_' ||
         (c >= 'a' && c <= 'z');
}

// At returns '\0' past the end, so the end of the view counts as a line end, as does a NUL byte.
bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// Bytes that continue a white-space run: a TAB starts a run but does not continue one.
bool ContinuesSpace(char c) {
  const auto b = static_cast<unsigned char>(c);
  // CR, LF and NUL stop a run as well, so a line break is always a token of its own and
  // SaveToStream can match "\r\n", "\r" or "\n" exactly.
  return (b >= 1 && b <= 8) || b == 11 || b == 12 || (b >= 14 && b <= 32);
}

}  // namespace

// Fills the colour table at construction so it is never empty; a derived constructor replaces the
// list afterwards.
THighlightXML::THighlightXML() { THighlightXML::SetDefaultColors(); }

// Built once, on first use. Bytes 1..32 other than CR and LF start a space token. Every byte from
// 33 up except "<" and ">", including bytes above 127, goes to RangeProc.
const THighlightXML::Proc* THighlightXML::DispatchTable() {
  static const std::array<Proc, 256> table = [] {
    std::array<Proc, 256> t{};
    for (int i = 0; i < 256; ++i) {
      if (i == 0)
        t[i] = &THighlightXML::NullProc;
      else if (i == '\n')
        t[i] = &THighlightXML::LineFeedProc;
      else if (i == '\r')
        t[i] = &THighlightXML::CarriageReturnProc;
      else if (i <= 32)
        t[i] = &THighlightXML::SpaceProc;
      else if (i == '<')
        t[i] = &THighlightXML::LessThanProc;
      else if (i == '>')
        t[i] = &THighlightXML::GreaterThanProc;
      else
        t[i] = &THighlightXML::RangeProc;
    }
    return t;
  }();
  return table.data();
}

// The token id is the index into the table; ids outside 0..21 get 0, the black entry SetColors
// puts first. Example: tkText (3) and tkSpace (13) both give 10, and tkElement (1) gives 1.
int THighlightXML::ColorIndexOf(int tokenId) {
  static constexpr int kIndex[] = {1, 1, 2, 10, 11, 1, 6, 7, 6, 7, 2,
                                   3, 9, 10, 4,  3, 8, 9, 4, 5, 5, 8};
  if (tokenId < 0 || tokenId >= static_cast<int>(std::size(kIndex))) return 0;
  return kIndex[tokenId];
}

// After skipping leading bytes up to the blank, a token starting with "//" takes index 2. A token
// of index 10 whose first byte, before any skipping, is a double quote takes 6. Example: the text
// token "  // note" is written with \cf2.
int THighlightXML::AdjustColorIndex(int colorIndex, std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  if (text.substr(first, 2) == "//") return 2;
  if (colorIndex == 10 && !text.empty() && text.front() == '"') return 6;
  return colorIndex;
}

// Keeps the list for Colors and rebuilds the RTF table, where list entry k-1 becomes \cf k.
void THighlightXML::UseColors(std::vector<TRtfColor> colors) {
  colors_ = std::move(colors);
  SetColors(colors_);
}

void THighlightXML::SetDefaultColors() {
  UseColors({kGreen, kMaroon, kBlack, kBlue, kBlack, kGreen, kBlue, kBlack, kRed, kBlack, kBlack});
}

void THighlightXML::EscapeText(std::string& text) {
  std::string escaped;
  escaped.reserve(text.size() + 8);
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' || c == '{' || c == '}') {
      escaped.append(text, start, i - start);
      escaped += '\\';
      escaped += c;
      start = i + 1;
    }
  }
  escaped.append(text, start, std::string::npos);
  text.clear();
  AppendInCodePage(text, escaped, codePage_);
}

std::string THighlightXML::FormatToken(int colorIndex, const std::string& text) {
  return "\\cf" + std::to_string(AdjustColorIndex(colorIndex, text)) + " " + text;
}

void THighlightXML::SetLine(const std::string& text, int lineNumber) {
  // Copying into owned_ keeps line_ valid after the caller's string is gone.
  owned_ = text;
  SetLineView(owned_, lineNumber);
}

void THighlightXML::SetLineView(std::string_view text, int lineNumber) {
  // A view into other text drops any earlier copy. range_ is left alone, so the previous line's
  // state carries over. Next runs at once, so GetEol is already true for an empty line.
  if (text.data() != owned_.data()) owned_.clear();
  line_ = text;
  run_ = 0;
  lineNumber_ = lineNumber;
  Next();
}

// tkNull is set by NullProc, at the end of the view or at a NUL byte, or by the fallback at the
// end of Next.
bool THighlightXML::GetEol() { return tokenId_ == tkNull; }

std::string THighlightXML::GetToken() {
  return std::string(line_.substr(tokenStart_, run_ - tokenStart_));
}

int THighlightXML::GetTokenKind() { return ColorIndexOf(tokenId_); }

void THighlightXML::Next() {
  tokenStart_ = run_;
  // Some routines only change the state without taking a character (an empty attribute
  // value, "<" followed by something that is no name); the routine of the new state then
  // takes the token, so no token is ever empty.
  for (int attempt = 0; attempt < 8; ++attempt) {
    tokenId_ = tkSpace;
    switch (range_) {
      case rsText:
        TextProc();
        break;
      case rsCDATA:
        CDATAProc();
        break;
      case rsProcessingInstr:
        ProcessingInstrProc();
        break;
      case rsComment:
        CommentProc();
        break;
      case rsDocType:
        DocTypeProc();
        break;
      default:
        Dispatch();
        break;
    }
    if (run_ > tokenStart_ || tokenId_ == tkNull) return;
  }
  // Not reached with the states above; take one whole character rather than stall.
  if (run_ >= line_.size()) {
    tokenId_ = tkNull;
    return;
  }
  // Skips UTF-8 continuation bytes so the forced token never splits a character.
  ++run_;
  while (run_ < line_.size() && (static_cast<unsigned char>(line_[run_]) & 0xC0) == 0x80) ++run_;
  tokenId_ = tkText;
}

void THighlightXML::Dispatch() {
  (this->*DispatchTable()[static_cast<unsigned char>(At(run_))])();
}

void THighlightXML::NullProc() { tokenId_ = tkNull; }

void THighlightXML::LineFeedProc() {
  tokenId_ = tkSpace;
  ++run_;
}

void THighlightXML::CarriageReturnProc() {
  tokenId_ = tkSpace;
  ++run_;
  // CR LF is taken as one token, the "\r\n" SaveToStream looks for.
  if (At(run_) == '\n') ++run_;
}

void THighlightXML::SpaceProc() {
  tokenId_ = tkSpace;
  ++run_;
  while (run_ < line_.size() && ContinuesSpace(line_[run_])) ++run_;
}

// Takes "<" or "</" together with any marker after it. "<!--" opens a comment, "<!DOCTYPE" and
// "<![CDATA[" open their blocks, "<?" opens an instruction, and "<!" alone opens an element. The
// run_ steps count from "!": 3 for "!--" and 8 for "!DOCTYPE" or "![CDATA[". A plain "<" leaves
// the name to ElementProc.
void THighlightXML::LessThanProc() {
  ++run_;
  if (At(run_) == '/') ++run_;
  if (At(run_) == '!') {
    const std::string_view rest = line_.substr(run_ + 1);
    if (rest.substr(0, 2) == "--") {
      run_ += 3;
      tokenId_ = tkSymbol;
      range_ = rsComment;
    } else if (rest.substr(0, 7) == "DOCTYPE") {
      run_ += 8;
      tokenId_ = tkDocType;
      range_ = rsDocType;
    } else if (rest.substr(0, 7) == "[CDATA[") {
      run_ += 8;
      tokenId_ = tkCDATA;
      range_ = rsCDATA;
    } else {
      ++run_;
      tokenId_ = tkSymbol;
      range_ = rsElement;
    }
  } else if (At(run_) == '?') {
    ++run_;
    tokenId_ = tkProcessingInstr;
    range_ = rsProcessingInstr;
  } else {
    tokenId_ = tkSymbol;
    range_ = rsElement;
  }
}

void THighlightXML::GreaterThanProc() {
  ++run_;
  tokenId_ = tkSymbol;
  range_ = rsText;
}

void THighlightXML::RangeProc() {
  switch (range_) {
    case rsElement:
      ElementProc();
      break;
    case rsAttribute:
      AttributeProc();
      break;
    case rsBeforeValue:
    case rsNsBeforeValue:
      BeforeValueProc();
      break;
    case rsValue:
    case rsNsValue:
      ValueProc();
      break;
    case rsAposValue:
    case rsNsAposValue:
      AposValueProc();
      break;
    case rsEntityRef:
    case rsValueEntityRef:
    case rsNsValueEntityRef:
    case rsAposEntityRef:
    case rsNsAposEntityRef:
      EntityRefProc();
      break;
    default:
      // The block states never dispatch here; an unknown state handed in from outside
      // reads on as text.
      range_ = rsText;
      TextProc();
      break;
  }
}

// Control bytes, the end and "<" go back to the table, but a blank stays text here. "&" ends the
// run so the reference becomes its own token. Example: "a &amp; b" gives "a ", "&amp;" and " b".
void THighlightXML::TextProc() {
  const auto c = static_cast<unsigned char>(At(run_));
  if (c < ' ' || c == '<') {
    Dispatch();
    return;
  }
  if (c == '&') {
    range_ = rsEntityRef;
    EntityRefProc();
    return;
  }
  tokenId_ = tkText;
  while (true) {
    const auto d = static_cast<unsigned char>(At(run_));
    if (d < ' ' || d == '<') break;
    if (d == '&') {
      range_ = rsEntityRef;
      break;
    }
    ++run_;
  }
}

// At a line end the state stays rsComment, so the next line continues the comment. Comment text
// stops before "-->", so the closer becomes a symbol token.
void THighlightXML::CommentProc() {
  if (line_.substr(run_, 3) == "-->") {
    run_ += 3;
    tokenId_ = tkSymbol;
    range_ = rsText;
    return;
  }
  if (IsLineEnd(At(run_))) {
    Dispatch();
    return;
  }
  tokenId_ = tkComment;
  while (!IsLineEnd(At(run_)) && line_.substr(run_, 3) != "-->") ++run_;
}

// The block ends after a ">" whose previous byte is closing. Without one, the rest of the line is
// the block and range_ stays, so the next line continues it. Example: an instruction ends after
// "?>", CDATA after the "]>" of "]]>".
void THighlightXML::ScanBlock(int kind, char closing, int rangeAfter) {
  if (IsLineEnd(At(run_))) {
    Dispatch();
    return;
  }
  tokenId_ = kind;
  while (!IsLineEnd(At(run_))) {
    if (line_[run_] == '>' && run_ > 0 && line_[run_ - 1] == closing) {
      ++run_;
      range_ = rangeAfter;
      return;
    }
    ++run_;
  }
}

void THighlightXML::ProcessingInstrProc() { ScanBlock(tkProcessingInstr, '?', rsText); }
void THighlightXML::DocTypeProc() { ScanBlock(tkDocType, ']', rsAttribute); }
void THighlightXML::CDATAProc() { ScanBlock(tkCDATA, ']', rsText); }

// With no name, the token is empty but the state still moves to rsAttribute, and Next retries in
// that state.
void THighlightXML::ElementProc() {
  if (At(run_) == '/') ++run_;
  while (IsNameChar(At(run_))) ++run_;
  tokenId_ = tkElement;
  range_ = rsAttribute;
}

// Here a quote is the closing quote of a value and is taken alone as a symbol. A name with "xmlns"
// anywhere in it counts as a namespace attribute.
void THighlightXML::AttributeProc() {
  const char c = At(run_);
  if (c == '"' || c == '\'') {
    ++run_;
    tokenId_ = tkSymbol;
    return;
  }
  while (IsNameChar(At(run_))) ++run_;
  if (line_.substr(tokenStart_, run_ - tokenStart_).find("xmlns") != std::string_view::npos) {
    tokenId_ = tkNsAttribute;
    range_ = rsNsBeforeValue;
  } else {
    tokenId_ = tkAttribute;
    range_ = rsBeforeValue;
  }
}

// Takes everything up to and including the opening quote as one equal token. Example: href="x"
// gives href, =", x, then the closing quote as a symbol. A "/" is taken as a symbol and returns to
// rsElement, as in <a b/>.
void THighlightXML::BeforeValueProc() {
  const bool ns = range_ == rsNsBeforeValue;
  tokenId_ = ns ? tkNsEqual : tkEqual;
  while (true) {
    const char c = At(run_);
    if (IsLineEnd(c)) return;
    ++run_;
    if (c == '"') {
      range_ = ns ? rsNsValue : rsValue;
      return;
    }
    if (c == '\'') {
      range_ = ns ? rsNsAposValue : rsAposValue;
      return;
    }
    if (c == '/') {
      tokenId_ = tkSymbol;
      range_ = rsElement;
      return;
    }
  }
}

void THighlightXML::ValueProc() {
  const bool ns = range_ == rsNsValue;
  QuotedValueProc('"', ns ? tkNsValue : tkValue, ns ? rsNsValueEntityRef : rsValueEntityRef);
}

void THighlightXML::AposValueProc() {
  const bool ns = range_ == rsNsAposValue;
  QuotedValueProc('\'', ns ? tkNsAposValue : tkAposValue,
                  ns ? rsNsAposEntityRef : rsAposEntityRef);
}

// At a line end the value state stays, so a value can span lines. A reference after some value
// text ends the value token just before it.
void THighlightXML::QuotedValueProc(char quote, int kind, int entityRange) {
  tokenId_ = kind;
  while (true) {
    const char c = At(run_);
    if (IsLineEnd(c)) return;
    if (c == '&') {
      range_ = entityRange;
      // A value that starts with a reference: the reference is the token.
      if (run_ == tokenStart_) EntityRefProc();
      return;
    }
    if (c == quote) {
      // The quote itself is the next token, a symbol.
      range_ = rsAttribute;
      return;
    }
    ++run_;
  }
}

// The token kind and the state to return to follow from the state on entry; references in text
// return to rsText. Example: "&amp;" is taken whole, while "& x" gives "&" alone.
void THighlightXML::EntityRefProc() {
  int back = rsText;
  char quote = '\0';
  switch (range_) {
    case rsValueEntityRef:
      tokenId_ = tkValueEntityRef;
      back = rsValue;
      quote = '"';
      break;
    case rsNsValueEntityRef:
      tokenId_ = tkNsValueEntityRef;
      back = rsNsValue;
      quote = '"';
      break;
    case rsAposEntityRef:
      tokenId_ = tkAposEntityRef;
      back = rsAposValue;
      quote = '\'';
      break;
    case rsNsAposEntityRef:
      tokenId_ = tkNsAposEntityRef;
      back = rsNsAposValue;
      quote = '\'';
      break;
    default:
      tokenId_ = tkEntityRef;
      break;
  }
  // A stray "&" must not swallow the following tag or the value's closing quote.
  while (true) {
    const char c = At(run_);
    if (static_cast<unsigned char>(c) <= ' ' || c == '<' || (quote && c == quote)) break;
    ++run_;
    if (c == ';') break;
  }
  range_ = back;
}

// The base constructor built the header for 1252, so the header is rebuilt after the code page
// changes. The two font entries are set directly, and the body uses \f0.
TISDocHighlightXML::TISDocHighlightXML() {
  codePage_ = 1250;
  BuildHeader();
  fontEntries_ = "{\\f0 \\fmodern Courier New;}{\\f1 \\froman Times New Roman CE;}";
  TISDocHighlightXML::SetDefaultColors();
}

void TISDocHighlightXML::SetDefaultColors() {
  UseColors({kBlue, kMaroon, kBlack, kBlue, kBlack, kGreen, kBlue, kBlack, kRed, kBlack, kBlack});
}

namespace {

// Walks the whole text but shows only the tokens, or parts of tokens, inside the range.
class TClippedHighlightXML : public TISDocHighlightXML {
 public:
  TClippedHighlightXML(std::size_t from, std::size_t to) : from_(from), to_(to) {}

  bool GetEol() override { return THighlightXML::GetEol() || GetTokenPos() >= to_; }
  // Cuts the token to [from_, to_). Example: with from 5 and to 12, a 6-byte token at 3 gives skip
  // 2 and end 9, so the 4 bytes at 5..8.
  std::string GetToken() override {
    const std::string token = THighlightXML::GetToken();
    const std::size_t start = GetTokenPos();
    const std::size_t skip = from_ > start ? from_ - start : 0;
    const std::size_t end = std::min(start + token.size(), to_);
    return token.substr(skip, end > start + skip ? end - start - skip : 0);
  }
  // Skips tokens that end at or before from_. SetLineView calls Next virtually, so the skip
  // applies to the first token too.
  void Next() override {
    do {
      THighlightXML::Next();
    } while (!THighlightXML::GetEol() && GetTokenPos() + GetTokenLength() <= from_);
  }

 private:
  std::size_t from_;
  std::size_t to_;
};

}  // namespace

std::string SelectionToRtf(std::string_view text, int startRange, std::size_t from,
                           std::size_t to) {
  // The clip end is held to the text length. The start state is set before SetLineView because
  // that call scans the first token at once.
  TClippedHighlightXML hl(from, std::min(to, text.size()));
  hl.SetRange(startRange);
  hl.SetLineView(text, 1);
  return hl.GetRtf();
}

}  // namespace velnor
