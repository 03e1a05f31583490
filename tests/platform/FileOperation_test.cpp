#include "platform/FileOperation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include "../support/TestFiles.h"
#include "platform/Types.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

class FileOperationTest : public ::testing::Test {
protected:
  void SetUp() override {
    Root = MakeTempDir("fileop");
    WriteBytes(Root / "src" / "a.ini", "a");
    WriteBytes(Root / "src" / "B.INI", "b");
    WriteBytes(Root / "src" / ".hidden", "h");
    WriteBytes(Root / "src" / "readme", "r");
    WriteBytes(Root / "src" / "sub" / "c.txt", "c");
    WriteBytes(Root / "src" / "sub" / "deep" / "d.txt", "d");
    Op.OnError = [this](const std::string& Msg) { Errors.push_back(Msg); };
  }
  void TearDown() override { fs::remove_all(Root); }

  std::string P(const std::string& Rel) const { return (Root / Rel).string(); }

  fs::path Root;
  TFileOperation Op;
  std::vector<std::string> Errors;
};

TEST(MatchesMask, WindowsMasks) {
  struct Case {
    const char* Name;
    const char* Mask;
    bool Match;
  };
  const Case Cases[] = {
      {"tools.wkz", "*.*", true},      {"readme", "*.*", true},        {".hidden", "*.*", true},
      {"Kelmora.INI", "*.ini", true},  {"Kelmora.ini.bak", "*.ini", false},
      {"va_de.ini", "va_??.ini", true}, {"va_d.ini", "va_??.ini", false},
      {"KL32_a.exe", "KL32_*.exe", true}, {"KL32.exe", "KL32_*.exe", false},
      {"abc", "abc.*", true},          {"abcd", "abc.*", false},       {"x", "*", true},
  };
  for (const Case& C : Cases) EXPECT_EQ(MatchesMask(C.Name, C.Mask), C.Match) << C.Name << " " << C.Mask;
}

TEST_F(FileOperationTest, CopyOfAFolderMaskTakesFilesOnlyUnlessSubfoldersAreAsked) {
  Op.SourceFiles = {P("src") + "\\*.*"};
  Op.Destination = P("dst\\new");
  ASSERT_TRUE(Op.Execute());
  EXPECT_EQ(ReadBytes(Root / "dst/new/a.ini"), "a");
  EXPECT_EQ(ReadBytes(Root / "dst/new/.hidden"), "h");
  EXPECT_EQ(ReadBytes(Root / "dst/new/readme"), "r");
  EXPECT_FALSE(fs::exists(Root / "dst/new/sub"));

  Op.FilesOnly = false;
  Op.Destination = P("dst2");
  ASSERT_TRUE(Op.Execute());
  EXPECT_EQ(ReadBytes(Root / "dst2/sub/deep/d.txt"), "d");
  EXPECT_TRUE(fs::exists(Root / "src/sub/deep/d.txt"));
  EXPECT_TRUE(Errors.empty());
}

TEST_F(FileOperationTest, ExistingFilesAreReplacedAndMasksIgnoreCase) {
  WriteBytes(Root / "dst" / "a.ini", "old");
  WriteBytes(Root / "dst" / "keep.txt", "k");
  Op.SourceFiles = {P("src") + "\\*.INI"};
  Op.Destination = P("dst");
  ASSERT_TRUE(Op.Execute());
  EXPECT_EQ(ReadBytes(Root / "dst/a.ini"), "a");
  EXPECT_EQ(ReadBytes(Root / "dst/B.INI"), "b");
  EXPECT_EQ(ReadBytes(Root / "dst/keep.txt"), "k");
  EXPECT_FALSE(fs::exists(Root / "dst/readme"));
}

TEST_F(FileOperationTest, MoveMergesFoldersAndLeavesNoSources) {
  WriteBytes(Root / "dst" / "sub" / "c.txt", "old");
  WriteBytes(Root / "dst" / "sub" / "other.txt", "o");
  Op.Operation = TFileOp::foMove;
  Op.FilesOnly = false;
  Op.SourceFiles = {P("src") + "\\*.*"};
  Op.Destination = P("dst");
  ASSERT_TRUE(Op.Execute());
  EXPECT_EQ(ReadBytes(Root / "dst/sub/c.txt"), "c");
  EXPECT_EQ(ReadBytes(Root / "dst/sub/other.txt"), "o");
  EXPECT_EQ(ReadBytes(Root / "dst/sub/deep/d.txt"), "d");
  EXPECT_TRUE(fs::is_empty(Root / "src"));
}

TEST_F(FileOperationTest, ProgressCountsEveryEntryAndEnds) {
  std::vector<std::pair<int, int>> Steps;
  Op.OnProgress = [&](const std::string&, int Done, int Total) { Steps.emplace_back(Done, Total); };
  Op.SourceFiles = {P("src/a.ini"), P("src/readme")};
  Op.Destination = P("dst");
  ASSERT_TRUE(Op.Execute());
  EXPECT_EQ(Steps, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
}

TEST_F(FileOperationTest, FailuresNameTheFileAndGiveTheSystemText) {
  Op.SourceFiles = {P("src/a.ini"), P("src/none.ini")};
  Op.Destination = P("dst");
  EXPECT_FALSE(Op.Execute());
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("none.ini"), std::string::npos) << Errors[0];
  EXPECT_NE(Errors[0].find("No such file or directory"), std::string::npos) << Errors[0];
  // Nothing is done when an entry is missing.
  EXPECT_FALSE(fs::exists(Root / "dst/a.ini"));

  // A destination that is a file cannot become a folder.
  Errors.clear();
  WriteBytes(Root / "blocker", "x");
  Op.SourceFiles = {P("src/a.ini")};
  Op.Destination = P("blocker/inner");
  EXPECT_FALSE(Op.Execute());
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("blocker"), std::string::npos) << Errors[0];

  // A folder is never copied into itself.
  Errors.clear();
  Op.FilesOnly = false;
  Op.SourceFiles = {P("src") + "\\*.*"};
  Op.Destination = P("src/sub/deep");
  EXPECT_FALSE(Op.Execute());
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("inside the source folder"), std::string::npos) << Errors[0];
}

TEST_F(FileOperationTest, DeleteForGoodTakesFilesOnly) {
  Op.Operation = TFileOp::foDelete;
  Op.SourceFiles = {P("src") + "\\*.*"};
  ASSERT_TRUE(Op.Execute());
  EXPECT_FALSE(fs::exists(Root / "src/a.ini"));
  EXPECT_FALSE(fs::exists(Root / "src/.hidden"));
  EXPECT_TRUE(fs::exists(Root / "src/sub/c.txt"));
}

TEST_F(FileOperationTest, DeleteIntoTheTrashKeepsWhatTheTrashRefuses) {
  Op.Operation = TFileOp::foDelete;
  Op.AllowUndo = true;
  Op.SourceFiles = {P("src/a.ini"), P("src/readme")};
  // No trash at all: nothing is deleted for good.
  EXPECT_FALSE(Op.Execute());
  EXPECT_TRUE(fs::exists(Root / "src/a.ini"));
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("a.ini"), std::string::npos);

  std::vector<std::string> Trashed;
  Op.MoveToTrash = [&](const std::string& Host, std::string& Why) {
    if (Host.find("readme") != std::string::npos) {
      Why = "Trash is full";
      return false;
    }
    Trashed.push_back(Host);
    return fs::remove(Host);
  };
  Errors.clear();
  EXPECT_FALSE(Op.Execute());
  EXPECT_EQ(Trashed.size(), 1u);
  EXPECT_TRUE(fs::exists(Root / "src/readme"));
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("Trash is full"), std::string::npos);
}

// Every place an operation writes or deletes is asked for before, as the
// system reaches it: a link written through leads to what it names, a link
// that is copied, renamed onto or deleted does not. A refusal stops the
// operation before it writes there.
TEST_F(FileOperationTest, EveryPlaceWrittenIsAskedForWithLinksResolved) {
  const fs::path Real = fs::canonical(Root);
  fs::create_directories(Real / "outside");
  fs::create_directories(Real / "dst");
  fs::create_directory_symlink(Real / "outside", Real / "src/lnk");
  fs::create_directory_symlink(Real / "outside", Real / "dst/sub");
  fs::create_symlink(Real / "outside/a.ini", Real / "dst/a.ini");
  // Place as the operation names it -> where the system reaches it, both
  // below Root.
  std::map<std::string, std::string> Asked;
  Op.CheckPlace = [&](const std::string& Host, const std::string& At) {
    const auto Rel = [&](const std::string& P) { return fs::path(P).lexically_relative(Real).string(); };
    Asked[Rel(Host)] = Rel(At);
    if (Rel(At).rfind("outside", 0) == 0) throw Exception("refused " + Host);
  };
  Op.FilesOnly = false;
  Op.SourceFiles = {(Real / "src").string() + "\\*.*"};
  Op.Destination = (Real / "dst").string();
  EXPECT_FALSE(Op.Execute());
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0], "refused " + (Real / "dst/a.ini").string());
  EXPECT_TRUE(fs::is_empty(Real / "outside"));
  EXPECT_EQ(Asked, (std::map<std::string, std::string>{
                       {"dst", "dst"}, {"dst/.hidden", "dst/.hidden"}, {"dst/a.ini", "outside/a.ini"}}));

  struct Case {
    const char* What;
    TFileOp Operation;
    std::vector<std::string> Sources;
    std::string Destination;
    std::map<std::string, std::string> Asked;
  };
  const Case Cases[] = {
      {"copy",
       TFileOp::foCopy,
       {"src\\*.*"},
       "dst",
       {{"dst", "dst"},
        {"dst/.hidden", "dst/.hidden"},
        {"dst/a.ini", "outside/a.ini"},
        {"dst/B.INI", "dst/B.INI"},
        {"dst/lnk", "dst/lnk"},
        {"dst/readme", "dst/readme"},
        {"dst/sub", "outside"},
        {"dst/sub/c.txt", "outside/c.txt"},
        {"dst/sub/deep", "outside/deep"},
        {"dst/sub/deep/d.txt", "outside/deep/d.txt"}}},
      {"move onto a link", TFileOp::foMove, {"src\\a.ini"}, "dst", {{"dst", "dst"}, {"dst/a.ini", "dst/a.ini"}}},
      {"delete", TFileOp::foDelete, {"dst\\lnk", "dst\\sub\\c.txt"}, "", {{"dst/lnk", "dst/lnk"}, {"dst/sub/c.txt", "outside/c.txt"}}},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    Asked.clear();
    Errors.clear();
    Op.CheckPlace = [&](const std::string& Host, const std::string& At) {
      Asked[fs::path(Host).lexically_relative(Real).string()] = fs::path(At).lexically_relative(Real).string();
    };
    Op.Operation = K.Operation;
    Op.SourceFiles.clear();
    for (const std::string& S : K.Sources) Op.SourceFiles.push_back(Real.string() + "\\" + S);
    Op.Destination = K.Destination.empty() ? "" : (Real / K.Destination).string();
    EXPECT_TRUE(Op.Execute()) << (Errors.empty() ? "" : Errors[0]);
    EXPECT_EQ(Asked, K.Asked);
  }
  // The move replaced the link; the file behind it stays.
  EXPECT_EQ(ReadBytes(Real / "dst/a.ini"), "a");
  EXPECT_FALSE(fs::is_symlink(Real / "dst/a.ini"));
  EXPECT_EQ(ReadBytes(Real / "outside/a.ini"), "a");
}

TEST_F(FileOperationTest, FindMatchingFilesListsHiddenFilesButNoFolders) {
  WriteBytes(Root / "src" / "x.ini" / "inner", "folder named like a file");
  EXPECT_EQ(FindMatchingFiles(P("src"), "*.ini"), (std::vector<std::string>{"a.ini", "B.INI"}));
  EXPECT_EQ(FindMatchingFiles(P("src"), ".*").size(), 1u);
  EXPECT_TRUE(FindMatchingFiles(P("nowhere"), "*.*").empty());
}

}  // namespace
}  // namespace kl
