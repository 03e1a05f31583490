#include "platform/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <vector>

#include "platform/Extended10.h"

namespace kl {

TFormatSettings& FormatSettings() {
  static TFormatSettings fs;
  return fs;
}

const TFormatSettings& InvariantFormat() {
  static const TFormatSettings fs{'.', ',', ','};
  return fs;
}

// ===================== exact decimal digits =====================

namespace {

// A finite real as decimal digits: value = 0.D1D2D3... * 10^dp, without
// leading or trailing zeros; no digits means zero.
struct TDecimal {
  bool negative = false;
  std::string digits;
  int dp = 0;
};

// Little-endian base-2^32 magnitude, just enough for exact conversion.
using BigNum = std::vector<std::uint32_t>;

void MulSmall(BigNum& n, std::uint32_t m) {
  std::uint64_t carry = 0;
  for (auto& limb : n) {
    const std::uint64_t p = static_cast<std::uint64_t>(limb) * m + carry;
    limb = static_cast<std::uint32_t>(p);
    carry = p >> 32;
  }
  if (carry) n.push_back(static_cast<std::uint32_t>(carry));
}

void ShiftLeft(BigNum& n, int bits) {
  const int words = bits / 32;
  const int rest = bits % 32;
  if (rest) {
    std::uint32_t carry = 0;
    for (auto& limb : n) {
      const std::uint32_t next = limb >> (32 - rest);
      limb = (limb << rest) | carry;
      carry = next;
    }
    if (carry) n.push_back(carry);
  }
  n.insert(n.begin(), static_cast<std::size_t>(words), 0u);
}

std::string ToDecimalText(BigNum n) {
  while (!n.empty() && n.back() == 0) n.pop_back();
  std::string out;  // least significant first
  while (!n.empty()) {
    std::uint64_t rem = 0;
    for (std::size_t i = n.size(); i-- > 0;) {
      const std::uint64_t cur = (rem << 32) | n[i];
      n[i] = static_cast<std::uint32_t>(cur / 1000000000u);
      rem = cur % 1000000000u;
    }
    while (!n.empty() && n.back() == 0) n.pop_back();
    for (int k = 0; k < 9; ++k) {
      out.push_back(static_cast<char>('0' + rem % 10));
      rem /= 10;
    }
  }
  while (!out.empty() && out.back() == '0') out.pop_back();
  std::reverse(out.begin(), out.end());
  return out;
}

// Every digit of the stored binary value (the 64-bit form the files keep).
TDecimal ExactDecimal(Extended v) {
  TDecimal d;
  d.negative = std::signbit(v);
  const TExtended10 b = ExtendedToBytes(v);
  std::uint64_t mant = 0;
  for (int i = 7; i >= 0; --i) mant = (mant << 8) | b[static_cast<std::size_t>(i)];
  const int exp = (b[8] | (b[9] << 8)) & 0x7FFF;
  if (mant == 0) return d;
  int e2 = (exp == 0 ? 1 : exp) - 16383 - 63;
  while ((mant & 1u) == 0) {
    mant >>= 1;
    ++e2;
  }
  // Most values (whole lengths, a few decimals) fit 64 bits exactly: no
  // big number needed (m / 2^k = m * 5^k / 10^k).
  if (e2 > -28 && e2 < 64) {
    unsigned __int128 wide = mant;
    const int k = e2 < 0 ? -e2 : 0;
    if (e2 >= 0)
      wide <<= e2;
    else
      for (int i = 0; i < k; ++i) wide *= 5;
    if (wide >> 64 == 0) {
      d.digits = std::to_string(static_cast<std::uint64_t>(wide));
      d.dp = static_cast<int>(d.digits.size()) - k;
      while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
      return d;
    }
  }
  BigNum n{static_cast<std::uint32_t>(mant), static_cast<std::uint32_t>(mant >> 32)};
  if (e2 >= 0) {
    ShiftLeft(n, e2);
    d.digits = ToDecimalText(std::move(n));
    d.dp = static_cast<int>(d.digits.size());
  } else {
    // m / 2^k = m * 5^k / 10^k
    const int k = -e2;
    int left = k;
    for (; left >= 13; left -= 13) MulSmall(n, 1220703125u);  // 5^13
    std::uint32_t rest = 1;
    while (left-- > 0) rest *= 5;
    MulSmall(n, rest);
    const std::string text = ToDecimalText(std::move(n));
    d.dp = static_cast<int>(text.size()) - k;
    d.digits = text;
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Keeps n significant digits, the rest rounded half away from zero (the
// exact digits make a tie visible as a lone '5').
void RoundDigits(TDecimal& d, int n) {
  if (n >= static_cast<int>(d.digits.size())) return;
  if (n < 0) {
    d.digits.clear();
    d.dp = 0;
    return;
  }
  const bool up = d.digits[static_cast<std::size_t>(n)] >= '5';
  d.digits.resize(static_cast<std::size_t>(n));
  if (up) {
    while (!d.digits.empty() && d.digits.back() == '9') d.digits.pop_back();
    if (d.digits.empty()) {
      d.digits = "1";
      ++d.dp;
    } else {
      ++d.digits.back();
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.dp = 0;
}

// Rounds to n significant digits as the runtime does: through the decimal
// form of at most `maxSig` digits first, so a binary value just below a
// decimal tie (0.9995 as read) rounds as its decimal text does.
void RoundDigitsVia(TDecimal& d, int maxSig, int n) {
  RoundDigits(d, maxSig);
  RoundDigits(d, std::min(n, maxSig));
}

// Rounds to `decimals` places, but to no more than `maxSig` significant digits.
void RoundFixed(TDecimal& d, int decimals, int maxSig) {
  RoundDigits(d, maxSig);
  RoundDigits(d, std::min(d.dp + decimals, maxSig));
}

std::string SpecialText(Extended v) {
  if (std::isnan(v)) return "NAN";
  return v < 0 ? "-INF" : "INF";
}

char DigitAt(const TDecimal& d, int index) {
  return index >= 0 && index < static_cast<int>(d.digits.size())
             ? d.digits[static_cast<std::size_t>(index)]
             : '0';
}

// Integer part with optional grouping, then exactly `decimals` places.
std::string FixedText(const TDecimal& d, int decimals, const TFormatSettings& fs, bool group) {
  std::string intPart;
  if (d.digits.empty() || d.dp <= 0) {
    intPart = "0";
  } else {
    for (int i = 0; i < d.dp; ++i) intPart.push_back(DigitAt(d, i));
  }
  std::string out;
  if (d.negative && !d.digits.empty()) out.push_back('-');
  const std::size_t len = intPart.size();
  for (std::size_t i = 0; i < len; ++i) {
    out.push_back(intPart[i]);
    const std::size_t left = len - 1 - i;
    if (group && left > 0 && left % 3 == 0 && fs.ThousandSeparator != '\0')
      out.push_back(fs.ThousandSeparator);
  }
  if (decimals > 0) {
    out.push_back(fs.DecimalSeparator);
    for (int i = 0; i < decimals; ++i) out.push_back(d.digits.empty() ? '0' : DigitAt(d, d.dp + i));
  }
  return out;
}

std::string ExponentText(int e, int minDigits, bool plus) {
  std::string s;
  if (e < 0)
    s.push_back('-');
  else if (plus)
    s.push_back('+');
  std::string n = std::to_string(e < 0 ? -e : e);
  if (static_cast<int>(n.size()) < minDigits) n.insert(0, static_cast<std::size_t>(minDigits) - n.size(), '0');
  return s + n;
}

// Shortest text with at most `precision` significant digits: fixed unless
// the value is below 0.0001 or its integer part is longer than `precision`
// (the runtime's threshold; its documentation says 0.00001).
std::string GeneralText(Extended v, int precision, int expDigits, const TFormatSettings& fs,
                        int viaSig = 15) {
  if (!std::isfinite(v)) return SpecialText(v);
  TDecimal d = ExactDecimal(v);
  RoundDigitsVia(d, std::max(viaSig, precision), precision);
  if (d.digits.empty()) return "0";
  std::string out = d.negative ? "-" : "";
  const int len = static_cast<int>(d.digits.size());
  if (d.dp > precision || d.dp < -3) {
    out.push_back(d.digits[0]);
    if (len > 1) {
      out.push_back(fs.DecimalSeparator);
      out.append(d.digits, 1, std::string::npos);
    }
    out.push_back('E');
    out += ExponentText(d.dp - 1, expDigits, false);
    return out;
  }
  d.negative = false;
  return out + FixedText(d, std::max(0, len - d.dp), fs, false);
}

// d.ddd...E+ddd with `precision` significant digits.
std::string ExponentFormText(Extended v, int precision, int expDigits, const TFormatSettings& fs) {
  if (!std::isfinite(v)) return SpecialText(v);
  TDecimal d = ExactDecimal(v);
  RoundDigitsVia(d, 18, precision);
  std::string out = (d.negative && !d.digits.empty()) ? "-" : "";
  out.push_back(DigitAt(d, 0));
  if (precision > 1) {
    out.push_back(fs.DecimalSeparator);
    for (int i = 1; i < precision; ++i) out.push_back(DigitAt(d, i));
  }
  out.push_back('E');
  out += ExponentText(d.digits.empty() ? 0 : d.dp - 1, expDigits, true);
  return out;
}

// Fixed form with up to `maxSig` significant digits; a value whose integer
// part is longer falls back to the general form.
std::string FixedFormText(Extended v, int decimals, int maxSig, bool group,
                          const TFormatSettings& fs) {
  if (!std::isfinite(v)) return SpecialText(v);
  TDecimal d = ExactDecimal(v);
  if (d.dp > maxSig) return GeneralText(v, maxSig, 0, fs);
  RoundFixed(d, decimals, maxSig);
  return FixedText(d, decimals, fs, group);
}

}  // namespace

// ===================== FloatToStr =====================

std::string FloatToStr(Extended value) { return FloatToStr(value, FormatSettings()); }

std::string FloatToStr(Extended value, const TFormatSettings& fs) {
  return GeneralText(value, 15, 0, fs);
}

std::string FloatToStrFixed(Extended value, int digits) {
  return FixedFormText(value, std::clamp(digits, 0, 18), 18, false, FormatSettings());
}

// ===================== FormatFloat =====================

namespace {

// One section of a picture, analysed.
struct TPicture {
  std::string text;
  int intCount = 0;     // digit placeholders before the decimal point
  int minInt = 0;       // of them, from the first '0' on
  int decMax = 0;       // placeholders after the point
  int decMin = 0;       // up to the last '0' after the point
  bool group = false;   // a ',' asks for thousands separators
  bool scientific = false;
};

// Splits at ';' outside quotes.
std::vector<std::string> SplitSections(const std::string& picture) {
  std::vector<std::string> parts(1);
  char quote = 0;
  for (char c : picture) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      if (parts.size() == 3) break;  // a fourth section is ignored
      parts.emplace_back();
      continue;
    }
    parts.back().push_back(c);
  }
  return parts;
}

bool IsExponentAt(const std::string& s, std::size_t i) {
  return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

TPicture Analyse(const std::string& text) {
  TPicture p;
  p.text = text;
  bool afterPoint = false;
  int firstZero = -1;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (IsExponentAt(text, i)) {
      p.scientific = true;
      break;  // the exponent's own '0's follow
    } else if (c == '0' || c == '#') {
      if (afterPoint) {
        ++p.decMax;
        if (c == '0') p.decMin = p.decMax;
      } else {
        if (c == '0' && firstZero < 0) firstZero = p.intCount;
        ++p.intCount;
      }
    } else if (c == '.') {
      afterPoint = true;
    } else if (c == ',') {
      p.group = true;
    }
  }
  p.minInt = firstZero < 0 ? 0 : p.intCount - firstZero;
  return p;
}

std::string Render(const TPicture& p, const TDecimal& d, bool minus, const TFormatSettings& fs) {
  // Integer digits and fraction digits of the rounded value.
  std::string intDigits, fracDigits;
  int exponent = 0;
  if (p.scientific) {
    for (int i = 0; i < p.intCount; ++i) intDigits.push_back(DigitAt(d, i));
    for (int i = 0; i < p.decMax; ++i) fracDigits.push_back(DigitAt(d, p.intCount + i));
    exponent = d.digits.empty() ? 0 : d.dp - p.intCount;
  } else {
    for (int i = 0; i < d.dp && !d.digits.empty(); ++i) intDigits.push_back(DigitAt(d, i));
    if (static_cast<int>(intDigits.size()) < p.minInt)
      intDigits.insert(0, static_cast<std::size_t>(p.minInt) - intDigits.size(), '0');
    for (int i = 0; i < p.decMax; ++i)
      fracDigits.push_back(d.digits.empty() ? '0' : DigitAt(d, d.dp + i));
  }
  while (static_cast<int>(fracDigits.size()) > p.decMin && fracDigits.back() == '0')
    fracDigits.pop_back();

  std::string out;
  if (minus) out.push_back('-');
  const std::string& s = p.text;
  const int extra = static_cast<int>(intDigits.size()) - p.intCount;
  int intIndex = 0, fracIndex = 0;
  bool afterPoint = false;
  std::size_t emitted = 0;  // integer digits written so far
  auto putInt = [&](char c) {
    out.push_back(c);
    ++emitted;
    const std::size_t left = intDigits.size() - emitted;
    if (p.group && !p.scientific && left > 0 && left % 3 == 0 && fs.ThousandSeparator != '\0')
      out.push_back(fs.ThousandSeparator);
  };
  char quote = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        out.push_back(c);
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (p.scientific && IsExponentAt(s, i)) {
      const char sign = s[i + 1];
      std::size_t j = i + 2;
      int zeros = 0;
      while (j < s.size() && s[j] == '0') {
        ++zeros;
        ++j;
      }
      out.push_back(c);
      out += ExponentText(exponent, std::min(zeros, 4), sign == '+');
      i = j - 1;
      // Anything after the exponent is literal text.
      for (std::size_t k = j; k < s.size(); ++k) {
        const char t = s[k];
        if (quote) {
          if (t == quote)
            quote = 0;
          else
            out.push_back(t);
        } else if (t == '"' || t == '\'') {
          quote = t;
        } else {
          out.push_back(t);
        }
      }
      break;
    } else if (c == '0' || c == '#') {
      if (!afterPoint) {
        if (intIndex == 0) {
          for (int k = 0; k <= extra; ++k) putInt(intDigits[static_cast<std::size_t>(k)]);
        } else if (extra + intIndex >= 0) {
          putInt(intDigits[static_cast<std::size_t>(extra + intIndex)]);
        }
        ++intIndex;
      } else {
        if (fracIndex < static_cast<int>(fracDigits.size()))
          out.push_back(fracDigits[static_cast<std::size_t>(fracIndex)]);
        ++fracIndex;
      }
    } else if (c == '.' && !afterPoint) {
      afterPoint = true;
      if (p.intCount == 0 && extra > 0)  // no integer placeholder: digits go before the point
        for (int k = 0; k < extra; ++k) putInt(intDigits[static_cast<std::size_t>(k)]);
      if (!fracDigits.empty()) out.push_back(fs.DecimalSeparator);
    } else if (c == ',') {
      // grouping flag only
    } else {
      out.push_back(c);
    }
  }
  if (!afterPoint && p.intCount == 0 && extra > 0 && !p.scientific)
    for (int k = 0; k < extra; ++k) putInt(intDigits[static_cast<std::size_t>(k)]);
  return out;
}

// Rounds the value as the picture shows it (at most 15 significant digits).
TDecimal RoundFor(const TPicture& p, Extended v) {
  TDecimal d = ExactDecimal(v);
  if (p.scientific)
    RoundDigitsVia(d, 15, std::max(p.intCount + p.decMax, 1));
  else
    RoundFixed(d, p.decMax, 15);
  return d;
}

}  // namespace

std::string FormatFloat(const std::string& picture, Extended value) {
  return FormatFloat(picture, value, FormatSettings());
}

std::string FormatFloat(const std::string& picture, Extended value, const TFormatSettings& fs) {
  if (!std::isfinite(value)) return SpecialText(value);
  // No picture, or a value too large for digit pictures: the general form.
  if (picture.empty() || ExactDecimal(value).dp > 18) return FloatToStr(value, fs);
  const std::vector<std::string> sections = SplitSections(picture);
  const bool hasNeg = sections.size() > 1 && !sections[1].empty();
  const bool hasZero = sections.size() > 2 && !sections[2].empty();
  const bool negative = std::signbit(value) && value != 0;
  const TPicture pos = Analyse(sections[0]);
  TPicture chosen = negative && hasNeg ? Analyse(sections[1]) : pos;
  TDecimal d = RoundFor(chosen, value);
  if (d.digits.empty()) {
    // Whatever rounds to zero shows as zero, without a sign.
    if (hasZero) {
      const TPicture z = Analyse(sections[2]);
      return Render(z, RoundFor(z, 0.0L), false, fs);
    }
    d = RoundFor(pos, 0.0L);
    return Render(pos, d, false, fs);
  }
  return Render(chosen, d, negative && !hasNeg, fs);
}

// ===================== Format =====================

namespace {

[[noreturn]] void InvalidFormat(const std::string& fmt) {
  throw EConvertError("Format '" + fmt + "' invalid or incompatible with argument");
}

std::string IntText(Int64 v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Negative values that fit 32 bits show their 32-bit form, as the runtime
// did for its Integer arguments.
std::string HexText(Int64 v) {
  std::uint64_t u = static_cast<std::uint64_t>(v);
  if (v < 0 && v >= INT32_MIN) u &= 0xFFFFFFFFu;
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, u, 16);
  std::string s(buf, r.ptr);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string PadDigits(const std::string& digits, int minDigits) {
  if (static_cast<int>(digits.size()) >= minDigits) return digits;
  return std::string(static_cast<std::size_t>(minDigits) - digits.size(), '0') + digits;
}

}  // namespace

std::string Format(const std::string& fmt, std::initializer_list<TVarRec> args) {
  return Format(fmt, FormatSettings(), args);
}

std::string Format(const std::string& fmt, const TFormatSettings& fs,
                   std::initializer_list<TVarRec> args) {
  const std::vector<TVarRec> a(args);
  std::size_t next = 0;
  std::string out;
  out.reserve(fmt.size() + 16);
  const std::size_t n = fmt.size();
  constexpr int kMaxNumber = 9999;  // widths and precisions beyond this are refused

  auto takeArg = [&]() -> const TVarRec& {
    if (next >= a.size()) throw EConvertError("No argument for format '" + fmt + "'");
    return a[next++];
  };
  auto readNumber = [&](std::size_t& i, int& value) -> bool {
    if (i < n && fmt[i] == '*') {
      const TVarRec& v = takeArg();
      if (!std::holds_alternative<Int64>(v)) InvalidFormat(fmt);
      const Int64 x = std::get<Int64>(v);
      if (x > kMaxNumber) InvalidFormat(fmt);
      value = static_cast<int>(x < 0 ? -1 : x);
      ++i;
      return true;
    }
    if (i >= n || fmt[i] < '0' || fmt[i] > '9') return false;
    int x = 0;
    while (i < n && fmt[i] >= '0' && fmt[i] <= '9') {
      x = x * 10 + (fmt[i] - '0');
      if (x > kMaxNumber) InvalidFormat(fmt);
      ++i;
    }
    value = x;
    return true;
  };

  for (std::size_t i = 0; i < n;) {
    const char c = fmt[i];
    if (c != '%') {
      const std::size_t p = fmt.find('%', i);
      const std::size_t end = p == std::string::npos ? n : p;
      out.append(fmt, i, end - i);
      i = end;
      continue;
    }
    ++i;
    if (i < n && fmt[i] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    // [index ":"] ["-"] [width] ["." prec] type
    int num = -1;
    bool left = false;
    int width = -1, prec = -1;
    std::size_t save = i;
    if (readNumber(i, num) && i < n && fmt[i] == ':') {
      if (num < 0) InvalidFormat(fmt);
      next = static_cast<std::size_t>(num);
      ++i;
    } else {
      i = save;
      if (save < n && fmt[save] == '*') --next;  // the '*' was a width: give it back
    }
    if (i < n && fmt[i] == '-') {
      left = true;
      ++i;
    }
    readNumber(i, width);
    if (i < n && fmt[i] == '.') {
      ++i;
      if (!readNumber(i, prec)) prec = 0;
    }
    if (i >= n) InvalidFormat(fmt);
    const char type = static_cast<char>(std::tolower(static_cast<unsigned char>(fmt[i])));
    ++i;
    const TVarRec& v = takeArg();
    std::string text;
    auto real = [&]() -> Extended {
      if (std::holds_alternative<Extended>(v)) return std::get<Extended>(v);
      if (std::holds_alternative<Int64>(v)) return static_cast<Extended>(std::get<Int64>(v));
      InvalidFormat(fmt);
    };
    switch (type) {
      case 'd':
      case 'u':
      case 'x': {
        if (!std::holds_alternative<Int64>(v)) InvalidFormat(fmt);
        const Int64 x = std::get<Int64>(v);
        if (type == 'x') {
          text = PadDigits(HexText(x), prec);
        } else if (type == 'u') {
          const std::uint64_t u =
              x < 0 && x >= INT32_MIN ? static_cast<std::uint32_t>(x) : static_cast<std::uint64_t>(x);
          text = PadDigits(std::to_string(u), prec);
        } else {
          std::string digits = IntText(x);
          const bool neg = x < 0;
          if (neg) digits.erase(0, 1);
          text = (neg ? "-" : "") + PadDigits(digits, prec);
        }
        break;
      }
      case 's': {
        if (!std::holds_alternative<std::string>(v)) InvalidFormat(fmt);
        text = std::get<std::string>(v);
        if (prec >= 0 && static_cast<std::size_t>(prec) < text.size()) text.resize(static_cast<std::size_t>(prec));
        break;
      }
      case 'f':
        text = FixedFormText(real(), prec < 0 ? 2 : prec, 18, false, fs);
        break;
      case 'n':
      case 'm':  // no currency symbol is configured: shown as a grouped number
        text = FixedFormText(real(), prec < 0 ? 2 : prec, 18, true, fs);
        break;
      case 'e':
        text = ExponentFormText(real(), prec < 0 ? 15 : std::clamp(prec, 1, 18), 3, fs);
        break;
      case 'g':
        text = GeneralText(real(), prec < 0 ? 15 : std::clamp(prec, 1, 18), 0, fs, 18);
        break;
      default:
        InvalidFormat(fmt);
    }
    if (width > 0 && static_cast<int>(text.size()) < width) {
      const std::string pad(static_cast<std::size_t>(width) - text.size(), ' ');
      text = left ? text + pad : pad + text;
    }
    out += text;
  }
  return out;
}

// ===================== text to number =====================

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Sign, digits, the decimal separator, digits, an optional exponent.
bool ParseFloat(const std::string& s, char decSep, Extended& value) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  std::size_t i = b;
  bool neg = false;
  if (i < e && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  std::string mant;  // normalised for from_chars: digits '.' digits
  int intDigits = 0, fracDigits = 0;
  while (i < e && s[i] >= '0' && s[i] <= '9') {
    mant.push_back(s[i++]);
    ++intDigits;
  }
  if (i < e && s[i] == decSep) {
    ++i;
    mant.push_back('.');
    while (i < e && s[i] >= '0' && s[i] <= '9') {
      mant.push_back(s[i++]);
      ++fracDigits;
    }
  }
  if (intDigits + fracDigits == 0) return false;
  Int64 exp10 = 0;
  std::string expText;
  if (i < e && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < e && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
    if (i >= e || s[i] < '0' || s[i] > '9') return false;
    while (i < e && s[i] >= '0' && s[i] <= '9') {
      if (exp10 < 1000000) exp10 = exp10 * 10 + (s[i] - '0');
      ++i;
    }
    if (eneg) exp10 = -exp10;
    expText = "e" + std::to_string(exp10);
  }
  if (i != e) return false;
  const std::string text = mant + expText;
  long double r = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), r);
  if (res.ec == std::errc::result_out_of_range) {
    // Where the first significant digit stands decides overflow or underflow.
    std::size_t first = mant.find_first_of("123456789");
    if (first == std::string::npos) {
      r = 0;
    } else {
      const std::size_t point = mant.find('.');
      const Int64 pos = (point == std::string::npos ? static_cast<Int64>(mant.size()) : static_cast<Int64>(point)) -
                        static_cast<Int64>(first) - (point != std::string::npos && first > point ? 1 : 0);
      if (pos + exp10 > 0) return false;  // beyond the largest real
      r = 0;
    }
  } else if (res.ec != std::errc() || res.ptr != text.data() + text.size()) {
    return false;
  }
  value = neg ? -r : r;
  return true;
}

bool ParseInt(const std::string& s, Int64 lo, Int64 hi, std::uint64_t hexMax, Int64& value) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n && s[i] == ' ') ++i;
  bool neg = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  int base = 10;
  if (i < n && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= n) return false;
  std::uint64_t u = 0;
  const std::uint64_t limit = base == 16 ? hexMax : static_cast<std::uint64_t>(hi) + (neg ? 1 : 0);
  for (; i < n; ++i) {
    const char c = s[i];
    int dgt;
    if (c >= '0' && c <= '9')
      dgt = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      dgt = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      dgt = c - 'A' + 10;
    else
      return false;
    if (u > (limit - static_cast<std::uint64_t>(dgt)) / static_cast<std::uint64_t>(base)) return false;
    u = u * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(dgt);
  }
  Int64 r;
  if (base == 16 && u > static_cast<std::uint64_t>(hi)) {
    // Hexadecimal fills the whole width: the top bit is the sign.
    r = hexMax == 0xFFFFFFFFull ? static_cast<Int64>(static_cast<Integer>(static_cast<Cardinal>(u)))
                                : static_cast<Int64>(u);
  } else {
    r = static_cast<Int64>(u);
  }
  if (neg) r = r == lo ? lo : -r;
  if (r < lo || r > hi) return false;
  value = r;
  return true;
}

}  // namespace

Extended StrToFloat(const std::string& s) { return StrToFloat(s, FormatSettings()); }

Extended StrToFloat(const std::string& s, const TFormatSettings& fs) {
  Extended v = 0;
  if (!ParseFloat(s, fs.DecimalSeparator, v))
    throw EConvertError("'" + s + "' is not a valid floating point value");
  return v;
}

bool TryStrToFloat(const std::string& s, Extended& value) {
  return TryStrToFloat(s, value, FormatSettings());
}

bool TryStrToFloat(const std::string& s, Extended& value, const TFormatSettings& fs) {
  return ParseFloat(s, fs.DecimalSeparator, value);
}

bool FitsDouble(Extended V) { return std::isfinite(static_cast<double>(V)); }

Extended StrToFloatDef(const std::string& s, Extended def) {
  Extended v = 0;
  return ParseFloat(s, FormatSettings().DecimalSeparator, v) ? v : def;
}

Integer StrToInt(const std::string& s) {
  Integer v = 0;
  if (!TryStrToInt(s, v)) throw EConvertError("'" + s + "' is not a valid integer value");
  return v;
}

bool TryStrToInt(const std::string& s, Integer& value) {
  Int64 v = 0;
  if (!ParseInt(s, INT32_MIN, INT32_MAX, 0xFFFFFFFFull, v)) return false;
  value = static_cast<Integer>(v);
  return true;
}

Integer StrToIntDef(const std::string& s, Integer def) {
  Integer v = 0;
  return TryStrToInt(s, v) ? v : def;
}

Int64 StrToInt64(const std::string& s) {
  Int64 v = 0;
  if (!ParseInt(s, INT64_MIN, INT64_MAX, ~0ull, v))
    throw EConvertError("'" + s + "' is not a valid integer value");
  return v;
}

std::string IntToStr(Int64 v) { return IntText(v); }

std::string IntToHex(Int64 v, int digits) { return PadDigits(HexText(v), digits); }

// ===================== strings =====================

namespace {

unsigned char AnsiUpper(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c >= 0xE0 && c != 0xF7 && c != 0xFF) return static_cast<unsigned char>(c - 32);
  switch (c) {
    case 0x9A: return 0x8A;  // š
    case 0x9C: return 0x8C;  // œ
    case 0x9E: return 0x8E;  // ž
    case 0xFF: return 0x9F;  // ÿ
    default: return c;
  }
}

unsigned char AnsiLower(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
  }
}

unsigned char AsciiUpper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
}

}  // namespace

std::string UpperCase(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = static_cast<char>(AsciiUpper(static_cast<unsigned char>(c)));
  return r;
}

std::string LowerCase(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

std::string AnsiUpperCase(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = static_cast<char>(AnsiUpper(static_cast<unsigned char>(c)));
  return r;
}

std::string AnsiLowerCase(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = static_cast<char>(AnsiLower(static_cast<unsigned char>(c)));
  return r;
}

int CompareText(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int x = AsciiUpper(static_cast<unsigned char>(a[i]));
    const int y = AsciiUpper(static_cast<unsigned char>(b[i]));
    if (x != y) return x - y;
  }
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

std::string Trim(const std::string& s) { return TrimLeft(TrimRight(s)); }

std::string TrimLeft(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

std::string TrimRight(const std::string& s) {
  std::size_t e = s.size();
  while (e > 0 && IsBlank(s[e - 1])) --e;
  return s.substr(0, e);
}

int Pos(const std::string& sub, const std::string& s) {
  if (sub.empty()) return 0;
  const std::size_t p = s.find(sub);
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

std::string Copy(const std::string& s, int index, int count) {
  if (index < 1) index = 1;
  const std::size_t start = static_cast<std::size_t>(index) - 1;
  if (count <= 0 || start >= s.size()) return std::string();
  return s.substr(start, static_cast<std::size_t>(count));
}

std::string StringReplaceAll(const std::string& s, const std::string& from, const std::string& to,
                             bool ignoreCase) {
  if (from.empty()) return s;
  const std::string hay = ignoreCase ? AnsiUpperCase(s) : std::string();
  const std::string needle = ignoreCase ? AnsiUpperCase(from) : from;
  const std::string& h = ignoreCase ? hay : s;
  std::string out;
  std::size_t i = 0;
  for (;;) {
    const std::size_t p = h.find(needle, i);
    if (p == std::string::npos) break;
    out.append(s, i, p - i);
    out += to;
    i = p + from.size();
  }
  out.append(s, i, std::string::npos);
  return out;
}

std::string QuotedStr(const std::string& s) {
  std::string r = "'";
  for (char c : s) {
    r.push_back(c);
    if (c == '\'') r.push_back('\'');
  }
  r.push_back('\'');
  return r;
}

// ===================== file names =====================

namespace {

std::size_t LastDelimiter(const std::string& s, const char* delims) {
  return s.find_last_of(delims);
}

}  // namespace

std::string ExtractFilePath(const std::string& fileName) {
  const std::size_t p = LastDelimiter(fileName, "\\/:");
  return p == std::string::npos ? std::string() : fileName.substr(0, p + 1);
}

std::string ExtractFileName(const std::string& fileName) {
  const std::size_t p = LastDelimiter(fileName, "\\/:");
  return p == std::string::npos ? fileName : fileName.substr(p + 1);
}

std::string ExtractFileExt(const std::string& fileName) {
  const std::size_t p = LastDelimiter(fileName, ".\\/:");
  if (p == std::string::npos || fileName[p] != '.') return std::string();
  return fileName.substr(p);
}

std::string ChangeFileExt(const std::string& fileName, const std::string& ext) {
  const std::size_t p = LastDelimiter(fileName, ".\\/:");
  if (p == std::string::npos || fileName[p] != '.') return fileName + ext;
  return fileName.substr(0, p) + ext;
}

std::string ReplaceFileExt(const std::string& fileName, const std::string& ext) {
  if (SameText(ExtractFileExt(fileName), ext)) return fileName;
  return ChangeFileExt(fileName, ext);
}

std::string WithDefaultExt(const std::string& fileName, const std::string& ext) {
  if (fileName.empty() || !ExtractFileExt(fileName).empty()) return fileName;
  return fileName + ext;
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  if (!path.empty() && (path.back() == '\\' || path.back() == '/')) return path;
  const std::size_t p = path.find_last_of("\\/");
  const char sep = p != std::string::npos && path[p] == '/' ? '/' : '\\';
  return path + sep;
}

// ===================== Windows-1252 and UTF-8 =====================

namespace {

// Code points of 0x80..0x9F; the five unassigned bytes map to the C1
// controls of the same value, so every byte survives a round trip.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void PutUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

char ToWin1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == cp) return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace

std::string Win1252ToUtf8(const std::string& s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  for (unsigned char c : s) {
    if (c < 0x80)
      out.push_back(static_cast<char>(c));
    else if (c < 0xA0)
      PutUtf8(out, kHigh[c - 0x80]);
    else
      PutUtf8(out, c);
  }
  return out;
}

std::string Utf8ToWin1252(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    int len = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    }
    bool ok = len > 0 && i + static_cast<std::size_t>(len) <= n;
    for (int k = 1; ok && k < len; ++k) {
      const unsigned char t = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((t & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (t & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not text.
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back('?');
      ++i;  // resynchronise on the next byte
      continue;
    }
    out.push_back(ToWin1252(cp));
    i += static_cast<std::size_t>(len);
  }
  return out;
}

// generic_category's text, unlike strerror's, may be asked from the worker
// thread too.
std::string SystemErrorText(int err) { return Utf8ToWin1252(std::generic_category().message(err)); }

}  // namespace kl
