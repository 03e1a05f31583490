#include "platform/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <vector>
#include "platform/SysUtils.h"

namespace kl {

namespace {

std::mutex exeMutex;
std::string exeFolder;  // empty until first asked or set

std::string FolderOfRunningProgram() {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return "./";
  buf.resize(static_cast<std::size_t>(n));
  const std::size_t slash = buf.rfind('/');
  return slash == std::string::npos ? std::string("./") : buf.substr(0, slash + 1);
}

bool IsValidUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    if (c < 0x80) len = 1;
    else if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) len = 3;
    else if (c >= 0xF0 && c <= 0xF4) len = 4;
    else return false;
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

bool IsAscii(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Stored paths hold Windows-1252 text; host file names are UTF-8. A name
// that already is UTF-8 (from a host path) is kept as it is.
std::string ToHostText(const std::string& s) {
  if (IsAscii(s) || IsValidUtf8(s)) return s;
  return Win1252ToUtf8(s);
}

// Case folding for name comparison: ASCII letters, the Latin-1 letters and
// the few other letters that Windows-1252 holds.
char32_t FoldCodePoint(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  switch (c) {
    case 0x152: return 0x153;
    case 0x160: return 0x161;
    case 0x17D: return 0x17E;
    case 0x178: return 0xFF;
    default: return c;
  }
}

// Folded code points of a UTF-8 name; bytes that are no valid UTF-8 stay
// distinct values of their own.
std::vector<char32_t> FoldName(const std::string& s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = 1;
    char32_t cp = c;
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
    bool ok = len == 1 ? c < 0x80 : i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      out.push_back(0x110000 + c);
      ++i;
      continue;
    }
    out.push_back(FoldCodePoint(cp));
    i += len;
  }
  return out;
}

bool ExistsAsWritten(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of folder whose name equals name without case; the byte-wise
// smallest of several matches, so the choice does not depend on the order
// the file system lists them in. Empty when none matches.
std::string FindNoCase(const std::string& folder, const std::string& name) {
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return {};
  const std::vector<char32_t> wanted = FoldName(name);
  std::string best;
  while (const dirent* e = ::readdir(d)) {
    const std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (FoldName(entry) == wanted && (best.empty() || entry < best)) best = entry;
  }
  ::closedir(d);
  return best;
}

std::size_t FindExePathKey(const std::string& s, std::size_t from) {
  static const std::string key = "%exepath%";
  for (std::size_t i = from; i + key.size() <= s.size(); ++i) {
    bool match = true;
    for (std::size_t k = 0; k < key.size() && match; ++k) {
      char c = s[i + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      match = c == key[k];
    }
    if (match) return i;
  }
  return std::string::npos;
}

bool IsDirectory(const std::string& hostPath) {
  struct stat st {};
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string ExePath() {
  std::lock_guard<std::mutex> lock(exeMutex);
  if (exeFolder.empty()) exeFolder = FolderOfRunningProgram();
  return exeFolder;
}

void SetExePath(const std::string& folder) {
  std::lock_guard<std::mutex> lock(exeMutex);
  exeFolder = folder;
  if (!exeFolder.empty() && exeFolder.back() != '/') exeFolder += '/';
}

std::string ResolvePath(const std::string& windowsPath) {
  if (windowsPath.empty()) return {};
  std::string s = windowsPath;
  if (s.size() >= 2 && s[1] == ':' &&
      ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')))
    s.erase(0, 2);

  std::string host;
  std::size_t p = 0;
  for (;;) {
    const std::size_t k = FindExePathKey(s, p);
    host.append(s, p, k == std::string::npos ? std::string::npos : k - p);
    if (k == std::string::npos) break;
    host += ExePath();
    p = k + 9;
  }
  for (char& c : host)
    if (c == '\\') c = '/';

  const bool absolute = !host.empty() && host[0] == '/';
  const bool trailing = host.size() > 1 && host.back() == '/';
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < host.size();) {
    const std::size_t j = host.find('/', i);
    const std::size_t end = j == std::string::npos ? host.size() : j;
    // Each name on its own: a path may join the host's program folder
    // with a stored name.
    if (end > i) parts.push_back(ToHostText(host.substr(i, end - i)));
    i = end + 1;
  }

  std::string out = absolute ? "/" : "";
  bool lookup = true;  // false once a part exists in no spelling
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string name = part;
    if (lookup && part != "." && part != ".." && !ExistsAsWritten(out + part)) {
      name = FindNoCase(out, part);
      if (name.empty()) {
        name = part;
        lookup = false;
      }
    }
    out += name;
    if (i + 1 < parts.size()) out += '/';
  }
  if (trailing && !parts.empty()) out += '/';
  return out;
}

std::string HostPathAsName(const std::string& hostPath) {
  std::string out;
  out.reserve(hostPath.size());
  for (std::size_t i = 0; i <= hostPath.size();) {
    const std::size_t end = std::min(hostPath.find('/', i), hostPath.size());
    const std::string part = hostPath.substr(i, end - i);
    const std::string text = Utf8ToWin1252(part);
    // Windows-1252 bytes that also read as UTF-8 would lead ResolvePath
    // to another name: such a part stays as the host spells it.
    const bool back = Win1252ToUtf8(text) == part && (IsAscii(text) || !IsValidUtf8(text));
    out += back ? text : part;
    if (end < hostPath.size()) out += '/';
    i = end + 1;
  }
  return out;
}

std::string NameAsHostText(const std::string& Name) {
  std::string out;
  out.reserve(Name.size());
  for (std::size_t i = 0; i <= Name.size();) {
    const std::size_t end = std::min(Name.find_first_of("/\\", i), Name.size());
    out += ToHostText(Name.substr(i, end - i));
    if (end < Name.size()) out += Name[end];
    i = end + 1;
  }
  return out;
}

std::string NameAsText(const std::string& Name) { return Utf8ToWin1252(NameAsHostText(Name)); }

std::string FullHostPath(const std::string& windowsPath) {
  std::filesystem::path p = ResolvePath(windowsPath);
  if (p.is_relative()) {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    p = (ec ? std::filesystem::path("/") : cwd) / p;
  }
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return ResolvePath(s);
}

bool PathWithin(const std::string& hostPath, const std::string& hostFolder) {
  const auto split = [](const std::string& s) {
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < s.size();) {
      const std::size_t j = std::min(s.find('/', i), s.size());
      if (j > i) parts.push_back(s.substr(i, j - i));
      i = j + 1;
    }
    return parts;
  };
  const std::vector<std::string> path = split(hostPath), folder = split(hostFolder);
  if (folder.size() > path.size()) return false;
  std::string prefix = "/";
  for (std::size_t i = 0; i < folder.size(); ++i) {
    if (path[i] != folder[i] &&
        (FoldName(path[i]) != FoldName(folder[i]) || ExistsAsWritten(prefix + path[i]) ||
         ExistsAsWritten(prefix + folder[i])))
      return false;
    prefix += folder[i] + '/';
  }
  return true;
}

bool PlantedInStickyFolder(const struct stat& st, const std::string& folder) {
  struct stat f {};
  return st.st_uid != ::geteuid() && ::stat(folder.c_str(), &f) == 0 &&
         (f.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) && st.st_uid != f.st_uid;
}

namespace {

// RealHostPath's walk; guard applies the rule of RealHostPathToWrite. Empty
// with err set where no path results.
std::string WalkLinks(const std::string& hostPath, bool followLast, bool guard, int& err) {
  err = 0;
  if (hostPath.empty()) {
    err = ENOENT;
    return {};
  }
  // The names still to walk, the next one at the back.
  std::vector<std::string> rest;
  const auto push = [&rest](const std::string& path) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < path.size();) {
      const std::size_t j = std::min(path.find('/', i), path.size());
      if (j > i) names.push_back(path.substr(i, j - i));
      i = j + 1;
    }
    rest.insert(rest.end(), names.rbegin(), names.rend());
  };
  push(hostPath);
  std::string done = "/";
  if (hostPath[0] != '/') {
    std::error_code ec;
    const std::string cwd = std::filesystem::current_path(ec).string();
    if (!ec) done = cwd;
  }
  int links = 0;
  while (!rest.empty()) {
    const std::string name = rest.back();
    rest.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      done = done.substr(0, std::max<std::size_t>(done.rfind('/'), 1));
      continue;
    }
    const std::string next = done == "/" ? "/" + name : done + "/" + name;
    struct stat st {};
    const bool found = (followLast || !rest.empty()) && ::lstat(next.c_str(), &st) == 0;
    // The file written, and every link on the way to it, is the user's own
    // or the folder owner's where the system asks that.
    if (guard && found && (S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && rest.empty())) &&
        PlantedInStickyFolder(st, done)) {
      err = EACCES;
      return {};
    }
    if (found && S_ISLNK(st.st_mode)) {
      // As many links as the system follows in one path.
      std::string target(4096, '\0');
      const ssize_t n = ++links > 40 ? -1 : ::readlink(next.c_str(), target.data(), target.size());
      if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
        err = ELOOP;
        return {};
      }
      target.resize(static_cast<std::size_t>(n));
      if (target[0] == '/') done.resize(1);  // back to the root: done starts with "/"
      push(target);
      continue;
    }
    done = next;
  }
  return done;
}

}  // namespace

std::string RealHostPath(const std::string& hostPath, bool followLast) {
  int err = 0;
  return WalkLinks(hostPath, followLast, false, err);
}

std::string RealHostPathToWrite(const std::string& hostPath, int& err) {
  return WalkLinks(hostPath, true, true, err);
}

bool FileExists(const std::string& windowsPath) {
  const std::string p = ResolvePath(windowsPath);
  struct stat st {};
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& windowsPath) {
  const std::string p = ResolvePath(windowsPath);
  return !p.empty() && IsDirectory(p);
}

bool ForceDirectories(const std::string& windowsPath) {
  std::string p = ResolvePath(windowsPath);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty()) return false;
  if (IsDirectory(p)) return true;
  // Create every missing level from the top down.
  for (std::size_t i = 1; i <= p.size(); ++i) {
    if (i < p.size() && p[i] != '/') continue;
    const std::string level = p.substr(0, i);
    if (::mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return IsDirectory(p);
}

bool DeleteFile(const std::string& windowsPath) {
  const std::string p = ResolvePath(windowsPath);
  return !p.empty() && ::unlink(p.c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  const std::string src = ResolvePath(from);
  const std::string dst = ResolvePath(to);
  if (src.empty() || dst.empty()) return false;
  if (src == dst) return ExistsAsWritten(src);  // a change of case only: the name already matches
  // Like the Windows call, an existing target is not replaced.
  if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the no-replace form.
  if (ExistsAsWritten(dst)) return false;
  return ::rename(src.c_str(), dst.c_str()) == 0;
}

}  // namespace kl
