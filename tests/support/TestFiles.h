// File helpers for tests of every layer: whole files read and written as
// bytes, bytes shown as hexadecimal, fresh temporary folders, a disk that
// fills, and the shipped demo installation.
// Header-only, so that test programs without the support sources use it too.
#pragma once
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

namespace kl {

// The whole file as bytes; empty when it cannot be read.
inline std::string ReadBytes(const std::filesystem::path& File) {
  std::ifstream In(File, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

// Writes Text as the whole file, making its folder first.
inline void WriteBytes(const std::filesystem::path& File, const std::string& Text) {
  if (File.has_parent_path()) std::filesystem::create_directories(File.parent_path());
  std::ofstream(File, std::ios::binary) << Text;
}

// The names of the entries of a folder.
inline std::set<std::string> FolderNames(const std::filesystem::path& Folder) {
  std::set<std::string> Names;
  for (const auto& E : std::filesystem::directory_iterator(Folder)) Names.insert(E.path().filename().string());
  return Names;
}

// Bytes as upper-case hexadecimal pairs separated by blanks ("0A FF").
inline std::string Hex(const std::string& Bytes) {
  static const char* const Digits = "0123456789ABCDEF";
  std::string R;
  for (unsigned char C : Bytes) {
    if (!R.empty()) R += ' ';
    R += Digits[C >> 4];
    R += Digits[C & 15];
  }
  return R;
}

// Runs the shell command and returns what it printed; Status is its exit
// status (-1 when it could not be started).
inline std::string RunAndRead(const std::string& Command, int& Status) {
  std::string Out;
  Status = -1;
  if (FILE* P = ::popen(Command.c_str(), "r")) {
    char Buf[512];
    while (std::fgets(Buf, sizeof Buf, P)) Out += Buf;
    Status = ::pclose(P);
  }
  return Out;
}

// A new, empty folder of its own below the temporary folder, named
// "kl_<Stem>_" and a unique tail. Raises when none can be made.
inline std::filesystem::path MakeTempDir(const std::string& Stem) {
  std::string Tmpl = (std::filesystem::temp_directory_path() / ("kl_" + Stem + "_XXXXXX")).string();
  if (!::mkdtemp(Tmpl.data())) throw std::runtime_error("cannot make a temporary folder " + Tmpl);
  return Tmpl;
}

// Puts the current folder back when it goes: a file opened through the
// program's open dialog makes its folder the current one, and a test's
// temporary folder goes with the test.
class KeepCurrentFolder {
public:
  KeepCurrentFolder() : FFolder(std::filesystem::current_path()) {}
  ~KeepCurrentFolder() {
    std::error_code Ec;
    std::filesystem::current_path(FFolder, Ec);
  }
  KeepCurrentFolder(const KeepCurrentFolder&) = delete;
  KeepCurrentFolder& operator=(const KeepCurrentFolder&) = delete;

private:
  std::filesystem::path FFolder;
};

// Every file this process writes may grow to Bytes only while it stands,
// as on a disk that fills: a write past that fails.
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t Bytes) {
    FOldSignal = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &FOld);
    rlimit Limit = FOld;
    Limit.rlim_cur = Bytes;
    ::setrlimit(RLIMIT_FSIZE, &Limit);
  }
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldSignal);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
  rlimit FOld{};
  void (*FOldSignal)(int) = SIG_DFL;
};

#ifdef KL_TEST_DATA
// The demo installation shipped with the program (data/ of the source tree).
inline std::filesystem::path DemoDataDir() {
  return std::filesystem::path(KL_TEST_DATA).parent_path().parent_path() / "data";
}

// Copies the files of the demo machine (definition, tools, configuration and
// its two drawings) into the folder To, as the machine-layer tests computed
// their values by hand: the copy in tests/data/demo840d. The shipped demo
// machine grows with the installation and is tested on its own.
inline void CopyDemoMachine(const std::filesystem::path& To) {
  for (const char* F : {"DEMO840D.MAS", "DEMO840D.WKZ", "DEMO840D.BSL", "DEMO840D_TISCH.DXF",
                        "DEMO840D_BOHRKOPF.DXF"})
    std::filesystem::copy_file(std::filesystem::path(KL_TEST_DATA) / "demo840d" / F, To / F);
}
#endif

}  // namespace kl
