#include "geometry/FastIni.h"

#include <map>
#include "geometry/GlobUtil.h"
#include "platform/Paths.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {

bool IsSectionHeader(const std::string& Line) {
  return Line.size() >= 2 && Line.front() == '[' && Line.back() == ']';
}

// The shared files by upper-cased name. Kept to the very end of the program
// (never destroyed), so an INI object that outlives the static destructors
// still finds its content; the OS frees it unwritten.
std::map<std::string, std::unique_ptr<TMemIniFile>>& SharedIniFiles() {
  static auto* files = new std::map<std::string, std::unique_ptr<TMemIniFile>>;
  return *files;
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
  // A new entry goes at the end of the section, after its empty lines, so
  // the lines already in the file stay where they were.
  s->Lines.push_back(line);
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
  // Replacing the file through a temporary would pass over a read-only file.
  if (IsFileReadOnly(FileName))
    throw EFOpenError("Cannot create file \"" + FileName + "\". The file is read-only");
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

// ---------------------------------------------------------------- TFastInifile

TFastInifile::TFastInifile(const std::string& FileName) : TCustomIniFile(FileName) {
  if (!this->FileName.empty() && ExtractFileExt(this->FileName).empty()) this->FileName += ".INI";
  // The upper-cased name only identifies the shared content; the disk is
  // always reached by the name as it was given.
  const std::string key = AnsiUpperCase(this->FileName);
  auto& files = SharedIniFiles();
  auto it = files.find(key);
  if (it == files.end()) it = files.emplace(key, std::make_unique<TMemIniFile>(this->FileName)).first;
  FInner = it->second.get();
}

TFastInifile::~TFastInifile() {
  if (!FChangePending) return;
  // Runs at shut-down too: a file that cannot be written is logged, not fatal.
  try {
    UpdateFile();
  } catch (const std::exception& e) {
    LogException(e.what());
  } catch (...) {
    LogException("Cannot write file \"" + FileName + "\"");
  }
}

std::string TFastInifile::ReadString(const std::string& Section, const std::string& Ident,
                                     const std::string& Default) {
  return FInner->ReadString(Section, Ident, Default);
}

void TFastInifile::Written() {
  // Marked before writing, so content that failed to reach the disk is
  // tried again later instead of being dropped.
  FChangePending = true;
  if (FUpdateCount < 1) UpdateFile();
}

void TFastInifile::WriteString(const std::string& Section, const std::string& Ident,
                               const std::string& Value) {
  FInner->WriteString(Section, Ident, Value);
  Written();
}

Extended TFastInifile::ReadFloat(const std::string& Section, const std::string& Ident,
                                 Extended Default) {
  return FInner->ReadFloat(Section, Ident, Default);
}

void TFastInifile::WriteFloat(const std::string& Section, const std::string& Ident,
                              Extended Value) {
  WriteString(Section, Ident, FormatFloat("0.###", Value, InvariantFormat()));
}

void TFastInifile::ReadSection(const std::string& Section, TStringList& Strings) {
  FInner->ReadSection(Section, Strings);
}

void TFastInifile::ReadSections(TStringList& Strings) { FInner->ReadSections(Strings); }

void TFastInifile::ReadSectionValues(const std::string& Section, TStringList& Strings) {
  FInner->ReadSectionValues(Section, Strings);
}

void TFastInifile::EraseSection(const std::string& Section) {
  FInner->EraseSection(Section);
  FChangePending = true;
}

void TFastInifile::DeleteKey(const std::string& Section, const std::string& Ident) {
  FInner->DeleteKey(Section, Ident);
  FChangePending = true;
}

void TFastInifile::UpdateFile() {
  // All objects on one name write the one shared content to one file: the
  // name under which it was first opened.
  FInner->UpdateFile();
  FChangePending = false;
}

void TFastInifile::BeginUpdate() { ++FUpdateCount; }

void TFastInifile::EndUpdate() {
  --FUpdateCount;
  if (FUpdateCount == 0 && FChangePending) UpdateFile();
}

void TFastInifile::Reload() {
  if (FChangePending) UpdateFile();
  FInner->LoadValues();
}

}  // namespace kl
