// Delphi-compatible text helpers and number text. Number text never uses the
// C locale: the separators below are process-wide settings.
#pragma once
#include <initializer_list>
#include <string>
#include <variant>
#include "platform/Types.h"

namespace kl {

struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  char ListSeparator = ',';
};
// The process-wide settings (Delphi's globals); starts with ".", ",", ",".
TFormatSettings& FormatSettings();
// Fixed settings for numbers that files and scripts store: ".", ",", ",",
// whatever the process-wide settings are.
const TFormatSettings& InvariantFormat();

// One argument of Format: integer, real or text.
using TVarRec = std::variant<Int64, Extended, std::string>;

// Delphi Format: %d %u %x %s %f %e %g %n %m %p-less subset with index, width,
// precision and "-" (left justify); "%%" is a percent sign. %f without a
// precision gives 2 decimals. Raises EConvertError on a bad format or argument.
std::string Format(const std::string& fmt, std::initializer_list<TVarRec> args);
std::string Format(const std::string& fmt, const TFormatSettings& fs,
                   std::initializer_list<TVarRec> args);

// Delphi FormatFloat pictures: "0", "#", ".", ",", "E+"/"E-", ";" sections,
// quoted literals.
std::string FormatFloat(const std::string& picture, Extended value);
std::string FormatFloat(const std::string& picture, Extended value, const TFormatSettings& fs);

// Delphi FloatToStr: shortest general form with 15 significant digits.
std::string FloatToStr(Extended value);
std::string FloatToStr(Extended value, const TFormatSettings& fs);
// Delphi FloatToStrF(ffFixed, 18, digits).
std::string FloatToStrFixed(Extended value, int digits);

// Text to number with the settable decimal separator; leading/trailing
// blanks allowed. StrToFloat raises EConvertError ("'x' is not a valid
// floating point value").
Extended StrToFloat(const std::string& s);
Extended StrToFloat(const std::string& s, const TFormatSettings& fs);
bool TryStrToFloat(const std::string& s, Extended& value);
bool TryStrToFloat(const std::string& s, Extended& value, const TFormatSettings& fs);
Extended StrToFloatDef(const std::string& s, Extended def);

// True when V narrowed to a Double (a 64-bit real) is a finite number. An
// Extended holds numbers up to about 1e4932: 1e999 is one, but as a Double
// it is an infinity, which no stored document may hold.
bool FitsDouble(Extended V);

// Decimal or "$hex"; raises EConvertError ("'x' is not a valid integer value").
Integer StrToInt(const std::string& s);
bool TryStrToInt(const std::string& s, Integer& value);
Integer StrToIntDef(const std::string& s, Integer def);
Int64 StrToInt64(const std::string& s);
std::string IntToStr(Int64 v);
std::string IntToHex(Int64 v, int digits);

// ASCII case mapping as the runtime's UpperCase/LowerCase did.
std::string UpperCase(const std::string& s);
std::string LowerCase(const std::string& s);
// Windows-1252 aware upper case (AnsiUpperCase) for names that hold umlauts.
std::string AnsiUpperCase(const std::string& s);
std::string AnsiLowerCase(const std::string& s);
int CompareText(const std::string& a, const std::string& b);  // case-insensitive
bool SameText(const std::string& a, const std::string& b);
std::string Trim(const std::string& s);       // drops chars <= ' ' at both ends
std::string TrimLeft(const std::string& s);
std::string TrimRight(const std::string& s);
// 1-based position of sub in s, 0 when absent.
int Pos(const std::string& sub, const std::string& s);
// 1-based Copy(s, index, count), clamped as Delphi does.
std::string Copy(const std::string& s, int index, int count);
std::string StringReplaceAll(const std::string& s, const std::string& from, const std::string& to,
                             bool ignoreCase = false);
std::string QuotedStr(const std::string& s);

// File name parts; both "\" and "/" separate, a drive "C:" counts as a path.
std::string ExtractFilePath(const std::string& fileName);   // with trailing separator
std::string ExtractFileName(const std::string& fileName);
std::string ExtractFileExt(const std::string& fileName);    // with the dot
std::string ChangeFileExt(const std::string& fileName, const std::string& ext);
// fileName with ext (with the dot) appended when it has no extension of its
// own; the empty name stays empty.
std::string WithDefaultExt(const std::string& fileName, const std::string& ext);
// fileName with its extension replaced by ext (with the dot; appended when it
// has none), except that an extension already equal to ext in another case
// stays as written: names are case-sensitive on disk, and the file a user
// typed as "panel1.ldf" must be found under that name.
std::string ReplaceFileExt(const std::string& fileName, const std::string& ext);
std::string IncludeTrailingPathDelimiter(const std::string& path);  // keeps the path's style, "\" when none

// Windows-1252 <-> UTF-8 at the Qt boundary and for file names.
std::string Win1252ToUtf8(const std::string& s);
std::string Utf8ToWin1252(const std::string& s);  // unmappable code points become '?'
// The system's text for an error number, as the program writes its texts
// (the system gives it in the locale's language, as UTF-8).
std::string SystemErrorText(int err);

}  // namespace kl
