// The rules file and the old installation's settings file are outside input:
// huge counts and mutated files end in a clean result, never in a crash or a
// run without end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include "../support/Mutator.h"
#include "MigrationSandbox.h"
#include "migration/convunit.h"

namespace kl {
namespace {

using test::ReplaceAll;
using test::TMigrationSandbox;
namespace fs = std::filesystem;

TEST(MigrationRobustness, HugeCountsLookOnlyAtWhatIsThere) {
  TMigrationSandbox Box;
  Box.InstallOld();
  std::string Rules = TMigrationSandbox::FixtureRules();
  Rules = ReplaceAll(Rules, "MoveCount=2", "MoveCount=2147483647");
  Rules = ReplaceAll(Rules, "ChangeCount=1", "ChangeCount=2147483647");
  Rules = ReplaceAll(Rules, "Count=1\n1=%SourceLdf%", "Count=2147483647\n1=%SourceLdf%");
  Rules = ReplaceAll(Rules, "[ChgIni]\nCount=1", "[ChgIni]\nCount=2147483647");
  Box.InstallRules(Rules);
  const fs::path Old = Box.Root / "alt/Kelmora.ini";
  WriteBytes(Old, ReplaceAll(ReadBytes(Old), "[MACHINES]\nCount=1", "[MACHINES]\nCount=2147483647"));
  ASSERT_TRUE(Box.Run());
  EXPECT_TRUE(fs::exists(Box.Root / "neu/ldf/sub/old.ldf"));
  EXPECT_TRUE(fs::is_directory(Box.Root / "neu/nc/demo"));
}

// Mutations that would point the run outside its sandbox (a rooted path, a
// drive, a way up) are not run: the test must not write anywhere else. Lines
// of the unmutated input are trusted.
bool StaysInSandbox(const std::string& Text, const std::string& Original) {
  std::size_t Start = 0;
  while (Start <= Text.size()) {
    std::size_t End = Text.find('\n', Start);
    if (End == std::string::npos) End = Text.size();
    const std::string Line = Text.substr(Start, End - Start);
    const std::size_t Eq = Line.find('=');
    const std::string Bare = Line.empty() || Line.back() != '\r' ? Line : Line.substr(0, Line.size() - 1);
    if (Eq != std::string::npos && ("\n" + Original).find("\n" + Bare + "\n") == std::string::npos) {
      const std::string Value = Line.substr(Eq + 1);
      if (!Value.empty() && (Value[0] == '\\' || Value[0] == '/')) return false;
      if (Value.find(':') != std::string::npos || Value.find("..") != std::string::npos) return false;
    }
    Start = End + 1;
  }
  return true;
}

TEST(MigrationRobustness, MutatedRulesAndSettings) {
  const std::string Rules = TMigrationSandbox::FixtureRules();
  const std::string OldIni = ReadBytes(test::MigrationData() / "alt/Kelmora.ini");
  const fs::path Cwd = fs::current_path();
  std::size_t Ran = 0;
  for (std::uint32_t Seed = 1; Seed <= 120; ++Seed) {
    test::TMutator M(Seed);
    const bool MutateRules = Seed % 2 == 1;
    const std::string& Original = MutateRules ? Rules : OldIni;
    const std::string Input = M.MutateText(Original);
    if (!StaysInSandbox(Input, Original)) continue;
    ++Ran;
    TMigrationSandbox Box;
    Box.InstallOld();
    if (MutateRules) {
      Box.InstallRules(Input);
    } else {
      Box.InstallRules(Rules);
      WriteBytes(Box.Root / "alt/Kelmora.ini", Box.Subst(Input));
    }
    // Relative names land in the sandbox.
    fs::current_path(Box.Root);
    testing::internal::CaptureStderr();
    test::ExpectCleanAnswer("migration", Seed, Input, [&] { Box.Run(Seed % 3 != 0); });
    testing::internal::GetCapturedStderr();
    fs::current_path(Cwd);
  }
  EXPECT_GT(Ran, 60u);
}

}  // namespace
}  // namespace kl
