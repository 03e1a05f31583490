#include "geometry/FastIni.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "platform/Paths.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

class FastIniTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = MakeTempDir("fastini").string();
    oldExe = ExePath();
    SetExePath(dir + "/");
  }
  void TearDown() override {
    SetExePath(oldExe);
    FormatSettings().DecimalSeparator = '.';
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }

  std::string dir;
  std::string oldExe;
};

const char kSample[] =
    "; settings of the workstation\r\n"
    "\r\n"
    "[System]\r\n"
    "; units and language\r\n"
    "UnitId=1\r\n"
    "Language=Deutsch\r\n"
    "Spaced =x\r\n"
    "\r\n"
    "[ Blank Name ]\r\n"
    "a=1\r\n"
    "\r\n"
    "[system]\r\n"
    "UnitId=0\r\n"
    "\r\n"
    "[Empty]\r\n"
    "[Last]\r\n"
    "k=v\r\n"
    "\r\n";

TEST_F(FastIniTest, KeepsEveryLineAndWritesItBackByteForByte) {
  WriteBytes(Path("a.ini"), kSample);
  {
    TFastInifile ini(Path("a.ini"));
    ini.UpdateFile();
  }
  EXPECT_EQ(ReadBytes(Path("a.ini")), kSample);

  TFastInifile ini(Path("a.ini"));
  ini.WriteString("SYSTEM", "language", "English");
  ini.WriteString("System", "Added", "2");
  std::string expected = kSample;
  expected.replace(expected.find("Language=Deutsch"), 16, "language=English");
  // A new key goes at the end of its section, after the section's empty
  // line; the write adds the empty line that ends a section.
  expected.insert(expected.find("\r\n\r\n[ Blank") + 4, "Added=2\r\n\r\n");
  EXPECT_EQ(ReadBytes(Path("a.ini")), expected);
}

TEST_F(FastIniTest, ReadsNamesWithoutCaseAndUntrimmed) {
  WriteBytes(Path("b.ini"), kSample);
  TFastInifile ini(Path("b.ini"));
  EXPECT_EQ(ini.ReadString("system", "unitid", "?"), "1");  // first of two sections
  EXPECT_EQ(ini.ReadString("System", "Spaced", "?"), "?");
  EXPECT_EQ(ini.ReadString("System", "Spaced ", "?"), "x");
  EXPECT_EQ(ini.ReadString(" Blank Name ", "A", "?"), "1");
  EXPECT_EQ(ini.ReadString("Blank Name", "a", "?"), "?");
  EXPECT_EQ(ini.ReadString("Missing", "a", "def"), "def");

  TStringList names;
  ini.ReadSection("System", names);
  ASSERT_EQ(names.Count(), 5);
  EXPECT_EQ(names[0], "");  // the comment line
  EXPECT_EQ(names[1], "UnitId");
  EXPECT_EQ(names[4], "");  // the empty line
  ini.ReadSections(names);
  EXPECT_EQ(names.CommaText(), "System,\" Blank Name \",system,Empty,Last");
  ini.ReadSectionValues("System", names);
  EXPECT_EQ(names[0], "; units and language");
  ini.ReadSection("Missing", names);
  EXPECT_EQ(names.Count(), 0);
}

TEST_F(FastIniTest, NumbersUseThePointWhateverTheLocale) {
  TFastInifile ini(Path("n.ini"));
  FormatSettings().DecimalSeparator = ',';
  ini.WriteFloat("N", "a", 1.23456);
  ini.WriteFloat("N", "b", 2);
  ini.WriteFloat("N", "c", -0.5);
  ini.WriteString("N", "comma", "1,5");
  ini.WriteString("N", "hex", "0x1F");
  ini.WriteString("N", "dollar", "$10");
  ini.WriteString("N", "bad", "12a");
  ini.WriteBool("N", "yes", true);
  EXPECT_EQ(ini.ReadString("N", "a", ""), "1.235");
  EXPECT_EQ(ini.ReadString("N", "b", ""), "2");
  EXPECT_EQ(ini.ReadString("N", "c", ""), "-0.5");
  EXPECT_DOUBLE_EQ(static_cast<double>(ini.ReadFloat("N", "a", 0)), 1.235);
  EXPECT_EQ(ini.ReadFloat("N", "comma", 9), 9);
  EXPECT_EQ(ini.ReadFloat("N", "missing", 7), 7);
  EXPECT_EQ(ini.ReadInteger("N", "hex", 0), 31);
  EXPECT_EQ(ini.ReadInteger("N", "dollar", 0), 16);
  EXPECT_EQ(ini.ReadInteger("N", "bad", -1), -1);
  EXPECT_EQ(ini.ReadString("N", "yes", ""), "1");
  EXPECT_TRUE(ini.ReadBool("N", "yes", false));
  EXPECT_NE(ReadBytes(Path("n.ini")).find("a=1.235\r\n"), std::string::npos);
}

// A number read from its text is written back rounded as that text says,
// even where the binary value lies just below it.
TEST_F(FastIniTest, WrittenNumbersRoundAsTheirDecimalText) {
  TFastInifile ini(Path("r.ini"));
  const std::pair<const char*, const char*> cases[] = {
      {"0.9995", "1"}, {"0.0115", "0.012"}, {"2.0005", "2.001"}, {"-1.0115", "-1.012"}, {"25.4", "25.4"}};
  for (const auto& c : cases) {
    ini.WriteString("N", "in", c.first);
    ini.WriteFloat("N", "out", ini.ReadFloat("N", "in", 0));
    EXPECT_EQ(ini.ReadString("N", "out", ""), c.second) << c.first;
  }
}

TEST_F(FastIniTest, ObjectsOnOneNameShareContentAndOneFile) {
  WriteBytes(Path("Shared.ini"), "[S]\r\nk=1\r\n");
  // Opened by another spelling: the file is found without regard to case.
  TFastInifile a(Path("shared.ini"));
  EXPECT_EQ(a.ReadString("S", "k", ""), "1");
  TFastInifile b(Path("SHARED"));
  EXPECT_EQ(b.FileName, Path("SHARED.INI"));
  EXPECT_EQ(a.Inner(), b.Inner());
  a.WriteString("S", "k", "2");
  EXPECT_EQ(b.ReadString("S", "k", ""), "2");
  EXPECT_EQ(ReadBytes(Path("Shared.ini")), "[S]\r\nk=2\r\n\r\n");
  EXPECT_FALSE(fs::exists(Path("SHARED.INI")));
  EXPECT_FALSE(fs::exists(Path("shared.ini")));

  // A new file is made under the name as it was given, not upper-cased.
  TFastInifile c(Path("NewFile.ini"));
  c.WriteString("X", "y", "z");
  EXPECT_TRUE(fs::exists(Path("NewFile.ini")));
  EXPECT_EQ(ReadBytes(Path("NewFile.ini")), "[X]\r\ny=z\r\n\r\n");
}

TEST_F(FastIniTest, NothingReachesTheDiskInsideAnUpdate) {
  WriteBytes(Path("u.ini"), "[S]\r\nk=1\r\n");
  TFastInifile ini(Path("u.ini"));
  ini.BeginUpdate();
  ini.WriteString("S", "k", "2");
  ini.BeginUpdate();
  ini.WriteInteger("S", "n", 3);
  ini.EndUpdate();
  EXPECT_EQ(ReadBytes(Path("u.ini")), "[S]\r\nk=1\r\n");
  EXPECT_TRUE(ini.ChangePending());
  ini.EndUpdate();
  EXPECT_EQ(ReadBytes(Path("u.ini")), "[S]\r\nk=2\r\nn=3\r\n\r\n");
  EXPECT_FALSE(ini.ChangePending());

  // What one object holds back, its destruction writes.
  {
    TFastInifile held(Path("u.ini"));
    held.BeginUpdate();
    held.WriteString("S", "k", "4");
  }
  EXPECT_EQ(ReadBytes(Path("u.ini")), "[S]\r\nk=4\r\nn=3\r\n\r\n");
}

TEST_F(FastIniTest, DeletingAndErasingReachTheDiskLater) {
  WriteBytes(Path("d.ini"), "[S]\r\nk=1\r\nm=2\r\n\r\n[T]\r\nx=1\r\n\r\n");
  {
    TFastInifile ini(Path("d.ini"));
    ini.DeleteKey("S", "K");
    EXPECT_EQ(ini.ReadString("S", "k", "gone"), "gone");
    EXPECT_TRUE(ini.ChangePending());
    EXPECT_EQ(ReadBytes(Path("d.ini")), "[S]\r\nk=1\r\nm=2\r\n\r\n[T]\r\nx=1\r\n\r\n");
  }
  // The deletion alone is not lost: the object wrote it when it went.
  EXPECT_EQ(ReadBytes(Path("d.ini")), "[S]\r\nm=2\r\n\r\n[T]\r\nx=1\r\n\r\n");

  TFastInifile ini(Path("d.ini"));
  ini.EraseSection("t");
  EXPECT_EQ(ReadBytes(Path("d.ini")), "[S]\r\nm=2\r\n\r\n[T]\r\nx=1\r\n\r\n");
  ini.WriteString("S", "m", "3");
  EXPECT_EQ(ReadBytes(Path("d.ini")), "[S]\r\nm=3\r\n\r\n");
}

TEST_F(FastIniTest, ReloadSeesChangesMadeByOthers) {
  WriteBytes(Path("r.ini"), "[S]\r\nk=1\r\n");
  TFastInifile ini(Path("r.ini"));
  WriteBytes(Path("r.ini"), "[S]\r\nk=5\r\n");
  EXPECT_EQ(ini.ReadString("S", "k", ""), "1");
  ini.Reload();
  EXPECT_EQ(ini.ReadString("S", "k", ""), "5");
  fs::remove(Path("r.ini"));
  ini.Reload();
  EXPECT_EQ(ini.ReadString("S", "k", "none"), "none");
}

TEST_F(FastIniTest, WriteFailuresRaiseAndAreLoggedAtShutDown) {
  WriteBytes(Path("ro.ini"), "[S]\r\nk=1\r\n");
  ::chmod(Path("ro.ini").c_str(), 0444);
  {
    TFastInifile ini(Path("ro.ini"));
    EXPECT_THROW(ini.WriteString("S", "k", "2"), EStreamError);
    EXPECT_TRUE(ini.ChangePending());
    EXPECT_EQ(ReadBytes(Path("ro.ini")), "[S]\r\nk=1\r\n");
  }  // the destructor's retry fails too and goes to the log
  const std::string log = ReadBytes(Path("EXCEPT.TXT"));
  EXPECT_NE(log.find("ro.ini"), std::string::npos) << log;

  TFastInifile missing(Path("nofolder/x.ini"));
  EXPECT_EQ(missing.ReadString("S", "k", "d"), "d");
  EXPECT_THROW(missing.WriteString("S", "k", "v"), EStreamError);
}

TEST_F(FastIniTest, LargeFilesLoadAndSaveWhole) {
  std::string text;
  for (int s = 0; s < 100; ++s) {
    text += "[S" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < 100; ++k) text += "K" + std::to_string(k) + "=" + std::to_string(s * k) + "\r\n";
    text += "\r\n";
  }
  WriteBytes(Path("big.ini"), text);
  TFastInifile ini(Path("big.ini"));
  EXPECT_EQ(ini.ReadInteger("S99", "K99", 0), 99 * 99);
  ini.UpdateFile();
  EXPECT_EQ(ReadBytes(Path("big.ini")), text);
}

}  // namespace
}  // namespace kl
