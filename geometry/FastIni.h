// INI files held once per process and written through (the in-memory form
// TMemIniFile is in platform/IniFiles.h).
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "platform/IniFiles.h"
#include "platform/Types.h"

namespace kl {

class TStringList;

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
