/*
 * Provides path text, file attribute, bit, wait cursor and rectangle line helpers for the rest of
 * the program. Paths are handled as plain text that may use either separator; a name goes through
 * ResolvePath just before the file system is touched. Attribute queries and changes funnel through
 * GetAttr and SetAttr, which prefer an installed hook and otherwise fall back on stat and chmod.
 * The wait cursor and the yes/no question also work through hooks, so this code needs no GUI.
 */
#include "geometry/GlobUtil.h"

#include <sys/stat.h>
#include <cstdio>
#include <thread>
#include <vector>
#include "platform/Paths.h"
#include "platform/SysUtils.h"

namespace kl {

std::function<bool(const std::string&, Cardinal&)> GetFileAttrHook;
std::function<bool(const std::string&, Cardinal)> SetFileAttrHook;
std::function<void(bool)> SetWaitCursorHook;
std::function<bool(const std::string&)> AskYesNoHook;

namespace {

// Static initialisation runs on the program's main thread.
const std::thread::id gMainThread = std::this_thread::get_id();
// Nesting depth of BeginWait calls. BeginWait and EndWait touch it only on the main thread, so it
// has no lock.
Integer gWaitCount = 0;

bool IsSep(char c) { return c == '\\' || c == '/'; }

// Position (0-based) of the last "\", "/" or ":", or npos.
std::size_t LastDelimiter(const std::string& s) {
  return s.find_last_of("\\/:");
}

// Everything before the last delimiter; a trailing separator is dropped
// unless it is the first character or follows ":" or another separator.
std::string ExtractDirPart(const std::string& Path) {
  std::size_t i = LastDelimiter(Path);
  if (i == std::string::npos) return std::string();
  // "C:\a\b.txt" gives "C:\a", but "C:\b.txt" keeps its separator and gives "C:\", because "C:"
  // alone would mean the drive's current folder.
  if (i > 0 && IsSep(Path[i]) && !(IsSep(Path[i - 1]) || Path[i - 1] == ':'))
    return Path.substr(0, i);
  return Path.substr(0, i + 1);
}

std::string ExtractNamePart(const std::string& Path) {
  std::size_t i = LastDelimiter(Path);
  std::string name = i == std::string::npos ? Path : Path.substr(i + 1);
  if (name.size() > 260) name.resize(260);
  return name;
}

// Appends a separator unless the text is empty, ends with one, or is one or
// two characters without being a drive ("C:" gets one). Host folders get
// "/", everything else "\".
std::string AddBackslash(const std::string& Dir) {
  if (Dir.empty() || IsSep(Dir.back())) return Dir;
  const bool drive = Dir.size() == 2 && Dir[1] == ':';
  if (Dir.size() <= 2 && !drive) return Dir;
  const bool host = Dir.find('/') != std::string::npos && Dir.find('\\') == std::string::npos;
  return Dir + (host ? '/' : '\\');
}

// Folds case for a to z only, so bytes of accented or multi-byte characters must match exactly.
bool SameChar(char a, char b) {
  if (IsSep(a) && IsSep(b)) return true;
  auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
  return up(a) == up(b);
}

bool DefaultGetAttr(const std::string& host, Cardinal& attr) {
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return false;
  attr = 0;
  // Read-only means that nobody may write; one write bit for owner, group or others is enough to
  // clear it.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attr |= faReadOnly;
  const std::string name = ExtractNamePart(host);
  if (!name.empty() && name[0] == '.') attr |= faHidden;
  return true;
}

bool DefaultSetAttr(const std::string& host, Cardinal attr) {
  Cardinal old = 0;
  // The old attributes are needed twice: to refuse a change of hidden or system before the mode is
  // touched, and to see whether read-only is really being lifted.
  if (!DefaultGetAttr(host, old)) return false;
  // Hidden and system have no counterpart here.
  if ((old & (faHidden | faSysFile)) != (attr & (faHidden | faSysFile))) return false;
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  // Lifting read-only gives write permission back to the owner alone, so mode 0664 set to
  // read-only (0444) and back ends as 0644. A file that was already writable keeps its mode.
  if (attr & faReadOnly)
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else if ((old & faReadOnly) != 0)
    mode |= S_IWUSR;
  return ::chmod(host.c_str(), mode) == 0;
}

bool GetAttr(const std::string& Name, Cardinal& attr) {
  if (Name.empty()) return false;
  const std::string host = ResolvePath(Name);
  return GetFileAttrHook ? GetFileAttrHook(host, attr) : DefaultGetAttr(host, attr);
}

// False also covers an empty name and attributes that cannot be read.
bool HasAttr(const std::string& Name, Cardinal bit) {
  Cardinal attr = 0;
  return GetAttr(Name, attr) && (attr & bit) != 0;
}

// Changes one bit and passes the others on as read, since the setter receives the complete
// attribute set.
bool SetAttr(const std::string& Name, Cardinal bit, bool On) {
  Cardinal attr = 0;
  if (!GetAttr(Name, attr)) return false;
  attr = On ? (attr | bit) : (attr & ~bit);
  const std::string host = ResolvePath(Name);
  return SetFileAttrHook ? SetFileAttrHook(host, attr) : DefaultSetAttr(host, attr);
}

void CheckBit(Integer N) {
  if (N < 0 || N > 7) throw ERangeError();
}

}  // namespace

std::string GetExeDir() {
  // Settings and messages hold names in the program's text.
  std::string dir = HostPathAsName(ExePath());
  while (dir.size() > 1 && IsSep(dir.back())) dir.pop_back();
  return dir;
}

// An empty text does not count as relative, nor does a drive without a separator such as "C:sub".
bool IsRelativeDir(const std::string& Dir) {
  return !Dir.empty() && Dir.find(':') == std::string::npos && !IsSep(Dir[0]);
}

// With Base "C:\d", "a.txt" becomes "C:\d\a.txt", while "\a.txt" and "C:a.txt" stay as they are.
// Parts such as ".." are not collapsed.
std::string MakeAbsolutePath(const std::string& Path, const std::string& Base) {
  const std::string dir = ExtractDirPart(Path);
  if (dir.empty() || IsRelativeDir(dir)) return AddBackslash(Base) + Path;
  return Path;
}

std::string MakeRelativePath(const std::string& Path, const std::string& Base) {
  if (Base.empty()) return Path;
  // The closing separator keeps Base "C:\dat" from matching "C:\data\x".
  const std::string prefix = AddBackslash(Base);
  if (Path.size() < prefix.size()) return Path;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (!SameChar(Path[i], prefix[i])) return Path;
  return Path.substr(prefix.size());
}

std::string ReplacePath(const std::string& Path, const std::string& NewDir) {
  if (NewDir.empty()) return Path;
  return AddBackslash(NewDir) + ExtractNamePart(Path);
}

void EraseFile(const std::string& Name) {
  if (Name.empty()) return;
  const std::string host = ResolvePath(Name);
  struct stat st {};
  // A file that does not exist counts as already erased; only a failed removal raises.
  if (::stat(host.c_str(), &st) != 0) return;
  if (std::remove(host.c_str()) != 0) throw EInOutError("Cannot delete file " + NameAsText(Name));
}

bool IsFileReadOnly(const std::string& Name) { return HasAttr(Name, faReadOnly); }
bool IsFileHidden(const std::string& Name) { return HasAttr(Name, faHidden); }
bool IsFileSystem(const std::string& Name) { return HasAttr(Name, faSysFile); }
bool SetFileReadOnly(const std::string& Name, bool On) { return SetAttr(Name, faReadOnly, On); }
bool SetFileHidden(const std::string& Name, bool On) { return SetAttr(Name, faHidden, On); }

// The host offers what the NT family offered (long names, no 9x limits).
bool IsWinNT() { return true; }

bool GetByteBit(Byte B, Integer N) {
  CheckBit(N);
  return (B & (1u << N)) != 0;
}

void SetByteBit(Byte& B, Integer N, bool On) {
  CheckBit(N);
  if (On)
    B = static_cast<Byte>(B | (1u << N));
  else
    B = static_cast<Byte>(B & ~(1u << N));
}

// Calls may nest: only the outermost pair switches the cursor, and each call needs its EndWait.
// Calls from other threads do nothing.
void BeginWait() {
  if (std::this_thread::get_id() != gMainThread) return;
  if (gWaitCount == 0 && SetWaitCursorHook) SetWaitCursorHook(true);
  ++gWaitCount;
}

void EndWait() {
  if (std::this_thread::get_id() != gMainThread) return;
  --gWaitCount;
  if (gWaitCount == 0 && SetWaitCursorHook) SetWaitCursorHook(false);
}

Integer WaitCount() { return gWaitCount; }

std::string FormatIdRect(Integer Id, Double A, Double B, Double C, Double D) {
  return Format("%d=%f %f %f %f", {Int64(Id), Extended(A), Extended(B), Extended(C), Extended(D)});
}

// Reads the form FormatIdRect writes, for example "3=1 2 3 4". The outputs are meaningful only
// when the result is true, because values before a bad word are already stored. Only spaces
// separate words, and anything after the fourth is ignored.
bool ParseIdRect(const std::string& Line, Integer& Id, Double& A, Double& B, Double& C,
                 Double& D) {
  Id = 0;
  A = 0;
  B = 0;
  const std::size_t eq = Line.find('=');
  if (eq == std::string::npos) return false;
  // Text that is no number becomes 0, which the final test rejects along with negative ids.
  Id = StrToIntDef(Trim(Line.substr(0, eq)), 0);

  std::vector<std::string> words;
  const std::string rest = Line.substr(eq + 1);
  std::size_t i = 0;
  while (i < rest.size() && words.size() < 4) {
    while (i < rest.size() && rest[i] == ' ') ++i;
    std::size_t j = i;
    while (j < rest.size() && rest[j] != ' ') ++j;
    // Trailing spaces leave j equal to i, and no empty word is stored.
    if (j > i) words.push_back(rest.substr(i, j - i));
    i = j;
  }
  Double* targets[4] = {&A, &B, &C, &D};
  for (std::size_t k = 0; k < 4; ++k) {
    Extended v = 0;
    if (k >= words.size() || !TryStrToFloat(words[k], v)) return false;
    *targets[k] = static_cast<Double>(v);
  }
  return Id > 0;
}

// Without a hook the answer is no, so an action that depends on consent does not go ahead.
bool AskYesNo(const std::string& Msg) { return AskYesNoHook ? AskYesNoHook(Msg) : false; }

}  // namespace kl
