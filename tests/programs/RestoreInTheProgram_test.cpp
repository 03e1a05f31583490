// "Datenrücksicherung" of the editor on the shipped installation, run as
// the user runs it: the menu entry, an archive chosen in the dialog,
// "Starten".
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <zip.h>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>
#include "editor/FRestore.h"
#include "editor/Main.h"
#include "editor/QtStrings.h"
#include "editor/WinRegistry.h"
#include "geometry/Global.h"
#include "platform/Paths.h"
#include "tests/programs/Installation.h"
#include "tests/support/TestFiles.h"

namespace kl::test {
namespace {

namespace fs = std::filesystem;

class RestoreInTheProgram : public Installation {
protected:
  // An archive at File with Entries (name, content); a name ending in "/"
  // is a folder entry, as archivers write one for every folder they take.
  static void WriteArchive(const fs::path& File, const std::vector<std::pair<std::string, std::string>>& Entries) {
    int error = 0;
    zip_t* z = zip_open(File.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr) << error;
    for (const auto& [name, content] : Entries) {
      if (name.ends_with('/')) {
        ASSERT_GE(zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8), 0) << name;
        continue;
      }
      zip_source_t* s = zip_source_buffer(z, content.data(), content.size(), 0);
      ASSERT_NE(s, nullptr);
      ASSERT_GE(zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    ASSERT_EQ(zip_close(z), 0);
  }

  // "Datenrücksicherung" from the editor's menu, File chosen, "Starten",
  // "Schließen"; the progress line at the end of the run.
  std::string RestoreFromTheMenu(const fs::path& File) {
    QAction* entry = nullptr;
    for (QAction* a : KelmoraForm()->findChildren<QAction*>())
      if (FromQ(a->text()).starts_with("Datenr")) entry = a;
    EXPECT_NE(entry, nullptr) << "no menu entry";
    if (!entry) return {};
    std::string progress = "(the dialog did not open)";
    QTimer::singleShot(0, [&] {
      TFormRestore* dlg = RestoreDialog();
      if (!dlg) return;
      dlg->SelectFile(File.string());
      dlg->BtnStart->click();
      progress = FromQ(dlg->LbProgress->text());
      dlg->BtnCancel->click();
    });
    entry->trigger();
    return progress;
  }
};

// An archive of the installation made from its parent folder holds the
// folder "KELMORA/" itself first; it is the base folder, and restoring into
// it is no error.
TEST_F(RestoreInTheProgram, AnArchiveOfTheParentFolderRestoresIntoTheBaseFolderWithoutErrors) {
  const fs::path base = ResolvePath(BaseDir);
  const fs::path archive = Root / "parent.zip";
  WriteArchive(archive, {{"KELMORA/", ""},
                         {"KELMORA/LDF/", ""},
                         {"KELMORA/LDF/Regal.LDF", "panel"},
                         {"KELMORA/notes.txt", "notes"}});
  Shown.clear();

  EXPECT_EQ(RestoreFromTheMenu(archive), "Restore Successful");
  EXPECT_EQ(ReadBytes(base / "LDF" / "Regal.LDF"), "panel");
  EXPECT_EQ(ReadBytes(base / "notes.txt"), "notes");
  EXPECT_FALSE(fs::exists(base / "KELMORA"));
  ASSERT_FALSE(Shown.empty());
  EXPECT_EQ(Shown.back(), "Restore Successful");
}

}  // namespace
}  // namespace kl::test
