#include "platform/Extended10.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace kl {
namespace {

TExtended10 B(std::initializer_list<int> v) {
  TExtended10 b{};
  int i = 0;
  for (int x : v) b[static_cast<std::size_t>(i++)] = static_cast<Byte>(x);
  return b;
}

TEST(Extended10, KnownValues) {
  struct Case {
    Extended v;
    TExtended10 b;
  } cases[] = {
      {1.0L, B({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F})},
      {-1.0L, B({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xBF})},
      {2.0L, B({0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0x40})},
      {0.5L, B({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x3F})},
      {3.0L, B({0, 0, 0, 0, 0, 0, 0, 0xC0, 0x00, 0x40})},
      {25.4L, B({0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0xCB, 0x03, 0x40})},
      {0.0L, B({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {-0.0L, B({0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80})},
      {std::numeric_limits<long double>::infinity(), B({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F})},
      {-std::numeric_limits<long double>::infinity(),
       B({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xFF})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtendedToBytes(c.v), c.b) << static_cast<double>(c.v);
    const Extended back = BytesToExtended(c.b);
    EXPECT_EQ(back, c.v);
    EXPECT_EQ(std::signbit(back), std::signbit(c.v));
  }
}

TEST(Extended10, LimitsAndDenormals) {
  using L = std::numeric_limits<long double>;
  if (L::digits != 64 || L::max_exponent != 16384) GTEST_SKIP() << "host long double is not 80-bit";
  EXPECT_EQ(ExtendedToBytes(L::denorm_min()), B({1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ExtendedToBytes(L::min()), B({0, 0, 0, 0, 0, 0, 0, 0x80, 1, 0}));
  EXPECT_EQ(ExtendedToBytes(L::max()),
            B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x7F}));
  const Extended largestDenormal = L::min() - L::denorm_min();
  EXPECT_EQ(ExtendedToBytes(-largestDenormal),
            B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0x80}));
  for (Extended v : {L::denorm_min(), L::min(), L::max(), largestDenormal, -largestDenormal})
    EXPECT_EQ(BytesToExtended(ExtendedToBytes(v)), v);
  // A pseudo-denormal reads as the FPU reads it: the smallest normal.
  EXPECT_EQ(BytesToExtended(B({0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0})), L::min());
}

TEST(Extended10, NaNStaysNaNWithSign) {
  const Extended q = std::numeric_limits<long double>::quiet_NaN();
  for (Extended v : {q, -q}) {
    const TExtended10 b = ExtendedToBytes(v);
    EXPECT_EQ(b[9] & 0x7F, 0x7F);
    EXPECT_EQ(b[8], 0xFF);
    EXPECT_EQ((b[9] & 0x80) != 0, std::signbit(v));
    const Extended back = BytesToExtended(b);
    EXPECT_TRUE(std::isnan(back));
    EXPECT_EQ(std::signbit(back), std::signbit(v));
  }
  // The FPU's default NaN ("indefinite") keeps its bytes.
  const TExtended10 ind = B({0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF});
  EXPECT_EQ(ExtendedToBytes(BytesToExtended(ind)), ind);
}

// Every canonical bit pattern round-trips, and on an x87 host the bytes are
// exactly the machine's own.
TEST(Extended10, RandomPatternsRoundTrip) {
  if (std::numeric_limits<long double>::digits < 64) GTEST_SKIP() << "host long double is narrower";
  std::mt19937_64 rng(12345);
  const bool x87 = std::numeric_limits<long double>::digits == 64 &&
                   std::numeric_limits<long double>::max_exponent == 16384;
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t r = rng();
    std::uint64_t mant = rng();
    unsigned se = static_cast<unsigned>(r & 0xFFFF);
    switch (i % 4) {  // bias towards the exponent ends
      case 1: se = (se & 0x8000) | static_cast<unsigned>(r >> 16) % 3; break;
      case 2: se = (se & 0x8000) | (0x7FFC + static_cast<unsigned>(r >> 16) % 3); break;
      default: break;
    }
    const unsigned e = se & 0x7FFF;
    if (e == 0x7FFF) continue;  // NaN/inf are covered above
    // Canonical form: the integer bit is set exactly for normals.
    if (e == 0) mant &= ~(std::uint64_t{1} << 63);
    else mant |= std::uint64_t{1} << 63;
    Byte b[10];
    for (int k = 0; k < 8; ++k) b[k] = static_cast<Byte>(mant >> (8 * k));
    b[8] = static_cast<Byte>(se & 0xFF);
    b[9] = static_cast<Byte>(se >> 8);
    const Extended v = BytesToExtended(b);
    Byte out[10];
    ExtendedToBytes(v, out);
    ASSERT_EQ(0, std::memcmp(b, out, 10)) << "pattern " << i;
    if (x87) {
      long double native = 0;
      std::memcpy(&native, b, 10);
      ASSERT_EQ(std::signbit(native), std::signbit(v));
      ASSERT_TRUE(native == v) << "pattern " << i;
    }
  }
}

}  // namespace
}  // namespace kl
