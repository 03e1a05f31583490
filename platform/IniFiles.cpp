#include "platform/IniFiles.h"

#include "platform/SysUtils.h"

namespace kl {

bool TCustomIniFile::SectionExists(const std::string& Section) {
  TStringList keys;
  ReadSection(Section, keys);
  return keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(const std::string& Section, const std::string& Ident) {
  TStringList keys;
  ReadSection(Section, keys);
  return keys.IndexOf(Ident) >= 0;
}

Integer TCustomIniFile::ReadInteger(const std::string& Section, const std::string& Ident,
                                    Integer Default) {
  std::string text = ReadString(Section, Ident, "");
  // "0x1F" is read like "$1F".
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text = "$" + text.substr(2);
  return StrToIntDef(text, Default);
}

void TCustomIniFile::WriteInteger(const std::string& Section, const std::string& Ident,
                                  Integer Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

bool TCustomIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

Extended TCustomIniFile::ReadFloat(const std::string& Section, const std::string& Ident,
                                   Extended Default) {
  const std::string text = ReadString(Section, Ident, "");
  Extended value = Default;
  if (text.empty() || !TryStrToFloat(text, value)) return Default;
  return value;
}

void TCustomIniFile::WriteFloat(const std::string& Section, const std::string& Ident,
                                Extended Value) {
  WriteString(Section, Ident, FloatToStr(Value));
}

}  // namespace kl
