#include "platform/FileWrite.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <barrier>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <thread>
#include <vector>

#include "platform/Streams.h"
#include "platform/StringList.h"
#include "platform/Types.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TestFiles.h"

namespace {
// Set by a case in the child that saves: the file to move, and the name it
// goes to.
std::string PlantFrom, PlantTo;
}  // namespace

// The test program's own fstatat(), which the writer calls once the walk of
// the path (lstat() only) is done, to look at what is under the name.
// Armed, the first look at PlantTo moves PlantFrom there first: a link or a
// file put under the name in that moment, as another user's program can.
extern "C" int fstatat(int Dir, const char* Path, struct stat* St, int Flags) noexcept {
  using TFstatat = int (*)(int, const char*, struct stat*, int);
  static const auto Real = reinterpret_cast<TFstatat>(::dlsym(RTLD_NEXT, "fstatat"));
  if (!PlantTo.empty() && PlantTo == Path) {
    ::rename(PlantFrom.c_str(), PlantTo.c_str());
    PlantTo.clear();
  }
  return Real(Dir, Path, St, Flags);
}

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
  // A save that waits is ended after 10 s (status -1).
  static std::pair<int, std::string> TrySave(const TWriter& W, const fs::path& P, bool AsNobody) {
    return RunInChild(AsNobody, [&] {
      ::alarm(10);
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

// The writer of the cases below that need no other.
const TWriter kSaveNew{"WriteFileImage", [](const std::string& F) { WriteFileImage(F, "new"); }, "new"};

// Distinct bytes of the given length: a mix of two contents shows.
std::string Pattern(std::size_t Size, char Seed) {
  std::string S(Size, '\0');
  for (std::size_t I = 0; I < Size; ++I) S[I] = static_cast<char>(Seed + I % 251);
  return S;
}

std::string SaveError(const fs::path& P, std::string_view Image) {
  try {
    WriteFileImage(P.string(), Image);
    return "saved";
  } catch (const EWriteError& E) {
    return E.what();
  } catch (const std::exception& E) {
    return std::string("another error: ") + E.what();
  }
}

// A small file system of the given kind in an image file, mounted from a
// loop device at Folder/mnt until the end of the case: ext3 reserves no
// space ahead, btrfs writes every changed block anew.
struct TLoopDisk {
  fs::path Mount;
  std::string Why;  // why none could be mounted; empty when mounted
  TLoopDisk(const fs::path& Folder, const std::string& Kind) : Mount(Folder / "mnt") {
    fs::create_directories(Mount);
    // btrfs takes no less than about 110 MB; the image stays sparse.
    const bool Btrfs = Kind == "btrfs";
    const std::string Img = (Folder / (Kind + ".img")).string();
    int Status = 0;
    const std::string Mkfs = "mkfs." + Kind;
    const std::string Out = RunAndRead("command -v " + Mkfs + " >/dev/null || { echo " + Mkfs +
                                           " is not installed; exit 1; }; truncate -s " + (Btrfs ? "120M '" : "2M '") +
                                           Img + "' && " + Mkfs + (Btrfs ? " -q -f '" : " -q -F '") + Img +
                                           "' 2>&1 && mount -o loop '" + Img + "' '" + Mount.string() + "' 2>&1",
                                       Status);
    if (Status != 0) Why = "no " + Kind + " file system can be mounted here: " + Out;
  }
  ~TLoopDisk() {
    if (Why.empty()) ::umount(Mount.c_str());
  }
};

// Fills the file system of the file Filler until no byte more fits.
void FillDisk(const fs::path& Filler) {
  const int Fd = ::open(Filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(Fd, 0);
  const std::string Block(4096, 'x');
  // Space held back for writes not yet placed comes free at each sync.
  for (bool Grew = true; Grew;) {
    Grew = false;
    for (std::size_t Size : {Block.size(), std::size_t{1}})
      while (::write(Fd, Block.data(), Size) > 0) Grew = true;
    ::fsync(Fd);
  }
  ::close(Fd);
}

// A save in place (the file has a second name) that fails on a full disk
// reports the error naming the file and leaves the old content and size
// under both names: on ext3, which cannot reserve the space, where the new
// content is longer, and where the old one has holes to fill, so that the
// failure comes after old bytes were written over; on btrfs, where writing
// over the old content takes new room, where less is left than the file's
// size. A save that fits goes through.
TEST_F(FileWrite, AFailedSaveInPlaceLeavesTheOldContentWhole) {
  if (!AsRoot()) GTEST_SKIP() << "only root can mount a file system";
  struct TCase {
    const char* Kind;
    const char* Name;
    std::function<void(const fs::path&)> MakeOld;
    std::size_t NewSize;
    std::size_t SpareKiB;  // left free on the disk
    bool Saves;
  } const Cases[] = {
      {"ext3", "the disk is full and the new content is longer",
       [](const fs::path& P) { WriteBytes(P, Pattern(64 << 10, 'a')); }, 128 << 10, 0, false},
      {"ext3", "the disk fills part way through the longer new content",
       [](const fs::path& P) { WriteBytes(P, Pattern(64 << 10, 'a')); }, 128 << 10, 16, false},
      {"ext3", "the old content has a hole that the new one must fill",
       [](const fs::path& P) {
         WriteBytes(P, Pattern(8 << 10, 'a'));
         fs::resize_file(P, 200 << 10);
         std::ofstream(P, std::ios::binary | std::ios::in).seekp(196 << 10) << Pattern(4 << 10, 'z');
       },
       200 << 10, 0, false},
      {"btrfs", "the disk has room, but less than the file's size",
       [](const fs::path& P) { WriteBytes(P, Pattern(4 << 20, 'a')); }, 4 << 20, 2 << 10, false},
      {"btrfs", "the disk has room for the new content",
       [](const fs::path& P) { WriteBytes(P, Pattern(4 << 20, 'a')); }, 4 << 20, 8 << 10, true},
  };
  std::string Skipped;  // why the last case that could not run did not
  int Ran = 0;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Kind) + ": " + C.Name);
    const TLoopDisk Disk(CaseDir(), C.Kind);
    if (!Disk.Why.empty()) {
      std::cout << "[ SKIPPED ] " << C.Kind << ": " << C.Name << ": " << Disk.Why << "\n";
      Skipped = Disk.Why;
      continue;
    }
    ++Ran;
    const fs::path P = Disk.Mount / "f.LDF";
    C.MakeOld(P);
    fs::create_hard_link(P, Disk.Mount / "other.LDF");
    const std::string Old = ReadBytes(P);
    WriteBytes(Disk.Mount / "spare", std::string(C.SpareKiB << 10, 's'));
    FillDisk(Disk.Mount / "filler");
    fs::remove(Disk.Mount / "spare");
    ::sync();  // the room of the removed file comes free
    const std::set<std::string> Names = FolderNames(Disk.Mount);
    const std::string New = Pattern(C.NewSize, 'n');
    EXPECT_EQ(SaveError(P, New),
              C.Saves ? "saved" : "Cannot write file \"" + P.string() + "\". No space left on device");
    const std::string& Holds = C.Saves ? New : Old;
    EXPECT_EQ(fs::file_size(P), Holds.size());
    EXPECT_TRUE(ReadBytes(P) == Holds);
    EXPECT_TRUE(ReadBytes(Disk.Mount / "other.LDF") == Holds);
    EXPECT_EQ(FolderNames(Disk.Mount), Names);
  }
  if (Ran == 0) GTEST_SKIP() << Skipped;
}

// Two saves in place of one file at the same moment come one after the
// other: the file holds one of the two contents whole, every time.
TEST_F(FileWrite, TwoSavesInPlaceAtOnceLeaveOneWholeContent) {
  const fs::path P = CaseDir() / "f.LDF";
  WriteBytes(P, kOld);
  fs::create_hard_link(P, P.parent_path() / "other.LDF");
  const std::string Images[] = {Pattern(3 << 20, 'a'), Pattern(2 << 20, 'b')};
  for (int Round = 0; Round < 30; ++Round) {
    std::barrier Start(2);
    std::string Errors[2];
    std::vector<std::thread> Savers;
    for (int I = 0; I < 2; ++I)
      Savers.emplace_back([&, I] {
        Start.arrive_and_wait();
        Errors[I] = SaveError(P, Images[I]);
      });
    for (std::thread& T : Savers) T.join();
    ASSERT_EQ(Errors[0], "saved");
    ASSERT_EQ(Errors[1], "saved");
    const std::string Now = ReadBytes(P);
    ASSERT_TRUE(Now == Images[0] || Now == Images[1]) << "round " << Round << ": " << Now.size() << " bytes";
  }
}

// A save in place that raises midway lets the file go: here the old
// content of a huge (sparse) file does not fit in the memory the saving
// process may take, and the next save of the file, as soon as it fits,
// completes at once.
TEST_F(FileWrite, ASaveInPlaceThatRaisesLeavesTheFileUnlocked) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer ends the process where an allocation fails, and needs more address space";
#endif
  const fs::path P = CaseDir() / "f.LDF";
  WriteBytes(P, kOld);
  fs::create_hard_link(P, P.parent_path() / "other.LDF");
  fs::resize_file(P, std::uintmax_t{8} << 30);
  const auto [Status, Message] = RunInChild(false, [&] {
    // The address space now in use, and 1 GiB more.
    unsigned long long Pages = 0;
    std::ifstream("/proc/self/statm") >> Pages;
    const rlim_t Limit = static_cast<rlim_t>(Pages * ::sysconf(_SC_PAGESIZE) + (1ull << 30));
    rlimit Was{};
    ::getrlimit(RLIMIT_AS, &Was);
    const rlimit Now{Limit, Was.rlim_max};
    if (::setrlimit(RLIMIT_AS, &Now) != 0) return 3;
    try {
      WriteFileImage(P.string(), "first");
      return 2;
    } catch (const std::bad_alloc&) {
    }
    fs::resize_file(P, 0);
    ::alarm(10);
    WriteFileImage(P.string(), "new");
    return 1;
  });
  EXPECT_EQ(Status, 1) << Message;
  EXPECT_EQ(ReadBytes(P), "new");
  EXPECT_EQ(ReadBytes(P.parent_path() / "other.LDF"), "new");
}

// An access list as the system stores it (system.posix_acl_access): a
// version, then each entry's tag, rights and user or group.
std::string AccessList(std::initializer_list<std::array<std::uint32_t, 3>> Entries) {
  std::string S;
  const auto Put = [&S](std::uint32_t V, int Bytes) {
    for (int I = 0; I < Bytes; ++I) S += static_cast<char>(V >> (8 * I));  // little-endian
  };
  Put(2, 4);
  for (const auto& [Tag, Rights, Id] : Entries) {
    Put(Tag, 2);
    Put(Rights, 2);
    Put(Id, 4);
  }
  return S;
}

std::string Attribute(const fs::path& P, const char* Name) {
  std::string V(4096, '\0');
  const ssize_t N = ::getxattr(P.c_str(), Name, V.data(), V.size());
  return N < 0 ? "(none)" : V.substr(0, static_cast<std::size_t>(N));
}

// A save keeps the file's access list and extended attributes, and its
// group gains no right: through the temporary file where the saver can give
// them all, else written in place. A list the folder would give a new file
// is not added.
TEST_F(FileWrite, ASaveKeepsTheAccessListAndTheAttributes) {
  if (!AsRoot()) GTEST_SKIP() << "the cases give files to another user";
  const TNobody N = Nobody();
  enum : std::uint32_t { kUserObj = 1, kUser = 2, kGroupObj = 4, kMask = 0x10, kOther = 0x20 };
  const std::string Acl =
      AccessList({{kUserObj, 6, ~0u}, {kUser, 6, N.Uid}, {kGroupObj, 4, ~0u}, {kMask, 6, ~0u}, {kOther, 0, ~0u}});
  const char* const AclName = "system.posix_acl_access";
  struct TCase {
    const char* Name;
    std::vector<std::pair<const char*, std::string>> Attributes;  // the file's
    bool FolderDefault;  // the folder gives new files an access list
    bool AsNobody;       // nobody's file, saved by nobody; else root's
    bool InPlace;
  } const Cases[] = {
      {"an access list and a note", {{AclName, Acl}, {"user.note", "shared panel"}}, false, false, false},
      {"the same saved by its owner", {{AclName, Acl}, {"user.note", "shared panel"}}, false, true, false},
      {"an attribute the saver may not give", {{"security.kl_note", "x"}, {"user.note", "y"}}, false, true, true},
      {"no access list in a folder that gives one", {{"user.note", "z"}}, true, false, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const fs::path Folder = CaseDir();
    ::chmod(Folder.c_str(), 0777);
    const fs::path P = Folder / "f.LDF";
    WriteBytes(P, kOld);
    ::chmod(P.c_str(), 0640);
    if (C.AsNobody) {
      ASSERT_EQ(::chown(P.c_str(), N.Uid, N.Gid), 0);
    }
    for (const auto& [Name, Value] : C.Attributes) {
      ASSERT_EQ(::setxattr(P.c_str(), Name, Value.data(), Value.size(), 0), 0) << Name << ": " << std::strerror(errno);
    }
    if (C.FolderDefault) {
      const std::string Default = AccessList(
          {{kUserObj, 7, ~0u}, {kUser, 7, N.Uid}, {kGroupObj, 7, ~0u}, {kMask, 7, ~0u}, {kOther, 7, ~0u}});
      ASSERT_EQ(::setxattr(Folder.c_str(), "system.posix_acl_default", Default.data(), Default.size(), 0), 0);
    }
    const struct stat Before = StatOf(P);
    const auto [Status, Message] = TrySave(kSaveNew, P, C.AsNobody);
    EXPECT_EQ(Status, 1) << Message;
    EXPECT_EQ(ReadBytes(P), "new");
    const struct stat After = StatOf(P);
    EXPECT_EQ(After.st_mode, Before.st_mode);
    EXPECT_EQ(After.st_uid, Before.st_uid);
    EXPECT_EQ(After.st_ino == Before.st_ino, C.InPlace);
    for (const char* Name : {AclName, "user.note", "security.kl_note"}) {
      std::string Expected = "(none)";
      for (const auto& [Has, Value] : C.Attributes)
        if (std::string(Has) == Name) Expected = Value;
      EXPECT_EQ(Hex(Attribute(P, Name)), Hex(Expected)) << Name;
    }
    EXPECT_EQ(FolderNames(Folder), std::set<std::string>{"f.LDF"});
  }
}

// A name that leads to a FIFO, a device or a socket is refused at once
// naming the file, and the node stays; a folder fails as before.
TEST_F(FileWrite, ANameOfNoRegularFileIsRefusedAndStays) {
  if (!AsRoot()) GTEST_SKIP() << "only root can make a device node";
  struct TCase {
    const char* Name;
    mode_t Kind;
    std::function<void(const fs::path&)> Make;
    int Status;  // as TrySave gives it
    const char* Says;
  } const Cases[] = {
      {"a FIFO", S_IFIFO, [](const fs::path& P) { ASSERT_EQ(::mkfifo(P.c_str(), 0666), 0); }, 0,
       "The file is not a regular file"},
      {"a device like /dev/null", S_IFCHR,
       [](const fs::path& P) { ASSERT_EQ(::mknod(P.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0); }, 0,
       "The file is not a regular file"},
      {"a socket", S_IFSOCK,
       [](const fs::path& P) {
         const int S = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un A{};
         A.sun_family = AF_UNIX;
         std::strncpy(A.sun_path, P.c_str(), sizeof A.sun_path - 1);
         ASSERT_EQ(::bind(S, reinterpret_cast<const sockaddr*>(&A), sizeof A), 0);
         ::close(S);
       },
       0, "The file is not a regular file"},
      {"a folder", S_IFDIR, [](const fs::path& P) { fs::create_directory(P); }, 2, "Is a directory"},
  };
  for (const TCase& C : Cases)
    for (bool ThroughLink : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (ThroughLink ? " through a link" : ""));
      const fs::path Folder = CaseDir();
      const fs::path Node = Folder / "f.LDF";
      C.Make(Node);
      const fs::path P = ThroughLink ? Folder / "link.LDF" : Node;
      if (ThroughLink) fs::create_symlink(Node, P);
      const auto Began = std::chrono::steady_clock::now();
      const auto [Status, Message] = TrySave(kSaveNew, P, false);
      EXPECT_LT(std::chrono::steady_clock::now() - Began, std::chrono::seconds(5));
      EXPECT_EQ(Status, C.Status);
      EXPECT_EQ(Message, std::string(C.Status == 0 ? "Cannot create file \"" : "Cannot write file \"") + P.string() +
                             "\". " + C.Says);
      struct stat St {};
      ASSERT_EQ(::lstat(Node.c_str(), &St), 0);
      EXPECT_EQ(St.st_mode & S_IFMT, C.Kind);
      EXPECT_EQ(FolderNames(Folder).size(), ThroughLink ? 2u : 1u);
    }
}

// In a sticky folder that everyone may write, a save follows a link only
// where it belongs to the user saving or to the folder's owner, at every
// step of a chain, and writes a file there only on the same terms, also a
// file put under the name after the walk of the path found none there (the
// temporary file would take its owner and mode); others are refused naming
// the file, and the link, the file it names or the file stays as it was,
// with its owner. Elsewhere links are followed and files written whoever
// owns them.
TEST_F(FileWrite, ALinkOrFilePlantedInAStickyFolderIsRefused) {
  if (!AsRoot()) GTEST_SKIP() << "only root can give links and files to other users";
  const TNobody N = Nobody();
  const uid_t Root = 0, Other = 4242;
  struct TCase {
    const char* Name;
    mode_t FolderMode;
    uid_t FolderOwner;
    uid_t Owner;     // of the link or the file in the folder
    bool File;       // a file in the folder, else a link to one elsewhere
    bool AsNobody;   // else root saves
    bool Chain;      // the name saved is root's link, in a plain folder, to the one in the folder
    bool Dangling;   // the link names a file not there yet
    bool Followed;
    // The file comes under the name only as the writer looks at it, after
    // the walk of the path found nothing there.
    bool Late = false;
  } const Cases[] = {
      {"another user's link in root's sticky folder", 01777, Root, N.Uid, false, false, false, false, false},
      {"the same link not there yet", 01777, Root, N.Uid, false, false, false, true, false},
      {"the same reached through a link of the saver", 01777, Root, N.Uid, false, false, true, false, false},
      {"a third user's link in nobody's sticky folder", 01777, N.Uid, Other, false, false, false, false, false},
      {"the saver's own link", 01777, Root, Root, false, false, false, false, true},
      {"nobody saves through its own link", 01777, Root, N.Uid, false, true, false, false, true},
      {"the folder owner's link", 01777, N.Uid, N.Uid, false, false, false, false, true},
      {"another user's link in a folder that is not sticky", 0777, Root, N.Uid, false, false, false, false, true},
      {"another user's link in a sticky folder not everyone may write", 01775, Root, N.Uid, false, false, false, false,
       true},
      {"another user's file in root's sticky folder", 01777, Root, N.Uid, true, false, false, false, false},
      {"the same file reached through a link of the saver", 01777, Root, N.Uid, true, false, true, false, false},
      {"a third user's file in nobody's sticky folder", 01777, N.Uid, Other, true, false, false, false, false},
      {"nobody saves its own file", 01777, Root, N.Uid, true, true, false, false, true},
      {"the folder owner's file", 01777, N.Uid, N.Uid, true, false, false, false, true},
      {"another user's file in a folder that is not sticky", 0777, Root, N.Uid, true, false, false, false, true},
      {"another user's file put there as the save begins", 01777, Root, N.Uid, true, false, false, false, false, true},
      {"a third user's file put in nobody's sticky folder as the save begins", 01777, N.Uid, Other, true, false, false,
       false, false, true},
      {"a third user's file put there as nobody's save begins", 01777, Root, Other, true, true, false, false, false,
       true},
      {"nobody's own file put there as its save begins", 01777, Root, N.Uid, true, true, false, false, true, true},
      {"the folder owner's file put there as the save begins", 01777, N.Uid, N.Uid, true, false, false, false, true,
       true},
      {"another user's link put there as the save begins", 01777, Root, N.Uid, false, false, false, false, false, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const fs::path Folder = CaseDir();
    const fs::path Shared = Folder / "shared";
    fs::create_directory(Shared);
    ASSERT_EQ(::chown(Shared.c_str(), C.FolderOwner, C.FolderOwner == Root ? 0 : N.Gid), 0);
    ::chmod(Shared.c_str(), C.FolderMode);
    const fs::path Planted = Shared / "x.LDF";
    const fs::path Target = C.File ? Planted : Folder / "elsewhere" / "t.LDF";
    // A late link or file waits in a folder that the saver, nobody too, may
    // take it from.
    const fs::path Made = C.Late ? Folder / "stock" / "x.LDF" : Planted;
    const fs::path Held = C.File ? Made : Target;  // the old content
    fs::create_directories(Made.parent_path());
    fs::create_directories(Held.parent_path());
    if (C.Late) ::chmod(Made.parent_path().c_str(), 0777);
    if (!C.Dangling) {
      WriteBytes(Held, kOld);
      ::chmod(Held.c_str(), 0666);
    }
    if (!C.File) fs::create_symlink(Target, Made);
    ASSERT_EQ(::lchown(Made.c_str(), C.Owner, static_cast<gid_t>(-1)), 0);
    const fs::path P = C.Chain ? Folder / "mine.LDF" : Planted;
    if (C.Chain) fs::create_symlink(Planted, P);
    const std::string From = Made.string(), To = (fs::canonical(Shared) / "x.LDF").string();
    const TWriter SaveLate{"WriteFileImage",
                           [&](const std::string& F) {
                             PlantFrom = From;
                             PlantTo = To;
                             kSaveNew.Save(F);
                           },
                           "new"};
    const auto [Status, Message] = TrySave(C.Late ? SaveLate : kSaveNew, P, C.AsNobody);
    if (C.Late) {
      EXPECT_FALSE(fs::exists(Made)) << "not put there";
    }
    EXPECT_EQ(Status, C.Followed ? 1 : 0) << Message;
    if (!C.Followed) {
      EXPECT_EQ(Message, "Cannot create file \"" + P.string() + "\". Permission denied");
    }
    EXPECT_EQ(ReadBytes(Target), C.Followed ? "new" : C.Dangling ? "" : kOld);
    EXPECT_EQ(fs::exists(Target), !C.Dangling || C.Followed);
    EXPECT_EQ(fs::is_symlink(Planted), !C.File);
    struct stat St {};
    ASSERT_EQ(::lstat(Planted.c_str(), &St), 0);
    EXPECT_EQ(St.st_uid, C.Owner);
    EXPECT_EQ(FolderNames(Shared), std::set<std::string>{"x.LDF"});
  }
}

}  // namespace
}  // namespace kl
