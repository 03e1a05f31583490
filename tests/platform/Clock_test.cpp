#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

namespace kl {
namespace {

TEST(Clock, TickCountAdvancesWithSleep) {
  const Cardinal a = GetTickCount();
  Sleep(20);
  const Cardinal b = GetTickCount();
  EXPECT_GE(static_cast<Cardinal>(b - a), 20u);
}

TEST(Clock, LongTickCountAdvancesAndAgreesWithTheShortOne) {
  const Int64 a = GetTickCount64();
  const Cardinal shortTick = GetTickCount();
  Sleep(20);
  const Int64 b = GetTickCount64();
  EXPECT_GE(b - a, 20);
  // The short count is the long one cut to 32 bits.
  EXPECT_LE(static_cast<Cardinal>(shortTick - static_cast<Cardinal>(a)), static_cast<Cardinal>(b - a));
}

TEST(Clock, NowIsLocalTimeInDaysSince1899) {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  const TDateTime now = Now();
  char expected[32];
  std::strftime(expected, sizeof expected, "%d.%m.%Y %H:%M", &local);
  // Equal unless the minute turned in between.
  const std::string got = FormatDateTime("dd.mm.yyyy hh:nn", now);
  if (got != expected) {
    const std::time_t t2 = std::time(nullptr);
    localtime_r(&t2, &local);
    std::strftime(expected, sizeof expected, "%d.%m.%Y %H:%M", &local);
  }
  EXPECT_EQ(got, expected);
}

TEST(Clock, DateTimeText) {
  // 2026-12-14 09:05:07.042 is day 46370 after 1899-12-30.
  const TDateTime t = 46370 + (9 * 3600 + 5 * 60 + 7 + 0.042) / 86400.0;
  EXPECT_EQ(DateTimeToStr(t), "14.12.2026 09:05:07");
  EXPECT_EQ(DateTimeToStr(46370), "14.12.2026");  // midnight: no time
  EXPECT_EQ(DateTimeToStr(0), "30.12.1899");
  EXPECT_EQ(DateTimeToStr(2.75), "01.01.1900 18:00:00");
  struct Case {
    const char* picture;
    const char* text;
  };
  const Case cases[] = {
      {"d.m.yy h:n:s", "14.12.26 9:5:7"},
      {"yyyy-mm-dd hh:mm:ss.zzz", "2026-12-14 09:05:07.042"},  // "mm" after hours: minutes
      {"hh:mm", "09:05"},
      {"dd/mm/yyyy", "14.12.2026"},
      {"DD.MM.YYYY", "14.12.2026"},
      {"\"at\" hh 'h' z", "at 09 h 42"},
      {"c", "14.12.2026 09:05:07"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.picture, t), c.text) << c.picture;
  // Half a millisecond before midnight rounds into the next day.
  EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn:ss.zzz", 46370 + (86400 - 0.0004) / 86400.0),
            "15.12.2026 00:00:00.000");
}

}  // namespace
}  // namespace kl
