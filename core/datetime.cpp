#include "core/datetime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <iterator>
#include <string_view>

#include "core/texts.h"

namespace pelkora {

namespace {

constexpr int64_t MillisPerDay = 86'400'000;

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // The year is counted from March, so the leap day falls at its end: 1970-01-01 becomes month 10
  // of 1969, with yoe 369, doy 306 and doe 135080 in era 4, and the result is 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  // Integer division rounds toward zero; the shift makes negative days round down, so doe stays
  // within 0 to 146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The leap days are taken out before dividing: the last day of an era, 146096, gives 145999 /
  // 365 = 399, not 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

const int64_t EpochOffset = DaysFromCivil(1899, 12, 30);  // negative

// The date-time as whole milliseconds on a linear scale from 1899-12-30,
// within the valid range: from the start of its first day to the last
// millisecond of its last (ClampDate, for sorting, keeps only the start of
// the last day).
int64_t LinearMillis(DateTime value) {
  const double first = LinearDate(MinDateTime);
  const double end = LinearDate(MaxDateTime) + 1;
  const double linear = std::clamp(LinearDate(value), first, end);
  // Day and time of day apart: their product in one double would round
  // first to 1/32 ms, and a time just under half a millisecond would then
  // round up to the next.
  const double day = std::floor(linear);
  const int64_t millis = static_cast<int64_t>(day) * MillisPerDay +
                         std::llround((linear - day) * static_cast<double>(MillisPerDay));
  // A value at the upper limit would give midnight of 10000-01-01; it is held at 23:59:59.999 of
  // the day before.
  return std::min<int64_t>(millis, std::llround(end * static_cast<double>(MillisPerDay)) - 1);
}

bool ReadNumber(std::string_view text, size_t& pos, int& out) {
  size_t start = pos;
  int64_t value = 0;
  // Nine digits at most keep the value within an int; a tenth is left for ReadUnit to refuse.
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 9) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  out = static_cast<int>(value);
  return pos > start;
}

// Whether the calendar has that day: counted in days and read back, it is
// the same date (2023-02-29 reads back as 2023-03-01).
bool IsCalendarDay(int year, int month, int day) {
  int y = 0, m = 0, d = 0;
  CivilFromDays(DaysFromCivil(year, month, day), y, m, d);
  return y == year && m == month && d == day;
}

bool ReadUnit(std::string_view text, size_t& pos, std::string_view unit) {
  if (text.substr(pos, unit.size()) != unit) return false;
  pos += unit.size();
  return true;
}

}  // namespace

double ClampDate(double x) {
  if (x > MaxDateTime) return MaxDateTime;
  if (x < MinDateTime) return MinDateTime;
  return x;
}

double LinearDate(double x) {
  if (x >= 0) return x;
  const double t = std::trunc(x);
  // -1.25 becomes -2 + 1.25 = -0.75, a quarter of a day after -1; -0.25 and 0.25 both mean 06:00
  // on 1899-12-30.
  return 2 * t - x;
}

DateTime DateFromLinear(double linear) {
  if (linear >= 0) return linear;
  const double day = std::floor(linear);
  const double fraction = linear - day;
  return day - fraction;
}

DateTime DateTimeFromCivil(const CivilTime& t) {
  const int64_t days = DaysFromCivil(t.year, t.month, t.day) - EpochOffset;
  const int64_t millis =
      ((static_cast<int64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
  const double linear =
      static_cast<double>(days * MillisPerDay + millis) / static_cast<double>(MillisPerDay);
  return DateFromLinear(linear);
}

CivilTime CivilFromDateTime(DateTime value) {
  const int64_t millis = LinearMillis(value);
  int64_t days = millis / MillisPerDay;
  int64_t ofDay = millis % MillisPerDay;
  // The remainder takes the sign of millis: -64,800,000 gives day 0 and the same negative rest,
  // corrected to day -1 and 21,600,000, which is 06:00.
  if (ofDay < 0) {
    ofDay += MillisPerDay;
    --days;
  }
  CivilTime t;
  CivilFromDays(days + EpochOffset, t.year, t.month, t.day);
  t.millisecond = static_cast<int>(ofDay % 1000);
  t.second = static_cast<int>(ofDay / 1000 % 60);
  t.minute = static_cast<int>(ofDay / 60000 % 60);
  t.hour = static_cast<int>(ofDay / 3600000);
  return t;
}

DateTime LocalNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The local time of a second is reckoned once: a worker reads the clock at
  // every poll, many times a second.
  thread_local std::time_t reckoned = 0;
  thread_local std::tm local{};
  thread_local bool ever = false;
  if (!ever || seconds != reckoned) {
    local = datetime::LocalCalendar(seconds);
    reckoned = seconds;
    ever = true;
  }
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  CivilTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  t.millisecond = static_cast<int>(millis < 0 ? millis + 1000 : millis);
  return DateTimeFromCivil(t);
}

Text DateTimeToText(DateTime value) {
  const CivilTime t = CivilFromDateTime(value);
  const int numbers[] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
  Text text;
  for (size_t i = 0; i < std::size(numbers); ++i) {
    text.append(NumberToText(numbers[i])).append(DateTimeUnits[i]);
  }
  return text;
}

const Text& DateTimeTextKeeper::TextOf(DateTime value) {
  // The text is of the whole second the moment's millisecond lies in.
  const int64_t millis = LinearMillis(value);
  const int64_t second = millis / 1000 - (millis % 1000 < 0 ? 1 : 0);
  if (!made_ || second != second_) {
    text_ = DateTimeToText(value);
    second_ = second;
    made_ = true;
  }
  return text_;
}

DateTime TextToDateTime(std::string_view text) {
  int parts[6] = {};
  size_t pos = 0;
  for (int i = 0; i < 6; ++i) {
    if (!ReadNumber(text, pos, parts[i]) || !ReadUnit(text, pos, DateTimeUnits[i])) {
      return 0.0;
    }
  }
  CivilTime t{parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], 0};
  // ReadNumber takes no sign, so the time fields need only upper limits. The year limits match
  // MinDateTime and MaxDateTime.
  if (t.year < 100 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1 ||
      !IsCalendarDay(t.year, t.month, t.day) || t.hour > 23 || t.minute > 59 || t.second > 59) {
    return 0.0;
  }
  return DateTimeFromCivil(t);
}

double DaysBetween(DateTime later, DateTime earlier) {
  return static_cast<double>(LinearMillis(later) - LinearMillis(earlier)) /
         static_cast<double>(MillisPerDay);
}

double SecondsBetween(DateTime later, DateTime earlier) {
  return static_cast<double>(MillisecondsBetween(later, earlier)) / 1000.0;
}

// Both ends are limited and rounded to milliseconds before subtracting; the result is negative
// when `later` is in fact the earlier one.
int64_t MillisecondsBetween(DateTime later, DateTime earlier) {
  return LinearMillis(later) - LinearMillis(earlier);
}

}  // namespace pelkora
