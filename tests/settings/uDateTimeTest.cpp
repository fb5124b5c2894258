/*
 * Checks the date-time value kept as a double: whole days counted from a zero day, with the
 * fraction giving the time of day. EncodeDate and DecodeDateTime must round-trip known days across
 * the years 1 to 9999. Impossible dates must raise EConvertError, or make TryEncodeDate report
 * false. Other tests cover time fractions, rounding near midnight, packed DOS stamps, ISO text and
 * the current clock.
 */
#include "settings/uDateTime.h"

#include <gtest/gtest.h>

#include "core/uExceptions.h"

namespace velnor {
namespace {

struct KnownDay {
  int year, month, day;
  double value;
};

TEST(DateTime, EncodesKnownDaysAndDecodesThemBack) {
  // Day 0 is the zero day and later days count up from it. The 1900 rows show that 1900 counts as
  // a common year: 1 March is day 61, only 59 days past 1 January's day 2.
  const KnownDay cases[] = {{1899, 12, 30, 0},      {1899, 12, 31, 1},   {1900, 1, 1, 2},
                            {1900, 3, 1, 61},       {2000, 1, 1, 36526}, {2000, 2, 29, 36585},
                            {2026, 12, 13, 46369},  {1, 1, 1, -693593},  {9999, 12, 31, 2958465},
                            {1600, 12, 31, -109206}};
  for (const auto& c : cases) {
    // Labels any failure with the date packed as yyyymmdd, e.g. 20000229.
    SCOPED_TRACE(c.year * 10000 + c.month * 100 + c.day);
    EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.value);
    DateParts p = DecodeDateTime(c.value);
    EXPECT_EQ(p.year, c.year);
    EXPECT_EQ(p.month, c.month);
    EXPECT_EQ(p.day, c.day);
  }
}

TEST(DateTime, ImpossibleDatesRaiseAConversionErrorNamingTheDate) {
  // The rows cover a non-leap year, a century that is not a leap year, a 31st in a 30-day month,
  // months 13 and 0, day 0, and years just outside 1..9999.
  const int bad[][3] = {{2023, 2, 29}, {1900, 2, 29}, {2024, 4, 31}, {2024, 13, 1},
                        {2024, 0, 1},  {2024, 1, 0},  {0, 1, 1},     {10000, 1, 1}};
  for (const auto& d : bad) {
    // out starts at 123 to prove that a failing TryEncodeDate leaves it untouched.
    TDateTime out = 123;
    EXPECT_FALSE(TryEncodeDate(d[0], d[1], d[2], out));
    EXPECT_EQ(out, 123);
    try {
      EncodeDate(d[0], d[1], d[2]);
      ADD_FAILURE() << "no error for " << d[0] << "-" << d[1] << "-" << d[2];
    } catch (const EConvertError& e) {
      // The message must name the rejected year.
      EXPECT_NE(std::string(e.what()).find(std::to_string(d[0])), std::string::npos) << e.what();
    }
  }
}

TEST(DateTime, TimeIsTheFractionOfADay) {
  // A time is the fraction of 24 hours: 12 h is 0.5 and 6 h is 0.25. Each field just past its
  // range throws.
  EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  EXPECT_DOUBLE_EQ(EncodeTime(6, 0, 0, 0), 0.25);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 0, 60, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);

  DateParts p = DecodeDateTime(EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 30, 250));
  EXPECT_EQ(p.hour, 13);
  EXPECT_EQ(p.minute, 45);
  EXPECT_EQ(p.second, 30);
  EXPECT_EQ(p.millisecond, 250);
}

TEST(DateTime, DecodeHandlesDaysBeforeTheZeroAndRoundingToMidnight) {
  // Before the zero day the fraction still counts from midnight: -1.25 is 29 Dec 1899 06:00.
  DateParts p = DecodeDateTime(-1.25);
  EXPECT_EQ(p.year, 1899);
  EXPECT_EQ(p.month, 12);
  EXPECT_EQ(p.day, 29);
  EXPECT_EQ(p.hour, 6);

  // Half a millisecond before midnight rounds up into the next day, not to 24:00.
  p = DecodeDateTime(EncodeDate(2024, 12, 31) + (86400000.0 - 0.4) / 86400000.0);
  EXPECT_EQ(p.year, 2025);
  EXPECT_EQ(p.month, 1);
  EXPECT_EQ(p.day, 1);
  EXPECT_EQ(p.hour, 0);
}

TEST(DateTime, DosStampsAndIsoTexts) {
  // 2021-06-15 14:30:20: date (41 << 9 | 6 << 5 | 15), time (14 << 11 | 30 << 5 | 10).
  std::uint32_t packed = ((41u << 9 | 6u << 5 | 15u) << 16) | (14u << 11 | 30u << 5 | 10u);
  TDateTime value = DosDateTimeToDateTime(packed);
  EXPECT_EQ(FormatISODateTime(value), "2021-06-15T14:30:20");
  EXPECT_EQ(FormatISODate(value), "2021-06-15");
  // Archives with a blank or impossible stamp still load: no date instead of an error.
  EXPECT_EQ(DosDateTimeToDateTime(0), 0);
  // Month 2 with day 30 is impossible, so the stamp decodes to 0 instead of raising.
  EXPECT_EQ(DosDateTimeToDateTime(((41u << 9 | 2u << 5 | 30u) << 16)), 0);
  // Value 0 formats as empty text, so a missing stamp shows as no date.
  EXPECT_EQ(FormatISODate(0), "");
}

TEST(DateTime, NowIsAPlausibleDate) {
  DateParts p = DecodeDateTime(NowLocal());
  // A loose bound that only catches a wildly wrong clock or a broken conversion.
  EXPECT_GE(p.year, 2024);
  EXPECT_LE(p.year, 2100);
}

}  // namespace
}  // namespace velnor
