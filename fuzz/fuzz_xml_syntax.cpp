// The XML colouring of the source view: the tokens of the text, its RTF, the colours line by
// line with the state carried over (as the editor colours) against those of the whole text,
// and the RTF of a few selections.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "views/logic/HighLightXML.h"

using namespace velnor;

namespace {

// Balanced braces outside escapes, nothing after the closing one, and the RTF signature.
void CheckRtf(const std::string& rtf, const char* what) {
  if (rtf.rfind("{\\rtf1", 0) != 0) fuzz::Fail(std::string(what) + ": no {\\rtf1 at the start");
  int depth = 0;
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    const char c = rtf[i];
    if (c == '\\') {
      ++i;  // a control symbol such as \{ or \\ takes the next character
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (--depth < 0) fuzz::Fail(std::string(what) + ": a closing brace too many");
      if (depth == 0 && i + 1 != rtf.size()) fuzz::Fail(std::string(what) + ": text after the end");
    }
  }
  if (depth != 0) fuzz::Fail(std::string(what) + ": unbalanced braces");
}

// Colour index of every character, -1 on line ends; fails on empty tokens or a gap.
void Walk(TISDocHighlightXML& hl, std::string_view text, std::size_t offset,
                      std::vector<int>& colours) {
  std::size_t covered = 0;
  while (!hl.GetEol()) {
    const std::size_t pos = hl.GetTokenPos(), length = hl.GetTokenLength();
    if (length == 0) fuzz::Fail("an empty token");
    if (pos != covered || pos + length > text.size()) fuzz::Fail("tokens do not cover the text");
    covered = pos + length;
    for (std::size_t i = pos; i < covered; ++i)
      if (text[i] != '\r' && text[i] != '\n') colours[offset + i] = hl.GetTokenKind();
    hl.Next();
  }
  if (covered != text.size()) fuzz::Fail("the tokens stop before the end of the text");
}

void CheckLineByLine(const std::string& text) {
  std::vector<int> whole(text.size(), -1), byLine(text.size(), -1);
  TISDocHighlightXML all;
  all.SetText(text);
  Walk(all, text, 0, whole);

  TISDocHighlightXML editor;
  const std::string_view view(text);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = view.substr(start, end - start);
    editor.SetLineView(line, 0);
    Walk(editor, line, start, byLine);
    if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  if (whole != byLine) fuzz::Fail("line-by-line colours differ from whole-text colours");
  if (all.GetRange() != editor.GetRange())
    fuzz::Fail("line-by-line colouring ends in another state than the whole text");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // The tokenizer reads a NUL as the end of the text, as the view does.
  const std::string text = bytes.substr(0, bytes.find('\0'));

  THighlightXML generic;
  generic.SetText(bytes);
  CheckRtf(generic.GetRtf(), "generic RTF");
  TISDocHighlightXML program;
  program.SetText(bytes);
  const std::string rtf = program.GetRtf();
  CheckRtf(rtf, "RTF");

  CheckLineByLine(text);

  if (SelectionToRtf(bytes, THighlightXML::rsText, 0, size) != rtf)
    fuzz::Fail("the selection of the whole text differs from its RTF");
  const int state = size > 0 ? data[0] % (THighlightXML::rsDocType + 2) : 0;
  struct Range {
    int state;
    std::size_t from, to;
  };
  const Range ranges[] = {{state, 0, size},
                          {THighlightXML::rsText, size / 3, 2 * size / 3},
                          {THighlightXML::rsComment, size / 2, size + 7},
                          {state, 2 * size / 3, size / 3},
                          {-1, 1, size}};
  for (const Range& r : ranges) CheckRtf(SelectionToRtf(bytes, r.state, r.from, r.to), "selection");
  return 0;
}
