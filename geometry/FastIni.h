// INI files held once per process and written through. The in-memory form
// keeps every line of the file: lines before the first section, comments
// and empty lines survive a write.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "platform/IniFiles.h"
#include "platform/Types.h"

namespace kl {

class TStringList;

// The in-memory file. Sections keep their lines verbatim; section and entry
// names compare without case; the first of equal names wins.
class TMemIniFile : public TCustomIniFile {
public:
  explicit TMemIniFile(const std::string& FileName);
  ~TMemIniFile() override = default;
  TMemIniFile(const TMemIniFile&) = delete;
  TMemIniFile& operator=(const TMemIniFile&) = delete;

  std::string ReadString(const std::string& Section, const std::string& Ident,
                         const std::string& Default) override;
  void WriteString(const std::string& Section, const std::string& Ident,
                   const std::string& Value) override;
  // "." is the decimal separator whatever the locale; malformed text gives
  // Default. Writing uses "0.###".
  Extended ReadFloat(const std::string& Section, const std::string& Ident,
                     Extended Default) override;
  void WriteFloat(const std::string& Section, const std::string& Ident, Extended Value) override;
  void ReadSection(const std::string& Section, TStringList& Strings) override;
  void ReadSections(TStringList& Strings) override;
  void ReadSectionValues(const std::string& Section, TStringList& Strings) override;
  void EraseSection(const std::string& Section) override;
  void DeleteKey(const std::string& Section, const std::string& Ident) override;
  // Writes the whole content to FileName (a temporary file, then renamed).
  void UpdateFile() override;

  // Reads the file when the name is not empty and the file exists, else
  // empties the content.
  void LoadValues();
  void SetStrings(const TStringList& Lines);
  void GetStrings(TStringList& Lines) const;
  void Clear();
  void AddSection(const std::string& Name);

  const std::vector<std::string>& Header() const { return FHeader; }

private:
  struct TSection {
    std::string Name;
    std::vector<std::string> Lines;
  };
  TSection* FindSection(const std::string& Name);
  static int FindLine(const TSection& S, const std::string& Ident);

  std::vector<std::string> FHeader;
  std::vector<TSection> FSections;
};

// An INI file whose content all objects on the same name share. Reads never
// touch the disk after the first opening; writes go to disk at once, or once
// at the end of an update bracket.
class TFastInifile : public TCustomIniFile {
public:
  // A name without extension gets ".INI". The upper-cased name is the
  // sharing key; the file itself is opened by the name as given.
  explicit TFastInifile(const std::string& FileName);
  // Writes what this object held back; a failure goes to the exception log.
  ~TFastInifile() override;
  TFastInifile(const TFastInifile&) = delete;
  TFastInifile& operator=(const TFastInifile&) = delete;

  std::string ReadString(const std::string& Section, const std::string& Ident,
                         const std::string& Default) override;
  void WriteString(const std::string& Section, const std::string& Ident,
                   const std::string& Value) override;
  Extended ReadFloat(const std::string& Section, const std::string& Ident,
                     Extended Default) override;
  void WriteFloat(const std::string& Section, const std::string& Ident, Extended Value) override;
  void ReadSection(const std::string& Section, TStringList& Strings) override;
  void ReadSections(TStringList& Strings) override;
  void ReadSectionValues(const std::string& Section, TStringList& Strings) override;
  // Erasing and deleting mark the file changed; they reach the disk with the
  // next write, UpdateFile, EndUpdate or the destruction of this object.
  void EraseSection(const std::string& Section) override;
  void DeleteKey(const std::string& Section, const std::string& Ident) override;
  void UpdateFile() override;

  void BeginUpdate();
  void EndUpdate();
  // Writes pending changes, then rereads the shared content from disk.
  void Reload();

  TMemIniFile* Inner() const { return FInner; }
  bool ChangePending() const { return FChangePending; }
  Integer UpdateCount() const { return FUpdateCount; }

private:
  void Written();

  TMemIniFile* FInner = nullptr;
  bool FChangePending = false;
  Integer FUpdateCount = 0;
};

}  // namespace kl
