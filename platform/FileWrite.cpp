#include "platform/FileWrite.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>

#include "platform/Paths.h"
#include "platform/SysUtils.h"
#include "platform/Types.h"

namespace kl {

namespace {

// The messages are the program's texts: the host name is written in them
// as the user reads it.
[[noreturn]] void FailOpen(const std::string& FileName, const std::string& Why) {
  throw EFOpenError("Cannot create file \"" + Utf8ToWin1252(FileName) + "\". " + Why);
}

// Incomplete: the old content could not be put back either.
[[noreturn]] void FailWrite(const std::string& FileName, int Err, bool Incomplete = false) {
  throw EWriteError("Cannot write file \"" + Utf8ToWin1252(FileName) + "\". " + SystemErrorText(Err) +
                    (Incomplete ? ". The file may be incomplete" : ""));
}

// An open descriptor, closed on every way out (an exception too: a file
// left open in place would keep its lock, and the next save of it would
// wait for ever). Close gives the error of a close that is looked at.
class TFd {
public:
  explicit TFd(int Fd) : FFd(Fd) {}
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() {
    if (FFd >= 0) ::close(FFd);
  }
  int Get() const { return FFd; }
  int Close() {
    const int Fd = FFd;
    FFd = -1;
    return ::close(Fd) == 0 ? 0 : errno;
  }

private:
  int FFd;
};

// Writes all of Data at Offset; 0 or the error. Done (if given) counts the
// bytes written before the error.
int WriteAt(int Fd, std::string_view Data, std::size_t Offset, std::size_t* Done = nullptr) {
  std::size_t Written = 0;
  int Err = 0;
  while (Written < Data.size()) {
    const ssize_t W = ::pwrite(Fd, Data.data() + Written, Data.size() - Written,
                               static_cast<off_t>(Offset + Written));
    if (W < 0) {
      if (errno == EINTR) continue;
      Err = errno;
      break;
    }
    Written += static_cast<std::size_t>(W);
  }
  if (Done) *Done = Written;
  return Err;
}

// The first Size bytes of the file into Out; 0 or the error.
int ReadAt0(int Fd, std::size_t Size, std::string& Out) {
  Out.assign(Size, '\0');
  std::size_t Got = 0;
  while (Got < Size) {
    const ssize_t R = ::pread(Fd, Out.data() + Got, Size - Got, static_cast<off_t>(Got));
    if (R < 0 && errno == EINTR) continue;
    if (R < 0) return errno;
    if (R == 0) break;
    Got += static_cast<std::size_t>(R);
  }
  Out.resize(Got);
  return 0;
}

// Room for Size bytes written over a file's content; 0 or ENOSPC (or the
// error of asking). btrfs writes every changed block anew, beside the old
// one, so writing over the old content takes new room that no reservation
// covers; a full disk would fail after old bytes were written over, and so
// would putting them back. The room counted is what an ordinary user may
// take, less a margin for btrfs's own records of the new blocks (their
// checksums, twice where the disk keeps two copies, the extent records and
// the tree nodes written anew): a sixteenth of the content and 1 MiB.
// Elsewhere a block written over is taken to stay where it is: only a
// btrfs of this machine is seen, and only its free room, not one behind a
// shared folder or under an overlay, nor a subvolume's quota limit.
int RoomToWriteOver(int Fd, std::size_t Size) {
  struct statfs Fs {};
  if (Size == 0) return 0;
  if (::fstatfs(Fd, &Fs) != 0) return errno;
  if (static_cast<unsigned long>(Fs.f_type) != BTRFS_SUPER_MAGIC) return 0;
  const unsigned long long Unit = static_cast<unsigned long long>(Fs.f_frsize ? Fs.f_frsize : Fs.f_bsize);
  const unsigned long long Free = static_cast<unsigned long long>(Fs.f_bavail) * Unit;
  const unsigned long long Need = Size + Size / 16 + (1ull << 20);
  return Free >= Need ? 0 : ENOSPC;
}

// What Get(Buffer, Size) gives (a list of extended attributes or one's
// value), asked for its size first, again where it grew in between; 0 or
// the error.
template <class F>
int ReadSized(F Get, std::string& Out) {
  for (;;) {
    const ssize_t Size = Get(nullptr, 0);
    if (Size < 0) return errno;
    Out.assign(static_cast<std::size_t>(Size), '\0');
    const ssize_t Got = Size == 0 ? 0 : Get(Out.data(), Out.size());
    if (Got >= 0) {
      Out.resize(static_cast<std::size_t>(Got));
      return 0;
    }
    if (errno != ERANGE) return errno;
  }
}

using TAttributes = std::map<std::string, std::string>;

// A file's extended attributes (its access list among them) through List
// and Get, the calls by path or by descriptor; false when they cannot be
// read. A file system without them gives none.
template <class FList, class FGet>
bool ReadAttributes(FList List, FGet Get, TAttributes& Out) {
  std::string Names;
  const int Err = ReadSized(List, Names);
  if (Err == ENOTSUP) return true;
  if (Err != 0) return false;
  for (std::size_t I = 0; I < Names.size();) {
    const std::string Name = Names.c_str() + I;
    I += Name.size() + 1;
    std::string Value;
    const int E = ReadSized([&](char* B, std::size_t S) { return Get(Name.c_str(), B, S); }, Value);
    if (E == ENODATA) continue;  // removed meanwhile
    if (E != 0) return false;
    Out[Name] = Value;
  }
  return true;
}

// Gives the open temporary Fd the extended attributes of the file Target,
// and only those; false when they cannot all be given. Given after the
// mode: the access list then sets the group bits from its mask, where a
// later change of mode would set the mask (and the rights of every named
// user and group) from the group bits.
bool GiveAttributes(const std::string& Target, int Fd) {
  TAttributes Old, Now;
  if (!ReadAttributes([&](char* B, std::size_t S) { return ::listxattr(Target.c_str(), B, S); },
                      [&](const char* N, char* B, std::size_t S) { return ::getxattr(Target.c_str(), N, B, S); },
                      Old) ||
      !ReadAttributes([&](char* B, std::size_t S) { return ::flistxattr(Fd, B, S); },
                      [&](const char* N, char* B, std::size_t S) { return ::fgetxattr(Fd, N, B, S); }, Now))
    return false;
  // The temporary may have taken an access list from the folder's default.
  for (const auto& [Name, Value] : Now)
    if (!Old.count(Name) && ::fremovexattr(Fd, Name.c_str()) != 0) return false;
  // One the temporary already holds (the security label the folder gives)
  // is not given again: that may need rights the user lacks.
  for (const auto& [Name, Value] : Old) {
    const auto Has = Now.find(Name);
    if ((Has == Now.end() || Has->second != Value) &&
        ::fsetxattr(Fd, Name.c_str(), Value.data(), Value.size(), 0) != 0)
      return false;
  }
  return true;
}

// Writes Image to a new temporary file beside Target and renames it over
// Target. With Old (the file there now) the temporary first takes its
// owner, group, mode and extended attributes; false when it cannot, or when
// the folder may not be written, and nothing has changed. Any other failure
// raises.
bool ReplaceThroughTemporary(const std::string& FileName, const std::string& Target,
                             std::string_view Image, const struct stat* Old) {
  static std::atomic<unsigned> Counter{0};
  // The temporary file, taken away on every way out until it has replaced
  // the target. Its name is made before the file, so that no allocation
  // that may fail comes between the file's making and its guard.
  struct TTemporary {
    std::string Name;
    bool Made = false;
    ~TTemporary() {
      if (Made) ::unlink(Name.c_str());
    }
  } Temp;
  int Fd = -1;
  for (int Attempt = 0; Attempt < 100 && Fd < 0; ++Attempt) {
    Temp.Name = Target + ".~" + std::to_string(::getpid()) + "_" + std::to_string(Counter++);
    Fd = ::open(Temp.Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Old ? 0600 : 0666);
    if (Fd < 0 && errno != EEXIST) break;
  }
  if (Fd < 0) {
    const int Err = errno;
    if (Old && (Err == EACCES || Err == EPERM)) return false;
    FailOpen(FileName, SystemErrorText(Err));
  }
  Temp.Made = true;
  TFd File(Fd);
  if (Old) {
    // The change of owner comes first: it clears the set-id bits that the
    // mode then gives back.
    struct stat Now {};
    const bool Kept =
        ::fstat(Fd, &Now) == 0 &&
        ((Now.st_uid == Old->st_uid && Now.st_gid == Old->st_gid) ||
         ::fchown(Fd, Now.st_uid == Old->st_uid ? static_cast<uid_t>(-1) : Old->st_uid,
                  Now.st_gid == Old->st_gid ? static_cast<gid_t>(-1) : Old->st_gid) == 0) &&
        ::fchmod(Fd, Old->st_mode & 07777) == 0 && GiveAttributes(Target, Fd);
    if (!Kept) return false;
  }
  int Err = WriteAt(Fd, Image, 0);
  if (Err == 0 && ::fsync(Fd) != 0) Err = errno;
  if (const int E = File.Close(); E != 0 && Err == 0) Err = E;
  if (Err == 0 && ::rename(Temp.Name.c_str(), Target.c_str()) != 0) Err = errno;
  if (Err != 0) FailWrite(FileName, Err);
  Temp.Made = false;
  return true;
}

// Writes Image over the content of the existing file Target, which keeps
// its inode and so its owner, group, mode, attributes and every name. A
// failure puts the old content back.
void WriteInPlace(const std::string& FileName, const std::string& Target, std::string_view Image) {
  // No truncation on opening: the old content stays until the new one is
  // written over it. It is read to be put back; a file the user may write
  // but not read is written without that. A link that came under the name
  // since the writer looked is not followed: it is refused as one found
  // there.
  bool Readable = true;
  int Opened = ::open(Target.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (Opened < 0 && errno == EACCES) {
    Readable = false;
    Opened = ::open(Target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (Opened < 0) FailOpen(FileName, SystemErrorText(errno == ELOOP ? EACCES : errno));
  TFd File(Opened);
  const int Fd = File.Get();
  // Another save in place of the file waits until this one is done (the
  // lock goes with the descriptor); the old content is read under the lock.
  while (::flock(Fd, LOCK_EX) != 0)
    if (errno != EINTR) FailWrite(FileName, errno);
  struct stat St {};
  std::string OldBytes;
  if (::fstat(Fd, &St) != 0) FailWrite(FileName, errno);
  if (Readable) {
    if (const int Err = ReadAt0(Fd, static_cast<std::size_t>(St.st_size), OldBytes)) FailWrite(FileName, Err);
  }
  const std::size_t OldSize = static_cast<std::size_t>(St.st_size);
  const std::size_t NewSize = Image.size();

  std::size_t Touched = 0;  // the old bytes that may have been written over
  const auto Save = [&]() -> int {
    if (const int Err = RoomToWriteOver(Fd, NewSize)) return Err;
    bool Reserved = NewSize == 0 || ::fallocate(Fd, 0, 0, static_cast<off_t>(NewSize)) == 0;
    if (!Reserved && errno != EOPNOTSUPP) return errno;
    std::string_view Over = Image;
    if (!Reserved && NewSize > OldSize) {
      // Without a reservation the file is first made as long as the new
      // content, durably: a full disk fails here, before an old byte is
      // touched.
      Over = Image.substr(0, OldSize);
      if (const int Err = WriteAt(Fd, Image.substr(OldSize), OldSize)) return Err;
      if (::fdatasync(Fd) != 0) return errno;
    }
    std::size_t Done = 0;
    const int Err = WriteAt(Fd, Over, 0, &Done);
    Touched = std::min(Done, OldSize);
    if (Err != 0) return Err;
    if (NewSize < OldSize) {
      Touched = OldSize;
      if (::ftruncate(Fd, static_cast<off_t>(NewSize)) != 0) return errno;
    }
    return ::fsync(Fd) == 0 ? 0 : errno;
  };
  if (const int Err = Save()) {
    const bool Back = (Readable || Touched == 0) &&
                      WriteAt(Fd, std::string_view(OldBytes).substr(0, Touched), 0) == 0 &&
                      ::ftruncate(Fd, static_cast<off_t>(OldSize)) == 0 && ::fsync(Fd) == 0;
    FailWrite(FileName, Err, !Back);
  }
  // Written and on the disk: what a late failure leaves cannot be told.
  if (const int Err = File.Close()) FailWrite(FileName, Err, true);
}

}  // namespace

void WriteFileImage(const std::string& FileName, std::string_view Image) {
  int Err = 0;
  const std::string Target = RealHostPathToWrite(FileName, Err);
  if (Target.empty()) FailOpen(FileName, SystemErrorText(Err));
  // The walk has resolved every link, so a link here came after it: it is
  // refused as the walk refuses one another user put there, and none is
  // followed, since its target would take the content (or give the
  // temporary file its group and mode).
  struct stat Old {};
  if (::fstatat(AT_FDCWD, Target.c_str(), &Old, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) FailOpen(FileName, SystemErrorText(errno));
    ReplaceThroughTemporary(FileName, Target, Image, nullptr);
    return;
  }
  if (S_ISLNK(Old.st_mode)) FailOpen(FileName, SystemErrorText(EACCES));
  // A folder is left to the rename, which refuses it. Any other node that
  // is no file (a FIFO, a device, a socket) is refused: the rename would
  // replace it, and opening a FIFO would wait for a reader.
  if (S_ISDIR(Old.st_mode)) {
    ReplaceThroughTemporary(FileName, Target, Image, nullptr);
    return;
  }
  if (!S_ISREG(Old.st_mode)) FailOpen(FileName, "The file is not a regular file");
  // Another user's program can put a file under the name after the walk
  // found none there; it is held to the walk's rule here, on the very stat
  // whose owner and mode the temporary file takes.
  if (PlantedInStickyFolder(Old, Target.substr(0, std::max<std::size_t>(Target.rfind('/'), 1))))
    FailOpen(FileName, SystemErrorText(EACCES));
  // Root may write anything: a file without any write permission is
  // read-only to everyone, as the file attribute was.
  if ((Old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) FailOpen(FileName, "The file is read-only");
  if (::faccessat(AT_FDCWD, Target.c_str(), W_OK, AT_EACCESS) != 0) FailOpen(FileName, SystemErrorText(errno));
  if (Old.st_nlink > 1 || !ReplaceThroughTemporary(FileName, Target, Image, &Old))
    WriteInPlace(FileName, Target, Image);
}

}  // namespace kl
