/*
 * Checks how header and footer texts are expanded and how print options are defaulted, loaded and
 * saved. ExpandPrintCodes splits a text at &b into a left and a centre part and fills in page
 * numbers. TDefaultPrintOptions reads and writes its values as strings under "PO_" keys of a form
 * storage.
 */
#include "core/uPrintOptions.h"

#include <gtest/gtest.h>

#include "settings/uMemoryStorage.h"
#include "settings/uTranslate.h"

namespace velnor {
namespace {

// &p is the page, &P the page count, and && gives one &. Text after &b goes to the centre part. An
// unknown code such as &x and a lone trailing & stay as written. A single space stays in the left
// part.
TEST(PrintOptions, CodesExpandPerPage) {
  struct Case {
    const char* text;
    int page, pages;
    const char* left;
    const char* centre;
  } cases[] = {
      {"&bStrana &p z &P", 1, 2, "", "Strana 1 z 2"},
      {"Faktura &p/&P&bdůvěrné", 3, 12, "Faktura 3/12", "důvěrné"},
      {" ", 1, 1, " ", ""},
      {"A && B &x", 1, 1, "A & B &x", ""},
      {"konec &", 1, 1, "konec &", ""},
  };
  for (const Case& c : cases) {
    TPrintLine line = ExpandPrintCodes(c.text, c.page, c.pages);
    EXPECT_EQ(line.Left, c.left) << c.text;
    EXPECT_EQ(line.Centre, c.centre) << c.text;
  }
}

// Load parses "12.5" with a dot and reads "no" as false. Save writes the flag as "FALSE".
// SetDefaults resets the margins but leaves Default as it was.
TEST(PrintOptions, DefaultsAndTheStoreRoundTrip) {
  UseLanguage("cs");
  TDefaultPrintOptions options;
  EXPECT_TRUE(options.Default);
  EXPECT_EQ(options.Header, " ");
  EXPECT_EQ(options.Footer, "&bStrana &p z &P");
  EXPECT_EQ(options.Left, 10);
  EXPECT_EQ(options.Orientation, 0);

  TMemoryFormStorage store;
  store.WriteString("PO_Left", "12.5");
  store.WriteString("PO_Default", "no");
  options.Load(store);
  EXPECT_EQ(options.Left, 12.5);
  EXPECT_FALSE(options.Default);
  EXPECT_EQ(options.Top, 10) << "a missing value keeps the current one";
  options.Orientation = 1;
  options.Save(store);
  EXPECT_EQ(store.ReadString("PO_Default", ""), "FALSE");
  EXPECT_EQ(store.ReadInteger("PO_Orientation", 0), 1);

  options.SetDefaults();
  EXPECT_FALSE(options.Default) << "the flag is not a default of its own";
  EXPECT_EQ(options.Left, 10);
}

}  // namespace
}  // namespace velnor
