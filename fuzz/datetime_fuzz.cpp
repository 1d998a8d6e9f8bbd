// Date-times as text, against a reference that counts days month by month:
// - a text in the program's form ("2006年2月12日0时0分0秒", numbers without
//   leading zeros, anything after the last unit ignored) gives the date-time
//   it names when that is a real moment from the year 100 to the year 9999,
//   and 0 otherwise; so does a text that is not in the form at all;
// - any date-time written as text names the second it lies in (within the
//   millisecond it is rounded to), or the first or last moment of the range
//   for one beyond it, and reads back as that second.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/datetime.h"
#include "core/texts.h"
#include "fuzz/check.h"

namespace pelkora {
namespace {

using fuzz::Show;

constexpr double Millisecond = 1.0 / 86'400'000;

bool IsLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int64_t DaysInMonth(int64_t y, int64_t m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

// Days from 0100-01-01 to the given date.
int64_t DaysSinceYear100(int64_t y, int64_t m, int64_t d) {
  int64_t days = d - 1;
  for (int64_t year = 100; year < y; ++year) days += IsLeapYear(year) ? 366 : 365;
  for (int64_t month = 1; month < m; ++month) days += DaysInMonth(y, month);
  return days;
}

// A text in the form: its six numbers, and whether any has a leading zero.
struct Form {
  std::array<int64_t, 6> numbers{};
  bool leadingZeros = false;
};

// The form read from the start of `text`; nothing for any other text.
// Numbers too long for any field are kept as a value out of every range.
std::optional<Form> ReadForm(std::string_view text) {
  Form form;
  size_t pos = 0;
  for (size_t i = 0; i < form.numbers.size(); ++i) {
    const size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    const std::string_view digits = text.substr(start, pos - start);
    if (digits.empty()) return std::nullopt;
    form.leadingZeros = form.leadingZeros || (digits.size() > 1 && digits[0] == '0');
    form.numbers[i] = digits.size() > 9 ? 1'000'000'000 : std::stoll(std::string(digits));
    const std::string_view unit = DateTimeUnits[i];
    if (text.substr(pos, unit.size()) != unit) return std::nullopt;
    pos += unit.size();
  }
  return form;
}

// The moment a text in the form names, as a day counted from 1899-12-30
// and the millisecond of that day: nothing unless it names a real moment.
struct Moment {
  int64_t day = 0;
  double millisecond = 0;
};

std::optional<Moment> Named(const Form& form) {
  const auto [year, month, day, hour, minute, second] = form.numbers;
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  return Moment{DaysSinceYear100(year, month, day) - DaysSinceYear100(1899, 12, 30),
                static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000)};
}

// What a text in the form is worth: 0 unless it names a real moment.
double ReferenceValue(const Form& form) {
  const auto named = Named(form);
  if (!named) return 0;
  const double time = named->millisecond / 86'400'000;
  // Before 1899-12-30 the day counts back and the time of day forward.
  return named->day >= 0 ? static_cast<double>(named->day) + time
                         : static_cast<double>(named->day) - time;
}

// Days on a scale that grows with time: the day counted from 1899-12-30
// plus the time of day.
double Linear(double value) {
  if (value >= 0) return value;
  const double day = std::trunc(value);
  return day + (day - value);
}

// A day on that scale as its day and its millisecond apart, so that the
// fraction of a millisecond is kept on days far from 1899.
Moment Split(double linear) {
  const double day = std::floor(linear);
  return {static_cast<int64_t>(day), (linear - day) * 86'400'000};
}

void CheckText(std::string_view text) {
  const auto form = ReadForm(text);
  // The form says nothing of leading zeros; they are read too.
  if (form && form->leadingZeros) return;
  const double expected = form ? ReferenceValue(*form) : 0.0;
  const double got = TextToDateTime(text);
  if (std::fabs(got - expected) > Millisecond / 2) FUZZ_CHECK_EQ(got, expected);
}

void CheckValue(double value) {
  if (!std::isfinite(value)) return;
  const Text text = DateTimeToText(value);
  const auto form = ReadForm(text);
  FUZZ_CHECK(form && !form->leadingZeros && text.ends_with(DateTimeUnits[5]));
  const double first = Linear(MinDateTime);
  const double last = Linear(MaxDateTime) + 1 - Millisecond;
  const Moment moment = Split(std::fmin(std::fmax(Linear(value), first), last));
  const auto named = Named(*form);
  FUZZ_CHECK(named.has_value());
  // Milliseconds from the start of the named second to the date-time.
  const double after = static_cast<double>(moment.day - named->day) * 86'400'000 +
                       (moment.millisecond - named->millisecond);
  if (!(after >= -0.5 && after < 1000.5)) {
    FUZZ_FAIL("the text names the second the date-time lies in",
              "  date-time " + Show(value) + " (day " + Show(moment.day) + ", " +
                  Show(moment.millisecond) + " ms)\n  text " + Show(text) + " (day " +
                  Show(named->day) + ", " + Show(named->millisecond) + " ms)");
  }
  const double back = TextToDateTime(text);
  if (std::fabs(Linear(back) - Linear(ReferenceValue(*form))) > Millisecond / 2) {
    FUZZ_CHECK_EQ(back, ReferenceValue(*form));
  }
}

}  // namespace
}  // namespace pelkora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelkora;
  CheckText(std::string_view(reinterpret_cast<const char*>(data), size));
  // The first eight bytes as a date-time.
  if (size >= sizeof(double)) {
    double value = 0;
    std::memcpy(&value, data, sizeof value);
    CheckValue(value);
  }
  return 0;
}
