#include "platform/Extended10.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace kl {

namespace {

constexpr int kBias = 16383;
constexpr int kMaxExp = 0x7FFF;
constexpr std::uint64_t kIntBit = std::uint64_t{1} << 63;

// Hosts whose long double already is the 10-byte form keep NaN payloads
// bit for bit; every other value goes through the arithmetic path below.
constexpr bool kHostIsX87 = std::numeric_limits<long double>::digits == 64 &&
                            std::numeric_limits<long double>::max_exponent == 16384 &&
                            sizeof(long double) >= 10;

bool HostLittleEndian() {
  const std::uint16_t one = 1;
  Byte b;
  std::memcpy(&b, &one, 1);
  return b == 1;
}

void Put(Byte* out, std::uint64_t mant, int exp, bool neg) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<Byte>(mant >> (8 * i));
  const unsigned se = static_cast<unsigned>(exp) | (neg ? 0x8000u : 0u);
  out[8] = static_cast<Byte>(se & 0xFF);
  out[9] = static_cast<Byte>(se >> 8);
}

// Rounds a non-negative value below 2^64 to an integer, halves to even.
// Exact for hosts whose long double has at most 64 mantissa bits.
std::uint64_t RoundMantissa(long double s, bool& carry) {
  const long double fl = std::floor(s);
  const long double frac = s - fl;
  carry = false;
  if (fl >= 18446744073709551616.0L) {  // only reachable by rounding noise
    carry = true;
    return kIntBit;
  }
  std::uint64_t m = static_cast<std::uint64_t>(fl);
  if (frac > 0.5L || (frac == 0.5L && (m & 1u))) {
    ++m;
    if (m == 0) {  // wrapped past 2^64: 1.0 times the next power of two
      carry = true;
      return kIntBit;
    }
  }
  return m;
}

}  // namespace

void ExtendedToBytes(Extended v, Byte* out) {
  const bool neg = std::signbit(v);
  if (std::isnan(v)) {
    if (kHostIsX87 && HostLittleEndian()) {
      std::memcpy(out, &v, 10);
      return;
    }
    Put(out, kIntBit | (kIntBit >> 1), kMaxExp, neg);  // quiet NaN
    return;
  }
  if (std::isinf(v)) {
    Put(out, kIntBit, kMaxExp, neg);
    return;
  }
  if (v == 0) {
    Put(out, 0, 0, neg);
    return;
  }
  const long double a = std::fabs(v);
  int e = 0;
  const long double m = std::frexp(a, &e);  // a = m * 2^e, m in [0.5, 1)
  int biased = e - 1 + kBias;
  bool carry = false;
  std::uint64_t mant;
  if (biased >= 1) {
    mant = RoundMantissa(std::ldexp(m, 64), carry);
    if (carry) ++biased;
  } else {
    // Denormal: the quantum is 2^(1 - bias - 63).
    mant = RoundMantissa(std::ldexp(a, kBias - 1 + 63), carry);
    biased = (carry || (mant & kIntBit)) ? 1 : 0;
  }
  if (biased >= kMaxExp) {  // only on hosts with a wider exponent
    Put(out, kIntBit, kMaxExp, neg);
    return;
  }
  Put(out, mant, biased, neg);
}

Extended BytesToExtended(const Byte* in) {
  std::uint64_t mant = 0;
  for (int i = 7; i >= 0; --i) mant = (mant << 8) | in[i];
  const unsigned se = static_cast<unsigned>(in[8]) | (static_cast<unsigned>(in[9]) << 8);
  const bool neg = (se & 0x8000u) != 0;
  const int exp = static_cast<int>(se & 0x7FFFu);
  if (exp == kMaxExp) {
    if (mant == kIntBit) {
      const long double inf = std::numeric_limits<long double>::infinity();
      return neg ? -inf : inf;
    }
    if (kHostIsX87 && HostLittleEndian()) {
      long double r = 0;
      std::memcpy(&r, in, 10);
      if (std::isnan(r)) return r;
    }
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    return neg ? -nan : nan;
  }
  // A zero exponent field means the same scale as exponent 1 (denormals and
  // the pseudo-denormals the FPU also reads that way).
  const int scale = (exp == 0 ? 1 : exp) - kBias - 63;
  const long double r = std::ldexp(static_cast<long double>(mant), scale);
  return neg ? -r : r;
}

TExtended10 ExtendedToBytes(Extended v) {
  TExtended10 b{};
  ExtendedToBytes(v, b.data());
  return b;
}

Extended BytesToExtended(const TExtended10& b) { return BytesToExtended(b.data()); }

}  // namespace kl
