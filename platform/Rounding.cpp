#include "platform/Rounding.h"

#include <cmath>
#include <limits>

namespace kl {

namespace {

// The FPU's invalid-operation error for values that have no Int64 form.
[[noreturn]] void InvalidOp() { throw EMathError("Invalid floating point operation"); }

// Nearest integer, halves to even, for any magnitude; independent of the
// floating-point environment's rounding mode.
Extended RoundHalfEven(Extended x) {
  if (!std::isfinite(x)) return x;
  const Extended t = std::trunc(x);
  const Extended d = x - t;  // exact: x and t share the exponent range
  const Extended ad = std::fabs(d);
  if (ad < 0.5L) return t;
  const Extended away = t + (x < 0 ? -1.0L : 1.0L);
  if (ad > 0.5L) return away;
  // Exactly half: the even neighbour.
  return std::fmod(t, 2.0L) == 0 ? t : away;
}

// Halves away from zero.
Extended RoundHalfAway(Extended x) {
  if (!std::isfinite(x)) return x;
  const Extended t = std::trunc(x);
  return std::fabs(x - t) >= 0.5L ? t + (x < 0 ? -1.0L : 1.0L) : t;
}

Int64 ToInt64(Extended r) {
  // 2^63 is exactly representable; the valid range is [-2^63, 2^63).
  constexpr Extended lim = 9223372036854775808.0L;
  if (std::isnan(r) || r >= lim || r < -lim) InvalidOp();
  return static_cast<Int64>(r);
}

Extended PowerOfTen(int n) {
  Extended r = 1.0L;
  Extended b = 10.0L;
  for (unsigned e = static_cast<unsigned>(n < 0 ? -n : n); e != 0; e >>= 1) {
    if (e & 1u) r *= b;
    b *= b;
  }
  return r;
}

// x rounded by Round at the power of ten 10^digit: digit -2 keeps hundredths.
Extended RoundAtDigit(Extended x, int digit, Extended (*Round)(Extended)) {
  if (digit < 0) {
    const Extended f = PowerOfTen(-digit);
    return Round(x * f) / f;
  }
  const Extended f = PowerOfTen(digit);
  return Round(x / f) * f;
}

}  // namespace

Int64 Round(Extended x) { return ToInt64(RoundHalfEven(x)); }

Integer RoundChecked(Extended x) {
  const Extended r = RoundHalfEven(x);
  if (!(r >= static_cast<Extended>(std::numeric_limits<Integer>::min()) &&
        r <= static_cast<Extended>(std::numeric_limits<Integer>::max())))
    throw ERangeError();
  return static_cast<Integer>(r);
}

Int64 Trunc(Extended x) { return ToInt64(std::trunc(x)); }

Extended RoundToDigit(Extended x, int digit) { return RoundAtDigit(x, digit, RoundHalfEven); }

Extended SimpleRoundTo(Extended x, int digit) { return RoundAtDigit(x, digit, RoundHalfAway); }

Extended Frac(Extended x) { return x - std::trunc(x); }

}  // namespace kl
