/*
 * Runs the backup and restore dialogs against a temporary base folder, with message boxes and
 * folder dialogs answered from queues instead of by a user. SetUp points the global folder
 * settings at that folder and TearDown puts them back, so each test starts from the same small
 * file tree. Archives the program writes are read with unzip, and archives it restores are built
 * with Python's zipfile, so neither side is checked with the program's own zip code. A test queues
 * its answers before RunBackup or RunRestore and then looks at the files, the recorded messages
 * and the OnDone calls.
 */
#include "editor/FBackup.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include "editor/UiServices.h"
#include "geometry/GlobUtil.h"
#include "geometry/Global.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "editor/FRestore.h"
#include "EditorTest.h"
#include "tests/support/TestFiles.h"

namespace kl::test {
namespace {

namespace fs = std::filesystem;

// Message boxes answer from a queue (Yes when it is empty) and are recorded.
class TAnsweringUi : public IUiServices {
public:
  // One answer is used up by each message box, the closing ones included, so the order here must
  // match the order of the questions. With the queue empty the answer is Yes, which overwrites.
  std::deque<Integer> Answers;
  std::vector<std::string> Messages;
  Integer MessageDlg(const std::string& Msg, TMsgDlgType, TMsgDlgButtons, Integer) override {
    Messages.push_back(Msg);
    if (Answers.empty()) return mrYes;
    const Integer a = Answers.front();
    Answers.pop_front();
    return a;
  }
  bool OpenFileDialog(TFileDialogParams&) override { return false; }
  bool SaveFileDialog(TFileDialogParams&) override { return false; }
  bool ColorDialog(Integer&, std::vector<Integer>*) override { return false; }
  bool FontDialog(TFontSpec&) override { return false; }
  bool PrintDialog(TPrintParams&) override { return false; }
  // The folder dialog gives the queued folders (Cancel when none is left)
  // and records where it started.
  std::deque<std::string> Folders;
  std::vector<std::string> FolderStarts;
  bool FolderDialog(std::string& Folder) override {
    // On entry Folder is where the dialog starts; it must be recorded before the chosen folder
    // replaces it. On Cancel it stays as it was.
    FolderStarts.push_back(Folder);
    if (Folders.empty()) return false;
    Folder = Folders.front();
    Folders.pop_front();
    return true;
  }
};

// A base folder with BIN, a configuration folder, panel documents and an
// earlier archive in the backup folder.
class BackupFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // Widgets need the application object, and this fixture does not derive from QtFixture, which
    // would make it.
    App();
    Base = MakeTempDir("Backup");
    // TearDown reads this list back by index, so both must keep the same order of the seven
    // settings.
    Saved = {BaseDir, BackupDir, ConfDir, ConfDXFDir, WkzBmpDir, PalBmpDir, LdfDir};
    BaseDir = Base.string();
    BackupDir = (Base / "Backup").string();
    ConfDir = (Base / "CONF").string();
    ConfDXFDir = (Base / "CONF" / "DXF").string();
    WkzBmpDir = (Base / "BMP" / "WKZ").string();
    PalBmpDir = (Base / "BMP" / "PAL").string();
    LdfDir = (Base / "LDF").string();
    WriteBytes(Base / "BIN" / "a.ini", "[A]\r\nx=1\r\n");
    WriteBytes(Base / "LDF" / "x.ldf", "panel");
    WriteBytes(Base / "Backup" / "old.ZIP", "not really a zip");
    auto ui = std::make_unique<TAnsweringUi>();
    // The services take over the object; this plain pointer is for queueing answers and is valid
    // until TearDown replaces the services.
    Ui = ui.get();
    SetUiServices(std::move(ui));
  }
  void TearDown() override {
    SetUiServices(nullptr);
    BaseDir = Saved[0];
    BackupDir = Saved[1];
    ConfDir = Saved[2];
    ConfDXFDir = Saved[3];
    WkzBmpDir = Saved[4];
    PalBmpDir = Saved[5];
    LdfDir = Saved[6];
    // A hook left set would give false attributes to the tests that follow.
    GetFileAttrHook = nullptr;
    std::error_code ec;
    fs::permissions(Base, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(Base, ec);
  }
  static std::vector<std::string> Names(const std::vector<TBackupFile>& Files) {
    std::vector<std::string> out;
    for (const auto& f : Files) out.push_back(f.EntryName);
    return out;
  }
  fs::path Base;
  std::vector<std::string> Saved;
  TAnsweringUi* Ui = nullptr;
};

TEST_F(BackupFixture, CompleteBackupWithDateAndTimeLeavesEarlierArchivesOut) {
  TFormBackup dlg;
  // Days are the whole part and the time is the fraction: 14 * 60 + 7 = 847 of the day's 1440
  // minutes.
  dlg.Clock = [] { return 45356.0 + (14 * 60 + 7) / 1440.0; };  // 2024-03-05 14:07
  std::vector<std::string> done;
  dlg.OnDone = [&](QWidget* Sender, const std::string& Name) {
    EXPECT_EQ(Sender, &dlg);
    done.push_back(Name);
  };
  dlg.SelectSource(2);
  EXPECT_EQ(dlg.EdFileName->text().toStdString(), "COMPLETE");
  dlg.SelectTarget(1);
  dlg.SetAddDate(true);
  dlg.SetAddTime(true);
  // Eight digits of date and four of time follow the name: 20240305 and 1407.
  const fs::path archive = Base / "Backup" / "COMPLETE202403051407.ZIP";
  EXPECT_EQ(fs::path(dlg.BuildTargetName()), archive);
  EXPECT_EQ(fs::path(dlg.GrpFileName->title().toStdString()), archive);

  ASSERT_TRUE(dlg.RunBackup());
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(fs::path(done[0]), archive);
  EXPECT_EQ(Ui->Messages.back(), "Backup Successful");
  int status = 0;
  RunAndRead("unzip -t '" + archive.string() + "' >/dev/null 2>&1", status);
  EXPECT_EQ(status, 0);
  const std::string list = RunAndRead("unzip -l '" + archive.string() + "'", status);
  EXPECT_NE(list.find("BIN/a.ini"), std::string::npos) << list;
  EXPECT_NE(list.find("LDF/x.ldf"), std::string::npos) << list;
  // Earlier archives lie below the base folder too; packing them would make each complete backup
  // contain the ones before it.
  EXPECT_EQ(list.find("old.ZIP"), std::string::npos) << list;

  // A second run into the same name asks first; No keeps the archive.
  const std::string before = ReadBytes(archive);
  // The clock stands still, so the second run builds the same name and has to ask.
  Ui->Answers = {mrNo};
  // A new file makes the next archive differ from the old one, which tells a kept archive from a
  // replaced one.
  WriteBytes(Base / "LDF" / "y.ldf", "another");
  EXPECT_FALSE(dlg.RunBackup());
  EXPECT_EQ(ReadBytes(archive), before);
  // Yes replaces it, and no temporary file is left beside it.
  EXPECT_TRUE(dlg.RunBackup());
  EXPECT_NE(RunAndRead("unzip -l '" + archive.string() + "'", status).find("LDF/y.ldf"),
            std::string::npos);
  for (const auto& e : fs::directory_iterator(Base / "Backup"))
    EXPECT_TRUE(e.path().filename() == "old.ZIP" || e.path() == archive) << e.path();
}

TEST_F(BackupFixture, NameRulesAndTheMissingBackupFolder) {
  fs::remove_all(Base / "Backup");
  TFormBackup dlg;
  dlg.Clock = [] { return 45356.5; };
  dlg.SelectSource(0);
  dlg.SelectTarget(1);
  dlg.SetAddDate(true);
  dlg.SetAddTime(true);
  const std::string name = fs::path(dlg.BuildTargetName()).filename().string();
  EXPECT_TRUE(fs::is_directory(Base / "Backup"));  // made when the name is built
  // 6 letters, 12 digits and the 4 characters of .ZIP make 22. ASSERT stops here on a shorter
  // name, for which begin() + 18 below would be out of range.
  ASSERT_EQ(name.size(), std::string("CONFIG").size() + 12 + 4) << name;
  EXPECT_EQ(name.substr(0, 6), "CONFIG");
  EXPECT_TRUE(std::all_of(name.begin() + 6, name.begin() + 18, ::isdigit)) << name;
  EXPECT_EQ(name.substr(18), ".ZIP");

  // Without the date the time goes too; without a name there is no date.
  dlg.SetAddDate(false);
  EXPECT_FALSE(dlg.ChkTime->isChecked());
  EXPECT_FALSE(dlg.ChkTime->isEnabled());
  dlg.EdFileName->setText("");
  EXPECT_FALSE(dlg.ChkDate->isEnabled());
  // A typed extension is replaced; the typed target folder counts.
  dlg.EdFileName->setText("mine.bak");
  dlg.SelectTarget(2);
  dlg.EdTarget->setText(QString::fromStdString((Base / "elsewhere").string()));
  EXPECT_EQ(fs::path(dlg.BuildTargetName()), Base / "elsewhere" / "mine.ZIP");
  ASSERT_TRUE(dlg.RunBackup());  // the typed folder is made
  EXPECT_TRUE(fs::exists(Base / "elsewhere" / "mine.ZIP"));

  // An archive written into the base folder itself never goes into itself,
  // neither the one it replaces.
  dlg.SelectSource(2);
  dlg.EdTarget->setText(QString::fromStdString(Base.string()));
  // The first run writes COMPLETE.ZIP while the base folder is being packed; the second finds it
  // there and, with Yes from the empty queue, replaces it. Neither may list it, but mine.ZIP in
  // another folder is an ordinary file and is packed.
  ASSERT_TRUE(dlg.RunBackup());
  ASSERT_TRUE(dlg.RunBackup());
  int status = 0;
  const std::string list = RunAndRead("unzip -Z1 '" + (Base / "COMPLETE.ZIP").string() + "'", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(list.find("COMPLETE"), std::string::npos) << list;
  EXPECT_NE(list.find("elsewhere/mine.ZIP"), std::string::npos) << list;
}

// The folder in EdTarget becomes the target when the field is entered and
// when a folder is chosen with its browse button; a cancelled choice and
// showing the dialog change nothing.
TEST_F(BackupFixture, EnteringTheFolderFieldOrBrowsingMakesItTheTarget) {
  const fs::path typed = Base / "typed";
  const fs::path chosen = Base / "chosen";
  TFormBackup dlg;
  auto* browse = dlg.findChild<QToolButton*>("BtnBrowseTarget");
  ASSERT_NE(browse, nullptr);
  auto title = [&] { return fs::path(dlg.GrpFileName->title().toStdString()); };
  // setText alone must not change the target, which the checks here confirm. A failed ASSERT
  // leaves only this lambda.
  auto backToTheBackupFolder = [&] {
    dlg.SelectTarget(1);
    dlg.EdTarget->setText(QString::fromStdString(typed.string()));
    ASSERT_EQ(dlg.Target(), 1);
    ASSERT_EQ(title(), Base / "Backup" / "CONFIG.ZIP");
  };
  dlg.show();
  // Qt gives keyboard focus only to a widget in the active window, so the dialog is shown and
  // activated before a case calls setFocus.
  dlg.activateWindow();
  QApplication::processEvents();
  EXPECT_EQ(dlg.Target(), 1);

  struct Case {
    const char* Action;
    std::function<void()> Do;
    Integer Target;
    fs::path Folder;
  };
  // Each browse case takes its folder out of the queue, so the cancelling case finds it empty and
  // the dialog answers Cancel.
  const Case cases[] = {
      {"entering the field", [&] { dlg.EdTarget->setFocus(); }, 2, typed},
      {"browsing to a folder",
       [&] {
         Ui->Folders = {chosen.string()};
         browse->click();
       },
       2, chosen},
      {"cancelling the browse dialog", [&] { browse->click(); }, 1, typed},
      // Shown, and taken back, as the file system spells it.
      {"browsing to a folder Windows-1252 cannot name",
       [&] {
         Ui->Folders = {HostPathAsName((Base / "\u0141\u00f3d\u017a").string())};
         browse->click();
       },
       2, Base / "\u0141\u00f3d\u017a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Action);
    // Takes the focus away from EdTarget; a field that already has it would get no focus event
    // from setFocus.
    dlg.BtnStart->setFocus();
    backToTheBackupFolder();
    c.Do();
    QApplication::processEvents();
    EXPECT_EQ(dlg.Target(), c.Target);
    EXPECT_EQ(fs::path(dlg.EdTarget->text().toStdString()), c.Folder);
    EXPECT_EQ(title(), c.Target == 2 ? c.Folder / "CONFIG.ZIP" : Base / "Backup" / "CONFIG.ZIP");
  }
  // The browse dialog starts at the folder of the field.
  ASSERT_EQ(Ui->FolderStarts.size(), 3u);
  EXPECT_EQ(fs::path(Ui->FolderStarts[0]), typed);
}

TEST_F(BackupFixture, DataSetsTakeTheirFoldersAndMasks) {
  WriteBytes(Base / "BIN" / "b.CFG", "c");
  WriteBytes(Base / "BIN" / "prog.exe", "p");
  WriteBytes(Base / "BIN" / "sub" / "deep.ini", "d");
  WriteBytes(Base / "CONF" / "DEMO.MAS", "m");
  WriteBytes(Base / "CONF" / "user.pal", "u");
  WriteBytes(Base / "CONF" / ".hidden.ini", "h");
  WriteBytes(Base / "CONF" / "DXF" / "head" / "t.dxf", "x");
  WriteBytes(Base / "BMP" / "WKZ" / "w.bmp", "w");
  WriteBytes(Base / "BMP" / "PAL" / "p" / "q.BMP", "q");
  using V = std::vector<std::string>;
  // BIN is taken without its subfolders and by mask, so sub/deep.ini and prog.exe are missing,
  // while CONF/DXF is searched in depth. user.pal belongs to set 1.
  EXPECT_EQ(Names(CollectBackupFiles(0)),
            (V{"BIN/a.ini", "BIN/b.CFG", "CONF/.hidden.ini", "CONF/DEMO.MAS", "CONF/DXF/head/t.dxf",
               "BMP/WKZ/w.bmp"}));
  EXPECT_EQ(Names(CollectBackupFiles(1)), (V{"CONF/user.pal", "BMP/PAL/p/q.BMP", "LDF/x.ldf"}));
  const V all = Names(CollectBackupFiles(2));
  // Files count here whatever their ending: the nine written above plus a.ini and x.ldf make 11;
  // old.ZIP is left out.
  EXPECT_EQ(all.size(), 11u);
  EXPECT_EQ(std::count(all.begin(), all.end(), "Backup/old.ZIP"), 0);
  // A folder setting in another case still lies in the base folder.
  ConfDir = (Base / "conf").string();
  // The entry takes the spelling found on disk, CONF, not that of the setting.
  EXPECT_EQ(Names(CollectBackupFiles(1))[0], "CONF/user.pal");
}

// ------------------------------------------------------------ restore

class RestoreFixture : public BackupFixture {
protected:
  // Builds an archive with Python's zipfile: (name, text) pairs.
  fs::path MakeArchive(const std::vector<std::pair<std::string, std::string>>& Entries) {
    const fs::path zip = Base / "Backup" / "in.zip";
    // writestr stores the names as given, so entries with .. or backslashes reach the dialog
    // unaltered.
    std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n";
    for (const auto& [n, t] : Entries) script += "z.writestr(" + Py(n) + "," + Py(t) + ")\n";
    script += "z.close()\n";
    WriteBytes(Base / "mk.py", script);
    int status = 0;
    RunAndRead("/usr/bin/python3 '" + (Base / "mk.py").string() + "' '" + zip.string() + "'", status);
    EXPECT_EQ(status, 0);
    fs::remove(Base / "mk.py");
    return zip;
  }
  static std::string Py(const std::string& S) {
    std::string out = "'";
    for (char c : S) {
      // Without the escape Python would read the backslash in a name as the start of an escape
      // sequence, and a quote would end the string.
      if (c == '\\' || c == '\'') out += '\\';
      out += c;
    }
    return out + "'";
  }
};

TEST_F(RestoreFixture, EntriesLandInTheBaseFolderAndUnsafeNamesAreRefused) {
  const fs::path zip = MakeArchive({{"KELMORA/BIN/b.ini", "b"},
                                    {"KELMORA\\LDF\\c.ldf", "c"},
                                    {"../escape.txt", "e"},
                                    {"/tmp/absolute.txt", "a"},
                                    {"BIN/../../up.txt", "u"}});
  TFormRestore dlg;
  std::vector<std::string> done;
  dlg.OnDone = [&](QWidget*, const std::string& Name) { done.push_back(Name); };
  EXPECT_FALSE(dlg.BtnStart->isEnabled());
  dlg.SelectFile(zip.string());
  EXPECT_TRUE(dlg.BtnStart->isEnabled());
  // Refused entries do not stop the run: it returns true, the good entries are written, and
  // HadErrors and the last message tell of the rest.
  EXPECT_TRUE(dlg.RunRestore());
  EXPECT_EQ(ReadBytes(Base / "BIN" / "b.ini"), "b");
  EXPECT_EQ(ReadBytes(Base / "LDF" / "c.ldf"), "c");
  EXPECT_FALSE(fs::exists(Base.parent_path() / "escape.txt"));
  EXPECT_FALSE(fs::exists(Base.parent_path() / "up.txt"));
  EXPECT_FALSE(fs::exists("/tmp/absolute.txt"));
  EXPECT_TRUE(dlg.HadErrors);
  EXPECT_EQ(Ui->Messages.back(), "Restore with errors");
  EXPECT_EQ(done, std::vector<std::string>{zip.string()});  // still reloads after errors
  EXPECT_TRUE(dlg.Restored);

  using P = std::pair<std::string, std::string>;
  // An empty result means refused. The leading program folder is dropped whatever its case, and
  // backslashes count as separators. a/../b is refused although it would stay inside, and a..b
  // passes because just a whole part of two dots counts.
  for (const P& c : {P{"KELMORA/BIN/x", "BIN/x"}, P{"kelmora\\a\\b", "a/b"}, P{"a/../b", ""},
                     P{"C:/x", ""}, P{"\\x", ""}, P{"..", ""}, P{"a..b/c", "a..b/c"}})
    EXPECT_EQ(RestoreEntryPath(c.first), c.second) << c.first;
}

TEST_F(RestoreFixture, ProgramFilesStayAndReadOnlyAllHoldsForOneRun) {
  WriteBytes(Base / "BIN" / "tool.EXE", "old exe");
  WriteBytes(Base / "BIN" / "run", "old program");
  // The execute permission marks a program that has no .EXE ending. An existing program is kept
  // without a question, but new.exe, which is not there yet, is written.
  fs::permissions(Base / "BIN" / "run", fs::perms::owner_exec, fs::perm_options::add);
  for (const char* n : {"r1.ini", "r2.ini"}) {
    WriteBytes(Base / "BIN" / n, "old");
    SetFileReadOnly((Base / "BIN" / n).string(), true);
  }
  const fs::path zip = MakeArchive({{"BIN/tool.EXE", "new exe"},
                                    {"BIN/new.exe", "new"},
                                    {"BIN/run", "new program"},
                                    {"BIN/r1.ini", "new1"},
                                    {"BIN/r2.ini", "new2"}});
  TFormRestore dlg;
  dlg.SelectFile(zip.string());
  // r1: read-only question All, then overwrite Yes; r2: overwrite Yes only.
  Ui->Answers = {mrAll, mrYes, mrYes};
  EXPECT_TRUE(dlg.RunRestore());
  EXPECT_EQ(ReadBytes(Base / "BIN" / "tool.EXE"), "old exe");
  EXPECT_EQ(ReadBytes(Base / "BIN" / "run"), "old program");
  EXPECT_EQ(ReadBytes(Base / "BIN" / "new.exe"), "new");
  EXPECT_EQ(ReadBytes(Base / "BIN" / "r1.ini"), "new1");
  EXPECT_EQ(ReadBytes(Base / "BIN" / "r2.ini"), "new2");
  const auto readOnlyQuestions = [&] {
    return std::count_if(Ui->Messages.begin(), Ui->Messages.end(), [](const std::string& m) {
      return m.rfind("Overwrite read only file", 0) == 0;
    });
  };
  EXPECT_EQ(readOnlyQuestions(), 1);
  EXPECT_EQ(Ui->Messages.back(), "Restore Successful");

  // The next run asks again; No keeps the file.
  Ui->Messages.clear();
  SetFileReadOnly((Base / "BIN" / "r1.ini").string(), true);
  Ui->Answers = {mrNo, mrNo};
  // Declining a file skips it; the run still counts as finished.
  EXPECT_TRUE(dlg.RunRestore());
  EXPECT_EQ(readOnlyQuestions(), 1);
  EXPECT_EQ(ReadBytes(Base / "BIN" / "r1.ini"), "new1");
}

TEST_F(RestoreFixture, SystemAndHiddenFilesCancelAndUnreadableArchives) {
  WriteBytes(Base / "BIN" / "sys.dat", "system");
  WriteBytes(Base / "BIN" / ".hidden", "hidden");
  GetFileAttrHook = [](const std::string& Path, Cardinal& Attr) {
    // The hook makes sys.dat a system file and reports no attributes for any other path.
    Attr = Path.find("sys.dat") != std::string::npos ? faSysFile : 0;
    return true;
  };
  const fs::path zip = MakeArchive({{"BIN/sys.dat", "new"}, {"BIN/.hidden", "new hidden"}});
  TFormRestore dlg;
  dlg.SelectFile(zip.string());
  Ui->Answers = {mrAll};
  // All does not reach system files: sys.dat is kept, the hidden file is replaced, and the skipped
  // file is no error.
  EXPECT_TRUE(dlg.RunRestore());
  EXPECT_EQ(ReadBytes(Base / "BIN" / "sys.dat"), "system");
  EXPECT_EQ(ReadBytes(Base / "BIN" / ".hidden"), "new hidden");
  EXPECT_FALSE(dlg.HadErrors);

  // Cancel in the overwrite question ends the run as an abort, with no reload.
  int calls = 0;
  dlg.OnDone = [&](QWidget*, const std::string&) { ++calls; };
  Ui->Answers = {mrCancel};
  EXPECT_FALSE(dlg.RunRestore());
  EXPECT_EQ(Ui->Messages.back(), "User Abort");
  EXPECT_EQ(calls, 0);

  // An archive that cannot be read says why.
  WriteBytes(Base / "Backup" / "broken.zip", "PK garbage");
  dlg.SelectFile((Base / "Backup" / "broken.zip").string());
  // A failed read returns false and must not call OnDone, since nothing was restored that needs a
  // reload.
  EXPECT_FALSE(dlg.RunRestore());
  EXPECT_NE(Ui->Messages.back().find("broken.zip"), std::string::npos) << Ui->Messages.back();
  EXPECT_EQ(calls, 0);
}

TEST_F(RestoreFixture, TheHooksShowTheDialogsAndDropTheCompletion) {
  InitBackupDialogs();
  ASSERT_TRUE(ShowBackupHook);
  ASSERT_TRUE(ShowRestoreHook);
  // The hooks exist between InitBackupDialogs and this call, after which there is no backup dialog
  // object either.
  DoneBackupDialogs();
  EXPECT_FALSE(ShowBackupHook);
  EXPECT_FALSE(ShowRestoreHook);
  EXPECT_EQ(BackupDialog(), nullptr);
}

}  // namespace
}  // namespace kl::test
