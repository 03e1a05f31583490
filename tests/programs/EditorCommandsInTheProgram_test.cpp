// Commands of the editor's menus on the shipped installation, run as the
// user runs them: the menu entry, the file chosen in its dialog, the
// dialog's buttons.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <zip.h>
#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>
#include "document/KelmDocs.h"
#include "editor/FRestore.h"
#include "editor/GlobalStore.h"
#include "geometry/FastIni.h"
#include "editor/Main.h"
#include "editor/QtStrings.h"
#include "editor/RecentFiles.h"
#include "editor/WinRegistry.h"
#include "geometry/Global.h"
#include "platform/Paths.h"
#include "tests/programs/Installation.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WidgetPicture.h"

namespace kl::test {
namespace {

namespace fs = std::filesystem;

class EditorCommandsInTheProgram : public Installation {
protected:
  // The program ended and started again with the [System] keys Keys in its
  // settings file.
  void RestartWith(const std::vector<std::pair<std::string, std::string>>& Keys) {
    Shell->Stop();
    Shell.reset();
    SystemRec = TSystemRec();
    PanelRec = TPanelRec();
    {
      // Through the shared settings object, which the next start reads.
      TFastInifile Ini((Dir / (fs::read_symlink("/proc/self/exe").filename().string() + ".INI")).string());
      for (const auto& [key, value] : Keys) Ini.WriteString("System", key, value);
    }
    Shell = std::make_unique<TApplicationShell>(TEdition{"Kelmora", "", nullptr});
    Shell->Start();
  }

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
TEST_F(EditorCommandsInTheProgram, AnArchiveOfTheParentFolderRestoresIntoTheBaseFolderWithoutErrors) {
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

// Settings files name their folders as Windows writes them; a palette
// chosen in the configuration folder is kept by its bare name all the same,
// so the settings go on naming it wherever the installation moves.
TEST_F(EditorCommandsInTheProgram, APaletteOfTheConfigurationFolderIsKeptByItsBareNameHoweverTheSettingsWriteTheFolder) {
  auto* Ui = Answering<OpeningUi>();
  {
    TFastInifile Mine((Dir / "Mine.PAL").string());
    Mine.WriteString("Pages", "Count", "1");
    Mine.WriteString("Page0", "Caption", "Meine Knoepfe");
  }
  const std::string Settings[] = {"bin", "bin\\", (Root / "BIN").string() + "\\"};
  for (const std::string& ConfDirSetting : Settings) {
    SCOPED_TRACE(ConfDirSetting);
    RestartWith({{"ConfDir", ConfDirSetting}, {"User", "Kelmora"}});
    TKelmoraForm* Form = KelmoraForm();
    ASSERT_NE(Form, nullptr);
    Ui->Files = {(Dir / "Mine.PAL").string()};
    QAction* Load = Form->findChild<QAction*>("Paletteladen1");
    ASSERT_NE(Load, nullptr);
    Load->trigger();
    EXPECT_EQ(SystemRec.User, "Mine");
    ASSERT_GE(Form->SelectPage()->count(), 1);
    EXPECT_EQ(FromQ(Form->SelectPage()->tabText(0)), "Meine Knoepfe");
  }
}

// "Datei" keeps one order: the recent files stand right before "Be&enden",
// with their separator, whether they were read at the start or come with an
// open; "&Drucken" and the other entries keep their places above them.
TEST_F(EditorCommandsInTheProgram, TheRecentFilesStandRightBeforeBeendenAtAStartAndAfterAnOpen) {
  auto* Ui = Answering<OpeningUi>();
  // The entries' names, "-" for a separator; the recent files as "MRU".
  auto Entries = [] {
    std::vector<std::string> Names;
    for (QAction* a : KelmoraForm()->MFile()->actions())
      Names.push_back(a->isSeparator() ? "-" : a->objectName().startsWith("MRU") ? "MRU" : FromQ(a->objectName()));
    return Names;
  };
  auto Open = [&](const char* Name) {
    Ui->Files = {(Dir / Name).string()};
    KelmoraForm()->findChild<QAction*>("MFileOpen")->trigger();
    QApplication::processEvents();
  };
  std::vector<std::string> Expected = Entries();
  ASSERT_EQ(Expected.back(), "MExit");
  ASSERT_NE(std::find(Expected.begin(), Expected.end(), "MPrint"), Expected.end());
  // Where the list goes: the entries before "Be&enden", then "-".
  auto With = [&](int Recent) {
    std::vector<std::string> Names(Expected.begin(), Expected.end() - 1);
    Names.insert(Names.end(), static_cast<std::size_t>(Recent), "MRU");
    Names.push_back("-");
    Names.push_back("MExit");
    return Names;
  };
  Open("Tuer.LDF");
  EXPECT_EQ(Entries(), With(1));
  RestartWith({});
  EXPECT_EQ(Entries(), With(1));
  Open("Boden.LDF");
  EXPECT_EQ(Entries(), With(2));
  RestartWith({});
  EXPECT_EQ(Entries(), With(2));
  EXPECT_TRUE(KelmoraForm()->MainMenuMRU().Items().at(0).ends_with("Boden.LDF"));
  QMenu* Menu = KelmoraForm()->MFile();
  Menu->popup(QPoint(0, 0));
  QApplication::processEvents();
  Keep(PictureOf(*Menu), "datei_menu");
  Menu->hide();
}

// "NC-Programm anzeigen", the program view dragged to a width of the user's;
// item forms opened from the menu and closed with "Abbrechen" or "OK" take
// the view away and give it back at that width, however often. The width is
// the one kept at the end and shown at the next start.
TEST_F(EditorCommandsInTheProgram, TheProgramViewKeepsTheDraggedWidthAcrossItemFormsAndARestart) {
  auto* Ui = Answering<OpeningUi>();
  TKelmoraForm* Form = KelmoraForm();
  ASSERT_NE(Form, nullptr);
  Form->resize(1600, 900);
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
  Settle();
  // Clicks as the window system delivers them, at the widget's centre.
  auto Click = [](QWidget* Window, QPoint At) {
    QTest::mouseMove(Window->windowHandle(), At);
    QTest::mouseClick(Window->windowHandle(), Qt::LeftButton, Qt::NoModifier, At);
    Settle();
  };
  auto ClickButton = [&](const char* Name) {
    QToolButton* B = Form->Button(Name);
    ASSERT_TRUE(B && B->isVisible()) << Name;
    Click(Form, B->mapTo(Form, B->rect().center()));
  };
  // "&Bohren" > "&Vertikalbohrung" through the menu bar and its menu.
  auto OpenDrillingForm = [&] {
    QAction* Entry = Form->findChild<QAction*>("MVertikalbohrung");
    ASSERT_NE(Entry, nullptr);
    QMenuBar* Bar = Form->MainMenu();
    QMenu* Menu = nullptr;
    for (QAction* A : Bar->actions())
      if (A->menu() && A->menu()->actions().contains(Entry)) Menu = A->menu();
    ASSERT_NE(Menu, nullptr);
    Click(Form, Bar->mapTo(Form, Bar->actionGeometry(Menu->menuAction()).center()));
    ASSERT_TRUE(WaitUntil([&] { return Menu->isVisible(); }, 5000)) << "the menu did not open";
    Click(Menu, Menu->actionGeometry(Entry).center());
    ASSERT_NE(Form->GetDocument()->EdItem(), nullptr) << "no form";
    ASSERT_TRUE(Form->PanelRight()->isVisible());
  };
  QSplitter* Splitter = Form->Splitter();
  ClickButton("BtnView");
  ASSERT_TRUE(Splitter->isVisible());

  // The handle dragged 300 pixels to the right.
  const int Shown = Splitter->sizes().front();
  const QPoint Handle = Splitter->handle(1)->mapTo(Form, Splitter->handle(1)->rect().center());
  QTest::mouseMove(Form->windowHandle(), Handle);
  QTest::mousePress(Form->windowHandle(), Qt::LeftButton, Qt::NoModifier, Handle);
  QTest::mouseMove(Form->windowHandle(), Handle + QPoint(150, 0));
  QTest::mouseMove(Form->windowHandle(), Handle + QPoint(300, 0));
  QTest::mouseRelease(Form->windowHandle(), Qt::LeftButton, Qt::NoModifier, Handle + QPoint(300, 0));
  Settle();
  const int Dragged = Splitter->sizes().front();
  ASSERT_NEAR(Dragged, Shown + 300, 2);

  for (const char* Close : {"BtnEsc", "BtnOK", "BtnEsc", "BtnOK", "BtnOK", "BtnEsc"}) {
    SCOPED_TRACE(Close);
    ASSERT_NO_FATAL_FAILURE(OpenDrillingForm());
    EXPECT_FALSE(Splitter->isVisible());
    ASSERT_NO_FATAL_FAILURE(ClickButton(Close));
    ASSERT_EQ(Form->GetDocument()->EdItem(), nullptr);
    ASSERT_FALSE(Form->PanelRight()->isVisible());
    ASSERT_TRUE(Splitter->isVisible());
    EXPECT_NEAR(Splitter->sizes().front(), Dragged, 2);
  }

  // Closed through the window, the drillings not saved; then started again.
  Ui->Answers = {mrNo};
  QCoreApplication::postEvent(Form->windowHandle(), new QCloseEvent);
  Settle();
  ASSERT_FALSE(Form->isVisible());
  RestartWith({});
  EXPECT_EQ(Windows().GlobalStore->StateStore().ReadInteger("TKelmoraForm", "Splitter.Position", -1), Dragged);
  Form = KelmoraForm();
  ASSERT_NE(Form, nullptr);
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
  Settle();
  ClickButton("BtnView");
  ASSERT_TRUE(Form->Splitter()->isVisible());
  EXPECT_EQ(Form->Splitter()->sizes().front(), Dragged);
}

}  // namespace
}  // namespace kl::test
