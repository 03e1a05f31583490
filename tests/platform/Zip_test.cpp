#include "platform/Zip.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/TestFiles.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

class ZipFiles : public ::testing::Test {
protected:
  void SetUp() override {
    Dir = MakeTempDir("zip");
    WriteBytes(Dir / "data" / "a.txt", "alpha\r\n");
    WriteBytes(Dir / "there" / "b.zip", "old archive");
    fs::create_directories(Dir / "here");
    fs::create_symlink(Dir / "there" / "b.zip", Dir / "here" / "b.zip");
  }
  void TearDown() override { fs::remove_all(Dir); }
  fs::path Dir;
};

// An archive is written as the whole content of the file its name leads
// to: through a link, which stays; one that may not be written is refused
// and stays as it was.
TEST_F(ZipFiles, AnArchiveTakesThePlaceOfTheFileItsNameLeadsTo) {
  {
    TZipWriter Z((Dir / "here" / "b.zip").string());
    Z.AddFile((Dir / "data" / "a.txt").string(), "data/a.txt");
    Z.Commit();
  }
  EXPECT_TRUE(fs::is_symlink(Dir / "here" / "b.zip"));
  int Status = -1;
  RunAndRead("unzip -t '" + (Dir / "there" / "b.zip").string() + "' >/dev/null 2>&1", Status);
  EXPECT_EQ(Status, 0);
  TZipReader R((Dir / "there" / "b.zip").string());
  ASSERT_EQ(R.Entries().size(), 1u);
  EXPECT_EQ(R.Entries()[0].Name, "data/a.txt");
  EXPECT_EQ(FolderNames(Dir / "here"), std::set<std::string>{"b.zip"});
  EXPECT_EQ(FolderNames(Dir / "there"), std::set<std::string>{"b.zip"});

  // An archive without entries is its end record alone.
  TZipWriter Empty((Dir / "empty.zip").string());
  Empty.Commit();
  EXPECT_TRUE(TZipReader((Dir / "empty.zip").string()).Entries().empty());

  ::chmod((Dir / "there" / "b.zip").c_str(), 0444);
  const std::string Before = ReadBytes(Dir / "there" / "b.zip");
  TZipWriter Refused((Dir / "here" / "b.zip").string());
  Refused.AddFile((Dir / "data" / "a.txt").string(), "again.txt");
  try {
    Refused.Commit();
    ADD_FAILURE() << "written";
  } catch (const EZipError& E) {
    EXPECT_EQ(std::string(E.what()),
              "Cannot create file \"" + (Dir / "here" / "b.zip").string() + "\". The file is read-only");
  }
  EXPECT_EQ(ReadBytes(Dir / "there" / "b.zip"), Before);
  EXPECT_EQ(FolderNames(Dir / "there"), std::set<std::string>{"b.zip"});
}

// A restored entry is written as a save writes a file: through a link, and
// not over a read-only file.
TEST_F(ZipFiles, AnEntryIsExtractedAsASaveWritesTheFile) {
  {
    TZipWriter Z((Dir / "b.zip").string());
    Z.AddFile((Dir / "data" / "a.txt").string(), "a.txt");
    Z.Commit();
  }
  TZipReader R((Dir / "b.zip").string());
  WriteBytes(Dir / "there" / "a.txt", "old");
  fs::create_symlink(Dir / "there" / "a.txt", Dir / "here" / "a.txt");
  R.Extract(0, (Dir / "here" / "a.txt").string());
  EXPECT_TRUE(fs::is_symlink(Dir / "here" / "a.txt"));
  EXPECT_EQ(ReadBytes(Dir / "there" / "a.txt"), "alpha\r\n");

  WriteBytes(Dir / "ro.txt", "kept");
  ::chmod((Dir / "ro.txt").c_str(), 0444);
  EXPECT_THROW(R.Extract(0, (Dir / "ro.txt").string()), EZipError);
  EXPECT_EQ(ReadBytes(Dir / "ro.txt"), "kept");
}

}  // namespace
}  // namespace kl
