// The abstract INI file of the runtime: typed reads and writes on top of
// string reads and writes that a subclass provides.
#pragma once
#include <string>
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
};

}  // namespace kl
