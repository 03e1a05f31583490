#include "platform/FileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/Paths.h"
#include "platform/Types.h"

namespace kl {

namespace {

std::string ErrnoText(int Err) { return std::strerror(Err); }

[[noreturn]] void FailOpen(const std::string& FileName, const std::string& Why) {
  throw EFOpenError("Cannot create file \"" + FileName + "\". " + Why);
}

[[noreturn]] void FailWrite(const std::string& FileName, int Err) {
  throw EWriteError("Cannot write file \"" + FileName + "\". " + ErrnoText(Err));
}

// Writes all of Image at offset 0; 0 or the error.
int WriteAll(int Fd, std::string_view Image) {
  std::size_t Done = 0;
  while (Done < Image.size()) {
    const ssize_t W = ::pwrite(Fd, Image.data() + Done, Image.size() - Done, static_cast<off_t>(Done));
    if (W < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    Done += static_cast<std::size_t>(W);
  }
  return 0;
}

// Writes Image to a new temporary file beside Target and renames it over
// Target. With Old (the file there now) the temporary first takes its
// owner, group and mode; false when it cannot, or when the folder may not be
// written, and nothing has changed. Any other failure raises.
bool ReplaceThroughTemporary(const std::string& FileName, const std::string& Target,
                             std::string_view Image, const struct stat* Old) {
  static std::atomic<unsigned> Counter{0};
  std::string Temp;
  int Fd = -1;
  for (int Attempt = 0; Attempt < 100 && Fd < 0; ++Attempt) {
    Temp = Target + ".~" + std::to_string(::getpid()) + "_" + std::to_string(Counter++);
    Fd = ::open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Old ? 0600 : 0666);
    if (Fd < 0 && errno != EEXIST) break;
  }
  if (Fd < 0) {
    const int Err = errno;
    if (Old && (Err == EACCES || Err == EPERM)) return false;
    FailOpen(FileName, ErrnoText(Err));
  }
  if (Old) {
    // The change of owner comes first: it clears the set-id bits that the
    // mode then gives back.
    struct stat Now {};
    const bool Kept =
        ::fstat(Fd, &Now) == 0 &&
        ((Now.st_uid == Old->st_uid && Now.st_gid == Old->st_gid) ||
         ::fchown(Fd, Now.st_uid == Old->st_uid ? static_cast<uid_t>(-1) : Old->st_uid,
                  Now.st_gid == Old->st_gid ? static_cast<gid_t>(-1) : Old->st_gid) == 0) &&
        ::fchmod(Fd, Old->st_mode & 07777) == 0;
    if (!Kept) {
      ::close(Fd);
      ::unlink(Temp.c_str());
      return false;
    }
  }
  int Err = WriteAll(Fd, Image);
  if (Err == 0 && ::fsync(Fd) != 0) Err = errno;
  if (::close(Fd) != 0 && Err == 0) Err = errno;
  if (Err == 0 && ::rename(Temp.c_str(), Target.c_str()) != 0) Err = errno;
  if (Err != 0) {
    ::unlink(Temp.c_str());
    FailWrite(FileName, Err);
  }
  return true;
}

// Writes Image over the content of the existing file Target, which keeps
// its inode and so its owner, group, mode and every name.
void WriteInPlace(const std::string& FileName, const std::string& Target, std::string_view Image,
                  const struct stat& Old) {
  // No truncation on opening: the old content stays until the new one is
  // written over it.
  const int Fd = ::open(Target.c_str(), O_WRONLY | O_CLOEXEC);
  if (Fd < 0) FailOpen(FileName, ErrnoText(errno));
  int Err = 0;
  if (!Image.empty() && ::fallocate(Fd, 0, 0, static_cast<off_t>(Image.size())) != 0 &&
      errno != EOPNOTSUPP) {
    Err = errno;
    // A reservation that failed half way may have grown the file; the
    // failure reported is the reservation's.
    const int Undone = ::ftruncate(Fd, Old.st_size);
    (void)Undone;
  }
  if (Err == 0) Err = WriteAll(Fd, Image);
  if (Err == 0 && ::ftruncate(Fd, static_cast<off_t>(Image.size())) != 0) Err = errno;
  if (Err == 0 && ::fsync(Fd) != 0) Err = errno;
  if (::close(Fd) != 0 && Err == 0) Err = errno;
  if (Err != 0) FailWrite(FileName, Err);
}

}  // namespace

void WriteFileImage(const std::string& FileName, std::string_view Image) {
  const std::string Target = RealHostPath(FileName);
  if (Target.empty()) FailOpen(FileName, ErrnoText(FileName.empty() ? ENOENT : ELOOP));
  struct stat Old {};
  if (::stat(Target.c_str(), &Old) != 0) {
    const int Err = errno;
    if (Err != ENOENT) FailOpen(FileName, ErrnoText(Err));
    ReplaceThroughTemporary(FileName, Target, Image, nullptr);
    return;
  }
  // Something else than a file (a folder) is left to the rename, which
  // refuses it.
  if (!S_ISREG(Old.st_mode)) {
    ReplaceThroughTemporary(FileName, Target, Image, nullptr);
    return;
  }
  // Root may write anything: a file without any write permission is
  // read-only to everyone, as the file attribute was.
  if ((Old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) FailOpen(FileName, "The file is read-only");
  if (::faccessat(AT_FDCWD, Target.c_str(), W_OK, AT_EACCESS) != 0) FailOpen(FileName, ErrnoText(errno));
  if (Old.st_nlink > 1 || !ReplaceThroughTemporary(FileName, Target, Image, &Old))
    WriteInPlace(FileName, Target, Image, Old);
}

}  // namespace kl
