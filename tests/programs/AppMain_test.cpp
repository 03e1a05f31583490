#include "programs/AppMain.h"

#include <QFile>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <atomic>
#include <filesystem>
#include <thread>
#include "document/KelmDocs.h"
#include "geometry/Global.h"
#include "geometry/GlobUtil.h"
#include "machine/JobThrd.h"
#include "machine/Maschine.h"
#include "machine/Ncglobal.h"
#include "platform/MainThreadQueue.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"
#include "script/ScriptBuiltins.h"
#include "editor/UiServices.h"
#include "editor/GlobalStore.h"
#include "editor/Main.h"
#include "editor/WinRegistry.h"
#include "tests/programs/ProgramsTest.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WaitUntil.h"

namespace kl::test {
namespace {

namespace fs = std::filesystem;

class Shell : public ::testing::Test {
protected:
  void SetUp() override {
    App();
    Dir = MakeTempDir("Shell");
    SetExePath(Dir.string());
    qputenv("KELMORA_STARTUP_LOG", QByteArray::fromStdString((Dir / "startup.log").string()));
    SetUiServices(std::make_unique<RecordingUi>(Shown));
  }
  void TearDown() override {
    SetUiServices(nullptr);
    qunsetenv("KELMORA_STARTUP_LOG");
    SetExePath("");
    SystemRec = TSystemRec();
    PanelRec = TPanelRec();
    fs::remove_all(Dir);
  }
  std::string Log() {
    QFile f(QString::fromStdString((Dir / "startup.log").string()));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
  }

  fs::path Dir;
  std::vector<std::string> Shown;
};

TEST_F(Shell, KelmoraStartsInOrderAndStopsWithTheReleasesLast) {
  {
    TApplicationShell shell(TEdition{"Kelmora", "", nullptr});
    shell.Start();
    ASSERT_NE(StartupKelmDoc, nullptr);
    ASSERT_NE(shell.GlobalStore(), nullptr);
    EXPECT_EQ(CurrentEdition().ProgramName, "Kelmora");
    shell.Stop();
    EXPECT_EQ(StartupKelmDoc, nullptr);
  }
  EXPECT_EQ(Log(),
            "InitGeometry\nInitMachineSubsystem\nInitItemSubsystem\nInitGenerationWorker\n"
            "InitModules\nInitKelmDocs\nInitPostProcessors\nInitItemFormRegistry\n"
            "RegisterItemForms\n"
            "InitConfigEditor\nInitSoftkeyFormList\nInstallGuiHooks\nTGlobalStore\nTKelmDoc\n"
            "TConsoleModule\nTKelmoraForm\nTJobListForm\nTTransferForm\nTAktuell\nTKoordinaten\n"
            "TShowPic\nTWDXImport\nTAlphaCAM_Importer\nWriteBackSettings\nStopGenerationWorker\n"
            "~TAlphaCAM_Importer\n~TWDXImport\n~TShowPic\n~TKoordinaten\n~TAktuell\n~TTransferForm\n"
            "~TJobListForm\n~TKelmoraForm\n~TConsoleModule\n~TKelmDoc\n~TGlobalStore\nRelease\nDone\n");
  EXPECT_TRUE(fs::exists(Dir / "KELMORA.CFG"));
}

TEST_F(Shell, ClosingTheEditorEndsTheLoopWhileOtherWindowsAreOpen) {
  TApplicationShell shell(TEdition{"Kelmora", "", nullptr});
  shell.Start();
  TKelmoraForm* editor = KelmoraForm();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetDocument(), StartupKelmDoc);
  QApplication::setQuitOnLastWindowClosed(false);
  editor->show();
  QWidget other;
  other.show();
  QTimer::singleShot(0, [editor] { editor->close(); });
  QTimer guard;  // a loop that does not end fails instead of hanging
  guard.setSingleShot(true);
  bool timedOut = false;
  QObject::connect(&guard, &QTimer::timeout, [&] {
    timedOut = true;
    QCoreApplication::exit(1);
  });
  guard.start(StuckAfterMs);
  QApplication::exec();
  EXPECT_FALSE(timedOut);
  shell.Stop();
  EXPECT_EQ(KelmoraForm(), nullptr);
}

// A tolerance in the settings that is no positive number would split every
// arc without end when a panel is generated: the start stops with the error
// that the program shows, naming the file, the section and the key, and the
// shut-down after it ends cleanly and leaves the user's line for mending.
TEST_F(Shell, AToleranceThatIsNoPositiveNumberStopsTheStartWithAnError) {
  for (const auto& e : fs::directory_iterator(DemoDataDir()))
    fs::copy(e.path(), Dir / e.path().filename(), fs::copy_options::recursive);
  const fs::path settings = Dir / (fs::path(ProgramFileName()).stem().string() + ".INI");
  const std::string text = ReadBytes(Dir / "KELMORA.INI");
  const std::string section = "[NC-MODUL]\r\n";
  ASSERT_NE(text.find(section), std::string::npos);
  WriteBytes(settings, std::string(text).insert(text.find(section) + section.size(), "Eps=-0.001\r\n"));
  {
    TApplicationShell shell(TEdition{"Kelmora", "", nullptr});
    try {
      shell.Start();
      ADD_FAILURE() << "started";
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), Ini->FileName + ": section [NC-MODUL], key Eps: '-0.001' is not a positive number");
      EXPECT_TRUE(fs::equivalent(Ini->FileName, settings)) << Ini->FileName;
    }
  }  // as the program body leaves it after the box
  EXPECT_EQ(Log(), "InitGeometry\nInitMachineSubsystem\nWriteBackSettings\nStopGenerationWorker\n"
                   "Release\nDone\n");
  EXPECT_NE(ReadBytes(settings).find("[NC-MODUL]\r\nEps=-0.001\r\n"), std::string::npos);
}

// A typo in the machine file stops the start with the error naming it; the
// shut-down after it must not write the cleared machine name back, or the
// start after the repair would have no machine and say nothing.
TEST_F(Shell, ADamagedMachineFileStopsTheStartAndTheStartAfterTheRepairSelectsTheMachineAgain) {
  for (const auto& e : fs::directory_iterator(DemoDataDir()))
    fs::copy(e.path(), Dir / e.path().filename(), fs::copy_options::recursive);
  const fs::path settings = Dir / (fs::path(ProgramFileName()).stem().string() + ".INI");
  fs::copy_file(Dir / "KELMORA.INI", settings, fs::copy_options::overwrite_existing);
  const fs::path mas = Dir / "DEMO840D.MAS";
  const std::string good = ReadBytes(mas);
  std::string bad = good;
  ASSERT_NE(bad.find("Version=1\r\n"), std::string::npos);
  bad.replace(bad.find("Version=1\r\n"), 11, "Version=abc\r\n");
  WriteBytes(mas, bad);
  {
    TApplicationShell shell(TEdition{"Kelmora", "", nullptr});
    try {
      shell.Start();
      ADD_FAILURE() << "started";
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), NameAsText(HostPathAsName(mas.string())) +
                              ": section [Global], key Version: 'abc' is not a whole number");
    }
    EXPECT_EQ(CurrentMachine(), nullptr);
  }
  EXPECT_NE(ReadBytes(settings).find("[NC-MODUL]\r\nMASCHINE=DEMO840D\r\n"), std::string::npos)
      << ReadBytes(settings);

  WriteBytes(mas, good);
  TApplicationShell shell(TEdition{"Kelmora", "", nullptr});
  shell.Start();
  ASSERT_NE(CurrentMachine(), nullptr);
  EXPECT_EQ(CurrentMachine()->Section(), "DEMO840D");
  EXPECT_EQ(SystemRec.AktMasch, "DEMO840D");
  shell.Stop();
  EXPECT_NE(ReadBytes(settings).find("[NC-MODUL]\r\nMASCHINE=DEMO840D\r\n"), std::string::npos);
}

TEST_F(Shell, WithoutTheScriptBindingsPi2IsAUserVariableAndFormulasStillWork) {
  TApplicationShell shell(TEdition{"Kelmora", "", nullptr});
  shell.Start();
  EXPECT_EQ(StartupKelmDoc->Evaluate("Pi2"), "0");
  EXPECT_EQ(StartupKelmDoc->Evaluate("2*DX"), FloatToStr(2 * PanelRec.DX));
  EXPECT_EQ(StartupKelmDoc->Evaluate("2*DX > 0"), "1");
}

TEST_F(Shell, TheEditionsOwnRegistrationsRunLastAmongTheSteps) {
  bool ran = false;
  TApplicationShell shell(TEdition{"KL_Pro", "Pro", [&] {
                                     ran = true;
                                     EXPECT_EQ(StartupKelmDoc, nullptr);
                                   }});
  shell.Start();
  EXPECT_TRUE(ran);
  EXPECT_EQ(CurrentEdition().Mark, "Pro");
  EXPECT_NE(Log().find("InitPostProcessors\nRegisterExtras\n"), std::string::npos);
}

TEST_F(Shell, TheHooksShowTheirBoxesOnTheMainThread) {
  TApplicationShell shell(TEdition{"Kelmora", "", nullptr});
  shell.Start();
  EXPECT_TRUE(AskYesNo("Weiter?"));
  DebugMessageHook("debug text");
  // A job error and a script message raised on a worker come to the main
  // thread once the event loop turns.
  std::thread worker([] {
    ShowJobError("generation failed");
    PostToMainThread([] {});
  });
  worker.join();
  EXPECT_EQ(Shown, (std::vector<std::string>{"Weiter?", "debug text"}));
  EXPECT_TRUE(WaitUntil([] { return PendingMainThreadTasks() == 0; }));
  EXPECT_EQ(Shown, (std::vector<std::string>{"Weiter?", "debug text", "generation failed"}));
  shell.Stop();
  EXPECT_FALSE(AskYesNoHook);
}

// A worker that posts while the event loop turns: every task runs on the main
// thread, in the order posted, each woken by the shell's wakeup. Under
// ThreadSanitizer the wakeup's hand-over through Qt's event queue is checked
// here too, with no join between post and run.
TEST_F(Shell, TasksPostedWhileTheEventLoopTurnsRunInOrderOnTheMainThread) {
  TApplicationShell shell(TEdition{"Kelmora", "", nullptr});
  shell.Start();
  constexpr int Count = 500;
  const std::thread::id Main = std::this_thread::get_id();
  std::vector<int> Ran;  // touched on the main thread only
  bool AllOnMain = true;
  std::atomic<bool> Posted{false};
  std::thread worker([&] {
    for (int i = 0; i < Count; ++i)
      PostToMainThread([&, i] {
        AllOnMain = AllOnMain && std::this_thread::get_id() == Main;
        Ran.push_back(i);
      });
    Posted = true;
  });
  (void)WaitUntil([&] { return Posted && Ran.size() == std::size_t(Count); });
  worker.join();
  ASSERT_EQ(Ran.size(), std::size_t(Count));
  for (int i = 0; i < Count; ++i) ASSERT_EQ(Ran[i], i);
  EXPECT_TRUE(AllOnMain);
  EXPECT_EQ(PendingMainThreadTasks(), 0);
  shell.Stop();
}

}  // namespace
}  // namespace kl::test
