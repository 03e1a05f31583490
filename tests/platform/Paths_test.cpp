#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/TestFiles.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

class PathsTest : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = MakeTempDir("paths");
    SetExePath(root_.string());
  }
  void TearDown() override {
    SetExePath("");
    fs::remove_all(root_);
  }
  void Touch(const fs::path& rel) { WriteBytes(root_ / rel, "x"); }
  std::string At(const std::string& rel) const { return (root_ / rel).string(); }
  // The temp folder in the stored Windows form, with a drive letter.
  std::string Win(const std::string& rel) const {
    std::string s = "C:" + root_.string() + "\\" + rel;
    for (char& c : s)
      if (c == '/') c = '\\';
    return s;
  }
  fs::path root_;
};

TEST_F(PathsTest, ExePathIsTheProgramFolderUnlessSet) {
  EXPECT_EQ(ExePath(), root_.string() + "/");
  SetExePath("");
  const std::string own = ExePath();
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(own.back(), '/');
  EXPECT_TRUE(fs::exists(own + fs::read_symlink("/proc/self/exe").filename().string()));
}

TEST_F(PathsTest, ResolvesStoredWindowsPaths) {
  Touch("Data/Machines/Demo.INI");
  Touch("Data/Tools.ini");
  struct Case {
    std::string stored;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"%EXEPath%Data\\Machines\\Demo.INI", At("Data/Machines/Demo.INI")},
      {"%exepath%\\data\\MACHINES\\demo.ini", At("Data/Machines/Demo.INI")},
      {"%ExePath%data/tools.INI", At("Data/Tools.ini")},
      {Win("DATA\\machines\\DEMO.ini"), At("Data/Machines/Demo.INI")},
      // a missing part is kept as written, and everything after it
      {"%EXEPath%data\\New\\Sub\\x.ini", At("Data/New/Sub/x.ini")},
      {"%EXEPath%data\\", At("Data/")},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolvePath(c.stored), c.expected) << c.stored;
}

TEST_F(PathsTest, RelativePathsStayRelative) {
  Touch("Cfg/Main.ini");
  const fs::path old = fs::current_path();
  fs::current_path(root_);
  EXPECT_EQ(ResolvePath("cfg\\MAIN.INI"), "Cfg/Main.ini");
  EXPECT_EQ(ResolvePath("D:Cfg\\main.ini"), "Cfg/Main.ini");
  EXPECT_EQ(ResolvePath("nothing\\here.txt"), "nothing/here.txt");
  EXPECT_TRUE(FileExists("CFG\\main.ini"));
  fs::current_path(old);
}

TEST_F(PathsTest, CaseInsensitiveLookupPrefersExactAndIsDeterministic) {
  Touch("a.txt");
  Touch("A.TXT");
  EXPECT_EQ(ResolvePath("%EXEPath%a.txt"), At("a.txt"));
  EXPECT_EQ(ResolvePath("%EXEPath%A.TXT"), At("A.TXT"));
  EXPECT_EQ(ResolvePath("%EXEPath%a.Txt"), At("A.TXT"));  // byte-wise first of the matches
}

TEST_F(PathsTest, WindowsTextBecomesHostText) {
  Touch("\xC3\xA4nderung.ini");  // "änderung.ini" in UTF-8 on disk
  // the stored name is Windows-1252 and in upper case: "Änderung.INI"
  EXPECT_EQ(ResolvePath("%EXEPath%\xC4nderung.INI"), At("\xC3\xA4nderung.ini"));
  // a name that is already UTF-8 is not converted twice
  EXPECT_EQ(ResolvePath("%EXEPath%\xC3\x84nderung.ini"), At("\xC3\xA4nderung.ini"));
  EXPECT_EQ(ResolvePath("%EXEPath%Ma\xDF" "e.txt"), At("Ma\xC3\x9F" "e.txt"));
  // a program folder with a UTF-8 name joined with a stored name
  fs::create_directory(root_ / "B\xC3\xBCro");
  SetExePath(At("B\xC3\xBCro"));
  const std::string expected = At("B\xC3\xBCro/Ma\xC3\x9F" "e.txt");
  EXPECT_EQ(ResolvePath("%EXEPath%Ma\xDF" "e.txt"), expected);
  EXPECT_EQ(ResolvePath(ExePath() + "Ma\xDF" "e.txt"), expected);
}

TEST_F(PathsTest, FullPathsAndWhatLiesWithin) {
  fs::create_directories(root_ / "Neu/Bin");
  fs::create_directories(root_ / "Twin");
  fs::create_directories(root_ / "TWIN");
  const fs::path old = fs::current_path();
  fs::current_path(root_ / "Neu");
  EXPECT_EQ(FullHostPath("bin\\..\\.\\x\\"), At("Neu/x"));
  EXPECT_EQ(FullHostPath("..\\NEU\\BIN"), At("Neu/Bin"));
  EXPECT_EQ(FullHostPath(Win("neu\\missing\\..\\..\\neu\\bin")), At("Neu/Bin"));
  EXPECT_EQ(FullHostPath("C:\\..\\..\\tmp"), "/tmp");
  EXPECT_EQ(FullHostPath("\\"), "/");
  fs::current_path(old);

  struct Case {
    std::string path, folder;
    bool within;
  };
  const std::vector<Case> cases = {
      {At("Neu"), At("Neu"), true},
      {At("Neu/Bin/x"), At("Neu"), true},
      {At("Neu2/Bin"), At("Neu"), false},  // a longer name is another folder
      {At("Ne"), At("Neu"), false},
      {root_.string(), At("Neu"), false},
      {At("Neu/bin"), "/", true},
      // Neither exists yet: the first made is found for the other.
      {At("Neu/New/a"), At("Neu/NEW"), true},
      {At("NEU2/x"), At("neu2"), true},
      // Both exist: two folders.
      {At("Twin/x"), At("TWIN"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(PathWithin(c.path, c.folder), c.within) << c.path << " in " << c.folder;
}

// A host path becomes a name in the program's text where Windows-1252 has
// its letters, name by name, and ResolvePath leads that name back to it.
TEST_F(PathsTest, AHostPathAsTheProgramKeepsNamesLeadsBackToIt) {
  struct Case {
    std::string Folder, Name;
  } const Cases[] = {
      {"Platten", "Platten"},
      {"T\u00fcren/B\u00f6den K\u00fcche", "T\xFCren/B\xF6" "den K\xFC" "che"},
      {"\u0141\u00f3d\u017a/T\u00fcren", "\u0141\u00f3d\u017a/T\xFCren"},  // no Ł in Windows-1252
      // Its Windows-1252 bytes read as UTF-8 ("\u00fcber"): kept as it is.
      {"\u00c3\u00bc" "ber", "\u00c3\u00bc" "ber"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Folder);
    fs::create_directories(root_ / C.Folder);
    const std::string Host = At(C.Folder);
    EXPECT_EQ(HostPathAsName(Host), HostPathAsName(root_.string()) + "/" + C.Name);
    EXPECT_EQ(ResolvePath(HostPathAsName(Host)), Host);
    EXPECT_EQ(ResolvePath(HostPathAsName(Host + "/")), Host + "/");
  }
  EXPECT_EQ(HostPathAsName(""), "");
}

// What a window shows of a kept name: each part as the file system spells
// it, whichever way the program keeps it, with no folder looked up; in a
// message a letter that Windows-1252 lacks becomes "?".
TEST(NameAsHostText, EachPartReadsAsTheFileSystemSpellsIt) {
  struct Case {
    std::string Kept, Shown, Message;
  } const Cases[] = {
      {"/daten/Platten/PlatteL.LDF", "/daten/Platten/PlatteL.LDF", "/daten/Platten/PlatteL.LDF"},
      {"/daten/T\xFCren/Platte.LDF", "/daten/T\u00fcren/Platte.LDF", "/daten/T\xFCren/Platte.LDF"},
      {"/daten/\u0141\u00f3d\u017a K\u00fcche/T\xFCr.ldf", "/daten/\u0141\u00f3d\u017a K\u00fcche/T\u00fcr.ldf",
       "/daten/?\xF3" "d? K\xFC" "che/T\xFCr.ldf"},
      // A host name whose letters read as UTF-8 in Windows-1252 is kept as
      // the host spells it, and shown so.
      {"/daten/\u00c3\u00bc.ldf", "/daten/\u00c3\u00bc.ldf", "/daten/\xC3\xBC.ldf"},
      // Stored Windows names keep their separators and drive; nothing is
      // looked up, so the case stays as written.
      {"C:\\Daten\\t\xFCren\\%EXEPath%x.LDF", "C:\\Daten\\t\u00fcren\\%EXEPath%x.LDF",
       "C:\\Daten\\t\xFCren\\%EXEPath%x.LDF"},
      {"", "", ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Kept);
    EXPECT_EQ(NameAsHostText(C.Kept), C.Shown);
    EXPECT_EQ(NameAsText(C.Kept), C.Message);
    // A host path taken in and shown again reads as it did.
    if (C.Shown.rfind("/", 0) == 0) {
      EXPECT_EQ(NameAsHostText(HostPathAsName(C.Shown)), C.Shown);
    }
  }
}

// Where writing lands: the links on the way are followed as the system
// follows them, ".." after a link steps up from what the link names, and a
// link as the last name is followed only when the write goes through it.
TEST_F(PathsTest, RealPathsFollowLinksAsTheSystemDoes) {
  const fs::path real = fs::canonical(root_);
  fs::create_directories(real / "in/dir");
  fs::create_directories(real / "out");
  fs::create_directory_symlink(real / "out", real / "in/lnk");
  fs::create_directory_symlink("../out", real / "in/rel");
  fs::create_symlink("rel", real / "in/chain");
  fs::create_symlink(real / "out/f.txt", real / "in/dangling.txt");  // names no file yet
  fs::create_symlink("loop2", real / "in/loop1");
  fs::create_symlink("loop1", real / "in/loop2");
  const std::string r = real.string();
  struct Case {
    std::string path;
    bool followLast;
    std::string real;
  };
  const std::vector<Case> cases = {
      {r + "/in/dir/new.ini", true, r + "/in/dir/new.ini"},
      {r + "/./in//dir/", true, r + "/in/dir"},
      {r + "/in/lnk/a.prm", false, r + "/out/a.prm"},
      {r + "/in/lnk", false, r + "/in/lnk"},
      {r + "/in/lnk", true, r + "/out"},
      {r + "/in/rel/a.prm", false, r + "/out/a.prm"},
      {r + "/in/chain/a.prm", false, r + "/out/a.prm"},
      {r + "/in/lnk/../x", true, r + "/x"},
      {r + "/in/missing/../dir", true, r + "/in/dir"},
      {r + "/in/dangling.txt", true, r + "/out/f.txt"},
      {r + "/in/dangling.txt", false, r + "/in/dangling.txt"},
      {r + "/in/loop1/x", false, ""},
      {r + "/in/loop1", false, r + "/in/loop1"},
      {"/", true, "/"},
      {"", true, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RealHostPath(c.path, c.followLast), c.real) << c.path << " " << c.followLast;

  const fs::path old = fs::current_path();
  fs::current_path(real / "in");
  EXPECT_EQ(RealHostPath("lnk/a.prm"), r + "/out/a.prm");
  EXPECT_EQ(RealHostPath(".."), r);
  fs::current_path(old);
}

TEST_F(PathsTest, FileOperationsOnResolvedPaths) {
  EXPECT_TRUE(ForceDirectories("%EXEPath%Out\\Deep\\Er"));
  EXPECT_TRUE(fs::is_directory(At("Out/Deep/Er")));
  EXPECT_TRUE(ForceDirectories("%EXEPath%OUT\\deep\\more\\"));  // existing levels found without case
  EXPECT_TRUE(fs::is_directory(At("Out/Deep/more")));
  EXPECT_TRUE(DirectoryExists("%EXEPath%out\\DEEP"));
  EXPECT_FALSE(FileExists("%EXEPath%out\\DEEP"));
  EXPECT_FALSE(ForceDirectories(""));

  Touch("Out/f.txt");
  EXPECT_FALSE(ForceDirectories("%EXEPath%out\\f.txt\\sub"));
  EXPECT_TRUE(FileExists("%EXEPath%OUT\\F.TXT"));
  EXPECT_FALSE(DirectoryExists("%EXEPath%OUT\\F.TXT"));

  Touch("Out/g.txt");
  EXPECT_FALSE(RenameFile("%EXEPath%out\\F.txt", "%EXEPath%out\\g.txt"));  // target exists
  EXPECT_TRUE(RenameFile("%EXEPath%out\\F.txt", "%EXEPath%out\\h.txt"));
  EXPECT_TRUE(fs::exists(At("Out/h.txt")));
  EXPECT_FALSE(fs::exists(At("Out/f.txt")));
  EXPECT_FALSE(RenameFile("%EXEPath%out\\missing.txt", "%EXEPath%out\\i.txt"));

  EXPECT_TRUE(DeleteFile("%EXEPath%OUT\\H.TXT"));
  EXPECT_FALSE(DeleteFile("%EXEPath%OUT\\H.TXT"));
  EXPECT_FALSE(DeleteFile("%EXEPath%OUT\\Deep"));  // folders are not files
  EXPECT_FALSE(FileExists("%EXEPath%out\\h.txt"));
}

}  // namespace
}  // namespace kl
