#include "platform/FileOperation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include "platform/Paths.h"
#include "platform/SysUtils.h"
#include "platform/Types.h"

namespace kl {

namespace fs = std::filesystem;

namespace {

// A failure inside the operation; its text goes to OnError.
class EFileOperation : public Exception {
public:
  using Exception::Exception;
};

// Names in the program's texts: a name as the program keeps it, or a host
// path written as the user reads it.
std::string Quoted(const std::string& Name) { return "\"" + NameAsText(Name) + "\""; }
std::string Quoted(const fs::path& P) { return "\"" + Utf8ToWin1252(P.string()) + "\""; }

[[noreturn]] void Fail(const std::string& What, const std::error_code& Ec) {
  throw EFileOperation(What + ". " + SystemErrorText(Ec.value()));
}

char Fold(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C; }

bool Glob(const char* N, const char* M) {
  // Iterative match with one back-track point for the last "*".
  const char* StarM = nullptr;
  const char* StarN = nullptr;
  while (*N) {
    if (*M == '*') {
      StarM = ++M;
      StarN = N;
    } else if (*M == '?' || (*M && Fold(*M) == Fold(*N))) {
      ++M;
      ++N;
    } else if (StarM) {
      M = StarM;
      N = ++StarN;
    } else {
      return false;
    }
  }
  while (*M == '*') ++M;
  return *M == '\0';
}

struct TEntry {
  fs::path Host;
  bool Dir = false;
};

bool IsDir(const fs::path& P) {
  std::error_code Ec;
  return fs::is_directory(fs::symlink_status(P, Ec));
}

bool Exists(const fs::path& P) {
  std::error_code Ec;
  return fs::exists(fs::symlink_status(P, Ec));
}

// The entries of a folder that match Mask; hidden ones too.
std::vector<TEntry> ListFolder(const fs::path& HostFolder, const std::string& Mask, bool Folders,
                               std::error_code& Ec) {
  std::vector<TEntry> Found;
  for (fs::directory_iterator It(HostFolder, Ec), End; !Ec && It != End; It.increment(Ec)) {
    const bool Dir = IsDir(It->path());
    if (Dir && !Folders) continue;
    // The mask is the program's text (a rules file's entry), the name the host's.
    if (MatchesMask(Utf8ToWin1252(It->path().filename().string()), Mask)) Found.push_back({It->path(), Dir});
  }
  // In the order Windows listed them: by name without regard to case.
  std::sort(Found.begin(), Found.end(), [](const TEntry& A, const TEntry& B) {
    const std::string NA = A.Host.filename().string(), NB = B.Host.filename().string();
    const int C = CompareText(NA, NB);
    return C != 0 ? C < 0 : NA < NB;
  });
  return Found;
}

// The entries one source text stands for.
void Collect(const std::string& Source, bool FilesOnly, std::vector<TEntry>& Out) {
  const std::string Name = ExtractFileName(Source);
  if (Name.find_first_of("*?") == std::string::npos) {
    const fs::path Host = ResolvePath(Source);
    if (Host.empty() || !Exists(Host))
      Fail("Cannot find " + Quoted(Source), std::make_error_code(std::errc::no_such_file_or_directory));
    Out.push_back({Host, IsDir(Host)});
    return;
  }
  const std::string Folder = ExtractFilePath(Source);
  const fs::path HostFolder = Folder.empty() ? fs::path(".") : fs::path(ResolvePath(Folder));
  std::error_code Ec;
  const std::vector<TEntry> Found = ListFolder(HostFolder, Name, !FilesOnly, Ec);
  if (Ec) Fail("Cannot read folder " + Quoted(HostFolder), Ec);
  Out.insert(Out.end(), Found.begin(), Found.end());
}

using TPlaceCheck = std::function<void(const std::string&, const std::string&)>;

// Asks Check about writing at P; Through: a link at P is written through.
void Confirm(const TPlaceCheck& Check, const fs::path& P, bool Through) {
  if (Check) Check(P.string(), RealHostPath(P.string(), Through));
}

bool IsLink(const fs::path& P) {
  std::error_code Ec;
  return fs::is_symlink(fs::symlink_status(P, Ec));
}

void CopyFileReplacing(const fs::path& From, const fs::path& To, const TPlaceCheck& Check) {
  // A link is copied as a link and replaces what is there; a file is
  // written into what a link at To names.
  const bool Link = IsLink(From);
  Confirm(Check, To, !Link);
  if (IsDir(To))
    Fail("Cannot copy " + Quoted(From) + " to " + Quoted(To), std::make_error_code(std::errc::is_a_directory));
  std::error_code Ec;
  if (Link) {
    fs::remove(To, Ec);
    fs::copy_symlink(From, To, Ec);
  } else {
    fs::copy_file(From, To, fs::copy_options::overwrite_existing, Ec);
  }
  if (Ec) Fail("Cannot copy " + Quoted(From) + " to " + Quoted(To), Ec);
}

void MakeDir(const fs::path& P, const TPlaceCheck& Check) {
  Confirm(Check, P, true);
  std::error_code Ec;
  if (IsDir(P)) return;
  fs::create_directory(P, Ec);
  if (Ec) Fail("Cannot create folder " + Quoted(P), Ec);
}

// Copies the folder From into To, merging with what To holds.
void CopyTree(const fs::path& From, const fs::path& To, const TPlaceCheck& Check) {
  MakeDir(To, Check);
  std::error_code Ec;
  std::vector<fs::path> Children;
  for (fs::directory_iterator It(From, Ec), End; !Ec && It != End; It.increment(Ec))
    Children.push_back(It->path());
  if (Ec) Fail("Cannot read folder " + Quoted(From), Ec);
  for (const fs::path& C : Children) {
    if (IsDir(C))
      CopyTree(C, To / C.filename(), Check);
    else
      CopyFileReplacing(C, To / C.filename(), Check);
  }
}

void RemoveTree(const fs::path& P) {
  std::error_code Ec;
  fs::remove_all(P, Ec);
  if (Ec) Fail("Cannot delete " + Quoted(P), Ec);
}

void RemoveFile(const fs::path& P) {
  if (::unlink(P.c_str()) != 0) {
    const int Err = errno;
    Fail("Cannot delete " + Quoted(P), std::error_code(Err, std::generic_category()));
  }
}

void MoveEntry(const TEntry& E, const fs::path& To, const TPlaceCheck& Check) {
  if (E.Dir && IsDir(To)) {
    // The destination folder exists: merge into it entry by entry.
    std::error_code Ec;
    std::vector<fs::path> Children;
    for (fs::directory_iterator It(E.Host, Ec), End; !Ec && It != End; It.increment(Ec))
      Children.push_back(It->path());
    if (Ec) Fail("Cannot read folder " + Quoted(E.Host), Ec);
    for (const fs::path& C : Children) MoveEntry({C, IsDir(C)}, To / C.filename(), Check);
    fs::remove(E.Host, Ec);
    if (Ec) Fail("Cannot delete " + Quoted(E.Host), Ec);
    return;
  }
  if (!E.Dir && IsDir(To))
    Fail("Cannot move " + Quoted(E.Host) + " to " + Quoted(To), std::make_error_code(std::errc::is_a_directory));
  // A rename replaces a link at To.
  Confirm(Check, To, false);
  if (::rename(E.Host.c_str(), To.c_str()) == 0) return;
  const int Err = errno;
  if (Err != EXDEV)
    Fail("Cannot move " + Quoted(E.Host) + " to " + Quoted(To), std::error_code(Err, std::generic_category()));
  // Another file system: copy, then remove the source.
  if (E.Dir) {
    CopyTree(E.Host, To, Check);
    RemoveTree(E.Host);
  } else {
    CopyFileReplacing(E.Host, To, Check);
    RemoveFile(E.Host);
  }
}

// True when P is Folder or lies below it.
bool IsWithin(const fs::path& P, const fs::path& Folder) {
  std::error_code Ec;
  const fs::path A = fs::weakly_canonical(P, Ec);
  if (Ec) return false;
  const fs::path B = fs::weakly_canonical(Folder, Ec);
  if (Ec) return false;
  auto Ai = A.begin();
  for (auto Bi = B.begin(); Bi != B.end(); ++Bi, ++Ai) {
    if (Bi->empty()) continue;  // the trailing separator of a folder
    if (Ai == A.end() || *Ai != *Bi) return false;
  }
  return true;
}

bool SameFile(const fs::path& A, const fs::path& B) {
  std::error_code Ec;
  return fs::equivalent(A, B, Ec) && !Ec;
}

}  // namespace

bool MatchesMask(const std::string& Name, const std::string& Mask) {
  if (Glob(Name.c_str(), Mask.c_str())) return true;
  // "*.*" and "name.*" take names without extension too, as on Windows.
  if (Mask.size() >= 2 && Mask.compare(Mask.size() - 2, 2, ".*") == 0 &&
      Name.find('.') == std::string::npos)
    return Glob(Name.c_str(), Mask.substr(0, Mask.size() - 2).c_str());
  return false;
}

std::vector<std::string> FindMatchingFiles(const std::string& Folder, const std::string& Mask) {
  std::error_code Ec;
  std::vector<std::string> Names;
  for (const TEntry& E : ListFolder(ResolvePath(Folder), Mask, false, Ec))
    Names.push_back(E.Host.filename().string());
  return Names;
}

bool TFileOperation::Execute() {
  int Done = 0;
  int Total = 0;
  try {
    std::vector<TEntry> Entries;
    for (const std::string& S : SourceFiles) Collect(S, FilesOnly, Entries);
    Total = static_cast<int>(Entries.size());

    fs::path Dest;
    if (Operation != TFileOp::foDelete) {
      if (Destination.empty())
        throw EFileOperation("No destination folder is given");
      Confirm(CheckPlace, ResolvePath(Destination), true);
      if (!ForceDirectories(Destination)) {
        const int Err = errno;
        Fail("Cannot create folder " + Quoted(Destination), std::error_code(Err, std::generic_category()));
      }
      Dest = ResolvePath(Destination);
    }

    for (const TEntry& E : Entries) {
      if (OnProgress) OnProgress(E.Host.string(), Done, Total);
      if (Operation == TFileOp::foDelete) {
        Confirm(CheckPlace, E.Host, false);
        if (AllowUndo) {
          std::string Why = "No trash is available";
          if (!MoveToTrash || !MoveToTrash(E.Host.string(), Why))
            throw EFileOperation("Cannot move " + Quoted(E.Host) + " to the trash. " + Why);
        } else if (E.Dir) {
          RemoveTree(E.Host);
        } else {
          RemoveFile(E.Host);
        }
      } else {
        const fs::path To = Dest / E.Host.filename();
        if (E.Dir && IsWithin(Dest, E.Host))
          throw EFileOperation("Cannot copy " + Quoted(E.Host) + " to " + Quoted(To) +
                               ". The destination folder is inside the source folder");
        // A file already where it belongs is left alone.
        if (!SameFile(E.Host, To)) {
          if (Operation == TFileOp::foMove)
            MoveEntry(E, To, CheckPlace);
          else if (E.Dir)
            CopyTree(E.Host, To, CheckPlace);
          else
            CopyFileReplacing(E.Host, To, CheckPlace);
        }
      }
      ++Done;
    }
    if (OnProgress) OnProgress(std::string(), Total, Total);
    return true;
  } catch (const Exception& Ex) {
    if (OnProgress) OnProgress(std::string(), Total, Total);
    if (OnError) OnError(Ex.Message());
    return false;
  }
}

}  // namespace kl
