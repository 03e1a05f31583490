/*
 * Reads the system clocks and turns date values, counted in days, into text. Now packs the local
 * calendar date and time of day into one Double by way of DaysFromCivil; FormatDateTime takes it
 * apart again with Decode and CivilFromDays and then walks the picture from left to right.
 * DateTimeToStr is just the picture "c", for which FormatDateTime calls itself with fixed date and
 * time pictures. The tick counts come from the steady clock instead, so setting the system time
 * does not move them.
 */
#include "platform/Clock.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

namespace kl {

namespace {

constexpr Int64 kMSecsPerDay = 86400000;
constexpr Int64 kUnixDateDelta = 25569;  // days from 1899-12-30 to 1970-01-01

// Days since 1970-01-01 of a proleptic Gregorian date.
Int64 DaysFromCivil(Int64 y, unsigned m, unsigned d) {
  // January and February count as months 10 and 11 of the year before, so a leap day is the last
  // day of its year and needs no special case.
  y -= m <= 2;
  const Int64 era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day within a year that starts on 1 March: 1 March gives 2 / 5 = 0, 1 April gives 155 / 5 = 31.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era has 146097 days; 719468 is the distance from 0000-03-01 to 1970-01-01.
  return era * 146097 + static_cast<Int64>(doe) - 719468;
}

void CivilFromDays(Int64 z, int& y, int& m, int& d) {
  z += 719468;
  // Integer division rounds toward zero, so negative day numbers are shifted first to round down
  // to the earlier era.
  const Int64 era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take out the leap days before dividing. The last day of an era, 146096,
  // becomes 145999 and so stays in year 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<Int64>(yoe) + era * 400 + (m <= 2));
}

struct TParts {
  int year, month, day, hour, minute, second, msec;
};

// The runtime's split: the whole days count from 1899-12-30 (toward zero for
// earlier dates), the time is the fraction's absolute value in milliseconds.
TParts Decode(TDateTime t) {
  Double days = std::trunc(t);
  // For -1.25 the days are -1 and the time is 0.25 of a day, which reads as 06:00 on 1899-12-29.
  auto ms = static_cast<Int64>(std::llround(std::fabs(t - days) * kMSecsPerDay));
  if (ms >= kMSecsPerDay) {  // rounded up to the next midnight
    ms -= kMSecsPerDay;
    days += t < 0 ? -1 : 1;
  }
  TParts p{};
  CivilFromDays(static_cast<Int64>(days) - kUnixDateDelta, p.year, p.month, p.day);
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.msec = static_cast<int>(ms % 1000);
  return p;
}

std::string Pad(int v, int width) {
  std::string s = std::to_string(v < 0 ? -v : v);
  // The zeros go in before the sign is added, so -5 at width 2 gives "-05"; longer numbers are not
  // cut.
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
  return v < 0 ? "-" + s : s;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace

Cardinal GetTickCount() {
  // Wraps after 49.7 days, as a 32-bit tick count does.
  return static_cast<Cardinal>(static_cast<std::uint64_t>(GetTickCount64()));
}

Int64 GetTickCount64() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<Int64>(ms.count());
}

void Sleep(Cardinal milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

TDateTime Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  const Int64 days = DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                   static_cast<unsigned>(local.tm_mday)) +
                     kUnixDateDelta;
  // A leap second, reported as 60, is held at 59 so that 23:59:60 does not spill into the next
  // day.
  const Int64 ms = ((local.tm_hour * 60 + local.tm_min) * 60 + std::min(local.tm_sec, 59)) * 1000 +
                   ts.tv_nsec / 1000000;
  return static_cast<Double>(days) + static_cast<Double>(ms) / kMSecsPerDay;
}

std::string DateTimeToStr(TDateTime t) { return FormatDateTime("c", t); }

std::string FormatDateTime(const std::string& picture, TDateTime t) {
  const TParts p = Decode(t);
  std::string out;
  bool lastWasHour = false;  // "m" right after an hour means minutes
  std::size_t i = 0;
  const std::size_t n = picture.size();
  while (i < n) {
    const char c = picture[i];
    const char lc = Lower(c);
    std::size_t run = 1;
    while (i + run < n && Lower(picture[i + run]) == lc) ++run;
    switch (lc) {
      case '"':
      case '\'': {
        // Text without a closing quote runs to the end of the picture; a quote of the other kind
        // inside it is copied as text.
        const std::size_t close = picture.find(c, i + 1);
        const std::size_t end = close == std::string::npos ? n : close;
        out.append(picture, i + 1, end - i - 1);
        i = close == std::string::npos ? n : close + 1;
        continue;
      }
      case 'c': {
        // The inner pictures contain no "c", so the recursion is one level deep. Milliseconds
        // alone are enough to show the time, which then reads 00:00:00.
        out += FormatDateTime("dd.mm.yyyy", t);
        if (p.hour != 0 || p.minute != 0 || p.second != 0 || p.msec != 0)
          out += " " + FormatDateTime("hh:nn:ss", t);
        i += 1;
        lastWasHour = false;
        continue;
      }
      case 'y':
        out += run <= 2 ? Pad(p.year % 100, 2) : Pad(p.year, 4);
        break;
      case 'm':
        if (lastWasHour) {
          out += run == 1 ? std::to_string(p.minute) : Pad(p.minute, 2);
        } else {
          out += run == 1 ? std::to_string(p.month) : Pad(p.month, 2);
        }
        break;
      case 'd':
        out += run == 1 ? std::to_string(p.day) : Pad(p.day, 2);
        break;
      case 'h':
        out += run == 1 ? std::to_string(p.hour) : Pad(p.hour, 2);
        break;
      case 'n':
        out += run == 1 ? std::to_string(p.minute) : Pad(p.minute, 2);
        break;
      case 's':
        out += run == 1 ? std::to_string(p.second) : Pad(p.second, 2);
        break;
      case 'z':
        out += run <= 2 ? std::to_string(p.msec) : Pad(p.msec, 3);
        break;
      case '/':
        out += '.';  // the date separator
        i += 1;
        continue;
      default:
        out += c;
        i += 1;
        // Punctuation keeps the flag, so in "hh:mm" the "mm" still means minutes; a letter without
        // a meaning clears it.
        if (lc >= 'a' && lc <= 'z') lastWasHour = false;
        continue;
    }
    lastWasHour = lc == 'h';
    i += run;
  }
  return out;
}

}  // namespace kl
