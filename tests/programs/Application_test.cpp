// The last handler of the exceptions that leave an event handler: the
// message is shown and written to EXCEPT.TXT, and the program goes on.
#include "programs/Application.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QEventLoop>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>
#include <deque>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
#include "config_editor/Feditcfg.h"
#include "document/KelmDocs.h"
#include "editor/FormelField.h"
#include "editor/JobDocEdit.h"
#include "editor/Main.h"
#include "editor/NcPart.h"
#include "editor/WinRegistry.h"
#include "joblist/JobLists.h"
#include "geometry/Global.h"
#include "items/Typeitem.h"
#include "machine/Cfgtypes.h"
#include "migration/MainForm.h"
#include "platform/Paths.h"
#include "tests/programs/Installation.h"
#include "tests/support/TestFiles.h"
#include "tests/support/ModalRescue.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WidgetPicture.h"
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace kl::test {
namespace {

namespace fs = std::filesystem;

// These tests let exceptions leave event handlers on purpose. Qt's event
// delivery is not written for exceptions: the unwinding skips the
// destructors in its frames, so its event copies, its accessibility caches
// and the counts of the weak references to the widgets that received the
// events stay until the process ends; those counts were made with the
// widgets, long before the raising event. That is the price of going on
// after such a failure. A fixture that holds this passes the leak check over
// what its test allocates, from the fixture's construction to its
// destruction; every test after it in the same process is checked as usual.
class PassingOverWhatQtLeavesBehind {
#if defined(__SANITIZE_ADDRESS__)
  __lsan::ScopedDisabler Disabled;
#endif
};

// The lines of EXCEPT.TXT in Folder that end in Text.
int Logged(const fs::path& Folder, const std::string& Text) {
  const std::string Log = ReadBytes(Folder / "EXCEPT.TXT");
  int N = 0;
  for (std::size_t At = Log.find("/" + Text + "\r\n"); At != std::string::npos;
       At = Log.find("/" + Text + "\r\n", At + 1))
    ++N;
  return N;
}

class LastHandler : public ::testing::Test {
protected:
  void SetUp() override {
    App();
    Dir = MakeTempDir("LastHandler");
    SetExePath(Dir.string());
  }
  void TearDown() override {
    App().OnException = nullptr;
    SetExePath("");
    fs::remove_all(Dir);
  }
  PassingOverWhatQtLeavesBehind LeakCheckOff;
  fs::path Dir;
};

TEST_F(LastHandler, AnExceptionLeavingAButtonOrATimerIsShownLoggedAndTheLoopGoesOn) {
  QWidget Window;
  auto* Button = new QPushButton("Los", &Window);
  Window.resize(200, 100);
  Window.show();
  QEventLoop* Loop = nullptr;
  std::vector<std::string> Shown;
  App().OnException = [&](const std::string& Message) {
    Shown.push_back(Message);
    // The loop that delivered the failing event is still there to quit.
    if (Loop) QTimer::singleShot(0, Loop, [Loop] { Loop->exit(0); });
  };
  struct Case {
    const char* Where;
    bool ByButton;
    std::function<void()> Raise;
    std::string Message;
  };
  const Case Cases[] = {
      {"button, kl::Exception", true, [] { throw Exception("unknown_filetype"); }, "unknown_filetype"},
      {"button, assertion", true, [] { throw EAssertionFailed("undo: the parent list item is gone"); },
       "undo: the parent list item is gone"},
      {"button, std::exception", true, [] { throw std::runtime_error("vector too long"); }, "vector too long"},
      {"timer, kl::Exception", false, [] { throw EInOutError("Cannot create file x.MPF"); },
       "Cannot create file x.MPF"},
      {"timer, assertion", false, [] { throw EAssertionFailed("parent list is gone"); }, "parent list is gone"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Where);
    Shown.clear();
    QMetaObject::Connection Raising;
    if (C.ByButton) Raising = QObject::connect(Button, &QPushButton::clicked, &Window, C.Raise);
    QEventLoop L;
    Loop = &L;
    QTimer::singleShot(0, &Window, [&] {
      if (C.ByButton)
        QTest::mouseClick(Button, Qt::LeftButton);
      else
        QTimer::singleShot(0, &Window, C.Raise);
    });
    // Never shown: the loop ends with 1.
    QTimer::singleShot(StuckAfterMs, &L, [&L] { L.exit(1); });
    EXPECT_EQ(L.exec(), 0);
    Loop = nullptr;
    EXPECT_EQ(Shown, std::vector<std::string>{C.Message});
    EXPECT_EQ(Logged(Dir, C.Message), 1);
    QObject::disconnect(Raising);
    // The window goes on taking clicks.
    int Clicks = 0;
    auto Counting = QObject::connect(Button, &QPushButton::clicked, &Window, [&] { ++Clicks; });
    QTest::mouseClick(Button, Qt::LeftButton);
    EXPECT_EQ(Clicks, 1);
    QObject::disconnect(Counting);
    fs::remove(Dir / "EXCEPT.TXT");
  }
}

TEST_F(LastHandler, AHandlerThatFailsOnEveryTickShowsOneBoxAtATimeAndLogsEveryFailure) {
  QTimer Ticks;
  Ticks.setInterval(1);
  int Failures = 0;
  QObject::connect(&Ticks, &QTimer::timeout, [&] {
    ++Failures;
    throw Exception("tick failed");
  });
  int Boxes = 0;
  int Open = 0;
  int MostOpen = 0;
  App().OnException = [&](const std::string&) {
    ++Boxes;
    MostOpen = std::max(MostOpen, ++Open);
    // A modal box runs the event loop, and the timer with it: the first box
    // stays open until the timer has failed again.
    if (Boxes == 1) {
      const int AtOpening = Failures;
      EXPECT_TRUE(WaitUntil([&] { return Failures > AtOpening; }));
    }
    Ticks.stop();
    --Open;
  };
  Ticks.start();
  ASSERT_TRUE(WaitUntil([&] { return Boxes > 0 && Open == 0 && !Ticks.isActive(); }));
  QTest::qWait(20);
  EXPECT_EQ(MostOpen, 1);
  EXPECT_EQ(Boxes, 1);
  EXPECT_GT(Failures, 1);
  EXPECT_EQ(Logged(Dir, "tick failed"), Failures);
}

// Relocor's dialog runs in its own modal loop; without a display of its own
// the handler shows a message box over it.
TEST_F(LastHandler, RelocorsDialogShowsTheMessageInABoxAndStaysOpen) {
  TForm1 Form;
  QAbstractButton* Copy = Form.FldModeItems->button(0);
  QAbstractButton* Move = Form.FldModeItems->button(1);
  ASSERT_TRUE(Copy && Move);
  auto Raising = QObject::connect(Form.FldModeItems, &QButtonGroup::idClicked, &Form,
                                  [](int) { throw EInOutError("Relocor.ini: cannot be read"); });
  std::string BoxText;
  bool FormOpenMeanwhile = false;
  int ModeAfter = -1;
  QTimer Answer;
  Answer.setInterval(10);
  QObject::connect(&Answer, &QTimer::timeout, &Form, [&] {
    auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!Box) return;
    Answer.stop();
    BoxText = Box->text().toStdString();
    FormOpenMeanwhile = Form.isVisible();
    Box->accept();
    // After the box the dialog goes on: its other mode is chosen, then it
    // is closed.
    QTimer::singleShot(0, &Form, [&] {
      QObject::disconnect(Raising);
      QTest::keyClick(Copy, Qt::Key_Space);
      ModeAfter = Form.ModeIndex();
      Form.reject();
    });
  });
  Answer.start();
  // Chosen with the space key: where a click hits a radio button depends on
  // the width of its caption in the font.
  QTimer::singleShot(0, &Form, [&] { QTest::keyClick(Move, Qt::Key_Space); });
  // Whatever fails, nothing waits for ever.
  QTimer Rescue;
  Rescue.setSingleShot(true);
  QObject::connect(&Rescue, &QTimer::timeout, [] {
    while (QWidget* W = QApplication::activeModalWidget()) W->close();
  });
  Rescue.start(StuckAfterMs);
  Form.exec();
  EXPECT_EQ(BoxText, "Relocor.ini: cannot be read");
  EXPECT_TRUE(FormOpenMeanwhile);
  EXPECT_EQ(ModeAfter, 0);
  EXPECT_EQ(Logged(Dir, "Relocor.ini: cannot be read"), 1);
}

class TheProgram : public Installation {
protected:
  void SetUp() override {
    Installation::SetUp();
    Ui = Answering<OpeningUi>();
  }
  // Runs the program's loop as RunApplication does once the editor shows,
  // with Send delivered from it. The loop ends as the program's does (0,
  // by quit), or with 2 once a second box came (the first one being the
  // question), or with 1 when it is stuck.
  int RunTheLoop(const std::function<void()>& Send) {
    const bool QuitOnLast = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    QTimer::singleShot(0, Send);
    QTimer Boxes;
    QObject::connect(&Boxes, &QTimer::timeout, [this] {
      if (Shown.size() >= 2) QCoreApplication::exit(2);
    });
    Boxes.start(5);
    QTimer Stuck;
    Stuck.setSingleShot(true);
    QObject::connect(&Stuck, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    Stuck.start(StuckAfterMs);
    const int Result = QApplication::exec();
    QApplication::setQuitOnLastWindowClosed(QuitOnLast);
    return Result;
  }

  PassingOverWhatQtLeavesBehind LeakCheckOff;
  OpeningUi* Ui = nullptr;
};

TEST_F(TheProgram, AFailureThatLeavesAHandlerIsShownInTheProgramsLanguageAndTheProgramGoesOn) {
  TKelmoraForm* Editor = KelmoraForm();
  ASSERT_NE(Editor, nullptr);
  Editor->resize(1000, 700);
  Editor->show();
  QApplication::processEvents();
  TKelmDoc* Doc = Editor->GetDocument();
  ASSERT_NE(Doc, nullptr);
  const std::string Unknown = TextLookup("unknown_filetype");
  ASSERT_NE(Unknown, "unknown_filetype");
  auto* Jobs = dynamic_cast<TJobListForm*>(Windows().JobListForm);
  ASSERT_NE(Jobs, nullptr);
  // A job list that is a folder cannot be read.
  const std::string NoList = (Dir / "Liste.klj").string();
  fs::create_directory(NoList);
  std::string NoListText;
  try {
    Jobs->OpenJobList(NoList);
  } catch (const Exception& E) {
    NoListText = E.what();
  }
  ASSERT_NE(NoListText.find("Liste.klj"), std::string::npos) << NoListText;
  struct Case {
    const char* Where;
    std::function<void()> Do;
    std::string Shown;
    std::string Logged;
  };
  const Case Cases[] = {
      {"\xD6""ffnen of a file of an unknown kind",
       [&] {
         Ui->Files = {(Dir / "Liste.TXT").string()};
         QToolButton* Open = Editor->Button("BtnOpen");
         QTest::mouseClick(Open, Qt::LeftButton, Qt::NoModifier, Open->rect().center());
       },
       Unknown, "unknown_filetype"},
      {"the job list's \xD6""ffnen of a list that cannot be read",
       [&] {
         Ui->Files = {NoList};
         // As the menu delivers it: from an event of the loop.
         QTimer::singleShot(0, Jobs, [Jobs] { Jobs->findChild<QAction*>("MOpen")->trigger(); });
       },
       NoListText, NoListText},
      {"a timer of the editor",
       [&] { QTimer::singleShot(0, Editor, [] { throw EAssertionFailed("undo: the parent list item is gone"); }); },
       "undo: the parent list item is gone", "undo: the parent list item is gone"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Where);
    Shown.clear();
    C.Do();
    EXPECT_TRUE(WaitUntil([&] { return !Shown.empty(); }));
    EXPECT_EQ(Shown, std::vector<std::string>{C.Shown});
    EXPECT_EQ(Logged(Dir, C.Logged), 1);
    EXPECT_EQ(Editor->GetDocument(), Doc);
    EXPECT_TRUE(Editor->isVisible());
    // The editor goes on: the next file opens.
    Shown.clear();
    Ui->Files = {(Dir / "Schild.LDF").string()};
    QToolButton* Open = Editor->Button("BtnOpen");
    QTest::mouseClick(Open, Qt::LeftButton, Qt::NoModifier, Open->rect().center());
    QApplication::processEvents();
    EXPECT_EQ(Shown, std::vector<std::string>{});
    EXPECT_EQ(fs::path(Doc->AktFile()).filename(), "Schild.LDF");
    Doc->ClearData();
    fs::remove(Dir / "EXCEPT.TXT");
  }
}

// A panel opened from a folder that is deleted afterwards, changed, and the
// editor closed with its question whether to save the changes answered Ja:
// the save fails. The close is refused before the save runs, so the window
// stays with its document, the change and its undo step, the error is shown
// once, and the program's loop goes on. With the folder back, the same close
// saves the change and ends the loop. The editor edits its own panel or, for
// the job list, a row's panel.
TEST_F(TheProgram, ASaveThatFailsWhileTheEditorClosesKeepsTheWindowTheChangeAndTheProgram) {
  ASSERT_TRUE(UseNcThreads);  // [System] UseNcThreads=1 of the shipped settings
  TKelmoraForm* Editor = KelmoraForm();
  ASSERT_NE(Editor, nullptr);
  auto* Jobs = dynamic_cast<TJobListForm*>(Windows().JobListForm);
  ASSERT_NE(Jobs, nullptr);
  TNcPart* Part = NcPartOf(*Editor);
  ASSERT_NE(Part, nullptr);
  const fs::path Folder = Root / "Platten";
  const fs::path Panel = Folder / "Tuer.LDF";
  const std::string Question = TextLookup("save_changes");
  struct Case {
    const char* Where;
    bool JobDocument;
    std::function<void()> Close;
  };
  const Case Cases[] = {
      {"Datei > Beenden", false, [&] { Editor->findChild<QAction*>("MExit")->trigger(); }},
      {"the title bar", false,
       [&] { QCoreApplication::postEvent(Editor->windowHandle(), new QCloseEvent); }},
      {"Schlie\xDF" "en of a job-list row's panel", true, [&] { Editor->Button("BtnClose")->click(); }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Where);
    fs::create_directory(Folder);
    fs::copy_file(Dir / "Tuer.LDF", Panel);
    Editor->resize(1000, 700);
    Editor->show();
    TKelmDoc* Doc = nullptr;
    if (C.JobDocument) {
      Jobs->SetRowDocument(1, Jobs->LoadDocument(Panel.string()));
      Doc = Jobs->GetRowDocument(1);
      ASSERT_NE(Doc, nullptr);
      Jobs->EditRowDocument(Doc);
      ASSERT_EQ(Part->JobEdit().JobDocument(), Doc);
    } else {
      Ui->Files = {Panel.string()};
      QToolButton* Open = Editor->Button("BtnOpen");
      QTest::mouseClick(Open, Qt::LeftButton, Qt::NoModifier, Open->rect().center());
      Doc = Editor->GetDocument();
    }
    ASSERT_EQ(Editor->GetDocument(), Doc);
    ASSERT_EQ(fs::path(Doc->AktFile()), Panel);
    // The change: the first item deleted, as the delete button does it.
    const Integer Items = Doc->ItemPlatte()->Elements().Count();
    ASSERT_GT(Items, 0);
    Doc->SelectItem(Doc->ItemPlatte()->Elements().First());
    Editor->Button("BtnDelete")->click();
    ASSERT_EQ(Doc->ItemPlatte()->Elements().Count(), Items - 1);
    ASSERT_TRUE(Doc->Modified());
    const Integer Steps = Doc->UndoList().Count();
    ASSERT_GT(Steps, 0);
    QApplication::processEvents();
    const QImage Before = PictureOf(*Editor->PaintBox1());
    const QString Caption = Editor->windowTitle();
    fs::remove_all(Folder);

    Shown.clear();
    EXPECT_EQ(RunTheLoop(C.Close), 2) << "the loop ended";
    QApplication::processEvents();
    EXPECT_TRUE(Editor->isVisible());
    EXPECT_EQ(Editor->GetDocument(), Doc);
    EXPECT_TRUE(Doc->Modified());
    EXPECT_EQ(Doc->ItemPlatte()->Elements().Count(), Items - 1);
    EXPECT_EQ(Doc->UndoList().Count(), Steps);
    EXPECT_EQ(Editor->windowTitle(), Caption);
    if (C.JobDocument) {
      EXPECT_EQ(Part->JobEdit().JobDocument(), Doc);
      EXPECT_FALSE(Editor->Button("BtnClose")->isHidden());
    }
    // The window shows the changed panel as before the close.
    const QImage After = PictureOf(*Editor->PaintBox1());
    Keep(PictureOf(*Editor), std::string("failed-close-") + (C.JobDocument ? "job" : "own"));
    EXPECT_TRUE(After == Before) << "the drawing changed";
    bool Drawn = false;
    for (int Y = 0; Y < After.height() && !Drawn; ++Y)
      for (int X = 0; X < After.width() && !Drawn; ++X) Drawn = After.pixel(X, Y) != After.pixel(0, 0);
    EXPECT_TRUE(Drawn) << "nothing drawn";
    // The question, then the error once, naming where the file was.
    ASSERT_EQ(Shown.size(), 2u);
    EXPECT_EQ(Shown[0], Question);
    EXPECT_NE(Shown[1].find("Platten"), std::string::npos) << Shown[1];
    EXPECT_EQ(Logged(Dir, Shown[1]), 1);

    // The folder back: the same close saves the change and ends the loop.
    fs::create_directory(Folder);
    Shown.clear();
    EXPECT_EQ(RunTheLoop(C.Close), 0);
    EXPECT_EQ(Shown, std::vector<std::string>{Question});
    EXPECT_FALSE(Doc->Modified());
    TKelmDoc Saved;
    Saved.LoadFromFile(Panel.string());
    EXPECT_EQ(Saved.ItemPlatte()->Elements().Count(), Items - 1);
    if (C.JobDocument) {
      EXPECT_EQ(Part->JobEdit().JobDocument(), nullptr);
      Jobs->SetRowDocument(1, nullptr);
    }
    fs::remove_all(Folder);
    fs::remove(Dir / "EXCEPT.TXT");
  }
}

// Records which panel the editor shows when a question comes.
class SeeingUi : public OpeningUi {
public:
  using OpeningUi::OpeningUi;
  std::vector<std::string> Titles;
  Integer MessageDlg(const std::string& Msg, TMsgDlgType Type, TMsgDlgButtons Buttons, Integer Help) override {
    if (TKelmoraForm* E = KelmoraForm()) Titles.push_back(E->windowTitle().toStdString());
    return OpeningUi::MessageDlg(Msg, Type, Buttons, Help);
  }
};

// The program ends with the editor also while a job-list row's panel is in
// it: the row's panel is asked about first, then the editor's own panel,
// shown while it is asked about, and a width typed into the panel bar
// without Enter counts as a change. Keys and clicks come through the window.
TEST_F(TheProgram, TheEndOfTheProgramAsksAboutTheRowsPanelAndTheEditorsOwnPanel) {
  auto* U = Answering<SeeingUi>();
  TKelmoraForm* Editor = KelmoraForm();
  ASSERT_NE(Editor, nullptr);
  auto* Jobs = dynamic_cast<TJobListForm*>(Windows().JobListForm);
  ASSERT_NE(Jobs, nullptr);
  TNcPart* Part = NcPartOf(*Editor);
  ASSERT_NE(Part, nullptr);
  const fs::path OwnFile = Root / "Eigen.LDF", RowFile = Root / "Zeile.LDF", NewFile = Root / "Neu.LDF";
  const std::string Question = TextLookup("save_changes");
  auto WidthIn = [](const fs::path& File) {
    if (!fs::exists(File)) return -1.0;
    TKelmDoc D;
    D.LoadFromFile(File.string());
    return double(D.ItemPanel()->DX());
  };
  auto TypeWidth = [&](bool Enter) {
    auto* F = Editor->findChild<TFormelField*>("FldDX");
    ASSERT_NE(F, nullptr);
    QWindow* W = Editor->windowHandle();
    QTest::mouseClick(W, Qt::LeftButton, Qt::NoModifier, F->mapTo(Editor, F->rect().center()));
    ASSERT_TRUE(F->hasFocus());
    QTest::keyClick(W, Qt::Key_A, Qt::ControlModifier);
    for (char C : std::string("850")) QTest::keyClick(W, C);
    if (Enter) QTest::keyClick(W, Qt::Key_Return);
  };
  enum { Ends = 0, GoesOn = 3 };
  struct Case {
    const char* Where;
    bool Row;          // a row's panel is in the editor
    bool OwnNamed;     // the own panel was opened from a file
    bool OwnChanged;   // its width typed with Enter
    bool RowChanged;   // the shown panel's width typed without Enter
    std::deque<Integer> Answers;
    std::deque<std::string> SaveAs;
    int Loop;
    std::vector<char> Shows;  // the panel shown at each question: own or row
    double Own;               // width in the own panel's file afterwards
  };
  const double W0 = WidthIn(Dir / "Seitenwand.LDF"), R0 = WidthIn(Dir / "Tuer.LDF");
  ASSERT_NE(W0, 850);
  ASSERT_NE(R0, 850);
  const std::string Saved = NewFile.string();
  const Case Cases[] = {
      {"own changed, Ja", true, true, true, false, {mrYes}, {}, Ends, {'o'}, 850},
      {"own changed, Nein", true, true, true, false, {mrNo}, {}, Ends, {'o'}, W0},
      {"own changed, Abbrechen", true, true, true, false, {mrCancel}, {}, GoesOn, {'o'}, W0},
      {"unnamed own changed, Ja and saved as", true, false, true, false, {mrYes}, {Saved}, Ends, {'o'}, 850},
      {"unnamed own changed, Ja and the save dialog cancelled", true, false, true, false, {mrYes}, {}, GoesOn,
       {'o'}, -1},
      {"nothing changed", true, true, false, false, {}, {}, Ends, {}, W0},
      {"both changed, row Nein, own Ja", true, true, true, true, {mrNo, mrYes}, {}, Ends, {'r', 'o'}, 850},
      {"row typed without Enter, Ja", true, true, false, true, {mrYes}, {}, Ends, {'r'}, W0},
      {"own typed without Enter, Beenden, Ja", false, true, false, true, {mrYes}, {}, Ends, {'o'}, 850},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Where);
    for (const fs::path& F : {OwnFile, RowFile, NewFile}) fs::remove(F);
    fs::copy_file(Dir / "Seitenwand.LDF", OwnFile);
    fs::copy_file(Dir / "Tuer.LDF", RowFile);
    Editor->resize(1000, 700);
    Editor->show();
    Editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Editor));
    TKelmDoc* Own = Editor->GetDocument();
    ASSERT_NE(Own, nullptr);
    U->Answers = {mrNo};
    Editor->NewPanel();
    if (C.OwnNamed) {
      U->Files = {OwnFile.string()};
      Editor->OpenFile({});
      ASSERT_EQ(fs::path(Own->AktFile()), OwnFile);
    }
    ASSERT_FALSE(Own->Modified());
    if (C.OwnChanged) {
      ASSERT_NO_FATAL_FAILURE(TypeWidth(true));
      ASSERT_TRUE(Own->Modified());
    }
    TKelmDoc* RowDoc = nullptr;
    if (C.Row) {
      Jobs->SetRowDocument(1, Jobs->LoadDocument(RowFile.string()));
      RowDoc = Jobs->GetRowDocument(1);
      ASSERT_NE(RowDoc, nullptr);
      Jobs->EditRowDocument(RowDoc);
      ASSERT_EQ(Editor->GetDocument(), RowDoc);
      Editor->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(Editor));
    }
    if (C.RowChanged) {
      ASSERT_NO_FATAL_FAILURE(TypeWidth(false));
    }
    TKelmDoc* Shown0 = Editor->GetDocument();
    Shown.clear();
    U->Titles.clear();
    U->Answers = C.Answers;
    U->SaveFiles = C.SaveAs;
    // The X of the row's edit, clicked; Datei > Beenden for the own panel.
    auto Close = [&] {
      if (C.Row) {
        QToolButton* X = Editor->Button("BtnClose");
        QTest::mouseClick(Editor->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          X->mapTo(Editor, X->rect().center()));
      } else {
        Editor->findChild<QAction*>("MExit")->trigger();
      }
    };
    const bool QuitOnLast = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    QTimer::singleShot(0, [&] {
      Close();
      QTimer::singleShot(0, [&] {
        if (Editor->isVisible()) QCoreApplication::exit(GoesOn);
      });
    });
    QTimer Stuck;
    Stuck.setSingleShot(true);
    QObject::connect(&Stuck, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    Stuck.start(StuckAfterMs);
    EXPECT_EQ(QApplication::exec(), C.Loop);
    QApplication::setQuitOnLastWindowClosed(QuitOnLast);

    EXPECT_EQ(Shown, std::vector<std::string>(C.Shows.size(), Question));
    ASSERT_EQ(U->Titles.size(), C.Shows.size());
    for (std::size_t I = 0; I < C.Shows.size(); ++I) {
      const std::string Name = C.Shows[I] == 'r' ? "Zeile" : C.OwnNamed ? "Eigen" : TextLookup("noname");
      EXPECT_NE(U->Titles[I].find("): " + Name), std::string::npos) << U->Titles[I];
    }
    EXPECT_EQ(WidthIn(C.OwnNamed ? OwnFile : NewFile), C.Own);
    if (C.Row) {
      EXPECT_EQ(WidthIn(RowFile), C.RowChanged && C.Answers.front() == mrYes ? 850 : R0);
    }
    if (C.Loop == GoesOn) {
      // Nothing lost: the window shows what it showed, the own panel waits
      // with its change.
      EXPECT_TRUE(Editor->isVisible());
      EXPECT_EQ(Editor->GetDocument(), Shown0);
      EXPECT_TRUE(Own->Modified());
      EXPECT_EQ(double(Own->ItemPanel()->DX()), 850);
      if (C.Row) {
        EXPECT_EQ(Part->JobEdit().JobDocument(), RowDoc);
        Part->JobEdit().EndJobDocumentEdit(RowDoc);
      }
    } else {
      EXPECT_EQ(Part->JobEdit().JobDocument(), nullptr);
      EXPECT_EQ(Editor->GetDocument(), Own);
      EXPECT_FALSE(Own->Modified());
    }
    if (C.Row) Jobs->SetRowDocument(1, nullptr);
    Own->SetModified(false);
  }
}

// The configuration editor asks before it closes as well: a configuration
// saved into a folder that is deleted afterwards, a tool taken off its
// place, and the window closed with the question answered Ja. Every way of
// closing keeps the window open with the change; the error is shown once.
TEST_F(TheProgram, ASaveThatFailsWhileTheConfigurationEditorClosesKeepsItOpenWithTheChange) {
  TKelmoraForm* Editor = KelmoraForm();
  ASSERT_NE(Editor, nullptr);
  Editor->resize(1000, 700);
  Editor->show();
  const fs::path Folder = Root / "Konfig";
  const fs::path File = Folder / "Werk.BSL";
  const std::string Question = TextLookup("config_not_saved") + "\n" + TextLookup("want_to_save");
  struct Case {
    const char* Where;
    std::function<void(TEditCfg&)> Close;
  };
  const Case Cases[] = {
      {"the title bar",
       [](TEditCfg& E) { QCoreApplication::postEvent(E.windowHandle(), new QCloseEvent); }},
      {"F9", [](TEditCfg& E) { QTest::keyClick(&E, Qt::Key_F9); }},
      {"Beenden",
       [](TEditCfg& E) { QTest::mouseClick(E.findChild<QToolButton*>("BtnExit"), Qt::LeftButton); }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Where);
    fs::create_directory(Folder);
    Shown.clear();
    bool Ran = false;
    bool OpenAfter = false;
    bool ModifiedAfter = false;
    std::vector<std::string> ShownAfter;
    // The editor runs modally: the user's steps come from its loop.
    QTimer Script;
    QObject::connect(&Script, &QTimer::timeout, [&] {
      auto* E = dynamic_cast<TEditCfg*>(QApplication::activeModalWidget());
      if (!E || !E->isVisible()) return;
      Script.stop();
      Ran = true;
      [&] {
        ASSERT_TRUE(E->SaveConfig(File.string()));
        TPlaceDef* Place = nullptr;
        for (Integer N = 1; N <= E->MachineDef()->PlaceCount() && !Place; ++N)
          if (E->MachineDef()->GetPlace(N)->Tool) Place = E->MachineDef()->GetPlace(N);
        ASSERT_NE(Place, nullptr);
        // Del in the list takes the tool off the selected place.
        E->SetSelectedPlace(Place);
        QTest::keyClick(E->LstConfig(), Qt::Key_Delete);
        ASSERT_EQ(Place->Tool, nullptr);
        ASSERT_TRUE(E->Modified());
        fs::remove_all(Folder);
        C.Close(*E);
        EXPECT_TRUE(WaitUntil([&] { return Shown.size() >= 2; }));
        OpenAfter = E->isVisible();
        ModifiedAfter = E->Modified();
        ShownAfter = Shown;
      }();
      // "Nein" closes it without the configuration.
      Ui->Answers = {mrNo};
      E->close();
      if (E->isVisible()) E->hide();
    });
    Script.start(5);
    const TModalRescue Rescue;
    Editor->Button("BtnEditConfig")->click();
    Script.stop();
    EXPECT_TRUE(Ran);
    EXPECT_TRUE(OpenAfter);
    EXPECT_TRUE(ModifiedAfter);
    // The question, the error once, and the question that "Nein" answered.
    ASSERT_EQ(ShownAfter.size(), 2u);
    EXPECT_EQ(Shown, (std::vector<std::string>{Question, ShownAfter[1], Question}));
    EXPECT_NE(ShownAfter[1].find("Konfig"), std::string::npos) << ShownAfter[1];
    fs::remove_all(Folder);
  }
}

}  // namespace
}  // namespace kl::test
