#include "platform/IniFiles.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/SysUtils.h"

namespace kl {
namespace {

// A minimal in-memory INI file: only the string operations, so the typed
// reads and writes of the base class are what is tested.
class TFakeIni : public TCustomIniFile {
public:
  TFakeIni() : TCustomIniFile("fake.ini") {}
  std::map<std::string, TStringList> sections;

  TStringList* Find(const std::string& section) {
    for (auto& [name, lines] : sections)
      if (CompareText(name, section) == 0) return &lines;
    return nullptr;
  }
  std::string ReadString(const std::string& s, const std::string& i,
                         const std::string& def) override {
    TStringList* l = Find(s);
    if (!l || l->IndexOfName(i) < 0) return def;
    return l->Values(i);
  }
  void WriteString(const std::string& s, const std::string& i, const std::string& v) override {
    TStringList* l = Find(s);
    if (!l) l = &sections[s];
    const int k = l->IndexOfName(i);
    if (k >= 0)
      l->SetString(k, i + "=" + v);
    else
      l->Add(i + "=" + v);
  }
  void ReadSection(const std::string& s, TStringList& out) override {
    out.Clear();
    if (TStringList* l = Find(s))
      for (int k = 0; k < l->Count(); ++k) out.Add(l->Names(k));
  }
  void ReadSections(TStringList& out) override {
    out.Clear();
    for (auto& [name, lines] : sections) out.Add(name);
  }
  void ReadSectionValues(const std::string& s, TStringList& out) override {
    out.Clear();
    if (TStringList* l = Find(s)) out.Assign(*l);
  }
  void EraseSection(const std::string& s) override { sections.erase(s); }
  void DeleteKey(const std::string& s, const std::string& i) override {
    if (TStringList* l = Find(s))
      if (int k = l->IndexOfName(i); k >= 0) l->Delete(k);
  }
  void UpdateFile() override {}
};

TEST(IniFiles, IntegersAndBooleans) {
  TFakeIni ini;
  struct Case {
    const char* text;
    Integer expected;
  };
  const Case cases[] = {{"42", 42},    {"-7", -7},  {"$1F", 31}, {"0x1f", 31}, {"0X10", 16},
                        {"", -1},      {"abc", -1}, {"1.5", -1}, {"0x", -1},   {"12a", -1}};
  for (const auto& c : cases) {
    ini.WriteString("S", "I", c.text);
    EXPECT_EQ(ini.ReadInteger("S", "I", -1), c.expected) << "text: " << c.text;
  }
  EXPECT_EQ(ini.ReadInteger("S", "Missing", 9), 9);

  ini.WriteInteger("S", "N", -123);
  EXPECT_EQ(ini.ReadString("S", "N", ""), "-123");
  ini.WriteBool("S", "B", true);
  EXPECT_EQ(ini.ReadString("S", "B", ""), "1");
  ini.WriteBool("S", "B", false);
  EXPECT_EQ(ini.ReadString("S", "B", ""), "0");
  EXPECT_FALSE(ini.ReadBool("S", "B", true));
  ini.WriteString("S", "B", "2");
  EXPECT_TRUE(ini.ReadBool("S", "B", false));
  ini.WriteString("S", "B", "yes");  // no integer: the default
  EXPECT_TRUE(ini.ReadBool("S", "B", true));
  EXPECT_FALSE(ini.ReadBool("S", "B", false));
}

TEST(IniFiles, Floats) {
  TFakeIni ini;
  ini.WriteFloat("S", "F", 2.5L);
  EXPECT_EQ(ini.ReadString("S", "F", ""), "2.5");
  EXPECT_EQ(ini.ReadFloat("S", "F", 0), 2.5L);
  ini.WriteFloat("S", "F", 3);
  EXPECT_EQ(ini.ReadString("S", "F", ""), "3");
  for (const char* bad : {"", "x", "1,5", "1.5mm"}) {
    ini.WriteString("S", "F", bad);
    EXPECT_EQ(ini.ReadFloat("S", "F", 7.25L), 7.25L) << "text: " << bad;
  }
  EXPECT_EQ(ini.ReadFloat("S", "None", -1), -1);
}

TEST(IniFiles, SectionAndValueExist) {
  TFakeIni ini;
  EXPECT_FALSE(ini.SectionExists("Main"));
  ini.WriteString("Main", "Key", "v");
  EXPECT_TRUE(ini.SectionExists("main"));
  EXPECT_TRUE(ini.ValueExists("MAIN", "key"));
  EXPECT_FALSE(ini.ValueExists("Main", "Other"));
  EXPECT_FALSE(ini.ValueExists("Other", "Key"));
}

}  // namespace
}  // namespace kl
