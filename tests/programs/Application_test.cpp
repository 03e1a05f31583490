// The last handler of the exceptions that leave an event handler: the
// message is shown and written to EXCEPT.TXT, and the program goes on.
#include "programs/Application.h"

#include <QAction>
#include <QButtonGroup>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
#include "document/KelmDocs.h"
#include "editor/Main.h"
#include "editor/WinRegistry.h"
#include "joblist/JobLists.h"
#include "geometry/Global.h"
#include "migration/MainForm.h"
#include "platform/Paths.h"
#include "tests/programs/Installation.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WaitUntil.h"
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
    Cwd = fs::current_path();
  }
  // Opening a file makes its folder the current one, and that folder goes.
  void TearDown() override {
    fs::current_path(Cwd);
    Installation::TearDown();
  }
  PassingOverWhatQtLeavesBehind LeakCheckOff;
  OpeningUi* Ui = nullptr;
  fs::path Cwd;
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

}  // namespace
}  // namespace kl::test
