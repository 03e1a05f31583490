#include "platform/IniFiles.h"

#include "platform/Paths.h"
#include "platform/StringList.h"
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

Double TCustomIniFile::ReadDouble(const std::string& Section, const std::string& Ident, Double Default) {
  const Extended value = ReadFloat(Section, Ident, Default);
  return FitsDouble(value) ? static_cast<Double>(value) : Default;
}

void TCustomIniFile::WriteFloat(const std::string& Section, const std::string& Ident,
                                Extended Value) {
  WriteString(Section, Ident, FloatToStr(Value));
}

namespace {

bool IsSectionHeader(const std::string& Line) {
  return Line.size() >= 2 && Line.front() == '[' && Line.back() == ']';
}

}  // namespace

// ---------------------------------------------------------------- TMemIniFile

TMemIniFile::TMemIniFile(const std::string& FileName) : TCustomIniFile(FileName) {
  LoadValues();
}

TMemIniFile::TSection* TMemIniFile::FindSection(const std::string& Name) {
  for (TSection& s : FSections)
    if (SameText(s.Name, Name)) return &s;
  return nullptr;
}

int TMemIniFile::FindLine(const TSection& S, const std::string& Ident) {
  for (std::size_t i = 0; i < S.Lines.size(); ++i) {
    const std::string& line = S.Lines[i];
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos && eq == Ident.size() &&
        SameText(line.substr(0, eq), Ident))
      return static_cast<int>(i);
  }
  return -1;
}

std::string TMemIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                    const std::string& Default) {
  TSection* s = FindSection(Section);
  if (!s) return Default;
  const int i = FindLine(*s, Ident);
  if (i < 0) return Default;
  const std::string& line = s->Lines[static_cast<std::size_t>(i)];
  return line.substr(line.find('=') + 1);
}

void TMemIniFile::WriteString(const std::string& Section, const std::string& Ident,
                              const std::string& Value) {
  const std::string line = Ident + "=" + Value;
  TSection* s = FindSection(Section);
  if (!s) {
    AddSection(Section);
    s = &FSections.back();
  }
  const int i = FindLine(*s, Ident);
  if (i >= 0) {
    s->Lines[static_cast<std::size_t>(i)] = line;
    return;
  }
  if (NewKeysAtSectionEnd) {
    // After the section's empty lines: the lines already in the file stay
    // where they were.
    s->Lines.push_back(line);
    return;
  }
  // After the section's last non-empty line, so the empty line that
  // separates it from the next section stays at its end.
  auto pos = s->Lines.end();
  while (pos != s->Lines.begin() && (pos - 1)->empty()) --pos;
  s->Lines.insert(pos, line);
}

Extended TMemIniFile::ReadFloat(const std::string& Section, const std::string& Ident,
                                Extended Default) {
  const std::string text = ReadString(Section, Ident, "");
  Extended value = Default;
  if (text.empty() || !TryStrToFloat(text, value, InvariantFormat())) return Default;
  return value;
}

void TMemIniFile::WriteFloat(const std::string& Section, const std::string& Ident,
                             Extended Value) {
  WriteString(Section, Ident, FormatFloat("0.###", Value, InvariantFormat()));
}

void TMemIniFile::ReadSection(const std::string& Section, TStringList& Strings) {
  Strings.Clear();
  TSection* s = FindSection(Section);
  if (!s) return;
  for (const std::string& line : s->Lines) {
    const std::size_t eq = line.find('=');
    Strings.Add(eq == std::string::npos ? std::string() : line.substr(0, eq));
  }
}

void TMemIniFile::ReadSections(TStringList& Strings) {
  Strings.Clear();
  for (const TSection& s : FSections) Strings.Add(s.Name);
}

void TMemIniFile::ReadSectionValues(const std::string& Section, TStringList& Strings) {
  Strings.Clear();
  TSection* s = FindSection(Section);
  if (!s) return;
  for (const std::string& line : s->Lines) Strings.Add(line);
}

void TMemIniFile::EraseSection(const std::string& Section) {
  for (auto it = FSections.begin(); it != FSections.end(); ++it)
    if (SameText(it->Name, Section)) {
      FSections.erase(it);
      return;
    }
}

void TMemIniFile::DeleteKey(const std::string& Section, const std::string& Ident) {
  TSection* s = FindSection(Section);
  if (!s) return;
  const int i = FindLine(*s, Ident);
  if (i >= 0) s->Lines.erase(s->Lines.begin() + i);
}

void TMemIniFile::UpdateFile() {
  // A file without a name lives in memory only.
  if (FileName.empty()) return;
  TStringList lines;
  GetStrings(lines);
  lines.SaveToFile(ResolvePath(FileName));
}

void TMemIniFile::LoadValues() {
  if (!FileName.empty() && FileExists(FileName)) {
    TStringList lines;
    lines.LoadFromFile(ResolvePath(FileName));
    SetStrings(lines);
  } else {
    Clear();
  }
}

void TMemIniFile::SetStrings(const TStringList& Lines) {
  Clear();
  for (const std::string& line : Lines) {
    if (IsSectionHeader(line))
      AddSection(line.substr(1, line.size() - 2));
    else if (FSections.empty())
      FHeader.push_back(line);
    else
      FSections.back().Lines.push_back(line);
  }
}

void TMemIniFile::GetStrings(TStringList& Lines) const {
  Lines.Clear();
  for (const std::string& line : FHeader) Lines.Add(line);
  for (const TSection& s : FSections) {
    Lines.Add("[" + s.Name + "]");
    for (const std::string& line : s.Lines) Lines.Add(line);
    if (!s.Lines.empty() && !s.Lines.back().empty()) Lines.Add("");
  }
}

void TMemIniFile::Clear() {
  FHeader.clear();
  FSections.clear();
}

void TMemIniFile::AddSection(const std::string& Name) { FSections.push_back(TSection{Name, {}}); }

}  // namespace kl
