// Text splitting, replacing, formatting and font descriptions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/uExceptions.h"
#include "settings/uFunc.h"
#include "settings/uTranslate.h"

namespace velnor {
namespace {

using Lines = std::vector<std::string>;

// With clearing on, each separator ends a piece, so an empty piece appears between two separators
// and before a leading one. An empty piece after the last separator is dropped: "a,b," gives two
// pieces and "," gives one empty piece.
TEST(SplitText, CutsAtEverySeparatorWithoutATrailingEmptyPiece) {
  // Each pair is the input text and the pieces expected from it.
  const std::pair<const char*, Lines> cases[] = {
      {"a,b,,c", {"a", "b", "", "c"}},
      {"a,b,", {"a", "b"}},
      {"", {}},
      {",", {""}},
      {",a", {"", "a"}},
      {"abc", {"abc"}},
      {"10,20,300,400", {"10", "20", "300", "400"}},
  };
  for (const auto& [text, expected] : cases) {
    Lines lines;
    // The last argument true empties lines before the pieces are added.
    SplitText(text, ',', lines, true);
    EXPECT_EQ(lines, expected) << "text \"" << text << "\"";
  }
}

// With clearing off, the pieces are appended after whatever the vector already holds.
TEST(SplitText, AppendsUnlessAskedToClear) {
  Lines lines = {"old"};
  SplitText("a;b", ';', lines, false);
  EXPECT_EQ(lines, (Lines{"old", "a", "b"}));
  SplitText("c", ';', lines, true);
  EXPECT_EQ(lines, (Lines{"c"}));
}

// Without rfReplaceAll only the first match is replaced. Without rfCaseSensitive case is ignored,
// Czech letters in UTF-8 included. Text put in by a replacement is not searched again, so "aa"
// becomes "aaaa" and not a runaway. An empty pattern leaves the text as it is.
TEST(ReplaceText, FlagsChooseWholeWordsCaseAndCount) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* replacement;
    int flags;
    const char* expected;
  };
  // In the "xcat. cat" case only the first match is looked at. It fails the word test because of
  // the preceding 'x', so the text stays whole even though the second "cat" would pass.
  const Case cases[] = {
      {"abc abc", "abc", "X", rfReplaceAll, "X X"},
      {"abc abc", "abc", "X", 0, "X abc"},
      {"Abc aBC", "abc", "X", rfReplaceAll, "X X"},
      {"Abc abc", "abc", "X", rfReplaceAll | rfCaseSensitive, "Abc X"},
      {"Hello WORLD hello", "hello", "bye", rfReplaceAll, "bye WORLD bye"},
      {"cat concat cat.", "cat", "dog", rfReplaceAll | rfWholeWord, "dog concat dog."},
      {"xcat. cat", "cat", "dog", rfWholeWord, "xcat. cat"},  // first match only, kept
      {"catx", "cat", "dog", rfWholeWord, "catx"},
      {"\xC2\xA7"
       "cat"
       "\xC2\xA7",
       "cat", "X", rfWholeWord, "\xC2\xA7X\xC2\xA7"},
      {"Žluťoučký kůň", "ŽLUŤOUČKÝ", "X", rfReplaceAll, "X kůň"},
      {"ŽLUŤOUČKÝ", "žluťoučký", "X", rfReplaceAll | rfCaseSensitive, "ŽLUŤOUČKÝ"},
      {"aa", "a", "aa", rfReplaceAll, "aaaa"},
      {"abc", "", "X", rfReplaceAll, "abc"},
      {"run \"%FILENAME%\"", "%FILENAME%", "/tmp/a b.isdoc", rfReplaceAll,
       "run \"/tmp/a b.isdoc\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplaceText(c.text, c.pattern, c.replacement, c.flags), c.expected)
        << "text \"" << c.text << "\" flags " << c.flags;
}

// Each of the 31 delimiters, placed on both sides of "w", marks a word boundary. The multi-byte
// entry counts as one delimiter.
TEST(ReplaceText, WholeWordsAreBoundedByTheThirtyOneDelimiters) {
  const std::vector<std::string> delimiters = {
      ".",  ",", ":",  ";", "!", "?", "-", "+", "*", "/", "=", "%", "$",  "\xC2\xA7", "~", "|",
      "\\", "'", "\"", "<", ">", "(", ")", "{", "}", "[", "]", " ", "\t", "\r",       "\n"};
  // Keeps the list in step with the count the test name promises.
  ASSERT_EQ(delimiters.size(), 31u);
  for (const auto& d : delimiters)
    EXPECT_EQ(ReplaceText(d + "w" + d, "w", "X", rfWholeWord), d + "X" + d) << "'" << d << "'";
  // Underscore, other punctuation, letters, digits and a multi-byte letter all count as part of a
  // word, so the match next to them is left alone.
  for (const std::string other : {"_", "#", "@", "&", "a", "1", "\xC3\xA1"})
    EXPECT_EQ(ReplaceText(other + "w", "w", "X", rfWholeWord), other + "w") << "'" << other << "'";
}

// Both %s and %d take the next argument in order, and %% gives one percent sign. Argument text is
// not scanned again, so "50%s" comes out as written. A placeholder with no argument left becomes
// empty, and a lone trailing % is kept.
TEST(FormatText, FillsPlaceholdersInOrder) {
  EXPECT_EQ(FormatText("%s,%d%s", {"Arial", "12", ""}), "Arial,12");
  EXPECT_EQ(FormatText("100%% of %s", {"50%s"}), "100% of 50%s");
  EXPECT_EQ(FormatText("%s and %s", {"one"}), "one and ");
  EXPECT_EQ(FormatText("trailing %", {}), "trailing %");
}

// The current language outlives the test, so TearDown puts back Czech, which the other tests
// expect.
class FontTest : public ::testing::Test {
 protected:
  void TearDown() override { UseLanguage("cs"); }
};

// The display form is name and size, then the bold and italic words, each only when set, in the
// current language.
TEST_F(FontTest, DisplayFormNamesSizeAndTranslatedStyle) {
  TFontInfo font;
  EXPECT_EQ(FontToText(font), "Courier New,10");
  // Aggregate order: name, size, bold, italic, colour.
  font = {"Arial", 12, true, true, 0};
  EXPECT_EQ(FontToText(font), "Arial,12,Tučné,Kurzíva");
  font.bold = false;
  EXPECT_EQ(FontToText(font), "Arial,12,Kurzíva");
  UseLanguage("en");
  font.bold = true;
  EXPECT_EQ(FontToText(font), "Arial,12,Bold,Italic");
}

TEST_F(FontTest, StoredFormRoundTrips) {
  TFontInfo font;
  // The stored form is name;size;bold;italic;colour;. Each field is followed by ';' and the flags
  // are written as 0 or 1.
  EXPECT_EQ(FontToParams(font), "Courier New;10;0;0;0;");
  // A negative colour is included so that the sign has to survive the round trip.
  const TFontInfo fonts[] = {{"DejaVu Sans Mono", 9, true, false, 0x0000FF},
                             {"Arial", 14, false, true, -16777201},
                             {"Liberation Serif", 72, true, true, 0}};
  for (const auto& original : fonts) {
    TFontInfo restored;
    ParamsToFont(restored, FontToParams(original));
    EXPECT_EQ(restored.name, original.name);
    EXPECT_EQ(restored.size, original.size);
    EXPECT_EQ(restored.bold, original.bold);
    EXPECT_EQ(restored.italic, original.italic);
    EXPECT_EQ(restored.color, original.color);
  }
}

// Empty params change nothing. "Verdana;12;1;x" sets name, size and bold, and clears italic, but
// has no colour field, so the colour 255 stays.
TEST_F(FontTest, ParamsWithoutColourOrEmptyKeepTheRest) {
  TFontInfo font{"Arial", 11, false, false, 255};
  ParamsToFont(font, "");
  EXPECT_EQ(font.name, "Arial");
  ParamsToFont(font, "Verdana;12;1;x");
  EXPECT_EQ(font.name, "Verdana");
  EXPECT_EQ(font.size, 12);
  EXPECT_TRUE(font.bold);
  EXPECT_FALSE(font.italic);  // anything but "1" clears it
  EXPECT_EQ(font.color, 255);
}

// An empty, worded or decimal size, a worded colour, or too short a string raises EConvertError.
// The font keeps all its old values, so nothing is assigned before every field has been parsed.
TEST_F(FontTest, NonNumericSizeOrColourRaisesAndLeavesTheFontAsItWas) {
  for (const char* params :
       {"Arial;big;0;0;0;", "Arial;10;0;0;red;", "Arial;;0;0;", "Arial;12", "Arial;12.5;0;0;"}) {
    TFontInfo font{"Tahoma", 8, true, true, 7};
    EXPECT_THROW(ParamsToFont(font, params), EConvertError) << params;
    EXPECT_EQ(font.name, "Tahoma");
    EXPECT_EQ(font.size, 8);
    EXPECT_EQ(font.color, 7);
  }
}

// DefaultFont overwrites name, size and colour whatever they held before.
TEST_F(FontTest, DefaultFontIsBlackTenPointCourierNew) {
  TFontInfo font{"Arial", 20, false, false, 123};
  DefaultFont(font);
  EXPECT_EQ(font.name, "Courier New");
  EXPECT_EQ(font.size, 10);
  EXPECT_EQ(font.color, 0);
}

}  // namespace
}  // namespace velnor
