/*
 * These tests fix the exact text that the number, format and string helpers produce, and what they
 * refuse. Most are tables of input and expected output run through a loop that names the failing
 * case. Number calls take a TFormatSettings or fall back on the shared one from FormatSettings(),
 * which one test swaps and puts back. Several tables depend on how many significant digits a
 * routine keeps before it rounds. The string tests work on single byte Windows-1252 text.
 */
#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kl {
namespace {

// Comma and point trade places against the defaults, and the list separator differs from both.
TFormatSettings Comma() {
  TFormatSettings fs;
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = '.';
  fs.ListSeparator = ';';
  return fs;
}

TEST(FormatFloat, Pictures) {
  // The values reach the different parts of a picture: positive, negative, below one, and zero.
  // out[i] below belongs to vals[i].
  const long double vals[] = {1234, -1234, 0.5, 0};
  // "#" drops a digit that is not needed, so 0.5 gives ".5" and 0 gives nothing. Sections after
  // ";" serve negative values and zero; an empty second section falls back to the first with a
  // minus. Quoted text is copied, and the minus goes in front of it.
  struct Case {
    const char* pic;
    const char* out[4];
  } cases[] = {
      {"0", {"1234", "-1234", "1", "0"}},
      {"0.00", {"1234.00", "-1234.00", "0.50", "0.00"}},
      {"#.##", {"1234", "-1234", ".5", ""}},
      {"#,##0.00", {"1,234.00", "-1,234.00", "0.50", "0.00"}},
      {"#,##0.00;(#,##0.00)", {"1,234.00", "(1,234.00)", "0.50", "0.00"}},
      {"#,##0.00;;Zero", {"1,234.00", "-1,234.00", "0.50", "Zero"}},
      {"0.000E+00", {"1.234E+03", "-1.234E+03", "5.000E-01", "0.000E+00"}},
      {"#.###E-0", {"1.234E3", "-1.234E3", "5E-1", "0E0"}},
      {"####0.000", {"1234.000", "-1234.000", "0.500", "0.000"}},
      {"0.###", {"1234", "-1234", "0.5", "0"}},
      {"###0.0", {"1234.0", "-1234.0", "0.5", "0.0"}},
      {"0.0#", {"1234.0", "-1234.0", "0.5", "0.0"}},
      {"000.0", {"1234.0", "-1234.0", "000.5", "000.0"}},
      {"\"L=\"0.0' mm'", {"L=1234.0 mm", "-L=1234.0 mm", "L=0.5 mm", "L=0.0 mm"}},
  };
  TFormatSettings fs;
  for (const auto& c : cases)
    for (int i = 0; i < 4; ++i) EXPECT_EQ(FormatFloat(c.pic, vals[i], fs), c.out[i]) << c.pic << " " << i;
}

TEST(FormatFloat, RoundsTheBinaryValueHalfAway) {
  TFormatSettings fs;
  EXPECT_EQ(FormatFloat("0.000", 25.4L, fs), "25.400");
  // The double 25.4 and the long double 25.4L are different binary values, but both read 25.4 at
  // 15 digits.
  EXPECT_EQ(FormatFloat("0.000", 25.4, fs), "25.400");
  EXPECT_EQ(FormatFloat("0.00", 1.005, fs), "1.01");     // binary 1.00499999..., 15 digits 1.005
  EXPECT_EQ(FormatFloat("0.00", 0.125, fs), "0.13");     // exact tie: away from zero
  EXPECT_EQ(FormatFloat("0.00", -0.125, fs), "-0.13");
  EXPECT_EQ(FormatFloat("0.00", 2.675, fs), "2.68");     // binary 2.67499999..., 15 digits 2.675
  EXPECT_EQ(FormatFloat("0", 2.5, fs), "3");
  EXPECT_EQ(FormatFloat("0.###", 1.23456, fs), "1.235");
  // When no optional decimal is left, the decimal point goes too.
  EXPECT_EQ(FormatFloat("0.###", 2, fs), "2");
  EXPECT_EQ(FormatFloat("0.###", 0.9999, fs), "1");      // carry into the integer part
  EXPECT_EQ(FormatFloat("0.00", 99.999, fs), "100.00");
  EXPECT_EQ(FormatFloat("0.00", -0.001, fs), "0.00");    // no "-0.00"
  // The value rounds to zero before the section is chosen, so the brackets for negative values do
  // not appear.
  EXPECT_EQ(FormatFloat("0.00;(0.00)", -0.001, fs), "0.00");
  EXPECT_EQ(FormatFloat("#,##0", 1234567890123.0L, fs), "1,234,567,890,123");
  EXPECT_EQ(FormatFloat("0.000", 1e-10L, fs), "0.000");
  // Just 15 significant digits are kept: 123456789012345|678 rounds up to 123456789012346, and
  // zeros fill the remaining three places.
  EXPECT_EQ(FormatFloat("0", 123456789012345678.0L, fs), "123456789012346000");
  EXPECT_EQ(FormatFloat("0", 1e30L, fs), "1E30");  // too long for digit pictures
  EXPECT_EQ(FormatFloat("", 0.1, fs), "0.1");
  // Infinity has no digits to lay out, so the picture is ignored.
  EXPECT_EQ(FormatFloat("0.0", std::numeric_limits<long double>::infinity(), fs), "INF");
}

// A value is rounded through its decimal form of at most 15 (FormatFloat)
// or 18 (Format) significant digits, then to the decimals asked for: never
// a digit lower than the decimal text the value was read from.
TEST(FormatFloat, RoundsThroughTheShortDecimalForm) {
  TFormatSettings fs;
  // "12.3449999999" has 12 digits and survives the first rounding unchanged, so it gives 12.34 and
  // not 12.35 by way of 12.345. In the last case the picture counts two decimals while "%.3e"
  // counts three significant digits, and both show 1.00.
  struct Case {
    const char* text;  // read as a long double
    const char* pic;
    const char* fmt;
    const char* picOut;
    const char* fmtOut;
  } cases[] = {
      {"0.9995", "0.###", "%.3f", "1", "1.000"},
      {"0.0115", "0.###", "%.3f", "0.012", "0.012"},
      {"-0.9995", "0.###", "%.3f", "-1", "-1.000"},
      {"1.005", "0.00", "%.2f", "1.01", "1.01"},
      {"2.675", "0.00", "%.2f", "2.68", "2.68"},
      {"1.0005", "0.###", "%.3f", "1.001", "1.001"},
      {"0.0005", "0.###", "%.3f", "0.001", "0.001"},
      {"0.00049999", "0.###", "%.3f", "0", "0.000"},
      {"1.23456", "0.###", "%.3f", "1.235", "1.235"},
      {"12.3449999999", "0.00", "%.2f", "12.34", "12.34"},
      {"9.995", "0.00E+0", "%.3e", "1.00E+1", "1.00E+001"},
  };
  for (const Case& c : cases) {
    // Reading the text as an Extended keeps its error below the 18 digits that Format looks at; a
    // double would not.
    const Extended v = StrToFloat(c.text, fs);
    EXPECT_EQ(FormatFloat(c.pic, v, fs), c.picOut) << c.text;
    EXPECT_EQ(Format(c.fmt, fs, {v}), c.fmtOut) << c.text;
  }
  // Format keeps 18 digits, so the error of a double shows there.
  EXPECT_EQ(Format("%.2f", fs, {Extended(1.005)}), "1.00");
  // At 15 digits the same double reads 1.00500000000000, a tie that goes up.
  EXPECT_EQ(FormatFloat("0.00", 1.005, fs), "1.01");
}

TEST(FormatFloat, DecimalComma) {
  const TFormatSettings fs = Comma();
  EXPECT_EQ(FormatFloat("0.000", 25.4, fs), "25,400");
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, fs), "1.234,50");
  // This is a reference to the shared settings, so the assignment below changes the calls that
  // pass none.
  TFormatSettings& global = FormatSettings();
  const TFormatSettings saved = global;
  global = Comma();
  EXPECT_EQ(FormatFloat("0.000", 25.4), "25,400");
  EXPECT_EQ(FloatToStr(0.5), "0,5");
  EXPECT_EQ(Format("%.3f", {Extended(25.4)}), "25,400");
  EXPECT_EQ(StrToFloat("1,5"), 1.5L);
  // The point is the thousands separator now, but grouping is not accepted when reading.
  EXPECT_THROW(StrToFloat("1.5"), EConvertError);
  // Without this, later tests in the same process would print and read decimal commas.
  global = saved;
  EXPECT_EQ(FormatFloat("0.000", 25.4), "25.400");
}

TEST(FloatToStr, FifteenSignificantDigits) {
  // The notation is chosen after rounding to 15 digits. 99999999999999.99 becomes 100000000000000,
  // which has 15 digits and stays plain, while 999999999999999.9 becomes a 16 digit number and
  // prints as 1E15. Small values turn to an exponent below 0.0001. Negative zero loses its sign.
  struct Case {
    long double v;
    const char* s;
  } cases[] = {
      {0.1, "0.1"},
      {1e20L, "1E20"},
      {1.5e-7L, "1.5E-7"},
      {100, "100"},
      {-0.5, "-0.5"},
      {1.0L / 3, "0.333333333333333"},
      {1.0 / 3, "0.333333333333333"},
      {2.0L / 3, "0.666666666666667"},
      {0, "0"},
      {-0.0L, "0"},
      {1e15L, "1E15"},
      {123456789012345.0L, "123456789012345"},
      {1234567890123456.0L, "1.23456789012346E15"},
      {0.0001L, "0.0001"},
      {0.00001L, "1E-5"},
      {0.000442615029219009L, "0.000442615029219009"},
      {0.0000442615029219009L, "4.42615029219009E-5"},
      {0.0000099L, "9.9E-6"},
      {1234567890.123456789L, "1234567890.12346"},
      {1e100L, "1E100"},
      {-1.25e-300L, "-1.25E-300"},
      {25.4, "25.4"},
      {0.3, "0.3"},
      {1.23456, "1.23456"},
      {99999999999999.99L, "100000000000000"},
      {9999999999999.99L, "9999999999999.99"},
      {999999999999999.9L, "1E15"},
  };
  // The cast is there for the failure message alone; the long double itself is tested.
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.v), c.s) << static_cast<double>(c.v);
  EXPECT_EQ(FloatToStr(std::numeric_limits<long double>::quiet_NaN()), "NAN");
  EXPECT_EQ(FloatToStr(-std::numeric_limits<long double>::infinity()), "-INF");
  // 3.645E-4951 is the smallest value of the 80-bit long double, so this line ties the test to
  // platforms that have that type.
  EXPECT_EQ(FloatToStr(std::numeric_limits<long double>::denorm_min()).substr(0, 5), "3.645");
  // Unlike FormatFloat, this does not shorten to 15 digits first, so the double just below 1.005
  // goes down.
  EXPECT_EQ(FloatToStrFixed(1.005, 2), "1.00");
  EXPECT_EQ(FloatToStrFixed(-3.14159, 3), "-3.142");
  EXPECT_EQ(FloatToStrFixed(7, 0), "7");
}

TEST(Format, Conversions) {
  // A precision pads integers with zeros: -5 under "%.3d" gives -005. "%x" and "%u" show -1 as 32
  // bits although the argument has 64. After an indexed item the next plain one goes on from
  // there: "%0:s %s" takes arguments 0 and 1. A "*" takes its width or precision from the
  // arguments, before the value.
  struct Case {
    const char* fmt;
    // An initializer_list merely points at its items. They live as long as cases because the
    // structs are brace initialised aggregates; a constructor taking the list would leave it
    // dangling.
    std::initializer_list<TVarRec> args;
    const char* out;
  } cases[] = {
      {"%d", {Int64(42)}, "42"},
      {"%5d|%-5d|", {Int64(-7), Int64(3)}, "   -7|3    |"},
      {"%.3d", {Int64(-5)}, "-005"},
      {"%x %.4x", {Int64(255), Int64(10)}, "FF 000A"},
      {"%x", {Int64(-1)}, "FFFFFFFF"},
      {"%u", {Int64(-1)}, "4294967295"},
      {"%s|%5s|%-5s|%.2s", {std::string("abc"), std::string("ab"), std::string("ab"), std::string("xyz")},
       "abc|   ab|ab   |xy"},
      {"%f", {Extended(1.5)}, "1.50"},
      {"%1.3f", {Extended(1.2345)}, "1.234"},   // binary 1.23449999...
      {"%1.3f", {Extended(1.2345L)}, "1.235"},  // the long double is just above the tie
      {"%.3f", {Extended(-0.0004)}, "0.000"},
      {"%.2f", {Extended(0.125)}, "0.13"},
      {"%.0f", {Extended(2.5)}, "3"},
      {"%8.3f", {Extended(-25.4)}, " -25.400"},
      {"%.20f", {Extended(0.5)}, "0.50000000000000000000"},
      {"%.3f", {Int64(2)}, "2.000"},
      {"%e", {Extended(1.5)}, "1.50000000000000E+000"},
      {"%.3e", {Extended(-12345.0)}, "-1.23E+004"},
      {"%g", {Extended(0.1)}, "0.1"},
      {"%g", {Extended(1e20)}, "1E20"},
      {"%n", {Extended(1234567.891)}, "1,234,567.89"},
      {"%.0n", {Extended(-1234.5)}, "-1,235"},
      {"%1:s %0:s %s", {std::string("a"), std::string("b")}, "b a b"},
      {"%*d|%-*d|%.*f", {Int64(4), Int64(9), Int64(3), Int64(1), Int64(2), Extended(3.14159)},
       "   9|1  |3.14"},
      {"100%% %s", {std::string("x")}, "100% x"},
      {"%d=%f %f %f %f", {Int64(3), Extended(1.5), Extended(2), Extended(3), Extended(4)},
       "3=1.50 2.00 3.00 4.00"},
      {"no args", {}, "no args"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.fmt, c.args), c.out) << c.fmt;
}

TEST(Format, BadFormatsRaise) {
  try {
    // Arguments are not converted to fit: "%d" refuses a float even though "%f" accepts an
    // integer. The message quotes the whole format string.
    Format("%d", {Extended(1.5)});
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Format '%d' invalid or incompatible with argument");
  }
  try {
    // Running out of arguments has its own message, distinct from that of a wrong type.
    Format("%d %d", {Int64(1)});
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "No argument for format '%d %d'");
  }
  EXPECT_THROW(Format("%s", {Int64(1)}), EConvertError);
  EXPECT_THROW(Format("%f", {std::string("1")}), EConvertError);
  EXPECT_THROW(Format("abc %", {}), EConvertError);
  EXPECT_THROW(Format("%q", {Int64(1)}), EConvertError);
  // An absurd width is refused instead of being padded out to a giant string.
  EXPECT_THROW(Format("%999999999d", {Int64(1)}), EConvertError);
}

TEST(StrToFloat, AcceptsAndRejects) {
  // Blanks around the number are skipped. An exponent too small gives 0, while one too large is
  // refused in the list below. The "-0" case compares equal to 0, so it does not check the sign.
  struct Ok {
    const char* s;
    long double v;
  } ok[] = {{"1.5", 1.5L},      {" -2.25 ", -2.25L}, {"+3", 3},       {"1e3", 1000},
            {"1.5E-7", 1.5e-7L}, {".5", 0.5L},       {"5.", 5},       {"25.4", 25.4L},
            {"1e-99999", 0},     {"0.1", 0.1L},      {"-0", -0.0L}};
  for (const auto& c : ok) {
    // None of the expected values is -1, so a result that was not written shows up.
    Extended v = -1;
    EXPECT_TRUE(TryStrToFloat(c.s, v)) << c.s;
    EXPECT_EQ(v, c.v) << c.s;
    EXPECT_EQ(StrToFloat(c.s), c.v) << c.s;
  }
  // The C library's strtold would take "0x10", "inf" and "nan", and would stop quietly after the
  // valid part of "1.5x"; here the whole text has to be a decimal number.
  for (const char* bad : {"", " ", "abc", "1,5", "1.5x", "1e", "1e+", "--1", ".", "1 2", "1e99999",
                          "0x10", "inf", "nan", "1.2.3"}) {
    Extended v = 7;
    EXPECT_FALSE(TryStrToFloat(bad, v)) << bad;
    // A failed try leaves the caller's variable alone, so a default set beforehand survives.
    EXPECT_EQ(v, 7) << bad;
    EXPECT_EQ(StrToFloatDef(bad, 9), 9) << bad;
  }
  try {
    StrToFloat("12a");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'12a' is not a valid floating point value");
  }
  // Text and number agree both ways for the values settings hold.
  for (long double v : {25.4L, 0.001L, 1234.5678L, -0.1L}) EXPECT_EQ(StrToFloat(FormatFloat("0.####", v)), v);
}

TEST(StrToInt, DecimalAndHex) {
  // Hex digits give the bit pattern: $FFFFFFFF fills 32 bits and reads as -1, whereas $1FFFFFFFF
  // needs 33 and is refused. Decimal text must lie within the signed range. A leading blank is
  // allowed but a trailing one is not, unlike in StrToFloat.
  struct Ok {
    const char* s;
    Integer v;
  } ok[] = {{"42", 42},         {"-42", -42},           {" 7", 7},          {"$FF", 255},
            {"0x1f", 31},       {"$FFFFFFFF", -1},      {"2147483647", INT32_MAX},
            {"-2147483648", INT32_MIN}, {"+5", 5},     {"-$10", -16}};
  for (const auto& c : ok) EXPECT_EQ(StrToInt(c.s), c.v) << c.s;
  for (const char* bad : {"", "x", "12 ", "1.0", "2147483648", "-2147483649", "$", "$1FFFFFFFF",
                          "0x", "1e3"}) {
    Integer v = 3;
    EXPECT_FALSE(TryStrToInt(bad, v)) << bad;
    EXPECT_EQ(StrToIntDef(bad, -9), -9) << bad;
  }
  try {
    StrToInt("x");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'x' is not a valid integer value");
  }
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
  // One above the largest 64-bit value raises rather than wrapping to the negative end.
  EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
  EXPECT_EQ(IntToStr(-123), "-123");
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  // The second argument is a minimum width, so the eight digits of -1 are not cut to two.
  EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
}

TEST(Strings, Helpers) {
  // UpperCase changes the ASCII letters and leaves \xE4 as it is; the Ansi version below maps the
  // Windows-1252 letters too.
  EXPECT_EQ(UpperCase("abc\xE4"), "ABC\xE4");
  // The literal is split after \xDF because the "e" would otherwise be read as a further hex
  // digit. \xDF has no capital in this code page and stays, while \xFF and \x9A have theirs far
  // from the usual distance of 0x20.
  EXPECT_EQ(AnsiUpperCase("stra\xDF" "e \xE4\xF6\xFC\xFF\x9A"), "STRA\xDF" "E \xC4\xD6\xDC\x9F\x8A");
  // \xD7 is the multiplication sign; shifting it by 0x20 like the letters would turn it into the
  // division sign.
  EXPECT_EQ(AnsiLowerCase("\xC4\xD6\xDC\xD7"), "\xE4\xF6\xFC\xD7");
  EXPECT_EQ(LowerCase("ABC\xC4"), "abc\xC4");
  EXPECT_EQ(CompareText("abc", "ABC"), 0);
  EXPECT_LT(CompareText("abc", "abd"), 0);
  EXPECT_GT(CompareText("abcd", "ABC"), 0);
  EXPECT_TRUE(SameText("Section", "SECTION"));
  EXPECT_FALSE(SameText("a", "a "));
  EXPECT_EQ(Trim("\t x y \r\n"), "x y");
  EXPECT_EQ(TrimLeft("  x "), "x ");
  EXPECT_EQ(TrimRight("  x "), "  x");
  EXPECT_EQ(Pos("b", "abcb"), 2);
  // Positions count from 1, which leaves 0 free for "not found"; an empty search text counts as
  // not found.
  EXPECT_EQ(Pos("z", "abc"), 0);
  EXPECT_EQ(Pos("", "abc"), 0);
  EXPECT_EQ(Copy("abcdef", 2, 3), "bcd");
  // A start below 1 is moved to 1 without shortening the count, so two characters come back.
  EXPECT_EQ(Copy("abcdef", 0, 2), "ab");
  EXPECT_EQ(Copy("abcdef", 5, 100), "ef");
  EXPECT_EQ(Copy("abcdef", 7, 1), "");
  EXPECT_EQ(Copy("abcdef", 2, -1), "");
  EXPECT_EQ(StringReplaceAll("a.b.c", ".", "::"), "a::b::c");
  EXPECT_EQ(StringReplaceAll("aXbxc", "x", "-", true), "a-b-c");
  // The search goes on behind the inserted text: the first "aa" becomes "a" and the last "a" is
  // left, giving "aa". Scanning the result again would shrink it to "a".
  EXPECT_EQ(StringReplaceAll("aaa", "aa", "a"), "aa");
  // An empty search text matches nothing, which also keeps the loop from standing still.
  EXPECT_EQ(StringReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
}

TEST(Strings, FileNames) {
  EXPECT_EQ(ExtractFilePath("C:\\Kel\\mora\\a.ini"), "C:\\Kel\\mora\\");
  EXPECT_EQ(ExtractFilePath("/opt/k/a.ini"), "/opt/k/");
  // The colon of a drive ends the path as a slash does, so path and name still join to the full
  // text.
  EXPECT_EQ(ExtractFilePath("C:a.ini"), "C:");
  EXPECT_EQ(ExtractFilePath("a.ini"), "");
  EXPECT_EQ(ExtractFileName("C:\\Kel/a.b.ini"), "a.b.ini");
  EXPECT_EQ(ExtractFileExt("C:\\Kel\\a.b.ini"), ".ini");
  // A dot counts as an extension only behind the last delimiter.
  EXPECT_EQ(ExtractFileExt("C:\\Kel.d\\a"), "");
  EXPECT_EQ(ChangeFileExt("C:\\x\\a.ldf", ".bak"), "C:\\x\\a.bak");
  EXPECT_EQ(ChangeFileExt("C:\\x.d\\a", ".ini"), "C:\\x.d\\a.ini");
  EXPECT_EQ(ChangeFileExt("a.ldf", ""), "a");
  EXPECT_EQ(WithDefaultExt("C:\\x.d\\User", ".PAL"), "C:\\x.d\\User.PAL");
  EXPECT_EQ(WithDefaultExt("User.cfg", ".PAL"), "User.cfg");
  // An empty name stays empty, so "no file chosen" does not turn into a file called ".PAL".
  EXPECT_EQ(WithDefaultExt("", ".PAL"), "");
  EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\x"), "C:\\x\\");
  // The delimiter follows the one the path already uses; "x" below has none and gets a backslash.
  EXPECT_EQ(IncludeTrailingPathDelimiter("/opt/x"), "/opt/x/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/opt/x/"), "/opt/x/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("x"), "x\\");
}

TEST(Strings, ReplaceFileExtKeepsTheCaseOfAnEqualExtension) {
  // The extensions are compared without regard to case, and a match returns the name as typed,
  // which matters on file systems where "panel1.ldf" and "panel1.LDF" are two files. Only the last
  // extension is replaced, so "teil.ldf.bak" keeps its inner ".ldf".
  struct {
    const char* Name;
    const char* Ext;
    const char* Expected;
  } const Cases[] = {
      {"/tmp/kl/panel1.ldf", ".LDF", "/tmp/kl/panel1.ldf"},   // as typed
      {"/tmp/kl/Panel1.Ldf", ".LDF", "/tmp/kl/Panel1.Ldf"},
      {"/tmp/kl/panel1.dxf", ".DXF", "/tmp/kl/panel1.dxf"},
      {"/tmp/kl/panel1.dxf", ".LDF", "/tmp/kl/panel1.LDF"},   // another kind: the given one
      {"/tmp/kl/panel1.LDF", ".DXF", "/tmp/kl/panel1.DXF"},
      {"/tmp/kl/panel1", ".LDF", "/tmp/kl/panel1.LDF"},       // none: added
      {"/tmp/k.d/panel1", ".LDF", "/tmp/k.d/panel1.LDF"},     // a dot in a folder is no extension
      {"C:\\Ablage\\teil.ldf", ".ldf", "C:\\Ablage\\teil.ldf"},
      {"teil.ldf.bak", ".LDF", "teil.ldf.LDF"},
  };
  for (const auto& C : Cases) EXPECT_EQ(ReplaceFileExt(C.Name, C.Ext), C.Expected) << C.Name;
}

TEST(Strings, Win1252AndUtf8) {
  std::string all;
  // The range includes bytes such as \x81 to which Windows-1252 assigns no character; they too
  // need a UTF-8 form that maps back.
  for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
  EXPECT_EQ(Utf8ToWin1252(Win1252ToUtf8(all)), all);  // every byte survives
  // One byte becomes two or three: \xE4 takes two, the euro sign \x80 three and \x9F two.
  EXPECT_EQ(Win1252ToUtf8("\xE4\x80\x9F"), "\xC3\xA4\xE2\x82\xAC\xC5\xB8");
  EXPECT_EQ(Utf8ToWin1252("\xC3\xA4\xE2\x82\xAC"), "\xE4\x80");
  // There is one "?" for each character, not for each byte: the first has three bytes and the
  // second four.
  EXPECT_EQ(Utf8ToWin1252("\xE4\xB8\xAD|\xF0\x9F\x98\x80|"), "?|?|");  // unmappable
  EXPECT_EQ(Utf8ToWin1252("a\xC3"), "a?");                            // cut short
  // The two bytes would spell "/" in a longer form than UTF-8 allows. They are not decoded, and
  // each is replaced on its own.
  EXPECT_EQ(Utf8ToWin1252("\xC0\xAF"), "??");                         // overlong
}

}  // namespace
}  // namespace kl
