// Date-times: days since 1899-12-30 00:00 local time, the fraction being the
// time of day. For a negative value the integer part counts days before
// 1899-12-30 and the fraction still counts the time of day forward, so -1.25
// is 06:00 on 1899-12-29.
#pragma once

#include <cstdint>
#include <ctime>

#include "core/text.h"

namespace pelkora {

using DateTime = double;

inline constexpr DateTime MinDateTime = -657434.0;  // 0100-01-01
inline constexpr DateTime MaxDateTime = 2958465.0;  // 9999-12-31

struct CivilTime {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// `x` limited to the valid date-time range.
double ClampDate(double x);
// A value that grows with time: x for x >= 0, 2*trunc(x) - x below 0.
double LinearDate(double x);
// The inverse of LinearDate.
DateTime DateFromLinear(double linear);

DateTime DateTimeFromCivil(const CivilTime& t);
CivilTime CivilFromDateTime(DateTime value);

// The current local date-time, from the system clock.
DateTime LocalNow();

// "2006年2月12日0时0分0秒": year, month, day, hour, minute, second, each in
// decimal without leading zeros and followed by its character (GBK).
Text DateTimeToText(DateTime value);
// DateTimeToText for the readings of a clock, which mostly fall in the
// second of the reading before: the text is made anew only when the second
// changes. One keeper serves one thread.
class DateTimeTextKeeper {
 public:
  const Text& TextOf(DateTime value);

 private:
  bool made_ = false;
  int64_t second_ = 0;  // of text_, on the scale of LinearDate
  Text text_;
};

// Reads the form above; 0 (1899-12-30 00:00) for any other text, and for a
// day the calendar does not have (2023年2月29日).
DateTime TextToDateTime(std::string_view text);

// later - earlier, in days and in seconds (real numbers), and in whole
// milliseconds.
double DaysBetween(DateTime later, DateTime earlier);
double SecondsBetween(DateTime later, DateTime earlier);
int64_t MillisecondsBetween(DateTime later, DateTime earlier);

// Between datetime.cpp and the platform's file (datetime_posix.cpp,
// datetime_windows.cpp).
namespace datetime {

// The local calendar time of `seconds`, thread-safe.
std::tm LocalCalendar(std::time_t seconds);

}  // namespace datetime

}  // namespace pelkora
