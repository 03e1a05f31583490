// Windows paths of settings, machine files and documents resolved on Linux.
#pragma once
#include <sys/stat.h>

#include <string>

namespace kl {

// The program's folder with a trailing "/" ("%EXEPath%"). Defaults to the
// folder of /proc/self/exe; tests may set another (an empty folder restores
// the default).
std::string ExePath();
void SetExePath(const std::string& folder);

// Turns a stored Windows path into a host path: "\" and "/" both separate,
// "%EXEPath%" becomes the program folder, a drive letter is dropped, a
// relative path stays relative, and a name that does not exist as written is
// looked up case-insensitively, folder by folder (the first match wins; a
// part that matches nothing is kept as written, and so is everything after
// it). Windows-1252 text becomes UTF-8; text that already is UTF-8 stays.
std::string ResolvePath(const std::string& windowsPath);
// A host path as the program keeps names (the reverse of ResolvePath): each
// name in Windows-1252 where that holds all its letters, the others as the
// host spells them, which ResolvePath takes as they are. A folder whose
// name Windows-1252 cannot write is still found again.
std::string HostPathAsName(const std::string& hostPath);

// A name as the program keeps it, as the file system spells it (UTF-8):
// each part read as ResolvePath reads it, without looking up folders; the
// separators, a drive and "%EXEPath%" stay as they stand. What dialogs
// offer and windows show of a name.
std::string NameAsHostText(const std::string& Name);
// The same in the program's texts (Windows-1252), for messages: a letter
// that Windows-1252 lacks becomes "?".
std::string NameAsText(const std::string& Name);

// The absolute host path that a stored path names: ResolvePath's result,
// made absolute against the current folder, with "." and ".." taken out by
// name (as Windows does) and the lookup done again on what is left. No
// trailing "/" but at the root.
std::string FullHostPath(const std::string& windowsPath);
// True when hostPath is hostFolder or lies below it; both as FullHostPath
// gives them. Names that differ only in case are the same folder where
// neither exists yet: the lookup will find whichever is made first.
bool PathWithin(const std::string& hostPath, const std::string& hostFolder);
// Where a host path leads on this system: absolute, every link resolved and
// "." and ".." taken as the system takes them (after the link before
// them), as far as the names exist; the names that do not exist yet are
// kept as written. With followLast false a link that is the last name
// stays unresolved: a rename or a new link replaces it rather than writing
// through it. Empty when the links go round in a circle or cannot be read.
std::string RealHostPath(const std::string& hostPath, bool followLast = true);
// RealHostPath for the file a save writes, with the system's own rules for
// sticky folders that everyone may write (as /tmp) kept: there a link is
// followed, and a file is written, only where it belongs to the effective
// user or to the folder's owner, so that a link another user put there
// cannot turn the save onto a file of that user's choosing, nor a file of
// that user's take the content. Empty with err set where no path results:
// EACCES for such a link or file, ELOOP for links in a circle or that
// cannot be read, ENOENT for an empty path.
std::string RealHostPathToWrite(const std::string& hostPath, int& err);
// The system's rule for sticky folders that everyone may write (as /tmp;
// fs.protected_symlinks, fs.protected_regular): true where st, a link or a
// file in folder, belongs neither to the effective user nor to the
// folder's owner, so was put there by another user and a save does not
// write through it. RealHostPathToWrite refuses such a one on its walk, and
// the writer a file that comes under the name after that walk.
bool PlantedInStickyFolder(const struct stat& st, const std::string& folder);

bool FileExists(const std::string& windowsPath);
bool DirectoryExists(const std::string& windowsPath);
bool ForceDirectories(const std::string& windowsPath);
bool DeleteFile(const std::string& windowsPath);
// False when the target exists, as on Windows.
bool RenameFile(const std::string& from, const std::string& to);

}  // namespace kl
