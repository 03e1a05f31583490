#include "migration/MainForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <filesystem>
#include "MigrationSandbox.h"
#include "migration/convunit.h"

namespace kl {
namespace {

using test::TMigrationSandbox;
namespace fs = std::filesystem;

QApplication& App() {
  static int Argc = 1;
  static char Name[] = "migration_tests";
  static char* Argv[] = {Name, nullptr};
  static QApplication* A = new QApplication(Argc, Argv);
  return *A;
}

TEST(CommandLine, ParsedRuns) {
  TMigrationSandbox Box;  // the home folder
  const std::string Home = (Box.Root / "kelmora").string();
  struct Case {
    std::vector<std::string> Params;
    const char* Source;
    std::string Target;
    bool Copy;
  };
  const Case Cases[] = {
      {{"C:\\ALT"}, "C:\\ALT", Home, true},
      {{"C:\\ALT", "D:\\NEU", "/m"}, "C:\\ALT", "D:\\NEU", false},
      {{"C:\\ALT", "/M"}, "C:\\ALT", Home, false},
      {{"C:\\ALT", "D:\\NEU"}, "C:\\ALT", "D:\\NEU", true},
      {{"C:\\ALT", "D:\\NEU", "/X"}, "C:\\ALT", "D:\\NEU", true},
      {{"C:\\ALT", ""}, "C:\\ALT", Home, true},
      // Folders as the host spells them: in Windows-1252 where it has the
      // letters, else as they are, so that the folder is found.
      {{"/alt/K\u00fc" "che", "/neu/\u0141\u00f3d\u017a"}, "/alt/K\xFC" "che", "/neu/\u0141\u00f3d\u017a", true},
  };
  for (const Case& K : Cases) {
    const TCommandLine Cmd = ParseCommandLine(K.Params);
    EXPECT_EQ(Cmd.SourcePath, K.Source);
    EXPECT_EQ(Cmd.TargetPath, K.Target);
    EXPECT_EQ(Cmd.Copy, K.Copy) << K.Params.size();
  }
}

TEST(CommandLine, WithoutATargetTheRunGoesBelowTheHomeFolder) {
  // c:\kelmora on Windows, where any user may write; the root here needs an
  // administrator.
  TMigrationSandbox Box;
  EXPECT_EQ(HomeFolderPath("c:\\kelmora"), (Box.Root / "kelmora").string());
  EXPECT_EQ(HomeFolderPath("C:\\Programme\\Kelmora\\"), (Box.Root / "Programme/Kelmora/").string());
  EXPECT_EQ(HomeFolderPath("\\"), Box.Root.string());
  Box.InstallAll();
  ASSERT_EQ(RunSilent(ParseCommandLine({Box.Source()})), 0);
  EXPECT_TRUE(fs::exists(Box.Root / "kelmora/bin/backup.cfg"));
  EXPECT_TRUE(fs::exists(Box.Root / "kelmora/bin/KL32.exe"));
  EXPECT_TRUE(fs::exists(Box.Root / "alt/KL32.exe"));  // copied, not moved
}

TEST(Form1, StartsFromTheRulesOrTheDefaults) {
  App();
  TMigrationSandbox Box;
  {
    TForm1 F;
    EXPECT_EQ(F.windowTitle(), "Kelmora Konverter");
    EXPECT_EQ(F.size(), QSize(321, 256));
    EXPECT_EQ(F.FldSource->text(), "C:\\Kelmora32");
    EXPECT_EQ(F.FldTarget->text(), "C:\\Kelmora");
    EXPECT_EQ(F.ModeIndex(), 0);
    EXPECT_EQ(F.FldModeItems->checkedButton()->text(), "Kopieren");
    EXPECT_FALSE(F.LbShellVersion->text().isEmpty());
  }
  Box.InstallRules("[Global]\r\nSourcePath=D:\\Alt\r\nTargetPath=D:\\Neu\r\n");
  TForm1 F;
  EXPECT_EQ(F.FldSource->text(), "D:\\Alt");
  EXPECT_EQ(F.FldTarget->text(), "D:\\Neu");
}

TEST(Form1, OkNeedsOneDrive) {
  App();
  TMigrationSandbox Box;
  TForm1 F;
  struct Case {
    const char* Source;
    const char* Target;
    bool Enabled;
  };
  const Case Cases[] = {
      {"C:\\ALT", "C:\\NEU", true},  {"C:\\ALT", "D:\\NEU", false}, {"c:\\alt", "C:\\NEU", true},
      {"/srv/alt", "/srv/neu", true}, {"C:\\ALT", "/srv/neu", false},
  };
  for (const Case& K : Cases) {
    F.FldSource->setText(K.Source);
    F.FldTarget->setText(K.Target);
    EXPECT_EQ(F.BtnOk->isEnabled(), K.Enabled) << K.Source << " " << K.Target;
  }
}

TEST(Form1, OkRunsAndClosesAbortOnlyCloses) {
  App();
  TMigrationSandbox Box;
  Box.InstallAll();
  std::vector<std::string> Shown;
  auto Fake = [&](TForm1& F) {
    F.Converter().Ui.ErrorBox = [&](const std::string& M) { Shown.push_back(M); };
    F.Converter().Ui.InfoBox = [&](const std::string& M) { Shown.push_back(M); };
    F.Converter().Ui.FileProgress = nullptr;
  };
  {
    TForm1 F;
    Fake(F);
    F.show();
    F.FldSource->setText(QString::fromStdString(Box.Source()));
    F.FldTarget->setText(QString::fromStdString(Box.Target()));
    F.BtnAbort->click();
    EXPECT_FALSE(F.isVisible());
    EXPECT_EQ(F.result(), QDialog::Rejected);
    EXPECT_TRUE(Shown.empty());
    EXPECT_FALSE(fs::exists(Box.Root / "neu"));
  }
  TForm1 F;
  Fake(F);
  F.show();
  F.FldSource->setText(QString::fromStdString(Box.Source()));
  F.FldTarget->setText(QString::fromStdString(Box.Target()));
  F.SetModeIndex(1);
  ASSERT_TRUE(F.BtnOk->isEnabled());
  F.BtnOk->click();
  EXPECT_FALSE(F.isVisible());
  EXPECT_EQ(Shown, std::vector<std::string>{"Operation erfolgreich abgeschlossen!"});
  EXPECT_EQ(F.ExitCode(), 0);
  // Move mode: the old program is gone, and the progress text was shown.
  EXPECT_FALSE(fs::exists(Box.Root / "alt/KL32.exe"));
  EXPECT_TRUE(fs::exists(Box.Root / "neu/bin/KL32.exe"));
  EXPECT_FALSE(F.LbProgress->text().isEmpty());
}

// Runs the dialog on the sandbox's folders; the texts of the boxes it
// showed, in order.
std::vector<std::string> RunWithBoxes(TForm1& F, const TMigrationSandbox& Box) {
  std::vector<std::string> Shown;
  F.Converter().Ui.ErrorBox = [&](const std::string& M) { Shown.push_back(M); };
  F.Converter().Ui.InfoBox = [&](const std::string& M) { Shown.push_back(M); };
  F.FldSource->setText(QString::fromStdString(Box.Source()));
  F.FldTarget->setText(QString::fromStdString(Box.Target()));
  F.BtnOk->click();
  return Shown;
}

TEST(Form1, FailedRunGivesExitStatusOne) {
  App();
  TMigrationSandbox Box;  // no rules file
  TForm1 F;
  const std::vector<std::string> Shown = RunWithBoxes(F, Box);
  EXPECT_EQ(F.ExitCode(), 1);
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_NE(Shown[0].find("Relocor.ini"), std::string::npos);
}

TEST(Form1, MissingSourceFolderShowsAnErrorBoxAndWritesNothing) {
  App();
  TMigrationSandbox Box;
  Box.InstallRules(TMigrationSandbox::FixtureRules());  // no old installation
  TForm1 F;
  const std::vector<std::string> Shown = RunWithBoxes(F, Box);
  EXPECT_EQ(F.ExitCode(), 1);
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0], "Das Quellverzeichnis \"" + Box.Source() + "\" existiert nicht.");
  EXPECT_FALSE(fs::exists(Box.Root / "neu"));
}

TEST(Form1, MissingSettingsFileShowsAnErrorBoxAndNoSuccess) {
  App();
  TMigrationSandbox Box;
  Box.InstallOld();
  Box.InstallRules(ReadBytes(test::MigrationData() / "rules-chgini-missing-file.ini"));
  TForm1 F;
  const std::vector<std::string> Shown = RunWithBoxes(F, Box);
  EXPECT_EQ(F.ExitCode(), 1);
  EXPECT_EQ(Shown, std::vector<std::string>{"Die Einstellungsdatei \"" + Box.Target() +
                                            "\\bin\\nothere.ini\" aus [ChgIni] existiert nicht."});
  EXPECT_TRUE(fs::exists(Box.Root / "neu/bin/backup.cfg"));
}

}  // namespace
}  // namespace kl
