/*
 * Exercises the store's temp folder cleaning, Extras menu, saved state, window places and backup
 * hooks against real files and Qt widgets. Menu, state and backup cases share a fixture that
 * points the global paths and language at a fresh folder and puts them back afterwards, since
 * those globals outlive a single test. Menu cases write a menu file first, then build the menu
 * from it and trigger or click its entries by tag. Window cases pass a place through an in-memory
 * ini into a second window and compare the two.
 */
#include "editor/GlobalStore.h"

#include <QApplication>
#include <QMenu>
#include <QWidget>
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include "geometry/Global.h"
#include "machine/FTransfer.h"
#include "machine/MachineStartup.h"
#include "geometry/GlobUtil.h"
#include "platform/Paths.h"
#include "tests/programs/ProgramsTest.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WaitUntil.h"

namespace kl::test {
namespace {

namespace fs = std::filesystem;

// Creates the file or replaces its content. The temporary stream closes at the end of the
// statement, so the text is on disk before the next line runs. The parent folder must exist
// already.
void Touch(const fs::path& P, const std::string& Text = "x") { std::ofstream(P) << Text; }

// The program folder holds its settings; TempDir names it in several ways.
TEST(CleanTempFolder, TheProgramFolderKeepsItsFilesHoweverItIsWritten) {
  const fs::path dir = MakeTempDir("ProgDir");
  Touch(dir / "Kelmora.INI");
  const std::string p = dir.string();
  std::string upper = p;
  // Change the case of the last part only: the folder as the user typed it.
  const std::size_t slash = upper.rfind('/');
  // For "/tmp/ab" the slash is at index 4, so the change starts at 5 and gives "/tmp/AB". Without
  // a slash, npos + 1 wraps to 0 and the whole string changes.
  for (std::size_t i = slash + 1; i < upper.size(); ++i) upper[i] = static_cast<char>(std::toupper(upper[i]));
  // All spellings run against the same folder, so one wrong deletion also shows in the rounds
  // after it.
  for (const std::string& temp : {p, p + "/", p + "//", p + "/.", upper, upper + "\\", std::string()}) {
    EXPECT_EQ(CleanTempFolder(temp, p + "/"), 0) << temp;
    EXPECT_TRUE(fs::exists(dir / "Kelmora.INI")) << temp;
  }
  fs::remove_all(dir);
}

TEST(CleanTempFolder, AnotherFolderLosesItsFilesNotItsSubFolders) {
  const fs::path prog = MakeTempDir("Prog");
  const fs::path temp = MakeTempDir("Temp");
  Touch(temp / "a.tmp");
  Touch(temp / ".hidden");
  Touch(temp / "noext");
  fs::create_directory(temp / "sub");
  Touch(temp / "sub" / "keep.txt");
  // The three are a.tmp, .hidden and noext; neither the folder sub nor the file within it counts.
  EXPECT_EQ(CleanTempFolder(temp.string(), prog.string() + "/"), 3);
  EXPECT_FALSE(fs::exists(temp / "a.tmp"));
  EXPECT_FALSE(fs::exists(temp / "noext"));
  EXPECT_TRUE(fs::exists(temp / "sub" / "keep.txt"));
  EXPECT_TRUE(fs::exists(temp));
  EXPECT_EQ(CleanTempFolder((temp / "missing").string(), prog.string()), 0);
  fs::remove_all(prog);
  fs::remove_all(temp);
}

class ExtrasMenu : public ::testing::Test {
protected:
  void SetUp() override {
    App();
    Dir = MakeTempDir("Extras");
    // Saved before anything below changes the globals, so that TearDown can restore them.
    SavedConf = ConfDir;
    SavedLanguage = SystemRec.Language;
    SetExePath(Dir.string());
    InitGeometry();
    InitMachineSubsystem();
    // Set after both init calls, so the test's values stand whatever those calls leave behind.
    ConfDir = Dir.string() + "/";
    SystemRec.Language = "Deutsch";
  }
  void TearDown() override {
    DoneMachineSubsystem();
    ReleaseSettings();
    // This resets the whole record, so the saved language has to be written back after it, not
    // before.
    SystemRec = TSystemRec();
    ConfDir = SavedConf;
    SystemRec.Language = SavedLanguage;
    SetExePath("");
    fs::remove_all(Dir);
  }
  void WriteMnu(const std::string& Text) { Touch(Dir / "EXTRAS.MNU", Text); }

  fs::path Dir;
  std::string SavedConf, SavedLanguage;
};

TEST_F(ExtrasMenu, TheFallbackSectionGivesTheEntriesWithTheirTags) {
  const fs::path made = Dir / "made by command 3";
  // Count=0 in the language section sends the lookup to [Items]. There Count=3 but Command2 is
  // absent, so two entries result. The quotes keep the path with its spaces as one argument.
  WriteMnu("[Deutsch]\r\nCount=0\r\n[Items]\r\nCount=3\r\nCommand1=/bin/true\r\nCaption1=Eins\r\n"
           "Command3=/usr/bin/touch \"" + made.string() + "\"\r\n");
  TGlobalStore store;
  QMenu menu;
  store.BuildExtrasMenu(menu);
  EXPECT_EQ(menu.title().toStdString(), "Extras");
  ASSERT_EQ(menu.actions().size(), 2);
  EXPECT_EQ(menu.actions()[0]->text().toStdString(), "Eins");
  EXPECT_EQ(menu.actions()[0]->data().toInt(), 1);
  EXPECT_EQ(menu.actions()[1]->text().toStdString(), "3");
  // The tag is the position in the command list, not the number in the key: Command3 is the second
  // command found, so its tag is 2. Having no caption, it shows its key number 3 as text.
  EXPECT_EQ(menu.actions()[1]->data().toInt(), 2);
  EXPECT_TRUE(menu.menuAction()->isVisible());

  menu.actions()[1]->trigger();
  // The command runs as a process of its own.
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(made); }));
  EXPECT_FALSE(store.MExtrasClick(0));
  // Tags run from 1, so with two commands both 0 and 3 are out of range.
  EXPECT_FALSE(store.MExtrasClick(3));
}

TEST_F(ExtrasMenu, TheLanguageSectionWinsAndEveryMenuSharesOneCommandList) {
  WriteMnu("[Deutsch]\r\nCount=1\r\nCaption=Werkzeuge\r\nCommand1=/bin/true\r\n"
           "[Items]\r\nCount=2\r\nCommand1=a\r\nCommand2=b\r\n");
  TGlobalStore store;
  QMenu editor, joblist;
  store.BuildExtrasMenu(editor);
  store.BuildExtrasMenu(joblist);
  EXPECT_EQ(editor.title().toStdString(), "Werkzeuge");
  EXPECT_EQ(editor.actions().size(), 1);
  EXPECT_EQ(joblist.actions().size(), 1);
  // Building a second menu refills the list instead of appending to it, otherwise the count would
  // be 2.
  EXPECT_EQ(store.ExtrasCommands().Count(), 1);
}

TEST_F(ExtrasMenu, AMissingFileOrAMissingProgramLeavesAHiddenMenuOrDoesNothing) {
  TGlobalStore store;
  QMenu menu;
  menu.addAction("old");
  store.BuildExtrasMenu(menu);
  EXPECT_TRUE(menu.actions().isEmpty());
  EXPECT_FALSE(menu.menuAction()->isVisible());

  // The entry is listed although its program does not exist; only the click fails. No shell reads
  // the line, so the part after the semicolon must not create a file x.
  WriteMnu("[Items]\r\nCount=1\r\nCommand1=/no/such/program; touch x\r\n");
  store.BuildExtrasMenu(menu);
  ASSERT_EQ(menu.actions().size(), 1);
  EXPECT_FALSE(store.MExtrasClick(1));
  EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
}

TEST_F(ExtrasMenu, TheStateStoreIsKelmoraCfgInTheProgramFolder) {
  {
    // The inner scope destroys this store before the next one is made, so the 12 read later can
    // only come from the file.
    TGlobalStore store;
    store.StateStore().WriteInteger("TKelmoraForm", "Left", 12);
    store.SaveStateStore();
  }
  ASSERT_TRUE(fs::exists(Dir / "KELMORA.CFG"));
  TGlobalStore again;
  EXPECT_EQ(again.StateStore().ReadInteger("TKelmoraForm", "Left", 0), 12);
}

// A window's place goes into the store and comes back as the same place,
// whatever state the window was in: a window that nobody moves stays put,
// start after start. Offscreen windows have a frame, so the place of the
// frame and that of the inside differ, as on a desktop.
TEST(WindowPlace, AStoredPlaceComesBackAsTheSamePlace) {
  App();
  struct Case {
    const char* Window;
    bool Shown;
    bool Maximised;
    bool WithSize;
  };
  const Case cases[] = {
      {"shown", true, false, false},
      {"shown, with its size", true, false, true},
      {"maximised", true, true, true},
      {"never shown", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Window);
    TMemIniFile store("");
    QWidget first;
    first.resize(320, 240);
    first.move(137, 91);  // where the user put its frame
    if (c.Shown) first.show();
    QApplication::processEvents();
    // Taken before maximising, because the normal place is what must be stored and come back.
    const QRect frame = first.frameGeometry(), inside = first.geometry();
    if (c.Shown) {
      // If both corners were equal, mixing up frame and inside would go unnoticed.
      ASSERT_NE(frame.topLeft(), inside.topLeft()) << "no window frame to tell the places apart";
    }
    if (c.Maximised) first.showMaximized();
    QApplication::processEvents();
    StoreWindowPlace(store, "Window", first, c.WithSize);

    QWidget second;
    // With a size stored, the window starts at a different one, so 320 by 240 must come from the
    // store. Without it, the test sets the size itself.
    second.resize(c.WithSize ? QSize(200, 150) : QSize(320, 240));
    ASSERT_TRUE(RestoreWindowPlace(store, "Window", second, c.WithSize));
    if (c.Shown) second.show();
    QApplication::processEvents();
    EXPECT_EQ(second.geometry(), inside);
    EXPECT_EQ(second.frameGeometry(), frame);
    // Stored again, the place is the same.
    TMemIniFile again("");
    StoreWindowPlace(again, "Window", second, c.WithSize);
    for (const char* key : {"Left", "Top", "Width", "Height"})
      EXPECT_EQ(again.ReadInteger("Window", key, -1), store.ReadInteger("Window", key, -1)) << key;
  }
  // Nothing stored: the window stays where it is.
  TMemIniFile empty("");
  QWidget w;
  w.setGeometry(10, 20, 300, 200);
  EXPECT_FALSE(RestoreWindowPlace(empty, "Window", w, false));
  EXPECT_FALSE(RestoreWindowPlace(empty, "Window", w, true));
  EXPECT_EQ(w.geometry(), QRect(10, 20, 300, 200));
}

}  // namespace
}  // namespace kl::test

namespace kl::test {
namespace {

struct Listener : IBackupListener {
  std::vector<std::pair<std::string, bool>> Calls;
  void BackupFinished(const std::string& Name, bool Restored) override { Calls.emplace_back(Name, Restored); }
};

TEST_F(ExtrasMenu, BackupAndRestoreRunThroughTheHooksAndRestoreGivesTheTransferWindowBack) {
  TGlobalStore store;
  // Shared with the store's list, so the test can still read the recorded calls.
  auto listener = std::make_shared<Listener>();
  store.BackupListeners().push_back(listener);
  store.HookBackup();  // no dialog installed: nothing happens
  EXPECT_TRUE(listener->Calls.empty());

  TransferForm = std::make_unique<TTransferForm>();
  TransferForm->SetCaption("Transfer");
  bool hiddenAfterRestore = false;
  ShowBackupHook = [](TBackupCompletion Done, TGlobalStore&) { Done(nullptr, "b.zip"); };
  ShowRestoreHook = [&](TBackupCompletion Done, TGlobalStore&) {
    // The transfer window is shown under the restore caption while the
    // machine data go over; afterwards it is hidden with its own caption.
    Done(nullptr, "r.zip");
    // Read only after Done returns, because Done carries out the restore and hides the window.
    hiddenAfterRestore = !TransferForm->Visible();
  };
  store.HookBackup();
  store.HookRestore();
  // The restore hook refers to locals of this test, so it must not stay installed after the test
  // ends.
  ShowBackupHook = nullptr;
  ShowRestoreHook = nullptr;
  EXPECT_TRUE(hiddenAfterRestore);
  EXPECT_EQ(TransferForm->Caption(), "Transfer");
  EXPECT_EQ(WaitCount(), 0);
  TransferForm.reset();
  // Exactly two calls, in order: the early HookBackup without a dialog added none, and the flag is
  // true only for the restore.
  EXPECT_EQ(listener->Calls, (std::vector<std::pair<std::string, bool>>{{"b.zip", false}, {"r.zip", true}}));
}

}  // namespace
}  // namespace kl::test
