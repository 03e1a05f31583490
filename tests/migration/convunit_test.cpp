#include "migration/convunit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include "MigrationSandbox.h"
#include "migration/MainForm.h"
#include "platform/IniFiles.h"

namespace kl {
namespace {

using test::ReplaceAll;
using test::TMigrationSandbox;
namespace fs = std::filesystem;

TEST(Converter, PathRulesAndVariables) {
  TConverter C;
  C.SetSourcePath("C:\\ALT");
  C.TargetConf = "C:\\NEU\\config";
  struct Case {
    const char* Value;
    const char* Result;
  };
  const Case Cases[] = {
      {"c:\\alt\\conf\\tools.wkz", "C:\\NEU\\config\\conf\\tools.wkz"},
      {"tools.wkz", "C:\\NEU\\config\\tools.wkz"},
      {"d:\\x\\tools.wkz", "d:\\x\\tools.wkz"},
      // Only the first occurrence changes.
      {"c:\\alt\\c:\\alt", "C:\\NEU\\config\\c:\\alt"},
  };
  for (const Case& K : Cases)
    EXPECT_EQ(TConverter::ReplacePathPart(K.Value, C.SourcePath, C.TargetConf), K.Result) << K.Value;

  EXPECT_EQ(C.ExpandVariables("%targetconf%\\a;%TargetConf%\\b"), "C:\\NEU\\config\\a;%TargetConf%\\b");
  EXPECT_EQ(C.ExpandVariables("%SourceDrive%|%SourceRoot%|%Unknown%"), "C:|C:\\|%Unknown%");

  C.SetSourcePath("c:\\alt");
  EXPECT_EQ(C.SourceDrive, "C:");
  EXPECT_EQ(C.SourceRoot, "C:\\");
  // Without a drive the root is the file system's.
  C.SetTargetPath("/opt/kelmora");
  EXPECT_EQ(C.TargetDrive, "");
  EXPECT_EQ(C.TargetRoot, "\\");
}

TEST(Converter, LaterVariablesUseEarlierOnes) {
  TMigrationSandbox Box;
  Box.InstallRules(
      "[Variables]\r\nTargetBin=%TargetPath%\\bin\r\nTargetConf=%TargetBin%\\conf\r\n");
  fs::create_directories(Box.Root / "alt");  // without the old settings file
  TConverter C;
  C.Silent = true;
  C.SetSourcePath(Box.Source());
  C.SetTargetPath(Box.Win + "\\NEU");
  C.TargetHelp = "kept";
  ASSERT_TRUE(C.Execute());
  EXPECT_EQ(C.TargetConf, Box.Win + "\\NEU\\bin\\conf");
  // A key that the rules do not give keeps the value it had.
  EXPECT_EQ(C.TargetHelp, "kept");
  EXPECT_EQ(C.ExeName, "Kelmora");
  // The old installation's defaults.
  EXPECT_EQ(C.SourceLdf, Box.Source() + "\\ldf");
  EXPECT_EQ(C.SourceBmp, Box.Source() + "\\bitmaps\\wkz");
  EXPECT_EQ(C.SourceTemp, Box.Source());
}

class MigrationRun : public ::testing::Test {
protected:
  void SetUp() override { Box.InstallAll(); }

  std::string Read(const std::string& Rel) const { return ReadBytes(Box.Root / Rel); }
  std::string Key(const std::string& Rel, const std::string& Section, const std::string& Ident) const {
    return TMemIniFile((Box.Root / Rel).string()).ReadString(Section, Ident, "<none>");
  }

  TMigrationSandbox Box;
};

TEST_F(MigrationRun, SilentCopyGivesTheExpectedTree) {
  ASSERT_TRUE(Box.Run());

  const fs::path Expected = Box.Root / "expected";
  Box.CopyFixture(test::MigrationData() / "expected" / "neu", Expected, true);
  fs::create_directories(Expected / "nc" / "demo");  // git keeps no empty folder
  const std::string Diff = "diff -r '" + Expected.string() + "' '" + (Box.Root / "neu").string() + "'";
  EXPECT_EQ(std::system(Diff.c_str()), 0) << Diff;

  const std::string Ini = "neu/bin/Kelmora.ini";
  EXPECT_EQ(Key(Ini, "System", "BmpDir"), "<none>");
  EXPECT_EQ(Key(Ini, "DEMO", "Tools"), Box.Target() + "\\config\\tools.wkz");
  EXPECT_TRUE(fs::is_directory(Box.Root / "neu/nc/demo"));

  const std::string Cfg = "neu/bin/backup.cfg";
  EXPECT_EQ(Key(Cfg, "Config", "Count"), "8");
  EXPECT_EQ(Key(Cfg, "Config", "Mask1"), "*.ini");
  EXPECT_EQ(Key(Cfg, "Config", "Mask7"), Box.Target() + "\\bin\\*.ini");
  EXPECT_EQ(Key(Cfg, "Config", "Mask8"), Box.Target() + "\\bitmaps\\wkz\\*.bmp");
  EXPECT_EQ(Key(Cfg, "UserData", "Count"), "6");
  EXPECT_EQ(Key(Cfg, "UserData", "Mask3"), Box.Target() + "\\config\\Kelmora.fnk");

  // [Delete] went to the trash; the old installation is untouched.
  EXPECT_FALSE(fs::exists(Box.Root / "neu/bin/obsolete.dll"));
  EXPECT_EQ(Read("share/Trash/files/obsolete.dll"), "old library\n");
  EXPECT_TRUE(fs::exists(Box.Root / "share/Trash/info/obsolete.dll.trashinfo"));
  EXPECT_EQ(Read("alt/obsolete.dll"), "old library\n");
  EXPECT_EQ(Read("alt/Kelmora.ini"), Box.Subst(ReadBytes(test::MigrationData() / "alt/Kelmora.ini")));
}

TEST_F(MigrationRun, SecondRunKeepsArchiveNamesAndSeesTheOemProgram) {
  ASSERT_TRUE(Box.Run());
  {
    TMemIniFile Cfg((Box.Root / "neu/bin/backup.cfg").string());
    Cfg.WriteString("Config", "FileName", "D:\\SAVE\\CONF.ZIP");
    Cfg.WriteString("UserData", "FileName", "D:\\SAVE\\DATA.ZIP");
    Cfg.UpdateFile();
  }
  WriteBytes(Box.Root / "neu/bin/KL32_a.exe", "oem");
  ASSERT_TRUE(Box.Run());
  const std::string Cfg = "neu/bin/backup.cfg";
  EXPECT_EQ(Key(Cfg, "Config", "FileName"), "D:\\SAVE\\CONF.ZIP");
  EXPECT_EQ(Key(Cfg, "UserData", "FileName"), "D:\\SAVE\\DATA.ZIP");
  EXPECT_EQ(Key(Cfg, "Config", "Count"), "11");
  EXPECT_EQ(Key(Cfg, "Config", "Mask9"), Box.Target() + "\\bin\\*.dde");
  EXPECT_EQ(Key(Cfg, "Config", "Mask10"), "c:\\oem\\varek.ini");
  EXPECT_EQ(Key(Cfg, "Config", "Mask11"), "c:\\oem\\language\\va_??.ini");
}

TEST_F(MigrationRun, MoveLeavesNoSourcesAndSkipsDelete) {
  ASSERT_TRUE(Box.Run(false));
  for (const char* Gone : {"alt/KL32.exe", "alt/Kelmora.ini", "alt/obsolete.dll"})
    EXPECT_FALSE(fs::exists(Box.Root / Gone)) << Gone;
  EXPECT_TRUE(fs::is_empty(Box.Root / "alt/ldf"));
  EXPECT_EQ(Read("neu/ldf/sub/old.ldf"), "old panel\n");
  EXPECT_EQ(Read("neu/bin/obsolete.dll"), "old library\n");
  EXPECT_FALSE(fs::exists(Box.Root / "share/Trash"));
  EXPECT_EQ(Key("neu/bin/Kelmora.ini", "DEMO", "NC-Path"), Box.Target() + "\\nc\\demo");
}

TEST_F(MigrationRun, FailingMoveSectionEndsTheRun) {
  WriteBytes(Box.Root / "neu/blocker", "a file where a folder should be");
  Box.InstallRules(ReplaceAll(TMigrationSandbox::FixtureRules(), "Destination=%TargetBin%",
                              "Destination=%TargetPath%\\blocker\\bin"));
  testing::internal::CaptureStderr();
  const int Status = RunSilent({Box.Source(), Box.Target(), true});
  const std::string Err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Status, 1);
  EXPECT_NE(Err.find("blocker"), std::string::npos) << Err;
  EXPECT_FALSE(fs::exists(Box.Root / "neu/ldf"));
  EXPECT_FALSE(fs::exists(Box.Root / "neu/bin/backup.cfg"));
}

TEST_F(MigrationRun, SuccessfulCommandLineRunExitsWithZero) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunSilent({Box.Source(), Box.Target(), true}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(fs::exists(Box.Root / "neu/bin/backup.cfg"));
}

TEST_F(MigrationRun, BadRulesEndTheRunBeforeAnythingMoves) {
  struct Case {
    const char* What;
    std::string Rules;  // empty: no rules file
    std::vector<const char*> Named;
  };
  const std::string Rules = TMigrationSandbox::FixtureRules();
  const Case Cases[] = {
      {"no rules file", "", {"Relocor.ini", "Die Regeldatei", "existiert nicht"}},
      {"no TargetBin", ReplaceAll(Rules, "TargetBin=%TargetPath%\\bin", ""), {"TargetBin"}},
      {"default destination", ReplaceAll(Rules, "Destination=%TargetBin%", ""), {"[Move1]"}},
  };
  for (const Case& K : Cases) {
    fs::remove(Box.Root / "prog/Relocor.ini");
    if (!K.Rules.empty()) Box.InstallRules(K.Rules);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Box.Run()) << K.What;
    const std::string Err = testing::internal::GetCapturedStderr();
    for (const char* Named : K.Named) EXPECT_NE(Err.find(Named), std::string::npos) << K.What << ": " << Err;
    EXPECT_FALSE(fs::exists(Box.Root / "neu")) << K.What;
  }
}

// Relocor copied into a folder that Windows-1252 cannot name, without its
// rules file: the refusal names the file readably, a letter that the
// program's texts lack as "?".
TEST_F(MigrationRun, TheMissingRulesFileInAFolderOutsideWindows1252IsNamedReadably) {
  const fs::path Bin = Box.Root / u8"\u0141\u00F3d\u017A" / "bin";
  fs::create_directories(Bin);
  SetExePath(Bin.string());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Box.Run());
  const std::string Err = testing::internal::GetCapturedStderr();
  EXPECT_NE(Err.find("Die Regeldatei \"" + Box.Root.string() + "/?\xC3\xB3" "d?/bin/Relocor.ini\" existiert nicht."),
            std::string::npos)
      << Err;
  EXPECT_FALSE(fs::exists(Box.Root / "neu"));
}

// A new folder built on itself or on one not yet set would expand to a path
// at the file system's root. The runs go as an unprivileged user, so that a
// run that goes there cannot write anything.
TEST_F(MigrationRun, FoldersOnUnsetVariablesEndTheRunBeforeAnythingIsWritten) {
  const std::string Rules = TMigrationSandbox::FixtureRules();
  struct Case {
    const char* What;
    std::string Rules;
    const char* Key;
    const char* Variable;
  };
  const Case Cases[] = {
      {"names itself", ReplaceAll(Rules, "TargetBin=%TargetPath%", "TargetBin=%TargetBin%"),
       "[Variables] TargetBin", "%TargetBin%"},
      {"names itself in other case", ReplaceAll(Rules, "TargetBin=%TargetPath%", "TargetBin=%targetBIN%"),
       "[Variables] TargetBin", "%TargetBin%"},
      {"defined further down", ReplaceAll(Rules, "TargetConf=%TargetPath%", "TargetConf=%TargetWdx%"),
       "[Variables] TargetConf", "%TargetWdx%"},
      {"never defined",
       ReplaceAll(ReplaceAll(Rules, "TargetGrp=%TargetPath%\\group\n", ""), "TargetTemp=%TargetPath%",
                  "TargetTemp=%TargetGrp%"),
       "[Variables] TargetTemp", "%TargetGrp%"},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    ASSERT_NE(K.Rules, Rules);
    Box.InstallRules(K.Rules);
    const auto [Status, Err] =
        Box.RunUnprivileged([&] { return RunSilent({Box.Source(), Box.Target(), true}); });
    EXPECT_EQ(Status, 1) << Err;
    EXPECT_NE(Err.find(K.Key), std::string::npos) << Err;
    EXPECT_NE(Err.find(K.Variable), std::string::npos) << Err;
    EXPECT_FALSE(fs::exists(Box.Root / "neu"));
  }
}

// The names of the entries of a folder, sorted.
std::vector<std::string> Entries(const fs::path& Folder) {
  std::vector<std::string> Names;
  for (const auto& E : fs::directory_iterator(Folder)) Names.push_back(E.path().filename().string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

// Every place a run writes to, with variables, "..", relative and unknown
// names resolved, lies in the new installation and, in a copy run, outside
// the old one; else the rules are refused before the first step. The runs
// go as an unprivileged user from the sandbox, so a relative name lands
// there and a run that goes astray cannot write into the system's folders.
TEST_F(MigrationRun, RulesThatWriteElsewhereAreRefusedBeforeAnyStep) {
  const std::string Rules = TMigrationSandbox::FixtureRules();
  const std::string AtRoot = ReadBytes(test::MigrationData() / "rules-target-at-root.ini");
  const fs::path Escape = "/tmp/relocor-s5-escape";  // where the rules above aim
  const bool EscapeWasThere = fs::exists(Escape);
  const std::string OldIni = Read("alt/Kelmora.ini");
  struct Case {
    const char* What;
    std::string Rules;
    std::string Where;
    const char* Why;
  };
  const Case Cases[] = {
      {"the system's temporary folder", AtRoot, "[Move1] Destination: \"C:\\tmp\\relocor-s5-escape\"",
       "nicht im Zielverzeichnis"},
      {"the system's program folder", ReplaceAll(Rules, "TargetBin=%TargetPath%\\bin", "TargetBin=%TargetRoot%bin"),
       "[Move1] Destination", "nicht im Zielverzeichnis"},
      {"a relative folder", ReplaceAll(Rules, "TargetBin=%TargetPath%\\bin", "TargetBin=bin"),
       "[Move1] Destination: \"bin\"", "nicht im Zielverzeichnis"},
      {"an unknown name", ReplaceAll(Rules, "TargetBin=%TargetPath%", "TargetBin=%TargetDir%"),
       "[Move1] Destination: \"%TargetDir%\\bin\"", "nicht im Zielverzeichnis"},
      {"a way up, after a good section",
       ReplaceAll(Rules, "TargetLdf=%TargetPath%\\ldf", "TargetLdf=%TargetPath%\\bin\\..\\..\\ldf"),
       "[Move2] Destination", "nicht im Zielverzeichnis"},
      {"a folder beside it of a longer name", ReplaceAll(Rules, "TargetLdf=%TargetPath%", "TargetLdf=%TargetPath%2"),
       "[Move2] Destination", "nicht im Zielverzeichnis"},
      {"another folder", ReplaceAll(Rules, "Destination=%TargetLdf%", "Destination=" + Box.Win + "\\woanders"),
       "[Move2] Destination", "nicht im Zielverzeichnis"},
      {"the old installation", ReplaceAll(Rules, "Destination=%TargetLdf%", "Destination=%SourcePath%\\LDF2"),
       "[Move2] Destination", "nicht im Zielverzeichnis"},
      {"a deletion in the old installation",
       ReplaceAll(Rules, "1=%TargetBin%\\obsolete.dll", "1=%SourcePath%\\obsolete.dll"), "[Delete] 1",
       "nicht im Zielverzeichnis"},
      {"a deletion a way up", ReplaceAll(Rules, "2=%TargetBin%\\gone", "2=%TargetBin%\\..\\..\\alt\\obsolete"),
       "[Delete] 2", "nicht im Zielverzeichnis"},
      {"settings of the old installation", ReplaceAll(Rules, "1=%TargetBin%\\%ExeName%", "1=%SourcePath%\\%ExeName%"),
       "[ChgIni] 1: \"" + Box.Source() + "\\Kelmora.ini\"", "nicht im Zielverzeichnis"},
      {"changes in the old installation", ReplaceAll(Rules, "Dir=%TargetLdf%", "Dir=%SourceLdf%"), "[Change1] Dir",
       "nicht im Zielverzeichnis"},
      {"the backup description",
       ReplaceAll(ReplaceAll(Rules, "%TargetBin%", "%TargetPath%\\bin"), "TargetBin=%TargetPath%\\bin",
                  "TargetBin=%TargetRoot%tmp\\relocor-s5-escape"),
       "[Variables] TargetBin", "nicht im Zielverzeichnis"},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    ASSERT_NE(K.Rules, Rules);
    Box.InstallRules(Box.Subst(K.Rules));
    const auto [Status, Err] = Box.RunUnprivileged([&] {
      if (::chdir(Box.Root.c_str()) != 0) return 97;
      return RunSilent({Box.Source(), Box.Target(), true});
    });
    EXPECT_EQ(Status, 1) << Err;
    EXPECT_NE(Err.find("Relocor.ini\", " + K.Where), std::string::npos) << Err;
    EXPECT_NE(Err.find(K.Why), std::string::npos) << Err;
    EXPECT_EQ(Entries(Box.Root), (std::vector<std::string>{"alt", "prog"}));
    EXPECT_EQ(Read("alt/Kelmora.ini"), OldIni);
    EXPECT_EQ(Entries(Box.Root / "alt"), Entries(test::MigrationData() / "alt"));
    if (!EscapeWasThere) {
      EXPECT_FALSE(fs::exists(Escape));
    }
  }

  // A way up that stays inside is no way out.
  Box.InstallRules(ReplaceAll(Rules, "TargetLdf=%TargetPath%", "TargetLdf=%TargetPath%\\temp\\..\\bin\\.."));
  const auto [Status, Err] = Box.RunUnprivileged([&] { return RunSilent({Box.Source(), Box.Target(), true}); });
  EXPECT_EQ(Status, 0) << Err;
  EXPECT_EQ(Read("neu/ldf/sub/old.ldf"), "old panel\n");
}

// What a folder holds, below it: files with their bytes, links with what
// they name, folders as "/". Links are not followed.
std::map<std::string, std::string> Tree(const fs::path& Folder) {
  std::map<std::string, std::string> T;
  for (auto It = fs::recursive_directory_iterator(Folder); It != fs::recursive_directory_iterator(); ++It) {
    const std::string Rel = It->path().lexically_relative(Folder).string();
    if (It->is_symlink())
      T[Rel] = "-> " + fs::read_symlink(It->path()).string();
    else if (It->is_directory())
      T[Rel] = "/";
    else
      T[Rel] = ReadBytes(It->path());
  }
  return T;
}

// A link in the old installation is copied or moved as a link. Where a
// later step would write through such a link, or through one the new
// installation held before, out of the new installation, the run ends
// there with an error naming the rules' section and key; nothing outside
// changes. Links that stay inside, or that a run only replaces, are no way
// out, also in a second run. The runs go as an unprivileged user, so the
// folder outside is one the run could write.
TEST(MigrationLinks, WritesThroughLinksOutOfTheNewInstallationAreRefused) {
  const std::string Rules = TMigrationSandbox::FixtureRules();
  struct Case {
    const char* What;
    std::string Rules;
    bool Copy;
    std::function<void(const fs::path& Root)> Setup;
    // Empty: the run succeeds. "@NEU@" stands for the new folder's host path.
    std::string Where;
    int Runs = 1;
  };
  const auto LinkOut = [](const char* Rel) {
    return [Rel](const fs::path& Root) { fs::create_directory_symlink(Root / "outside", Root / Rel); };
  };
  const Case Cases[] = {
      {"a copied link, then [Change]", ReadBytes(test::MigrationData() / "rules-change-through-link.ini"), true,
       LinkOut("alt/ldf/out"), "[Change1] Dir: \"@TARGET@\\ldf\\out\""},
      {"a moved link, then [Change]", ReadBytes(test::MigrationData() / "rules-change-through-link.ini"), false,
       LinkOut("alt/ldf/out"), "[Change1] Dir: \"@TARGET@\\ldf\\out\""},
      {"a new folder that is a link", Rules, true,
       [](const fs::path& Root) {
         fs::create_directories(Root / "neu");
         fs::create_directory_symlink(Root / "outside", Root / "neu/ldf");
       },
       "[Move2] Destination: \"@TARGET@\\ldf\""},
      {"a link in the tree the copy goes into", Rules, true,
       [](const fs::path& Root) {
         fs::create_directories(Root / "neu/ldf");
         fs::create_directory_symlink(Root / "outside", Root / "neu/ldf/sub");
       },
       "[Move2] Destination: \"@NEU@/ldf/sub\""},
      {"a file of the new installation that is a link", Rules, true,
       [](const fs::path& Root) {
         fs::create_directories(Root / "neu/bin");
         fs::create_symlink(Root / "outside/o.prm", Root / "neu/bin/KL32.exe");
       },
       "[Move1] Destination: \"@NEU@/bin/KL32.exe\""},
      {"[Delete] through a copied link", ReplaceAll(Rules, "1=%TargetBin%\\obsolete", "1=%TargetBin%\\lib\\obsolete"),
       true, LinkOut("alt/lib"), "[Delete] 1: \"@TARGET@\\bin\\lib\\obsolete.dll\""},
      {"[ChgIni] through a copied link", ReplaceAll(Rules, "1=%TargetBin%\\%ExeName%", "1=%TargetBin%\\lib\\%ExeName%"),
       true, LinkOut("alt/lib"), "[ChgIni] 1: \"@TARGET@\\bin\\lib\\Kelmora.ini\""},
      {"links that a second run replaces", Rules, true,
       [](const fs::path& Root) {
         fs::create_directory_symlink(Root / "outside", Root / "alt/ldf/out");
         fs::create_symlink(Root / "outside/o.prm", Root / "alt/ldf/link.prm");
       },
       "", 2},
      {"a link that stays inside", ReplaceAll(Rules, "Dir=%TargetLdf%", "Dir=%TargetLdf%\\out"), true,
       [](const fs::path& Root) { fs::create_directory_symlink("sub", Root / "alt/ldf/out"); }, ""},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    TMigrationSandbox Box;
    Box.InstallRules(K.Rules);
    Box.InstallOld();
    WriteBytes(Box.Root / "alt/ldf/sub/s.prm", "[Panel]\r\nPicture=" + Box.Source() + "\\s.bmp\r\n");
    WriteBytes(Box.Root / "outside/o.prm", "[Panel]\r\nPicture=" + Box.Source() + "\\x.bmp\r\n");
    WriteBytes(Box.Root / "outside/obsolete.dll", "outside library\n");
    WriteBytes(Box.Root / "outside/Kelmora.ini", "[System]\r\nLdfDir=" + Box.Source() + "\\ldf\r\n");
    const auto Outside = Tree(Box.Root / "outside");
    K.Setup(Box.Root);
    for (int Run = 0; Run < K.Runs; ++Run) {
      const auto [Status, Err] =
          Box.RunUnprivileged([&] { return RunSilent({Box.Source(), Box.Target(), K.Copy}); });
      EXPECT_EQ(Tree(Box.Root / "outside"), Outside);
      if (K.Where.empty()) {
        EXPECT_EQ(Status, 0) << Err;
        continue;
      }
      EXPECT_EQ(Status, 1) << Err;
      const std::string Where =
          ReplaceAll(ReplaceAll(K.Where, "@TARGET@", Box.Target()), "@NEU@", (Box.Root / "neu").string());
      EXPECT_NE(Err.find("Relocor.ini\", " + Where + " liegt nicht im Zielverzeichnis \"" + Box.Target() +
                         "\" (über Verknüpfungen: \"" + fs::canonical(Box.Root / "outside").string()),
                std::string::npos)
          << Err;
      EXPECT_FALSE(fs::exists(Box.Root / "neu/bin/backup.cfg"));
    }
    if (std::string(K.What) == "a link that stays inside") {
      EXPECT_EQ(TMemIniFile((Box.Root / "neu/ldf/sub/s.prm").string()).ReadString("Panel", "Picture", ""),
                Box.Target() + "\\s.bmp");
    }
  }
}

// A move run takes files away: its sources must lie in the old
// installation, its folder and the folders its settings file names, by
// name and with links resolved; else the run ends before any step, naming
// the section and the key. A copy run takes nothing away and may copy from
// elsewhere.
TEST(MigrationLinks, MoveSourcesOutsideTheOldInstallationAreRefusedBeforeAnyStep) {
  const std::string Rules = TMigrationSandbox::FixtureRules();
  const std::string Outside = ReadBytes(test::MigrationData() / "rules-move-source-outside.ini");
  const std::string LdfTwice = ReplaceAll(Rules, "Count=1\n1=%SourceLdf%\\*.*", "Count=2\n1=%SourceLdf%\\*.*\n2=%SourceLdf%\\out\\*.*");
  struct Case {
    const char* What;
    std::string Rules;
    bool Copy;
    std::function<void(const TMigrationSandbox& Box)> Setup;
    // Empty: the run succeeds.
    std::string Where;
  };
  const auto Nothing = [](const TMigrationSandbox&) {};
  const Case Cases[] = {
      {"a folder beside the old one", Outside, false, Nothing, "[Move1] 3: \"@SOURCE@\\..\\victim\\*.*\""},
      {"the folder above", ReplaceAll(Outside, "3=%SourcePath%\\..\\victim\\*.*", "3=%SourcePath%\\.."), false,
       Nothing, "[Move1] 3: \"@SOURCE@\\..\""},
      {"a link in the old installation", LdfTwice, false,
       [](const TMigrationSandbox& Box) {
         fs::create_directory_symlink(Box.Root / "victim", Box.Root / "alt/ldf/out");
       },
       "[Move2] 2: \"@SOURCE@\\ldf\\out\\*.*\""},
      {"copying from beside", Outside, true, Nothing, ""},
      {"a panel folder the old settings name elsewhere", Rules, false,
       [](const TMigrationSandbox& Box) {
         fs::rename(Box.Root / "alt/ldf", Box.Root / "daten");
         const fs::path Ini = Box.Root / "alt/Kelmora.ini";
         WriteBytes(Ini, ReplaceAll(ReadBytes(Ini), Box.Source() + "\\ldf", Box.Win + "\\daten"));
       },
       ""},
      {"a panel folder the old settings name through a link", Rules, false,
       [](const TMigrationSandbox& Box) {
         fs::rename(Box.Root / "alt/ldf", Box.Root / "daten");
         fs::create_directory_symlink(Box.Root / "daten", Box.Root / "ldf-link");
         const fs::path Ini = Box.Root / "alt/Kelmora.ini";
         WriteBytes(Ini, ReplaceAll(ReadBytes(Ini), Box.Source() + "\\ldf", Box.Win + "\\ldf-link"));
       },
       ""},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    TMigrationSandbox Box;
    Box.InstallRules(K.Rules);
    Box.InstallOld();
    WriteBytes(Box.Root / "victim/v.txt", "not the installation's\n");
    K.Setup(Box);
    const auto Before = Tree(Box.Root);
    const auto [Status, Err] = Box.RunUnprivileged([&] { return RunSilent({Box.Source(), Box.Target(), K.Copy}); });
    EXPECT_EQ(ReadBytes(Box.Root / "victim/v.txt"), "not the installation's\n");
    if (K.Where.empty()) {
      EXPECT_EQ(Status, 0) << Err;
      EXPECT_TRUE(fs::exists(Box.Root / "neu/ldf/sub/old.ldf"));
      continue;
    }
    EXPECT_EQ(Status, 1) << Err;
    EXPECT_NE(Err.find("Relocor.ini\", " + ReplaceAll(K.Where, "@SOURCE@", Box.Source()) +
                       " liegt weder im Quellverzeichnis \"" + Box.Source() +
                       "\" noch in einem Ordner aus dessen Einstellungsdatei"),
              std::string::npos)
        << Err;
    EXPECT_EQ(Tree(Box.Root), Before);
  }
}

// Where the new installation holds the old one, a copy run writes nothing
// into the old one, while a move run takes it apart by design; where the
// old one holds the new one, a copy run could write nowhere.
TEST_F(MigrationRun, NestedInstallations) {
  const std::string Rules = ReplaceAll(TMigrationSandbox::FixtureRules(), "Dir=%TargetLdf%", "Dir=%SourceLdf%");
  Box.InstallRules(Rules);
  auto Run = [&](const std::string& Target, bool Copy) {
    return Box.RunUnprivileged([&] { return RunSilent({Box.Source(), Target, Copy}); });
  };
  {
    const auto [Status, Err] = Run(Box.Win, true);
    EXPECT_EQ(Status, 1) << Err;
    EXPECT_NE(Err.find("[Change1] Dir: \"" + Box.Source() + "\\ldf\" liegt im Quellverzeichnis"), std::string::npos)
        << Err;
    EXPECT_FALSE(fs::exists(Box.Root / "bin"));
  }
  {
    const auto [Status, Err] = Run(Box.Source() + "\\neu", true);
    EXPECT_EQ(Status, 1) << Err;
    EXPECT_NE(Err.find("[Move1] Destination: \"" + Box.Source() + "\\neu\\bin\" liegt im Quellverzeichnis"),
              std::string::npos)
        << Err;
    EXPECT_FALSE(fs::exists(Box.Root / "alt/neu"));
  }
  const auto [Status, Err] = Run(Box.Win, false);
  EXPECT_EQ(Status, 0) << Err;
  EXPECT_EQ(Read("ldf/sub/old.ldf"), "old panel\n");
  EXPECT_FALSE(fs::exists(Box.Root / "alt/KL32.exe"));
  EXPECT_TRUE(fs::exists(Box.Root / "bin/backup.cfg"));
}

// A settings file that [ChgIni] names and that is not there would leave the
// new settings pointing into the old installation: it is named, and the run
// fails after its other steps.
TEST_F(MigrationRun, MissingChgIniFileFailsAfterTheOtherSteps) {
  Box.InstallRules(ReadBytes(test::MigrationData() / "rules-chgini-missing-file.ini"));
  const auto [Status, Err] = Box.RunUnprivileged([&] { return RunSilent({Box.Source(), Box.Target(), true}); });
  EXPECT_EQ(Status, 1);
  EXPECT_NE(Err.find("\"" + Box.Target() + "\\bin\\nothere.ini\" aus [ChgIni] existiert nicht"), std::string::npos)
      << Err;
  EXPECT_EQ(Read("neu/ldf/sub/old.ldf"), "old panel\n");
  EXPECT_EQ(Key("neu/ldf/panel1.prm", "Panel", "Picture"), Box.Target() + "\\ldf\\panel1.bmp");
  EXPECT_TRUE(fs::exists(Box.Root / "neu/bin/backup.cfg"));
  EXPECT_FALSE(fs::exists(Box.Root / "neu/bin/obsolete.dll"));
  // The settings file that is there stays as copied.
  EXPECT_EQ(Key("neu/bin/Kelmora.ini", "System", "LdfDir"), Box.Source() + "\\ldf");

  std::vector<std::string> Shown;
  TConverter C;
  C.SetSourcePath(Box.Source());
  C.SetTargetPath(Box.Target());
  C.Ui.ErrorBox = [&](const std::string& M) { Shown.push_back("error: " + M); };
  C.Ui.InfoBox = [&](const std::string& M) { Shown.push_back("info: " + M); };
  EXPECT_FALSE(C.Execute());
  EXPECT_EQ(Shown, std::vector<std::string>{"error: Die Einstellungsdatei \"" + Box.Target() +
                                            "\\bin\\nothere.ini\" aus [ChgIni] existiert nicht."});
}

// Without the old installation there is nothing to migrate: the run ends
// before any step. An old installation without its settings file is one.
TEST_F(MigrationRun, MissingSourceFolderEndsTheRunBeforeAnyStep) {
  const std::string Missing = Box.Win + "\\nirgends";
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunSilent({Missing, Box.Target(), true}), 1);
  const std::string Err = testing::internal::GetCapturedStderr();
  EXPECT_NE(Err.find("Quellverzeichnis"), std::string::npos) << Err;
  EXPECT_NE(Err.find(Missing), std::string::npos) << Err;
  EXPECT_FALSE(fs::exists(Box.Root / "neu"));

  std::vector<std::string> Shown;
  std::vector<std::string> Progress;
  TConverter C;
  C.SetSourcePath(Missing);
  C.SetTargetPath(Box.Target());
  C.Ui.ErrorBox = [&](const std::string& M) { Shown.push_back("error: " + M); };
  C.Ui.InfoBox = [&](const std::string& M) { Shown.push_back("info: " + M); };
  C.OnProgress = [&](TConverter& S) { Progress.push_back(S.ProgressText()); };
  EXPECT_FALSE(C.Execute());
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_NE(Shown[0].find("error: Das Quellverzeichnis"), std::string::npos) << Shown[0];
  EXPECT_TRUE(Progress.empty());
  EXPECT_FALSE(fs::exists(Box.Root / "neu"));

  // The run goes through its steps; only the settings file that [ChgIni]
  // names is missing in the new installation.
  fs::remove(Box.Root / "alt/Kelmora.ini");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Box.Run());
  const std::string Said = testing::internal::GetCapturedStderr();
  EXPECT_NE(Said.find("Kelmora.ini\" aus [ChgIni]"), std::string::npos) << Said;
  EXPECT_TRUE(fs::exists(Box.Root / "neu/ldf/sub/old.ldf"));
  EXPECT_TRUE(fs::exists(Box.Root / "neu/bin/backup.cfg"));
}

TEST_F(MigrationRun, SilentRunsShowNoBoxesAndOthersDo) {
  std::vector<std::string> Shown;
  std::vector<bool> Hourglass;
  int FileSteps = 0;
  auto Make = [&](TConverter& C, bool Silent) {
    C.Silent = Silent;
    C.SetSourcePath(Box.Source());
    C.SetTargetPath(Box.Target());
    C.Ui.Hourglass = [&](bool On) { Hourglass.push_back(On); };
    C.Ui.ErrorBox = [&](const std::string& M) { Shown.push_back("error: " + M); };
    C.Ui.InfoBox = [&](const std::string& M) { Shown.push_back("info: " + M); };
    C.Ui.FileProgress = [&](const std::string&, int, int) { ++FileSteps; };
  };
  {
    TConverter C;
    Make(C, true);
    ASSERT_TRUE(C.Execute());
    EXPECT_TRUE(Shown.empty());
    EXPECT_TRUE(Hourglass.empty());
    EXPECT_EQ(FileSteps, 0);
  }
  {
    TConverter C;
    Make(C, false);
    std::vector<std::string> Progress;
    C.OnProgress = [&](TConverter& S) { Progress.push_back(S.ProgressText()); };
    ASSERT_TRUE(C.Execute());
    EXPECT_EQ(Shown, std::vector<std::string>{"info: Operation erfolgreich abgeschlossen!"});
    EXPECT_EQ(Hourglass, (std::vector<bool>{true, false}));
    EXPECT_GT(FileSteps, 0);
    ASSERT_FALSE(Progress.empty());
    EXPECT_EQ(Progress.front(), Box.Target() + "\\bin");
  }
  {
    Shown.clear();
    fs::remove(Box.Root / "prog/Relocor.ini");
    TConverter C;
    Make(C, false);
    EXPECT_FALSE(C.Execute());
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].rfind("error: ", 0), 0u) << Shown[0];
  }
}

}  // namespace
}  // namespace kl
