#include "geometry/FastIni.h"

#include <map>
#include "geometry/GlobUtil.h"
#include "platform/Paths.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {

// The shared files by upper-cased name. Kept to the very end of the program
// (never destroyed), so an INI object that outlives the static destructors
// still finds its content; the OS frees it unwritten.
std::map<std::string, std::unique_ptr<TMemIniFile>>& SharedIniFiles() {
  static auto* files = new std::map<std::string, std::unique_ptr<TMemIniFile>>;
  return *files;
}

}  // namespace

// ---------------------------------------------------------------- TFastInifile

TFastInifile::TFastInifile(const std::string& FileName) : TCustomIniFile(FileName) {
  if (!this->FileName.empty() && ExtractFileExt(this->FileName).empty()) this->FileName += ".INI";
  // The upper-cased name only identifies the shared content; the disk is
  // always reached by the name as it was given.
  const std::string key = AnsiUpperCase(this->FileName);
  auto& files = SharedIniFiles();
  auto it = files.find(key);
  if (it == files.end()) {
    auto file = std::make_unique<TMemIniFile>(this->FileName);
    file->NewKeysAtSectionEnd = true;
    it = files.emplace(key, std::move(file)).first;
  }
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
    LogException("Cannot write file \"" + NameAsText(FileName) + "\"");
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
