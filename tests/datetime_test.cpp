#include "core/datetime.h"

#include <gtest/gtest.h>

namespace pelkora {
namespace {

TEST(DateTime, CivilRoundTrip) {
  struct Case {
    CivilTime civil;
    DateTime value;
  } cases[] = {
      {{1899, 12, 30, 0, 0, 0}, 0.0},
      {{1899, 12, 29, 6, 0, 0}, -1.25},
      {{1899, 12, 29, 12, 0, 0}, -1.5},
      {{1900, 1, 1, 12, 0, 0}, 2.5},
      {{2006, 2, 12, 0, 0, 0}, 38760.0},
      {{100, 1, 1, 0, 0, 0}, MinDateTime},
      {{9999, 12, 31, 0, 0, 0}, MaxDateTime},
      // The time of day on the first and the last day of the range.
      {{9999, 12, 31, 23, 59, 59}, MaxDateTime + 86399.0 / 86400},
      {{100, 1, 1, 0, 2, 0}, MinDateTime - 120.0 / 86400},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(DateTimeFromCivil(c.civil), c.value) << c.value;
    const CivilTime back = CivilFromDateTime(c.value);
    EXPECT_EQ(back.year, c.civil.year);
    EXPECT_EQ(back.month, c.civil.month);
    EXPECT_EQ(back.day, c.civil.day);
    EXPECT_EQ(back.hour, c.civil.hour);
    EXPECT_EQ(back.minute, c.civil.minute);
    EXPECT_EQ(back.second, c.civil.second);
  }
  // Beyond the range on either side: its first and its last moment.
  EXPECT_EQ(DateTimeToText(MaxDateTime + 5), "9999年12月31日23时59分59秒");
  EXPECT_EQ(DateTimeToText(MinDateTime - 5), "100年1月1日0时0分0秒");
}

TEST(DateTime, TextForm) {
  EXPECT_EQ(DateTimeToText(38760.0), "2006年2月12日0时0分0秒");
  EXPECT_DOUBLE_EQ(TextToDateTime("2006年2月12日0时0分0秒"), 38760.0);
  const DateTime t = DateTimeFromCivil({2026, 12, 13, 18, 5, 9});
  EXPECT_EQ(DateTimeToText(t), "2026年12月13日18时5分9秒");
  EXPECT_DOUBLE_EQ(TextToDateTime(DateTimeToText(t)), t);
  const DateTime last = DateTimeFromCivil({9999, 12, 31, 23, 59, 59});
  EXPECT_EQ(DateTimeToText(last), "9999年12月31日23时59分59秒");
  EXPECT_DOUBLE_EQ(TextToDateTime(DateTimeToText(last)), last);
  // 0.49 ms before a whole second is in the second before it (fuzzing).
  EXPECT_EQ(DateTimeToText(0x1.0d433001845bcp+21), "7939年4月8日0时1分3秒");
  EXPECT_EQ(TextToDateTime("没有记录"), 0.0);
  EXPECT_EQ(TextToDateTime(""), 0.0);
  EXPECT_EQ(TextToDateTime("2006年13月1日0时0分0秒"), 0.0);
}

// A keeper of the text gives DateTimeToText's for every reading, whichever
// came before it: within a second, across one, back in time, before 1899
// (where the day counts down and its time up) and at the range's ends.
TEST(DateTime, KeptTextIsTheTextOfEveryReading) {
  const double second = 1.0 / 86400;
  const DateTime t = DateTimeFromCivil({2026, 12, 13, 18, 5, 9, 0});
  const DateTime readings[] = {
      t,
      t + 0.4 * second,
      t + 0.9995 * second,  // rounds to the next second's first millisecond
      t + 0.99949 * second,
      t + second,
      t,  // back: the clock was set back
      t + 60 * second,
      DateTimeFromCivil({1899, 12, 29, 23, 59, 59, 500}),
      DateTimeFromCivil({1899, 12, 29, 23, 59, 59, 900}),
      DateTimeFromCivil({1899, 12, 30, 0, 0, 0, 100}),
      -1.25,
      -1.25 - 0.5 * second,
      MaxDateTime + 0.999999,
      MaxDateTime + 5,
      MinDateTime - 5,
      MinDateTime,
  };
  DateTimeTextKeeper keeper;
  for (const DateTime reading : readings) {
    EXPECT_EQ(keeper.TextOf(reading), DateTimeToText(reading)) << reading;
  }
}

// Texts read as date-times: the form, and 0 for whatever does not name a
// moment of the range.
TEST(DateTime, TextsRead) {
  struct Case {
    Text text;
    CivilTime civil;  // ignored where `zero`
    bool zero;
    const char* why;
  } cases[] = {
      {"2024年2月29日12时30分45秒", {2024, 2, 29, 12, 30, 45}, false, "a leap day"},
      {"2000年2月29日0时0分0秒", {2000, 2, 29, 0, 0, 0}, false, "a leap day of a 400th year"},
      {"1899年12月29日6时0分0秒", {1899, 12, 29, 6, 0, 0}, false, "before 1899-12-30"},
      {"100年1月1日0时0分0秒", {100, 1, 1, 0, 0, 0}, false, "the first day of the range"},
      {"2006年2月12日0时0分0秒 x", {2006, 2, 12, 0, 0, 0}, false, "text after the form"},
      {"2023年2月29日0时0分0秒", {}, true, "no such day: read as 1 March before (fuzzing)"},
      {"1900年2月29日0时0分0秒", {}, true, "no such day: 1900 is no leap year"},
      {"2006年4月31日0时0分0秒", {}, true, "no such day in April"},
      {"99年12月31日23时59分59秒", {}, true, "before the range"},
      {"10000年1月1日0时0分0秒", {}, true, "after the range"},
      {"2006年2月12日24时0分0秒", {}, true, "no hour 24"},
      {"2006年2月12日0时0分", {}, true, "the form cut short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_DOUBLE_EQ(TextToDateTime(c.text), c.zero ? 0.0 : DateTimeFromCivil(c.civil));
  }
}

TEST(DateTime, LinearAndClamp) {
  EXPECT_DOUBLE_EQ(LinearDate(-1.25), -0.75);
  EXPECT_DOUBLE_EQ(LinearDate(-1.5), -0.5);
  EXPECT_DOUBLE_EQ(LinearDate(-0.5), 0.5);
  EXPECT_DOUBLE_EQ(LinearDate(3.25), 3.25);
  EXPECT_DOUBLE_EQ(ClampDate(3e6), MaxDateTime);
  EXPECT_DOUBLE_EQ(ClampDate(-7e5), MinDateTime);
  EXPECT_DOUBLE_EQ(DateFromLinear(-0.75), -1.25);
}

TEST(DateTime, Differences) {
  const DateTime start = DateTimeFromCivil({2006, 2, 1, 10, 0, 0});
  EXPECT_DOUBLE_EQ(SecondsBetween(DateTimeFromCivil({2006, 2, 1, 10, 0, 10}), start), 10.0);
  EXPECT_DOUBLE_EQ(SecondsBetween(DateTimeFromCivil({2006, 2, 1, 11, 2, 5}), start), 3725.0);
  EXPECT_DOUBLE_EQ(SecondsBetween(DateTimeFromCivil({2006, 2, 1, 9, 59, 50}), start), -10.0);
  // Across 1899-12-30, where the encoding turns negative.
  EXPECT_DOUBLE_EQ(SecondsBetween(0.25, -1.25), 86400.0);
  EXPECT_DOUBLE_EQ(DaysBetween(38760.0, DateTimeFromCivil({2006, 2, 8, 19, 12, 0})), 3.2);
}

}  // namespace
}  // namespace pelkora
