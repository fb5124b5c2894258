// The program's date-time value: days since 30 December 1899, the time as the fraction
// of a day; 0 stands for "no date".
#pragma once

#include <cstdint>
#include <string>

namespace velnor {

using TDateTime = double;

struct DateParts {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Throws EConvertError when the parts form no valid date (year 1..9999, month 1..12,
// day within the month).
TDateTime EncodeDate(int year, int month, int day);
// Throws EConvertError for hour > 23, minute > 59, second > 59, ms > 999.
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
DateParts DecodeDateTime(TDateTime value);
TDateTime NowLocal();
// A packed ZIP/DOS date-time (date in the high 16 bits), as stored, no zone conversion;
// an impossible stamp (archives often carry 0) gives 0, no date.
TDateTime DosDateTimeToDateTime(std::uint32_t packed);
// "yyyy-mm-dd" / "yyyy-mm-ddThh:nn:ss" forms, for logs and machine output; "" for 0.
std::string FormatISODate(TDateTime value);
std::string FormatISODateTime(TDateTime value);

}  // namespace velnor
