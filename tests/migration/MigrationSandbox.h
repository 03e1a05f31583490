// A temporary folder for migration runs: the program folder with the rules
// file, the old installation of tests/data/migration/alt and the trash. The
// fixture files hold "@ROOT@" where the folder's Windows form ("C:\tmp\...")
// goes.
#pragma once
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include "../support/OtherUser.h"
#include "../support/TestFiles.h"
#include "migration/convunit.h"
#include "platform/Paths.h"

namespace kl::test {

namespace fs = std::filesystem;

inline fs::path MigrationData() { return fs::path(KL_TEST_DATA) / "migration"; }

inline std::string ReplaceAll(std::string S, const std::string& From, const std::string& To) {
  for (std::size_t P = S.find(From); P != std::string::npos; P = S.find(From, P + To.size()))
    S.replace(P, From.size(), To);
  return S;
}

class TMigrationSandbox {
public:
  TMigrationSandbox() : Root(MakeTempDir("migration")) {
    Win = "C:" + ReplaceAll(Root.string(), "/", "\\");
    fs::create_directories(Root / "prog");
    SetExePath((Root / "prog").string());
    Keep("HOME", OldHome);
    Keep("XDG_DATA_HOME", OldDataHome);
    // The trash goes below the sandbox, on the same file system.
    ::setenv("HOME", Root.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (Root / "share").c_str(), 1);
  }
  ~TMigrationSandbox() {
    SetExePath("");
    Restore("HOME", OldHome);
    Restore("XDG_DATA_HOME", OldDataHome);
    std::error_code Ec;
    fs::remove_all(Root, Ec);
  }
  TMigrationSandbox(const TMigrationSandbox&) = delete;
  TMigrationSandbox& operator=(const TMigrationSandbox&) = delete;

  std::string Subst(const std::string& Text) const { return ReplaceAll(Text, "@ROOT@", Win); }

  // Copies a fixture folder or file below Root, "@ROOT@" replaced; with
  // CrLf the settings files get the line ends that a rewrite gives them.
  void CopyFixture(const fs::path& From, const fs::path& To, bool CrLf = false) const {
    if (fs::is_directory(From)) {
      fs::create_directories(To);
      for (const auto& E : fs::directory_iterator(From)) CopyFixture(E.path(), To / E.path().filename(), CrLf);
      return;
    }
    std::string Text = Subst(ReadBytes(From));
    const std::string Ext = From.extension().string();
    if (CrLf && (Ext == ".ini" || Ext == ".cfg" || Ext == ".prm")) Text = ReplaceAll(Text, "\n", "\r\n");
    WriteBytes(To, Text);
  }

  void InstallRules(const std::string& Text) const { WriteBytes(Root / "prog" / "Relocor.ini", Text); }
  static std::string FixtureRules() { return ReadBytes(MigrationData() / "Relocor.ini"); }
  void InstallOld() const { CopyFixture(MigrationData() / "alt", Root / "alt"); }
  void InstallAll() const {
    InstallRules(FixtureRules());
    InstallOld();
  }

  std::string Source() const { return Win + "\\alt"; }
  std::string Target() const { return Win + "\\neu"; }

  // A silent run from the old installation into "neu".
  bool Run(bool Copy = true) const {
    TConverter C;
    C.Silent = true;
    C.Copy = Copy;
    C.SetSourcePath(Source());
    C.SetTargetPath(Target());
    return C.Execute();
  }

  // Runs Body, which returns an exit status, in a child process. When the
  // tests run as root the child runs as the user "nobody", owner of the
  // sandbox, so that a run that goes astray cannot write into the system's
  // folders. The result is the child's status and its standard error.
  template <class F>
  std::pair<int, std::string> RunUnprivileged(F Body) const {
    const TNobody N = Nobody();
    const bool AsRoot = ::geteuid() == 0;
    if (AsRoot) {
      bool Ok = ::chown(Root.c_str(), N.Uid, N.Gid) == 0;
      for (const auto& E : fs::recursive_directory_iterator(Root))
        Ok = ::lchown(E.path().c_str(), N.Uid, N.Gid) == 0 && Ok;
      if (!Ok) throw std::runtime_error("cannot hand the sandbox to the user nobody");
    }
    return RunInChild(AsRoot, Body);
  }

  fs::path Root;
  std::string Win;

private:
  struct TEnv {
    bool Set = false;
    std::string Value;
  };
  static void Keep(const char* Name, TEnv& E) {
    const char* V = ::getenv(Name);
    E.Set = V != nullptr;
    if (V) E.Value = V;
  }
  static void Restore(const char* Name, const TEnv& E) {
    if (E.Set)
      ::setenv(Name, E.Value.c_str(), 1);
    else
      ::unsetenv(Name);
  }
  TEnv OldHome, OldDataHome;
};

}  // namespace kl::test
