/*
 * Tests for the XML highlighter. They cover its tokens and colour indices, how it carries state
 * from one line to the next, the RTF it writes, selection export, font table entries built from
 * font metrics, and how it handles malformed input. The helpers Tokenize and CharColours drive it
 * the same way: SetText or SetLineView first, then a loop of GetEol, read the token, Next. The
 * multi-line tests call SetLineView again on the same object, so the range an unclosed comment or
 * value leaves behind shapes the next line. A seeded random test checks that whole-text and
 * per-line tokenizing give each character the same colour.
 */
#include "views/logic/HighLightXML.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace velnor {
namespace {

using Tokens = std::vector<std::pair<std::string, int>>;

// Every token of the text with the colour index the RTF writes for it.
Tokens Tokenize(const std::string& text) {
  // A fresh highlighter for each text, so no range left by an earlier text affects the first
  // token.
  TISDocHighlightXML hl;
  hl.SetText(text);
  Tokens tokens;
  // GetEol is checked before the first token is read, so an empty text gives an empty list.
  while (!hl.GetEol()) {
    const std::string token = hl.GetToken();
    // AdjustColorIndex gets the token text as well as its kind, and the expected lists below hold
    // these adjusted indices rather than raw kinds.
    tokens.emplace_back(token, THighlightXML::AdjustColorIndex(hl.GetTokenKind(), token));
    hl.Next();
  }
  return tokens;
}

// Colour indices of the program's list.
constexpr int kBlue = 1, kMaroon = 2, kBlackNs = 3, kBlueEq = 4, kBlackEq = 5, kGreen = 6,
              kBlueComment = 7, kBlackNsValue = 8, kRed = 9, kText = 10;

// The name becomes the gtest test name through the lambda at the end of the instantiation, so it
// may hold only letters, digits and underscores.
struct TokenCase {
  const char* name;
  std::string text;
  Tokens expected;
};

class TokenizerTest : public ::testing::TestWithParam<TokenCase> {};

// The whole list is compared, so a token split or merged differently fails just like a wrong
// colour.
TEST_P(TokenizerTest, TokensAndColours) { EXPECT_EQ(Tokenize(GetParam().text), GetParam().expected); }

// Each case pins one rule. For example, the same value gets kGreen in quotation marks but
// kBlueComment in apostrophes, and an xmlns attribute with its value uses the black indices
// instead of maroon and green.
INSTANTIATE_TEST_SUITE_P(
    HighLightXML, TokenizerTest,
    ::testing::Values(
        TokenCase{"ElementAttributeText",
                  "<a b=\"c\">d</a>",
                  {{"<", kRed}, {"a", kBlue}, {" ", kText}, {"b", kMaroon}, {"=\"", kBlueEq},
                   {"c", kGreen}, {"\"", kRed}, {">", kRed}, {"d", kText}, {"</", kRed},
                   {"a", kBlue}, {">", kRed}}},
        TokenCase{"NamespaceDeclarationIsBlack",
                  "<isd:Invoice xmlns:isd=\"urn:x\">",
                  {{"<", kRed}, {"isd:Invoice", kBlue}, {" ", kText}, {"xmlns:isd", kBlackNs},
                   {"=\"", kBlackEq}, {"urn:x", kBlackNsValue}, {"\"", kRed}, {">", kRed}}},
        TokenCase{"ApostropheValueIsBlue",
                  "<a b='c'/>",
                  {{"<", kRed}, {"a", kBlue}, {" ", kText}, {"b", kMaroon}, {"='", kBlueEq},
                   {"c", kBlueComment}, {"'", kRed}, {"/", kRed}, {">", kRed}}},
        TokenCase{"SlashesInTextAndQuotedText",
                  "<a>//x</a><b>\"q</b>",
                  {{"<", kRed}, {"a", kBlue}, {">", kRed}, {"//x", 2}, {"</", kRed},
                   {"a", kBlue}, {">", kRed}, {"<", kRed}, {"b", kBlue}, {">", kRed},
                   {"\"q", kGreen}, {"</", kRed}, {"b", kBlue}, {">", kRed}}},
        TokenCase{"EntityReferences",
                  "<a b=\"x&amp;y\">1 &lt; 2</a>",
                  {{"<", kRed}, {"a", kBlue}, {" ", kText}, {"b", kMaroon}, {"=\"", kBlueEq},
                   {"x", kGreen}, {"&amp;", kMaroon}, {"y", kGreen}, {"\"", kRed}, {">", kRed},
                   {"1 ", kText}, {"&lt;", kBlue}, {" 2", kText}, {"</", kRed},
                   {"a", kBlue}, {">", kRed}}},
        TokenCase{"EmptyValueAndReferenceFirst",
                  "<a b=\"\" c=\"&lt;\"/>",
                  {{"<", kRed}, {"a", kBlue}, {" ", kText}, {"b", kMaroon}, {"=\"", kBlueEq},
                   {"\"", kRed}, {" ", kText}, {"c", kMaroon}, {"=\"", kBlueEq}, {"&lt;", kMaroon},
                   {"\"", kRed}, {"/", kRed}, {">", kRed}}},
        TokenCase{"CommentProcessingInstructionCdata",
                  "<?xml version=\"1.0\"?><!-- c --><![CDATA[x]]>",
                  {{"<?", kGreen}, {"xml version=\"1.0\"?>", kGreen}, {"<!--", kRed},
                   {" c ", kBlueComment}, {"-->", kRed}, {"<![CDATA[", 11}, {"x]]>", 11}}},
        TokenCase{"WhiteSpaceRunsAndLineEnds",
                  "<a>\r\n\t <b/>\n</a>",
                  {{"<", kRed}, {"a", kBlue}, {">", kRed}, {"\r\n", kText}, {"\t ", kText},
                   {"<", kRed}, {"b", kBlue}, {"/", kRed}, {">", kRed}, {"\n", kText},
                   {"</", kRed}, {"a", kBlue}, {">", kRed}}},
        TokenCase{"TabEndsAWhiteSpaceRun",
                  "<a \t b/>",
                  {{"<", kRed}, {"a", kBlue}, {" ", kText}, {"\t ", kText}, {"b", kMaroon},
                   {"/", kRed}, {">", kRed}}},
        TokenCase{"DoctypeUpToClosingBracket",
                  "<!DOCTYPE a [<!ENTITY x \"y\">]>\n<a/>",
                  {{"<!DOCTYPE", 8}, {" a [<!ENTITY x \"y\">]>", 8}, {"\n", kText},
                   {"<", kRed}, {"a", kBlue}, {"/", kRed}, {">", kRed}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Three lines go through one object. The comment opened on the first line turns "two <b>" into a
// single comment token instead of a tag, and tags start again after "-->". Raw GetTokenKind is
// compared here, without AdjustColorIndex.
TEST(HighLightXML, CommentSpanningLinesStaysCommentLineByLine) {
  const std::vector<std::string> lines = {"<a><!-- one", "two <b>", "three --><c/>"};
  TISDocHighlightXML hl;
  std::vector<Tokens> perLine;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    hl.SetLineView(lines[i], static_cast<int>(i) + 1);
    Tokens tokens;
    while (!hl.GetEol()) {
      // The token text is cut from the line by position and length, which checks that GetTokenPos
      // counts from the start of the current line view.
      tokens.emplace_back(lines[i].substr(hl.GetTokenPos(), hl.GetTokenLength()),
                          hl.GetTokenKind());
      hl.Next();
    }
    perLine.push_back(tokens);
  }
  EXPECT_EQ(perLine[0], (Tokens{{"<", kRed}, {"a", kBlue}, {">", kRed}, {"<!--", kRed},
                                {" one", kBlueComment}}));
  EXPECT_EQ(perLine[1], (Tokens{{"two <b>", kBlueComment}}));
  EXPECT_EQ(perLine[2], (Tokens{{"three ", kBlueComment}, {"-->", kRed}, {"<", kRed},
                                {"c", kBlue}, {"/", kRed}, {">", kRed}}));
  // After the closed comment and the complete <c/>, the range is back to rsText, so a following
  // line would start as plain text.
  EXPECT_EQ(hl.GetRange(), THighlightXML::rsText);
}

// The first line ends inside an unclosed quoted value, so the second line starts in rsValue
// without the "=\"" that opened it.
TEST(HighLightXML, ValueSpanningLinesKeepsItsState) {
  TISDocHighlightXML hl;
  hl.SetLineView("<a b=\"x", 1);
  while (!hl.GetEol()) hl.Next();
  EXPECT_EQ(hl.GetRange(), THighlightXML::rsValue);
  hl.SetLineView("y\">", 2);
  EXPECT_EQ(hl.GetTokenId(), THighlightXML::tkValue);
  // Only "y" is value; the closing quote ends the token at length 1.
  EXPECT_EQ(hl.GetTokenLength(), 1u);
}

// The ISDoc writer's header has code page 1250, two fonts and twelve colours, indices 0 to 11,
// matching the \\cf numbers used above. For example, \\cf9 (kRed) picks \\red255\\green0\\blue0.
const std::string kProgramHeader =
    "{\\rtf1\\ansi\\ansicpg1250\\deff0\\deftab720{\\fonttbl"
    "{\\f0 \\fmodern Courier New;}{\\f1 \\froman Times New Roman CE;}}\r\n"
    "{\\colortbl\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red128\\green0\\blue0;"
    "\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red0\\green0\\blue0;\\red0\\green128\\blue0;"
    "\\red0\\green0\\blue255;\\red0\\green0\\blue0;\\red255\\green0\\blue0;\\red0\\green0\\blue0;"
    "\\red0\\green0\\blue0;}\r\n"
    "\\deflang1033\\pard\\plain\\f0\\fs20\\f0 ";

std::string ProgramRtf(const std::string& text) {
  TISDocHighlightXML hl;
  hl.SetText(text);
  return hl.GetRtf();
}

// Each token is written as \\cfN, a space, then its text, so the space token after \\cf10 shows up
// as two spaces. The document closes with " }".
TEST(HighLightXML, RtfOfASmallDocumentByteForByte) {
  EXPECT_EQ(ProgramRtf("<a b=\"c\">d</a>"),
            kProgramHeader +
                "\\cf9 <\\cf1 a\\cf10  \\cf2 b\\cf4 =\"\\cf6 c\\cf9 \"\\cf9 >\\cf10 d\\cf9 </"
                "\\cf1 a\\cf9 > }");
}

// A line end becomes \\par followed by the original line-end bytes, written in the text colour.
// CRLF and LF output therefore differ only in those bytes.
TEST(HighLightXML, RtfLineEndsBecomeParagraphsForCrLfAndLf) {
  const std::string crlf = ProgramRtf("<a>\r\n<b/>");
  const std::string lf = ProgramRtf("<a>\n<b/>");
  const std::string body = "\\cf9 <\\cf1 a\\cf9 >\\par\\cf10 %EOL%\\cf9 <\\cf1 b\\cf9 /\\cf9 > }";
  auto with = [&](const std::string& eol) {
    std::string b = body;
    // 5 is the length of "%EOL%".
    b.replace(b.find("%EOL%"), 5, eol);
    return kProgramHeader + b;
  };
  EXPECT_EQ(crlf, with("\r\n"));
  EXPECT_EQ(lf, with("\n"));
}

TEST(HighLightXML, RtfEscapesReservedCharactersAndWritesCodePage1250) {
  // "Žluťoučký" in code page 1250, "ñ" and an emoji outside it as Unicode escapes.
  const std::string rtf = ProgramRtf("<a>{\\} Žluťoučký ñ \xF0\x9F\x98\x80</a>");
  const std::string expectedText =
      "\\{\\\\\\} \x8Elu\x9Dou\xE8k\xFD \\u241? \\u-10179?\\u-8704?";
  EXPECT_NE(rtf.find("\\cf10 " + expectedText + "\\cf9 </"), std::string::npos) << rtf;
}

// The generic writer uses code page 1252 and one Courier New font with \\fcharset0. rfind at
// position 0 works as a starts-with check.
TEST(HighLightXML, GenericHighlighterHeaderAndColours) {
  THighlightXML hl;
  hl.SetText("<a/>");
  const std::string rtf = hl.GetRtf();
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deftab720{\\fonttbl"
                      "{\\f0\\fmodern\\fcharset0 Courier New;}}\r\n",
                      0),
            0u);
  // Its first colour is green, so element names are green.
  EXPECT_NE(rtf.find("{\\colortbl\\red0\\green0\\blue0;\\red0\\green128\\blue0;\\red128"),
            std::string::npos);
}

// In "<a b=\"cc\">dd</a>", offset 7 is the second c and offset 11 the second d, which is left out,
// so the end is exclusive. The colours come from the whole text, so the selected "c" keeps the
// value colour.
TEST(HighLightXML, SelectionKeepsTheColoursOfTheWholeText) {
  // From inside the attribute value to inside the text, starting within a tag.
  const std::string text = "<a b=\"cc\">dd</a>";
  EXPECT_EQ(SelectionToRtf(text, THighlightXML::rsText, 7, 11),
            kProgramHeader + "\\cf6 c\\cf9 \"\\cf9 >\\cf10 d }");
  // The second line of a comment, given alone with the state the first line ended in.
  EXPECT_EQ(SelectionToRtf("x -->", THighlightXML::rsComment, 0, 5),
            kProgramHeader + "\\cf7 x \\cf9 --> }");
}

// The high nibble of pitchAndFamily picks the family keyword, 0 to 5 giving dontcare through
// decorative. 0x60 is expected as froman, and charset 238 is expected without \\fcharset.
TEST(HighLightRichSyntax, FontEntriesFromMetrics) {
  struct Case {
    int pitchAndFamily;
    int charset;
    const char* expected;
  };
  const Case cases[] = {{0x00, 0, "{\\f0\\fdontcare\\fcharset0 F;}"},
                        {0x12, 1, "{\\f0\\froman\\fcharset1 F;}"},
                        {0x22, 2, "{\\f0\\fswiss\\fcharset2 F;}"},
                        {0x31, 128, "{\\f0\\fmodern\\fcharset128 F;}"},
                        {0x42, 255, "{\\f0\\fscript\\fcharset255 F;}"},
                        {0x52, 238, "{\\f0\\fdecorative F;}"},
                        {0x60, 0, "{\\f0\\froman\\fcharset0 F;}"}};
  for (const Case& c : cases) {
    THighlightRichSyntax rs;
    rs.SetFonts({{"F", c.pitchAndFamily, c.charset}});
    const std::string rtf = rs.GetRtf();
    EXPECT_NE(rtf.find(std::string("{\\fonttbl") + c.expected + "}\r\n"), std::string::npos)
        << c.pitchAndFamily << " " << rtf;
  }
}

// With no tokens the body is empty. The colour table is the black entry followed by the given
// colours, and FormatToken writes "\\cfN " and then the text.
TEST(HighLightRichSyntax, BaseWriterHasNoTokens) {
  THighlightRichSyntax rs;
  rs.SetColors({{1, 2, 3}});
  rs.SetText("<a/>");
  EXPECT_EQ(rs.GetRtf(),
            "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deftab720{\\fonttbl"
            "{\\f0\\fmodern\\fcharset0 Courier New;}}\r\n"
            "{\\colortbl\\red0\\green0\\blue0;\\red1\\green2\\blue3;}\r\n"
            "\\deflang1033\\pard\\plain\\f0\\fs20\\f0  }");
  EXPECT_EQ(rs.FormatToken(3, "x"), "\\cf3 x");
}

// A guard of 100 stops a highlighter that never advances. Every token must be non-empty, and
// together the tokens must equal the text up to its first NUL byte.
TEST(HighLightXML, EveryByteSequenceEndsAndCoversTheText) {
  // Malformed input must neither stall nor drop characters.
  const std::string inputs[] = {"<", "<=", "<a b", "<a b=", "&", "a&", "<a \"", "</>",
                                "<!x", "<?", "<![CDATA[", "<!--", "\xC4", "<\xC4\x8D>",
                                std::string("a\0b", 3), "<a b=\"&\"/>"};
  for (const std::string& input : inputs) {
    TISDocHighlightXML hl;
    hl.SetText(input);
    std::string joined;
    int guard = 0;
    while (!hl.GetEol() && ++guard < 100) {
      joined += hl.GetToken();
      EXPECT_GT(hl.GetTokenLength(), 0u) << input;
      hl.Next();
    }
    EXPECT_LT(guard, 100) << input;
    EXPECT_EQ(joined, input.substr(0, input.find('\0'))) << input;
  }
}

// Colour index of every character, tokenizing the text as a whole or line by line with the
// state carried over; line ends get -1.
std::vector<int> CharColours(const std::string& text, bool lineByLine) {
  // -1 marks characters never coloured. Line-end bytes stay -1 in both modes because line views
  // leave them out.
  std::vector<int> colours(text.size(), -1);
  TISDocHighlightXML hl;
  auto walk = [&](std::size_t offset) {
    while (!hl.GetEol()) {
      const int index = hl.GetTokenKind();
      for (std::size_t i = 0; i < hl.GetTokenLength(); ++i) {
        // Token positions count from the line view, so the line's offset in the whole text is
        // added.
        const char c = text[offset + hl.GetTokenPos() + i];
        if (c != '\r' && c != '\n') colours[offset + hl.GetTokenPos() + i] = index;
      }
      hl.Next();
    }
  };
  if (!lineByLine) {
    hl.SetText(text);
    walk(0);
    return colours;
  }
  std::size_t start = 0;
  // Using <= gives a text ending in a line break one last empty view. "a\n" is viewed as "a" at 0,
  // then "" at 2, and the loop stops at 3.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    hl.SetLineView(std::string_view(text).substr(start, end - start), 0);
    walk(start);
    // CRLF counts as one break. A lone CR or LF is a break by itself, so "\r\r" has an empty line
    // between them.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    start = end + 1;
  }
  return colours;
}

TEST(HighLightXML, LineByLineColoursEqualWholeTextColoursOnRandomText) {
  // sizeof minus one leaves out the terminating NUL, so it is never drawn.
  static const char kAlphabet[] = "<>/!?-[]\"'=&; \r\n\tabx:\xC4\x8D";
  std::uint32_t seed = 12345;
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    // Lengths cycle through 1 to 40.
    const int length = 1 + round % 40;
    for (int i = 0; i < length; ++i) {
      // A fixed seed and a linear congruential step produce the same 2000 texts on every run. The
      // upper bits pick the character.
      seed = seed * 1664525u + 1013904223u;
      text += kAlphabet[(seed >> 16) % (sizeof(kAlphabet) - 1)];
    }
    // ASSERT stops at the first mismatch and prints the text that caused it.
    ASSERT_EQ(CharColours(text, false), CharColours(text, true)) << text;
  }
}

}  // namespace
}  // namespace velnor
