/*
 * Checks the about box against process-wide state. Each case first sets the global version text,
 * edition name, program folder or ini entry, then builds a fresh box and looks at its labels,
 * meters and logo. The tests restore or clear those globals at the end, so a new case has to do
 * the same.
 */
#include "editor/Finfo.h"

#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <gtest/gtest.h>
#include <filesystem>
#include "EditorTest.h"
#include "geometry/Global.h"
#include "platform/Paths.h"
#include "tests/support/TestFiles.h"

namespace kl::test {
namespace {

TEST(AboutBox, VersionBuildNumberEditionAndOnlyTheMemoryMeter) {
  App();
  const std::string savedVersion = VersionText;
  VersionText = "Version 3.1.0.7";
  // The empty edition must leave no trailing blank after "[52]", while "Pro" is appended behind
  // one.
  for (const std::string edition : {"", "Pro"}) {
    EditionName = edition;
    TAboutBox box;
    EXPECT_EQ(box.windowTitle().toStdString(), "Information");
    EXPECT_EQ(box.Version->text().toStdString(),
              edition.empty() ? "Version 3.1.0.7[52]" : "Version 3.1.0.7[52] Pro");
    box.show();
    EXPECT_TRUE(box.MemoryMeter->isVisible());
    EXPECT_FALSE(box.GdiMeter->isVisible());
    EXPECT_FALSE(box.UserMeter->isVisible());
    EXPECT_GE(box.MemoryMeter->value(), 0);
  }
  EditionName.clear();
  VersionText = savedVersion;
  const Integer load = MemoryLoadPercent();
  EXPECT_TRUE(load >= 0 && load <= 100) << load;
}

TEST(AboutBox, BigLogoIsLoadedFromTheProgramFolder) {
  App();
  const std::filesystem::path dir = MakeTempDir("About");
  SetExePath(dir.string() + "/");
  QImage picture(40, 20, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(QString::fromStdString((dir / "logo.png").string())));
  WriteBytes(dir / "KELMORA.INI", "[System]\r\nBigLogo=logo.png\r\n");
  Ini = std::make_unique<TMyIniFile>((dir / "KELMORA.INI").string());
  {
    TAboutBox box;
    box.show();
    EXPECT_EQ(box.Logo->pixmap().size(), QSize(40, 20));
  }
  // A new box is built after this write; a name with no file behind it has to end in a null
  // pixmap.
  Ini->WriteString("System", "BigLogo", "missing.png");
  {
    TAboutBox box;
    box.show();
    EXPECT_TRUE(box.Logo->pixmap().isNull());
  }
  // The ini object goes before the folder that holds its file.
  Ini.reset();
  SetExePath("");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kl::test
