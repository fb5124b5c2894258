/*
 * Converts between calendar parts and TDateTime by counting days from 0001-01-01 in the Gregorian
 * calendar and shifting that count by kDelphiEpochDays. EncodeDate and EncodeTime throw a
 * translated EConvertError on bad parts, while TryEncodeDate reports failure by returning false.
 * DecodeDateTime splits a value into whole days and the time rounded to the nearest millisecond.
 * It returns all-zero parts for non-finite or out-of-range values, and the ISO formatters turn
 * those into "". NowLocal and the DOS stamp reader both build their results through the same
 * encoders.
 */
#include "settings/uDateTime.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/uExceptions.h"
#include "settings/uFunc.h"
#include "settings/uTranslate.h"

namespace velnor {

namespace {

constexpr double kMsPerDay = 86400000.0;
// Days from 0001-01-01 (day 1) to 1899-12-30, the zero of TDateTime.
constexpr long kDelphiEpochDays = 693594;

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

std::string Pad(int value, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, value);
  return buf;
}

// Days since 0001-01-01 (that day being 1) back to year, month, day.
void DaysToDate(long days, int& year, int& month, int& day) {
  long d = days - 1;
  // Cycle lengths in days are 4 years = 1461, 100 years = 36524 and 400 years = 146097. For the
  // last day of a 400-year cycle, d = 146096 gives i = 4, which is capped to 3, leaving d = 36524.
  // The next steps give 24 four-year blocks with d = 1460, then i = 4 is capped to 3 with d = 365,
  // which is 31 December of leap year 400.
  constexpr long kD1 = 365, kD4 = kD1 * 4 + 1, kD100 = kD4 * 25 - 1, kD400 = kD100 * 4 + 1;
  long y = 1;
  y += (d / kD400) * 400;
  d %= kD400;
  long i = d / kD100;
  if (i == 4) i = 3;  // last day of a 400-year cycle
  y += i * 100;
  d -= i * kD100;
  y += (d / kD4) * 4;
  d %= kD4;
  i = d / kD1;
  if (i == 4) i = 3;  // last day of a leap year
  y += i;
  d -= i * kD1;
  year = static_cast<int>(y);
  month = 1;
  while (d >= DaysInMonth(year, month)) {
    d -= DaysInMonth(year, month);
    ++month;
  }
  day = static_cast<int>(d) + 1;
}

}  // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  long y = year - 1;
  // Counts the days before the year starts. For 1899-12-30: y = 1898 gives 692770 + 474 - 18 + 4 =
  // 693230, January to November add 334, and day 30 brings the total to 693594, which encodes as
  // 0.
  long days = y * 365 + y / 4 - y / 100 + y / 400;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  days += day;
  out = static_cast<TDateTime>(days - kDelphiEpochDays);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result = 0;
  if (!TryEncodeDate(year, month, day, result))
    throw EConvertError(
        FormatText(Translate("Neplatné datum: rok %s, měsíc %s, den %s"),
                   {std::to_string(year), std::to_string(month), std::to_string(day)}));
  return result;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999)
    throw EConvertError(FormatText(Translate("Neplatný čas: %s:%s:%s.%s"),
                                   {std::to_string(hour), std::to_string(minute),
                                    std::to_string(second), std::to_string(millisecond)}));
  // The time is a fraction of a day; 12:00:00.000 gives 43200000 / 86400000 = 0.5.
  return (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / kMsPerDay;
}

DateParts DecodeDateTime(TDateTime value) {
  DateParts parts;
  if (!std::isfinite(value)) return parts;
  // Before the zero day the time still counts forward from midnight: -1.25 is 29 Dec 06:00.
  double whole = std::trunc(value);
  long long ms = std::llround(std::fabs(value - whole) * kMsPerDay);
  long days = static_cast<long>(whole) + kDelphiEpochDays;
  // A fraction such as 0.9999999999 rounds to 86400000 ms, so the time becomes 00:00 and the day
  // moves on by one.
  if (ms >= static_cast<long long>(kMsPerDay)) {  // rounding reached the next midnight
    ms -= static_cast<long long>(kMsPerDay);
    days += value < 0 ? -1 : 1;
  }
  if (days < 1 || days > 3652059) return parts;  // outside 0001-01-01..9999-12-31
  DaysToDate(days, parts.year, parts.month, parts.day);
  parts.hour = static_cast<int>(ms / 3600000);
  parts.minute = static_cast<int>(ms / 60000 % 60);
  parts.second = static_cast<int>(ms / 1000 % 60);
  parts.millisecond = static_cast<int>(ms % 1000);
  return parts;
}

TDateTime NowLocal() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  // A leap second of 60 is clamped to 59 because EncodeTime throws above 59; milliseconds come
  // from the nanoseconds.
  return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
         EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec < 60 ? tm.tm_sec : 59,
                    static_cast<int>(ts.tv_nsec / 1000000));
}

TDateTime DosDateTimeToDateTime(std::uint32_t packed) {
  // Archives often carry a zero or garbage stamp; that must not stop a document from loading,
  // so an impossible stamp reads as "no date".
  std::uint32_t date = packed >> 16, time = packed & 0xFFFF;
  // The date holds 7 bits of years from 1980, 4 bits of month and 5 bits of day. The time holds 5
  // bits of hour, 6 bits of minute and seconds in two-second units, so seconds reach 62. A zero
  // stamp has month 0 and day 0, which TryEncodeDate rejects.
  int year = static_cast<int>((date >> 9) & 0x7F) + 1980;
  int month = static_cast<int>((date >> 5) & 0x0F);
  int day = static_cast<int>(date & 0x1F);
  int hour = static_cast<int>((time >> 11) & 0x1F);
  int minute = static_cast<int>((time >> 5) & 0x3F);
  int second = static_cast<int>(time & 0x1F) * 2;
  TDateTime result = 0;
  if (!TryEncodeDate(year, month, day, result) || hour > 23 || minute > 59 || second > 59) return 0;
  return result + EncodeTime(hour, minute, second, 0);
}

std::string FormatISODate(TDateTime value) {
  // Zero means no date; a year of 0 after decoding means DecodeDateTime rejected the value.
  if (value == 0) return {};
  DateParts p = DecodeDateTime(value);
  if (p.year == 0) return {};
  return Pad(p.year, 4) + "-" + Pad(p.month, 2) + "-" + Pad(p.day, 2);
}

std::string FormatISODateTime(TDateTime value) {
  if (value == 0) return {};
  DateParts p = DecodeDateTime(value);
  if (p.year == 0) return {};
  return Pad(p.year, 4) + "-" + Pad(p.month, 2) + "-" + Pad(p.day, 2) + "T" + Pad(p.hour, 2) + ":" +
         Pad(p.minute, 2) + ":" + Pad(p.second, 2);
}

}  // namespace velnor
