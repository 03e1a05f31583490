/*
 * Checks the program view, which shows an NC file as text, loads it into the simulator, replays it
 * and writes edits back. Time in the replay tests is made by hand: the simulator's clock returns
 * now_, and a call of ApplicationIdleHandler lets it catch up. A machine section REC leads to a
 * recording writer, which shows what the view tells the machine. Further tests cover the idle
 * pump, the message hook and the splitter arithmetic. Where a document is involved, the simulator
 * is released before it.
 */
#include "editor/NcView.h"

#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include "EditorTest.h"
#include "document/KelmDocs.h"
#include "geometry/BaseObjs.h"
#include "geometry/Konturen.h"
#include "items/ItemStartup.h"
#include "tests/postproc/SimTestSupport.h"
#include "tests/support/WaitUntil.h"

namespace kl::test {
namespace {

// A writer that records what the view tells it.
class TRecordingWriter : public TMotionWriter {
public:
  // Has to agree with the POSTPROCESSOR entry written in SetUp, because that number selects this
  // class for the section REC.
  static constexpr Integer Number = 95;
  // The records are static because the writer is created from its registered class and the test
  // holds no pointer to it. They outlive a test, so SetUp clears them.
  static inline std::vector<std::string> OutputNames;
  static inline Integer HandOvers = 0;
  static inline Integer Reserved = 0;
  std::string ClassName() const override { return "TRecordingWriter"; }
  void SetOutputFileName(const std::string& Name) override {
    OutputNames.push_back(Name);
    // The name is passed on after recording, so the base class still works with it.
    TMotionWriter::SetOutputFileName(Name);
  }
  void AfterWrite() override { ++HandOvers; }
  void ReservedHook() override { ++Reserved; }
};

class NcViewTest : public SimulatorTest {
protected:
  void SetUp() override {
    App();
    SimulatorTest::SetUp();
    RegisterMachine(TRecordingWriter::Number, MachineClassOf<TRecordingWriter>());
    Ini->WriteString("REC", "POSTPROCESSOR", "95");
    Ini->WriteString("REC", "Kennung", "DEMO840D");
    Ini->WriteString("REC", "TOOLS", "DEMO840D.WKZ");
    Ini->WriteString("REC", "CONFIG", "DEMO840D.BSL");
    TRecordingWriter::OutputNames.clear();
    TRecordingWriter::HandOvers = 0;
    TRecordingWriter::Reserved = 0;
    Program = root_ / "PROG.MPF";
    WriteBytes(Program, "G0 X100\r\nG1 X200 F6000\r\nG0 Y50\r\n");
    Prompt = std::make_unique<QLabel>();
    // The host hands the document over through a callback, so a test can set Doc after the view
    // exists and the view sees the current one.
    View = std::make_unique<TNcProgramView>(
        TNcViewHost{[this] { return Doc; }, [this] { ++Refreshes; }, Prompt.get()});
  }
  void TearDown() override {
    // The view was given a plain pointer to the prompt label, so it goes first.
    View.reset();
    Prompt.reset();
    SimulatorTest::TearDown();
  }
  // The program file open in the view and loaded by the simulator.
  TSimulator& Open() {
    View->NcView->SetFileName(Program.string());
    EXPECT_TRUE(View->NcView->Open());
    TSimulator& sim = View->GetSimulator();
    // The clock is replaced before the program is loaded, which makes the simulated time depend on
    // now_ alone.
    sim.Clock = [this] { return now_; };
    machine_ = CreateMachine(FindMachineClass(97), *Ini, "MOTION");
    sim.LoadProgram(machine_.get());
    return sim;
  }
  fs::path Program;
  // Stays null in tests that work on the file only; the others point it at a local document and
  // clear it again.
  TKelmDoc* Doc = nullptr;
  int Refreshes = 0;
  std::unique_ptr<QLabel> Prompt;  // made once the application exists
  std::unique_ptr<TNcProgramView> View;
};

TEST_F(NcViewTest, StartContinuesAPauseStopStopsThenResetsAndTheFeedOverrideScales) {
  TSimulator& sim = Open();
  // The line end after the last block does not count as a fourth line, and Line counts from 1.
  EXPECT_EQ(View->NcView->LineCount(), 3);
  EXPECT_EQ(View->NcView->Line(2), "G1 X200 F6000");
  View->BtnStartClick();
  ASSERT_TRUE(sim.Running());
  // The feed move is 100 long at 6000 per minute, which takes 1000 ms. Half of it is 500 ms,
  // leaving 100 ms of the 600 for the rapid.
  now_ += 600;  // the rapid and half of the feed move
  ApplicationIdleHandler();
  const Extended t = sim.SimTime();
  EXPECT_GT(t, 0);
  EXPECT_EQ(View->FAllTime->text().toStdString(), FormatFloat("###0.00", t) + " sec");
  EXPECT_EQ(Prompt->text().toStdString(), "0.00");  // the tool's Z

  View->BtnPause->setChecked(true);
  // setChecked does not emit a click, so the handler is called by hand, as a real click would do
  // after changing the state.
  View->BtnPauseClick();
  EXPECT_TRUE(sim.Paused());
  View->BtnStartClick();  // continues where it was
  EXPECT_FALSE(sim.Paused());
  EXPECT_FALSE(View->BtnPause->isChecked());
  EXPECT_TRUE(sim.Running());
  // The clock has not moved since the pause, so continuing must give exactly the same time.
  EXPECT_EQ(sim.SimTime(), t);
  View->BtnStartClick();  // not paused: from the first line again
  EXPECT_TRUE(sim.Running());
  EXPECT_EQ(sim.SimTime(), 0);

  now_ += 300;
  ApplicationIdleHandler();
  // The first stop only halts and keeps the time reached; the second, with nothing running,
  // returns to the start, where no element is current.
  View->BtnStopClick();
  EXPECT_FALSE(sim.Running());
  EXPECT_GT(sim.SimTime(), 0);  // stopped, not reset
  View->BtnStopClick();
  EXPECT_EQ(sim.SimTime(), 0);
  EXPECT_EQ(sim.CurrentElement(), nullptr);

  View->FeedOverride->setValue(150);
  EXPECT_EQ(static_cast<double>(sim.SpeedFactor), 1.5);
  EXPECT_EQ(View->LbFeedOverride->text().toStdString(), "150%");
}

TEST_F(NcViewTest, ThePumpDrivesTheIdleHandlerUntilItIsDone) {
  TIdlePump pump;
  int calls = 0;
  // Returning true means done, so the pump has to call again after two false results and rest
  // after the third call.
  ApplicationIdleHandler = [&] { return ++calls == 3; };
  pump.Wake();
  EXPECT_TRUE(pump.Active());
  EXPECT_TRUE(WaitUntil([&] { return !pump.Active(); }));
  EXPECT_EQ(calls, 3);
  // A cleared handler stops the pump too.
  ApplicationIdleHandler = [&] {
    // The result false asks for another call, but by then there is no handler, and the pump has to
    // notice that by itself.
    ApplicationIdleHandler = nullptr;
    return false;
  };
  pump.Wake();
  EXPECT_TRUE(WaitUntil([&] { return !pump.Active(); }));

  // The message hook processes pending events and never nests.
  InstallSimulatorMessageHook();
  int depth = 0, deepest = 0, ran = 0;
  // This timer calls the hook again from within the hook. Both timers must still have run when the
  // outer call returns.
  QTimer::singleShot(0, [&] {
    ++ran;
    deepest = std::max(deepest, ++depth);
    ProcessMessagesHook(false);
    --depth;
  });
  QTimer::singleShot(0, [&] { ++ran; });
  ProcessMessagesHook(false);
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(deepest, 1);
  RemoveSimulatorMessageHook();
  EXPECT_FALSE(ProcessMessagesHook);
}

TEST(SplitterToggle, KeepsTheProportionRoundingHalvesToEven) {
  struct Case {
    Integer Pos, W, H;
    bool Vertical;
    Integer Expected;
  };
  // Vertical scales by height over width, otherwise the other way round: 235 * 600 / 800 = 176.25
  // gives 176, and 176 * 800 / 600 = 234.67 gives 235 again. The halves 2.5 and 3.5 go to the even
  // 2 and 4. A width of 0 leaves the position at 10.
  for (const Case c : {Case{235, 800, 600, true, 176}, Case{176, 800, 600, false, 235},
                       Case{5, 2, 1, true, 2}, Case{7, 2, 1, true, 4}, Case{10, 0, 600, true, 10}})
    EXPECT_EQ(ToggledSplitterPosition(c.Pos, c.W, c.H, c.Vertical), c.Expected)
        << c.Pos << " " << c.W << "x" << c.H;
}

TEST_F(NcViewTest, AnEditedProgramIsWrittenBackOnLeavingAndTheMachineToldAgain) {
  SelectMachine("REC");
  ASSERT_NE(CurrentMachine(), nullptr);
  Open();
  EXPECT_FALSE(View->NcView->Modified());
  View->NcViewExit();  // unchanged: nothing written, nothing told
  EXPECT_TRUE(TRecordingWriter::OutputNames.empty());
  const Integer before = View->GetSimulator().LoadedLineCount();
  QTextCursor c = View->NcView->textCursor();
  c.movePosition(QTextCursor::End);
  // textCursor returns a copy, so the moved cursor has to be set back before text is inserted at
  // the end.
  View->NcView->setTextCursor(c);
  View->NcView->insertPlainText("\nG0 X0   ");
  EXPECT_EQ(View->GetSimulator().LoadedLineCount(), before + 1);  // loaded again on the change
  // F2 commits.
  QTest::keyClick(View->NcView, Qt::Key_F2);
  // The trailing blanks typed after X0 are gone from the file, and each line, the new one too,
  // ends in CRLF.
  EXPECT_EQ(ReadBytes(Program), "G0 X100\r\nG1 X200 F6000\r\nG0 Y50\r\nG0 X0\r\n");
  EXPECT_EQ(TRecordingWriter::OutputNames, std::vector<std::string>{Program.string()});
  EXPECT_FALSE(View->NcView->Modified());
  SelectMachine("");
}

// A document without a program, shown or left so by a refused run, leaves
// the simulator nothing of the program it loaded before: Start replays
// nothing. A finished run that left the document its program (a stopped
// one) keeps what is loaded.
TEST_F(NcViewTest, WithoutAProgramTheSimulatorHasNothingToReplay) {
  InitObjectIdMap();
  RegisterKonturClasses();
  InitItemSubsystem();
  struct TCase {
    const char* Way;
    std::string Name;  // the document's program after the step
    std::function<void(TNcProgramView&)> Step;
    // Whether the simulator still holds the program after the step, and so whether Start runs it.
    bool Kept;
  };
  const TCase Cases[] = {
      {"shown without a program", "", [](TNcProgramView& V) { V.ShowNcProgram(); }, false},
      {"a refused run ended", "", [](TNcProgramView& V) { V.GenerationNotify(true); V.GenerationNotify(false); },
       false},
      {"a stopped run ended", Program.string(),
       [](TNcProgramView& V) { V.GenerationNotify(true); V.GenerationNotify(false); }, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Way);
    TKelmDoc doc;
    Doc = &doc;
    SelectMachine("REC");
    doc.SetLastNcTextName(Program.string());
    View->ShowNcProgram();
    TSimulator& Sim = View->GetSimulator();
    ASSERT_EQ(Sim.LoadedLineCount(), 3);
    ASSERT_FALSE(Sim.GetElements().empty());
    // The name is changed only after the program was loaded, so each step meets a simulator that
    // still holds three lines.
    doc.SetLastNcTextName(C.Name);
    C.Step(*View);
    // The text view is closed in all three cases, even where the simulator keeps its program.
    EXPECT_FALSE(View->NcView->IsOpen());
    EXPECT_EQ(Sim.GetElements().empty(), !C.Kept);
    View->BtnStart->click();
    EXPECT_EQ(Sim.Running(), C.Kept);
    // Ends the replay that Start began in the kept case before the simulator is freed.
    View->BtnStopClick();
    View->FreeSimulator();  // the simulator goes before the document
    SelectMachine("");
    Doc = nullptr;
  }
  DoneItemSubsystem();
}

TEST_F(NcViewTest, ANewProgramIsShownAndHandedOnOnlyWhenTheDocumentMay) {
  InitObjectIdMap();
  RegisterKonturClasses();
  InitItemSubsystem();
  {
    // The inner scope destroys the document before DoneItemSubsystem runs.
    TKelmDoc doc;
    Doc = &doc;
    SelectMachine("REC");
    doc.SetLastNcTextName(Program.string());
    View->ShowNcProgram();
    EXPECT_TRUE(View->NcView->IsOpen());
    EXPECT_EQ(View->NcView->LineCount(), 3);
    // The count comes from AfterWrite. Showing the same program again with copying forbidden opens
    // it as before but leaves the count at 1.
    EXPECT_EQ(TRecordingWriter::HandOvers, 1);
    doc.SetCanCopyToNc(false);  // a job-list document
    View->ShowNcProgram();
    EXPECT_TRUE(View->NcView->IsOpen());
    EXPECT_EQ(TRecordingWriter::HandOvers, 1);
    EXPECT_EQ(TRecordingWriter::Reserved, 0);
    // Generating closes the view; no program name leaves it closed.
    View->GenerationNotify(true);
    EXPECT_FALSE(View->NcView->IsOpen());
    EXPECT_TRUE(View->SetCursorForGeneration);
    View->GenerationNotify(false);
    EXPECT_FALSE(View->SetCursorForGeneration);
    // No override cursor may be left on Qt's stack once generating has ended.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    doc.SetLastNcTextName("");
    View->ShowNcProgram();
    EXPECT_FALSE(View->NcView->IsOpen());
    View.reset();  // the simulator goes before the document
    SelectMachine("");
  }
  Doc = nullptr;
  DoneItemSubsystem();
}

}  // namespace
}  // namespace kl::test
