#include "platform/Rounding.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kl {
namespace {

TEST(Rounding, RoundHalvesToEven) {
  struct Case {
    Extended x;
    Int64 r;
  } cases[] = {{0.5L, 0},  {1.5L, 2},   {2.5L, 2},   {-0.5L, 0}, {-1.5L, -2}, {-2.5L, -2},
               {2.4L, 2},  {2.6L, 3},   {-2.6L, -3}, {0.0L, 0},  {3.0L, 3},
               {4503599627370497.5L, 4503599627370498}, {1e18L, 1000000000000000000}};
  for (const auto& c : cases) EXPECT_EQ(Round(c.x), c.r) << static_cast<double>(c.x);
}

TEST(Rounding, TruncTowardZero) {
  EXPECT_EQ(Trunc(2.9L), 2);
  EXPECT_EQ(Trunc(-2.9L), -2);
  EXPECT_EQ(Trunc(-0.1L), 0);
}

TEST(Rounding, OutOfRangeRaises) {
  EXPECT_THROW(Round(1e19L), EMathError);
  EXPECT_THROW(Trunc(-1e19L), EMathError);
  EXPECT_THROW(Round(NAN), EMathError);
  EXPECT_THROW(Trunc(INFINITY), EMathError);
  EXPECT_EQ(Trunc(-9223372036854775808.0L), INT64_MIN);
}

TEST(Rounding, RoundToDigit) {
  EXPECT_EQ(RoundToDigit(1234.0L, 2), 1200.0L);
  EXPECT_EQ(RoundToDigit(1250.0L, 2), 1200.0L);  // half to even
  EXPECT_EQ(RoundToDigit(1350.0L, 2), 1400.0L);
  EXPECT_EQ(RoundToDigit(0.125L, -2), 0.12L);  // 0.125 is exact binary: half to even
  EXPECT_EQ(RoundToDigit(0.375L, -2), 0.38L);
  EXPECT_EQ(RoundToDigit(-0.375L, -2), -0.38L);
  EXPECT_EQ(RoundToDigit(2.5L, 0), 2.0L);
  EXPECT_EQ(RoundToDigit(1e30L, -2), 1e30L);  // beyond Int64: no overflow
}

TEST(Rounding, SimpleRoundToHalvesAway) {
  EXPECT_EQ(SimpleRoundTo(0.125L), 0.13L);
  EXPECT_EQ(SimpleRoundTo(-0.125L), -0.13L);
  EXPECT_EQ(SimpleRoundTo(1250.0L, 2), 1300.0L);
  EXPECT_EQ(SimpleRoundTo(2.5L, 0), 3.0L);
}

TEST(Rounding, FracKeepsSign) {
  EXPECT_EQ(Frac(2.75L), 0.75L);
  EXPECT_EQ(Frac(-2.75L), -0.75L);
  EXPECT_EQ(Frac(5.0L), 0.0L);
}

}  // namespace
}  // namespace kl
