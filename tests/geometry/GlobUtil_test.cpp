#include "geometry/GlobUtil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include "platform/Paths.h"
#include "platform/SysUtils.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

class TempDirTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = MakeTempDir("globutil").string();
    oldExe = ExePath();
    SetExePath(dir + "/");
  }
  void TearDown() override {
    SetExePath(oldExe);
    GetFileAttrHook = nullptr;
    SetFileAttrHook = nullptr;
    fs::remove_all(dir);
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  void Touch(const std::string& name) const { WriteBytes(Path(name), "x"); }

  std::string dir;
  std::string oldExe;
};

TEST(GlobUtilPaths, AbsoluteRelativeAndReplaced) {
  struct Case {
    const char* path;
    const char* base;
    const char* absolute;
  };
  const Case cases[] = {
      {"Cfg\\a.ini", "D:\\Prog", "D:\\Prog\\Cfg\\a.ini"},
      {"a.ini", "D:\\Prog\\", "D:\\Prog\\a.ini"},
      {"\\Cfg\\a.ini", "D:\\Prog", "\\Cfg\\a.ini"},
      {"E:\\Cfg\\a.ini", "D:\\Prog", "E:\\Cfg\\a.ini"},
      {"E:a.ini", "D:\\Prog", "E:a.ini"},
      {"a.ini", "C:", "C:\\a.ini"},
      {"", "D:\\Prog", "D:\\Prog\\"},
      {"Cfg/a.ini", "/opt/kelmora", "/opt/kelmora/Cfg/a.ini"},
      {"/etc/a.ini", "/opt/kelmora", "/etc/a.ini"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MakeAbsolutePath(c.path, c.base), c.absolute) << c.path << " in " << c.base;

  EXPECT_EQ(MakeRelativePath("D:\\PROG\\Cfg\\a.ini", "d:\\prog"), "Cfg\\a.ini");
  EXPECT_EQ(MakeRelativePath("D:\\Other\\a.ini", "D:\\Prog"), "D:\\Other\\a.ini");
  EXPECT_EQ(MakeRelativePath("D:\\Progs\\a.ini", "D:\\Prog"), "D:\\Progs\\a.ini");
  EXPECT_EQ(MakeRelativePath("D:\\Prog\\a.ini", ""), "D:\\Prog\\a.ini");
  EXPECT_EQ(MakeRelativePath("/opt/kelmora/Cfg/a.ini", "/opt/kelmora"), "Cfg/a.ini");

  EXPECT_EQ(ReplacePath("D:\\Prog\\a.ini", ""), "D:\\Prog\\a.ini");
  EXPECT_EQ(ReplacePath("D:\\Prog\\a.ini", "E:\\New"), "E:\\New\\a.ini");
  EXPECT_EQ(ReplacePath("a.ini", "E:\\New\\"), "E:\\New\\a.ini");

  EXPECT_TRUE(IsRelativeDir("Cfg"));
  EXPECT_FALSE(IsRelativeDir(""));
  EXPECT_FALSE(IsRelativeDir("C:\\Cfg"));
  EXPECT_FALSE(IsRelativeDir("\\Cfg"));
}

TEST_F(TempDirTest, ExeDirAndExceptionLog) {
  EXPECT_EQ(GetExeDir(), dir);
  LogException("first");
  LogException("second");
  const std::string log = ReadBytes(Path("EXCEPT.TXT"));
  const std::regex line(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d/first\r\n)"
                        R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d/second\r\n)");
  EXPECT_TRUE(std::regex_match(log, line)) << log;

  SetExePath(dir + "/missing/");
  EXPECT_NO_THROW(LogException("nowhere"));
}

TEST_F(TempDirTest, EraseFile) {
  EXPECT_NO_THROW(EraseFile(""));
  EXPECT_NO_THROW(EraseFile(Path("none.txt")));
  Touch("Old.txt");
  EraseFile(Path("old.txt"));  // found without regard to case
  EXPECT_FALSE(fs::exists(Path("Old.txt")));
  fs::create_directory(Path("full"));
  Touch("full/f");
  EXPECT_THROW(EraseFile(Path("full")), EInOutError);
}

TEST_F(TempDirTest, FileAttributes) {
  Touch("f.txt");
  EXPECT_FALSE(IsFileReadOnly(Path("f.txt")));
  EXPECT_TRUE(SetFileReadOnly(Path("f.txt"), true));
  EXPECT_TRUE(IsFileReadOnly(Path("f.txt")));
  EXPECT_TRUE(SetFileReadOnly(Path("f.txt"), false));
  EXPECT_FALSE(IsFileReadOnly(Path("f.txt")));
  EXPECT_FALSE(SetFileHidden(Path("missing.txt"), true));
  EXPECT_FALSE(IsFileHidden(Path("missing.txt")));
  EXPECT_FALSE(SetFileHidden(Path("f.txt"), true));  // no such attribute here

  // The host's attributes through the hooks.
  std::map<std::string, Cardinal> attrs{{Path("f.txt"), faSysFile | faReadOnly}};
  GetFileAttrHook = [&](const std::string& p, Cardinal& a) {
    auto it = attrs.find(p);
    if (it == attrs.end()) return false;
    a = it->second;
    return true;
  };
  SetFileAttrHook = [&](const std::string& p, Cardinal a) {
    attrs[p] = a;
    return true;
  };
  EXPECT_TRUE(IsFileSystem(Path("f.txt")));
  EXPECT_TRUE(SetFileHidden(Path("f.txt"), true));
  EXPECT_EQ(attrs[Path("f.txt")], faSysFile | faReadOnly | faHidden);
  EXPECT_TRUE(SetFileReadOnly(Path("f.txt"), false));
  EXPECT_EQ(attrs[Path("f.txt")], faSysFile | faHidden);
  EXPECT_TRUE(IsFileHidden(Path("f.txt")));
  EXPECT_FALSE(SetFileHidden(Path("g.txt"), true));
}

TEST(GlobUtilBits, ByteBits) {
  EXPECT_TRUE(GetByteBit(0x80, 7));
  EXPECT_FALSE(GetByteBit(0x7F, 7));
  EXPECT_THROW(GetByteBit(0xFF, 8), ERangeError);
  EXPECT_THROW(GetByteBit(0xFF, -1), ERangeError);
  Byte b = 0;
  SetByteBit(b, 0, true);
  SetByteBit(b, 5, true);
  EXPECT_EQ(b, 0x21);
  SetByteBit(b, 0, false);
  EXPECT_EQ(b, 0x20);
  EXPECT_THROW(SetByteBit(b, 8, true), ERangeError);
}

TEST(GlobUtilWait, HourglassOnlyAtTheOutermostPairOnTheMainThread) {
  std::vector<bool> shown;
  SetWaitCursorHook = [&](bool on) { shown.push_back(on); };
  BeginWait();
  BeginWait();
  BeginWait();
  std::thread([] {
    BeginWait();
    EndWait();
    EndWait();
  }).join();
  EndWait();
  EndWait();
  EXPECT_EQ(shown, std::vector<bool>{true});
  EXPECT_EQ(WaitCount(), 1);
  EndWait();
  EXPECT_EQ(shown, (std::vector<bool>{true, false}));
  EXPECT_EQ(WaitCount(), 0);
  SetWaitCursorHook = nullptr;
}

TEST(GlobUtilIdRect, FormatAndParse) {
  EXPECT_EQ(FormatIdRect(3, 1.5, 2, 3, 4), "3=1.50 2.00 3.00 4.00");
  FormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(FormatIdRect(3, 1.5, 2, 3, 4), "3=1,50 2,00 3,00 4,00");
  Integer id;
  Double a, b, c, d;
  EXPECT_TRUE(ParseIdRect("3=1,50 2  3 4,25", id, a, b, c, d));
  EXPECT_EQ(id, 3);
  EXPECT_EQ(a, 1.5);
  EXPECT_EQ(d, 4.25);
  FormatSettings().DecimalSeparator = '.';

  EXPECT_TRUE(ParseIdRect(" 7 =1 2 3 4 extra", id, a, b, c, d));
  EXPECT_EQ(id, 7);
  EXPECT_EQ(c, 3);

  c = 9;
  d = 9;
  EXPECT_FALSE(ParseIdRect("3 1 2 3 4", id, a, b, c, d));
  EXPECT_EQ(id, 0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(c, 9);

  EXPECT_FALSE(ParseIdRect("3=1 2 x 4", id, a, b, c, d));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 9);  // not read
  EXPECT_FALSE(ParseIdRect("3=1 2 3", id, a, b, c, d));
  EXPECT_FALSE(ParseIdRect("0=1 2 3 4", id, a, b, c, d));
  EXPECT_EQ(d, 4);
}

TEST(GlobUtilAsk, ConfirmationThroughTheHost) {
  EXPECT_FALSE(AskYesNo("Delete?"));
  std::string asked;
  AskYesNoHook = [&](const std::string& m) {
    asked = m;
    return true;
  };
  EXPECT_TRUE(AskYesNo("Delete?"));
  EXPECT_EQ(asked, "Delete?");
  AskYesNoHook = nullptr;
  EXPECT_TRUE(IsWinNT());
}

}  // namespace
}  // namespace kl
