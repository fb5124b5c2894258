// Typed values over the text store.
#include <gtest/gtest.h>

#include <clocale>
#include <locale>

#include "settings/uDateTime.h"
#include "settings/uMemoryStorage.h"

namespace velnor {
namespace {

// A number facet whose decimal point is a comma, installed globally in the float test.
struct DecimalComma : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST(FormStorage, BooleansAreWrittenAsTrueFalseAndReadLeniently) {
  TMemoryFormStorage store;
  struct Case {
    const char* stored;
    int meaning;  // 1 true, 0 false, -1 the default
  };
  // Only true, false, yes, no, y and n are recognised, in any letter case. "1", "0", empty and
  // near-misses such as "yess" yield the default.
  const Case cases[] = {{"TRUE", 1},   {"true", 1}, {"Yes", 1}, {"y", 1},  {"Y", 1},
                        {"FALSE", 0},  {"no", 0},   {"N", 0},   {"n", 0},  {"fAlSe", 0},
                        {"maybe", -1}, {"", -1},    {"1", -1},  {"0", -1}, {"yess", -1}};
  for (const auto& c : cases) {
    store.WriteString("Flag", c.stored);
    // Each stored text is read under both defaults, so an unrecognised text shows up as the
    // default coming back.
    for (bool def : {false, true})
      EXPECT_EQ(store.ReadBoolean("Flag", def), c.meaning < 0 ? def : c.meaning == 1)
          << "stored \"" << c.stored << "\" default " << def;
  }
  EXPECT_TRUE(store.ReadBoolean("Missing", true));
  EXPECT_FALSE(store.ReadBoolean("Missing", false));

  store.WriteBoolean("Flag", true);
  EXPECT_EQ(store.ReadString("Flag", ""), "TRUE");
  store.WriteBoolean("Flag", false);
  EXPECT_EQ(store.ReadString("Flag", ""), "FALSE");
}

TEST(FormStorage, IntegersFallBackToTheDefaultOnBadText) {
  TMemoryFormStorage store;
  // Surrounding spaces and a single plus sign are accepted. Trailing characters, a decimal point,
  // a double sign and a value beyond int range yield the default of 99.
  const std::pair<const char*, int> cases[] = {
      {"42", 42},  {"-2", -2}, {" 7 ", 7},  {"+3", 3},           {"abc", 99},
      {"12x", 99}, {"", 99},   {"1.5", 99}, {"99999999999", 99}, {"+-1", 99}};
  for (const auto& [stored, expected] : cases) {
    store.WriteString("UpdateMode", stored);
    EXPECT_EQ(store.ReadInteger("UpdateMode", 99), expected) << "stored \"" << stored << "\"";
  }
  EXPECT_EQ(store.ReadInteger("Missing", 1), 1);
  store.WriteInteger("ProxyType", -7);
  EXPECT_EQ(store.ReadString("ProxyType", ""), "-7");
  EXPECT_EQ(store.ReadInteger("ProxyType", 0), -7);
}

TEST(FormStorage, FloatsUseAPointWhateverTheLocale) {
  // A decimal comma in the program's locale must not leak into the stored text.
  std::locale previous = std::locale::global(std::locale(std::locale::classic(), new DecimalComma));
  TMemoryFormStorage store;
  store.WriteFloat("PO_Top", 10.5);
  EXPECT_EQ(store.ReadString("PO_Top", ""), "10.5");
  EXPECT_DOUBLE_EQ(store.ReadFloat("PO_Top", 0), 10.5);
  store.WriteFloat("PO_Left", 0.1);
  EXPECT_EQ(store.ReadFloat("PO_Left", 0), 0.1);  // exact round trip
  std::locale::global(previous);

  // The point is the only decimal separator read back, so "1,5" yields the default. An exponent is
  // accepted, while nan and inf are refused.
  const std::pair<const char*, double> cases[] = {{"12", 12}, {"-0.25", -0.25}, {"1,5", 3},
                                                  {"abc", 3}, {"", 3},          {"nan", 3},
                                                  {"inf", 3}, {"1e3", 1000}};
  for (const auto& [stored, expected] : cases) {
    store.WriteString("PO_Top", stored);
    EXPECT_EQ(store.ReadFloat("PO_Top", 3), expected) << "stored \"" << stored << "\"";
  }
  EXPECT_EQ(store.ReadFloat("Missing", 10), 10);
}

TEST(FormStorage, DateTimesRoundTripExactly) {
  TMemoryFormStorage store;
  // A date plus a time with 123 milliseconds, so the exact comparison below covers the fractional
  // part.
  TDateTime when = EncodeDate(2026, 12, 13) + EncodeTime(9, 21, 22, 123);
  store.WriteDateTime("LastUpdateCheck", when);
  EXPECT_EQ(store.ReadDateTime("LastUpdateCheck", 0), when);
  EXPECT_EQ(store.ReadDateTime("Missing", 0), 0);
  store.WriteString("LastUpdateCheck", "yesterday");
  // Unparsable text yields the default, as for the other types.
  EXPECT_EQ(store.ReadDateTime("LastUpdateCheck", 5), 5);
}

TEST(MemoryFormStorage, KeepsTextsAndTellsWhetherAValueExists) {
  TMemoryFormStorage store;
  EXPECT_FALSE(store.ValueExists("ExportDir"));
  EXPECT_EQ(store.ReadString("ExportDir", "def"), "def");
  store.WriteString("ExportDir", "");
  EXPECT_TRUE(store.ValueExists("ExportDir"));
  EXPECT_EQ(store.ReadString("ExportDir", "def"), "");  // empty is a value, not a default
  store.WriteString("PO_Header", " ");
  // ExportDir and PO_Header are the two values, and the empty one counts.
  EXPECT_EQ(store.Values().size(), 2u);
  store.Clear();
  EXPECT_TRUE(store.Values().empty());
}

}  // namespace
}  // namespace velnor
