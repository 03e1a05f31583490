#include "platform/FileWrite.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <vector>

#include "platform/Streams.h"
#include "platform/StringList.h"
#include "platform/Types.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

// Longer than every new content, so that a file written in place must be
// cut to the new size; bytes that no text conversion passes unchanged.
const char kOldBytes[] = "old content\r\n\0\xff of a file that was there before the save";
const std::string kOld(kOldBytes, sizeof kOldBytes - 1);

// The writers of users' files: each saves its own content to a host path.
struct TWriter {
  const char* Name;
  std::function<void(const std::string&)> Save;
  std::string Bytes;  // what the file holds afterwards
};

std::vector<TWriter> Writers() {
  const std::string Image("new\0\r\n\xfe", 7);
  TStringList Lines;
  Lines.Add("[S]");
  Lines.Add("k=1");
  return {
      {"WriteFileImage", [Image](const std::string& P) { WriteFileImage(P, Image); }, Image},
      {"TMemoryStream", [Image](const std::string& P) { TMemoryStream(Image).SaveToFile(P); }, Image},
      {"TStringList", [Lines](const std::string& P) { Lines.SaveToFile(P); }, Lines.Text()},
  };
}

struct stat StatOf(const fs::path& P) {
  struct stat St {};
  ::stat(P.c_str(), &St);
  return St;
}

bool AsRoot() { return ::geteuid() == 0; }

class FileWrite : public ::testing::Test {
protected:
  void SetUp() override {
    Dir = MakeTempDir("filewrite");
    // The user nobody passes through to the cases' folders.
    ::chmod(Dir.c_str(), 0755);
  }
  void TearDown() override {
    for (const auto& E : fs::recursive_directory_iterator(Dir))
      if (E.is_directory() && !E.is_symlink()) ::chmod(E.path().c_str(), 0755);
    fs::remove_all(Dir);
  }
  // A new folder of its own for one case.
  fs::path CaseDir() {
    const fs::path P = Dir / ("case" + std::to_string(++Cases));
    fs::create_directories(P);
    return P;
  }
  // Runs Save of P in a child, as nobody when AsNobody. The status is 0 when
  // the save was refused with the file error (its message in the text), 1
  // when it wrote the file, 2 on any other failure.
  static std::pair<int, std::string> TrySave(const TWriter& W, const fs::path& P, bool AsNobody) {
    return RunInChild(AsNobody, [&] {
      try {
        W.Save(P.string());
        return 1;
      } catch (const EFOpenError& E) {
        std::cerr << E.what();
        return 0;
      } catch (const std::exception& E) {
        std::cerr << E.what();
        return 2;
      }
    });
  }

  fs::path Dir;
  int Cases = 0;
};

// The save changes the content of the file the name leads to, wherever its
// links lead; links stay links, and every name of the file holds the new
// content. Nothing is left beside any of them.
TEST_F(FileWrite, TheFileTheNameLeadsToGetsTheContentAndItsLinksStay) {
  struct TCase {
    const char* Name;
    // Makes the names below the case folder's "here" and "there"; the name
    // saved is "here/f.LDF".
    std::function<void(const fs::path& Here, const fs::path& There)> Make;
    std::vector<const char*> Links;    // stay symbolic links
    std::vector<const char*> Holders;  // hold the new content
  } const Cases[] = {
      {"a link to a file in another folder",
       [](const fs::path& Here, const fs::path& There) {
         WriteBytes(There / "f.LDF", kOld);
         fs::create_symlink(There / "f.LDF", Here / "f.LDF");
       },
       {"here/f.LDF"},
       {"there/f.LDF"}},
      {"a chain of relative links",
       [](const fs::path& Here, const fs::path& There) {
         WriteBytes(There / "panel.LDF", kOld);
         fs::create_symlink("../there/panel.LDF", Here / "next");
         fs::create_symlink("next", Here / "f.LDF");
       },
       {"here/f.LDF", "here/next"},
       {"there/panel.LDF"}},
      {"a link to a file not there yet",
       [](const fs::path& Here, const fs::path& There) {
         fs::create_symlink(There / "new.LDF", Here / "f.LDF");
       },
       {"here/f.LDF"},
       {"there/new.LDF"}},
      {"a second hard link",
       [](const fs::path& Here, const fs::path& There) {
         WriteBytes(There / "f.LDF", kOld);
         fs::create_hard_link(There / "f.LDF", Here / "f.LDF");
       },
       {},
       {"here/f.LDF", "there/f.LDF"}},
  };
  for (const TWriter& W : Writers())
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(W.Name) + ": " + C.Name);
      const fs::path Folder = CaseDir();
      fs::create_directories(Folder / "here");
      fs::create_directories(Folder / "there");
      C.Make(Folder / "here", Folder / "there");
      std::set<std::string> Expected = FolderNames(Folder / "here");
      std::set<std::string> ExpectedThere = FolderNames(Folder / "there");
      for (const char* H : C.Holders)
        if (fs::path(H).parent_path() == "there") ExpectedThere.insert(fs::path(H).filename().string());
      W.Save((Folder / "here" / "f.LDF").string());
      for (const char* L : C.Links) EXPECT_TRUE(fs::is_symlink(Folder / L)) << L;
      for (const char* H : C.Holders) {
        EXPECT_FALSE(fs::is_symlink(Folder / H)) << H;
        EXPECT_EQ(ReadBytes(Folder / H), W.Bytes) << H;
      }
      EXPECT_EQ(FolderNames(Folder / "here"), Expected);
      EXPECT_EQ(FolderNames(Folder / "there"), ExpectedThere);
    }
}

// A file without any write permission is refused also for root, and a file
// the running user may not write is refused: the file error names the file,
// which keeps its content, mode and owner, with nothing beside it.
TEST_F(FileWrite, AFileTheUserMayNotWriteIsRefusedAndStaysAsItWas) {
  const TNobody N = Nobody();
  enum TWho {
    kRunning,  // the running user's file, saved by the running user
    kOwn,      // the saver's own file: as root nobody's, saved by nobody
    kOthers,   // the running user's file, saved by nobody (needs root)
  };
  struct TCase {
    const char* Name;
    mode_t Mode;
    TWho Who;
    const char* Says;
  } const Cases[] = {
      {"a read-only file", 0444, kRunning, "The file is read-only"},
      {"the user's own read-only file", 0444, kOwn, "The file is read-only"},
      {"the user's own file that only others may write", 0466, kOwn, "Permission denied"},
      {"another user's file in a folder the user may write", 0644, kOthers, "Permission denied"},
  };
  for (const TWriter& W : Writers())
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(W.Name) + ": " + C.Name);
      if (C.Who == kOthers && !AsRoot()) {
        std::cout << "[ SKIPPED ] " << C.Name << ": only root can save as another user\n";
        continue;
      }
      const bool AsNobody = AsRoot() && C.Who != kRunning;
      const fs::path Folder = CaseDir();
      ::chmod(Folder.c_str(), 0777);
      const fs::path P = Folder / "f.LDF";
      WriteBytes(P, kOld);
      if (AsNobody && C.Who == kOwn) {
        ASSERT_EQ(::chown(P.c_str(), N.Uid, N.Gid), 0);
      }
      ::chmod(P.c_str(), C.Mode);
      const struct stat Before = StatOf(P);
      const auto [Status, Message] = TrySave(W, P, AsNobody);
      EXPECT_EQ(Status, 0) << Message;
      EXPECT_EQ(Message, "Cannot create file \"" + P.string() + "\". " + C.Says);
      EXPECT_EQ(ReadBytes(P), kOld);
      const struct stat After = StatOf(P);
      EXPECT_EQ(After.st_mode, Before.st_mode);
      EXPECT_EQ(After.st_uid, Before.st_uid);
      EXPECT_EQ(After.st_gid, Before.st_gid);
      EXPECT_EQ(FolderNames(Folder), std::set<std::string>{"f.LDF"});
    }
}

// A save keeps the file's owner, group and mode, whoever saves it, and
// writes a file that the user may write in a folder the user may not.
TEST_F(FileWrite, ASaveKeepsOwnerGroupAndModeAndWritesWhereTheFolderIsClosed) {
  const TNobody N = Nobody();
  const uid_t Me = ::geteuid();
  const gid_t MyGroup = ::getegid();
  struct TCase {
    const char* Name;
    bool NeedsRoot;
    bool NobodysFile;  // the file is nobody's (of nobody's group), else the running user's
    mode_t Mode;
    bool NobodysGroup;  // the running user's file in nobody's group
    mode_t FolderMode;  // the folder is the running user's
    bool AsNobody;
  } const Cases[] = {
      {"root saves nobody's file", true, true, 0640, false, 0755, false},
      {"the user's own file keeps an unusual mode", false, false, 0604, false, 0755, false},
      {"nobody saves a file in a folder it may not write", true, true, 0644, false, 0755, true},
      {"the user saves a file in a folder the user may not write", false, false, 0600, false, 0555, false},
      {"nobody saves another user's file that its group may write", true, false, 0664, true, 0777, true},
  };
  for (const TWriter& W : Writers())
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(W.Name) + ": " + C.Name);
      if (C.NeedsRoot && !AsRoot()) {
        std::cout << "[ SKIPPED ] " << C.Name << ": only root can give a file to another user\n";
        continue;
      }
      const fs::path Folder = CaseDir();
      const fs::path P = Folder / "f.LDF";
      WriteBytes(P, kOld);
      if (C.NobodysFile) {
        ASSERT_EQ(::chown(P.c_str(), N.Uid, N.Gid), 0);
      }
      if (C.NobodysGroup) {
        ASSERT_EQ(::chown(P.c_str(), Me, N.Gid), 0);
      }
      ::chmod(P.c_str(), C.Mode);
      ::chmod(Folder.c_str(), C.FolderMode);
      const auto [Status, Message] = TrySave(W, P, C.AsNobody);
      EXPECT_EQ(Status, 1) << Message;
      EXPECT_EQ(ReadBytes(P), W.Bytes);
      const struct stat After = StatOf(P);
      EXPECT_EQ(After.st_mode & 07777, C.Mode);
      EXPECT_EQ(After.st_uid, C.NobodysFile ? N.Uid : Me);
      EXPECT_EQ(After.st_gid, C.NobodysFile || C.NobodysGroup ? N.Gid : MyGroup);
      EXPECT_EQ(FolderNames(Folder), std::set<std::string>{"f.LDF"});
    }
}

// A new file is made with the content; one in a folder that is not there
// is refused naming the file, and nothing is made.
TEST_F(FileWrite, ANewFileIsMadeAndOneInAMissingFolderIsRefused) {
  for (const TWriter& W : Writers()) {
    SCOPED_TRACE(W.Name);
    const fs::path Folder = CaseDir();
    W.Save((Folder / "new.LDF").string());
    EXPECT_EQ(ReadBytes(Folder / "new.LDF"), W.Bytes);
    const fs::path Missing = Folder / "gone" / "f.LDF";
    try {
      W.Save(Missing.string());
      ADD_FAILURE() << "saved";
    } catch (const EFOpenError& E) {
      EXPECT_EQ(std::string(E.what()), "Cannot create file \"" + Missing.string() + "\". No such file or directory");
    }
    EXPECT_EQ(FolderNames(Folder), std::set<std::string>{"new.LDF"});
  }
}

}  // namespace
}  // namespace kl
