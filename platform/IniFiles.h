// The abstract INI file of the runtime: typed reads and writes on top of
// string reads and writes that a subclass provides.
#pragma once
#include <string>
#include <vector>
#include "platform/StringList.h"
#include "platform/Types.h"

namespace kl {

class TCustomIniFile {
public:
  explicit TCustomIniFile(std::string fileName) : FileName(std::move(fileName)) {}
  virtual ~TCustomIniFile() = default;

  std::string FileName;

  virtual std::string ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) = 0;
  virtual void WriteString(const std::string& Section, const std::string& Ident,
                           const std::string& Value) = 0;
  virtual void ReadSection(const std::string& Section, TStringList& Strings) = 0;  // key names
  virtual void ReadSections(TStringList& Strings) = 0;
  virtual void ReadSectionValues(const std::string& Section, TStringList& Strings) = 0;
  virtual void EraseSection(const std::string& Section) = 0;
  virtual void DeleteKey(const std::string& Section, const std::string& Ident) = 0;
  virtual void UpdateFile() = 0;

  virtual bool SectionExists(const std::string& Section);
  virtual bool ValueExists(const std::string& Section, const std::string& Ident);

  // Runtime rules: a value that is no valid number gives the default;
  // integers accept "$hex"; Booleans read "0" as false and any other integer
  // as true and write "1"/"0"; floats are written with FloatToStr.
  virtual Integer ReadInteger(const std::string& Section, const std::string& Ident, Integer Default);
  virtual void WriteInteger(const std::string& Section, const std::string& Ident, Integer Value);
  virtual bool ReadBool(const std::string& Section, const std::string& Ident, bool Default);
  virtual void WriteBool(const std::string& Section, const std::string& Ident, bool Value);
  virtual Extended ReadFloat(const std::string& Section, const std::string& Ident, Extended Default);
  virtual void WriteFloat(const std::string& Section, const std::string& Ident, Extended Value);
  // ReadFloat for a Double: a stored number beyond its range (1e999) gives
  // the default, as one that is no number does.
  Double ReadDouble(const std::string& Section, const std::string& Ident, Double Default);
};

// The in-memory file keeps every line of the file: lines before the first
// section, comments and empty lines survive a write.
// The in-memory file. Sections keep their lines verbatim; section and entry
// names compare without case; the first of equal names wins.
class TMemIniFile : public TCustomIniFile {
public:
  explicit TMemIniFile(const std::string& FileName);
  ~TMemIniFile() override = default;

  // Where WriteString puts a key the section does not hold: false, after the
  // section's last non-empty line (the common INI file); true, at the very
  // end of the section, after its empty lines (the system's own settings
  // files, which keep every line where it was).
  bool NewKeysAtSectionEnd = false;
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
  // Writes the whole content to FileName, as WriteFileImage writes a file.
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

}  // namespace kl
