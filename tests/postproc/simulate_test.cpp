#include "postproc/simulate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/Realwrld.h"
#include "machine/Cfgtypes.h"
#include "platform/Overlay.h"
#include "platform/RecordingCanvas.h"
#include "tests/postproc/SimTestSupport.h"

namespace kl {
namespace {

// ------------------------------------------------------------ motion lines

TEST_F(SimulatorTest, AFeedMoveOpensATraceWithOneLine) {
  Load({"N10 G1 X10 Y20 F3000"});
  ASSERT_EQ(sim_->GetElements().size(), 1u);
  auto* k = dynamic_cast<TKontur*>(sim_->GetElements()[0].get());
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(k->NoClosed && k->NoSort);
  ASSERT_EQ(k->Size(), 1);
  auto* g = dynamic_cast<TSimGerade*>(k->Head());
  ASSERT_NE(g, nullptr);
  ExpectPoint(g->P0(), 0, 0, 0);
  ExpectPoint(g->P1(), 10, 20, 0);
  EXPECT_EQ(g->Feed, 3000);
  EXPECT_EQ(g->Tag, 1);
  EXPECT_EQ(g->Korrektur, -1);
  EXPECT_EQ(sim_->LoadedLineCount(), 1);
}

TEST_F(SimulatorTest, ModalWordsOfTheMotionLines) {
  // G94 and G17 are no motion codes; the first acceptable code wins.
  Load({"G1 X10 F500", "G94 X20", "G17 X30", "G0 G1 X40"});
  auto e = Flat();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[1]->Feed, 500);
  EXPECT_EQ(e[2]->Feed, 500);
  EXPECT_EQ(e[3]->Feed, -1);
  ExpectPoint(e[3]->P1(), 40, 0, 0);

  // Incremental mode adds each time until G90.
  Load({"G91", "G1 X5 F100", "X5", "G90", "X5"});
  e = Flat();
  ASSERT_EQ(e.size(), 3u);
  ExpectPoint(e[0]->P1(), 5, 0, 0);
  ExpectPoint(e[1]->P1(), 10, 0, 0);
  ExpectPoint(e[2]->P1(), 5, 0, 0);

  // Inches: lengths and feeds are scaled, also on later lines (points
  // pass the single-precision frame).
  Load({"G70 G1 X1 F100", "Y2"});
  e = Flat();
  ASSERT_EQ(e.size(), 2u);
  ExpectPoint(e[0]->P1(), 25.4L, 0, 0, 1e-5);
  EXPECT_EQ(e[0]->Feed, 2540);
  ExpectPoint(e[1]->P1(), 25.4L, 50.8L, 0, 1e-5);

  // A word without a number reads 0; a line without words adds nothing.
  Load({"G1 X10 Y5 F100", "G1 XQ Y5", "M30", ""});
  e = Flat();
  ASSERT_EQ(e.size(), 2u);
  ExpectPoint(e[1]->P1(), 0, 5, 0);
}

TEST_F(SimulatorTest, RadiusArcsChooseTheShortOrTheLongSweep) {
  // The plain C word is not the start of "CR=": C stays where it was.
  Load({"G0 C=AC(30)", "G2 X60 CR=50 F1000", "G2 X0 CR=-50"});
  EXPECT_NEAR(static_cast<double>(sim_->CAngle()), 30, 1e-12);
  auto e = Flat();
  ASSERT_EQ(e.size(), 3u);
  auto* shortArc = dynamic_cast<TSimBogen*>(e[1]);
  auto* longArc = dynamic_cast<TSimBogen*>(e[2]);
  ASSERT_TRUE(shortArc && longArc);
  EXPECT_NEAR(static_cast<double>(std::fabs(shortArc->Phi()) * PiGrad), 73.7397953, 1e-6);
  EXPECT_NEAR(static_cast<double>(std::fabs(longArc->Phi()) * PiGrad), 286.2602047, 1e-6);
  EXPECT_LT(shortArc->Phi(), 0);  // clockwise
  EXPECT_EQ(shortArc->RotationC, 0);
  EXPECT_EQ(longArc->RotationC, 0);
  ExpectPoint(sim_->Position(), 0, 0, 0, 1e-9);

  // The same target with a centre away from it is a full circle; with the
  // centre on it nothing.
  Load({"G2 X0 Y0 I10 J0 F100", "G2 X0 Y0 I0 J0"});
  e = Flat();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_NEAR(static_cast<double>(dynamic_cast<TSimBogen*>(e[0])->Phi()), -2 * Pi, 1e-12);
}

TEST_F(SimulatorTest, CAxisWords) {
  struct TCase {
    const char* Line;
    Extended Change;
    Extended CAfter;
  };
  const TCase cases[] = {{"G1 C=DC(350) F100", -20, -10},
                         {"G1 C=AC(350) F100", 340, 350},
                         {"G1 C=IC(350) F100", 350, 360},
                         {"G1 C350 F100", 340, 350}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    Load({"G0 C10", c.Line});
    auto e = Flat();
    ASSERT_EQ(e.size(), 2u);
    auto* r = dynamic_cast<TRotElement*>(e[1]);
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(static_cast<double>(r->RotationC), static_cast<double>(c.Change), 1e-12);
    EXPECT_NEAR(static_cast<double>(r->GetLaenge()), std::fabs(static_cast<double>(c.Change)), 1e-12);
    EXPECT_NEAR(static_cast<double>(sim_->CAngle()), static_cast<double>(c.CAfter), 1e-12);
  }
}

TEST_F(SimulatorTest, CorrectionAndFrameLines) {
  // G40 alone is a zero-length turn that carries the correction code.
  Load({"G40"});
  auto e = Flat();
  ASSERT_EQ(e.size(), 1u);
  auto* r = dynamic_cast<TRotElement*>(e[0]);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Korrektur, 0);
  EXPECT_EQ(r->GetLaenge(), 0);

  // A frame line between two corrected lines adds nothing, even after an
  // arc; the frame moves what follows.
  Load({"G41 G2 X10 Y0 I5 J0 F100", "TRANS X100", "G41 G1 X20"});
  EXPECT_EQ(Shape(), "[TSimBogen TSimGerade]");
  e = Flat();
  EXPECT_EQ(e[0]->Korrektur, 1);
  EXPECT_EQ(e[1]->Korrektur, 1);
  ExpectPoint(e[1]->P1(), 120, 0, 0, 1e-4);

  // Switching correction on ends the open trace; a rapid without code ends
  // it when correction is off.
  Load({"G1 X10 F100", "G42 X20", "G40 X30", "G0 X40"});
  EXPECT_EQ(Shape(), "[TSimGerade] [TSimGerade TSimGerade] TSimGerade");
}

TEST_F(SimulatorTest, ClassifierCodesBuildTheirElementSequences) {
  Load({"@1 P=1", "@2 FACE=1", "@4 X=0 Y=50 Z=-10 C=90 A=5 D=20 F=1500", "@2 FACE=0",
        "@3 X=10 Y=20 A=5 D=12 F=2000", "@5 X=1 Y=2 Z=3", "@-1", "@9"},
       "STUB");
  EXPECT_EQ(Shape(),
            "TMoveZElement TToolChange "
            "[TMoveXYElement TMoveZElement TSimGerade TBohrungHor TSimGerade] "
            "[TMoveXYElement TMoveZElement TBohrungVer TMoveZElement] TSimGerade");
  auto e = Flat();
  ASSERT_EQ(e.size(), 12u);
  auto* change = dynamic_cast<TToolChange*>(e[1]);
  ASSERT_NE(change, nullptr);
  EXPECT_EQ(change->PlaceNr, 1);
  EXPECT_GT(change->Diameter, 0);
  ASSERT_EQ(change->Spindles.size(), 1u);  // the changed tool alone
  EXPECT_EQ(change->Spindles[0]->Diameter, change->Diameter);

  // Horizontal drilling on face 1: approach along the face direction, then
  // drill, then back.
  EXPECT_NEAR(static_cast<double>(e[2]->RotationC), 90, 1e-12);
  ExpectPoint(e[3]->P1(), 0, 50, -10);
  const TVektor face = VektorFromFace(1);
  ExpectPoint(e[4]->P1(), 5 * face.x, 50 + 5 * face.y, -10 + 5 * face.z);
  EXPECT_EQ(e[5]->Feed, 1500);
  EXPECT_EQ(e[5]->Side, 1);
  ExpectPoint(e[5]->P1(), 25 * face.x, 50 + 25 * face.y, -10 + 25 * face.z);
  ExpectPoint(e[6]->P1(), 0, 50, -10);

  // Vertical drilling.
  ExpectPoint(e[7]->P1(), 10, 20, -10);
  ExpectPoint(e[8]->P1(), 10, 20, 5);
  ExpectPoint(e[9]->P0(), 10, 20, 5);
  ExpectPoint(e[9]->P1(), 10, 20, -7);
  EXPECT_EQ(e[9]->Feed, 2000);
  ExpectPoint(e[10]->P1(), 10, 20, 5);

  // Back to the last position, turning C back to 0.
  ExpectPoint(e[11]->P1(), 1, 2, 3);
  EXPECT_NEAR(static_cast<double>(e[11]->RotationC), -90, 1e-12);
  EXPECT_EQ(e[11]->Tag, 6);
  EXPECT_NEAR(static_cast<double>(sim_->CAngle()), 0, 1e-12);
}

// A motion line after a drilling cycle starts where the cycle left the tool:
// a retract in Z alone stays over the hole.
TEST_F(SimulatorTest, AMotionLineAfterACycleStartsWhereTheToolIs) {
  Load({"G0 X0 Y0", "@3 X=100 Y=50 A=5 D=12 F=2000", "G0 Z10"}, "STUB");
  auto e = Flat();
  ASSERT_FALSE(e.empty());
  ExpectPoint(e.back()->P0(), 100, 50, 5);
  ExpectPoint(e.back()->P1(), 100, 50, 10);
}

TEST_F(SimulatorTest, LinesAreClassifiedByAMachineOfTheSimulatorsOwn) {
  Load({"@5 X=1 Y=2 Z=3"}, "STUB");
  ASSERT_NE(sim_->Classifier(), nullptr);
  EXPECT_NE(sim_->Classifier(), machine_.get());
  // The machine a generation may be using is left as it was.
  ExpectPoint(machine_->LastPos(), 0, 0, 0);
  ExpectPoint(sim_->Classifier()->LastPos(), 1, 2, 3);
  // The classifier is kept for the same machine and made anew for another.
  TMachine* first = sim_->Classifier();
  Load({"G1 X1"}, "STUB");
  EXPECT_EQ(sim_->Classifier(), first);
  Load({"G1 X1"}, "MOTION");
  EXPECT_EQ(sim_->Classifier()->ClassName(), "TMotionWriter");
}

TEST_F(SimulatorTest, AMachineChangeReplacesTheMachinesOfTheSimulator) {
  SelectMachine("STUB");
  TSimulator sim;
  sim.SetEditor(&nc_);
  nc_.Lines = {"@5 X=1 Y=2 Z=3"};
  sim.LoadProgram(CurrentMachine());
  EXPECT_EQ(sim.Classifier()->ClassName(), "TStubWriter");
  // The previous machine is freed by the selection; the simulator lets go
  // of it and of its classifier.
  SelectMachine("MOTION");
  EXPECT_EQ(sim.Machine(), CurrentMachine());
  EXPECT_EQ(sim.Classifier(), nullptr);
  sim.LoadProgram(CurrentMachine());
  EXPECT_EQ(sim.Classifier()->ClassName(), "TMotionWriter");
}

TEST_F(SimulatorTest, NothingIsBuiltWithoutASimulatableWriterOrAnOpenView) {
  Load({"G1 X10 F100"});
  ASSERT_FALSE(sim_->GetElements().empty());
  nc_.Open = false;
  Load({"G1 X10 F100"});
  EXPECT_TRUE(sim_->GetElements().empty());
  nc_.Open = true;
  machine_->SetCanSimulate(false);
  sim_->LoadProgram(machine_.get());
  EXPECT_TRUE(sim_->GetElements().empty());
  sim_->Start();
  EXPECT_FALSE(sim_->Running());
  EXPECT_GT(sim_->ToolSymbol().UpdateCount(), 0);
}

TEST_F(SimulatorTest, ADrillingFeedBeyondIntegersIsARangeError) {
  EXPECT_THROW(Load({"@3 X=10 Y=20 A=5 D=12 F=1e12"}, "STUB"), ERangeError);
}

// ------------------------------------------------------------ replay

TEST_F(SimulatorTest, RapidTimesFollowTheMachineRates) {
  struct TCase {
    const char* Line;
    Int64 Before, After;  // ms: still running, finished
    double Seconds;
  };
  const TCase cases[] = {{"G0 X600", 599, 601, 0.6},
                         {"G0 Z100", 3, 4, 100.0 / 1800000 * 60},
                         {"G0 C90", 999, 1001, 1.0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    Load({c.Line});
    EXPECT_EQ(sim_->RapidXY(), 60);
    sim_->Start();
    ASSERT_TRUE(sim_->Running());
    sim_->Advance(c.Before);
    EXPECT_TRUE(sim_->Running());
    sim_->Advance(c.After);
    EXPECT_FALSE(sim_->Running());
    EXPECT_NEAR(static_cast<double>(sim_->SimTime()), c.Seconds, 1e-9);
  }
}

TEST_F(SimulatorTest, PausedTimeAndAStoppedSpeedAreNotSimulated) {
  Load({"G0 X600"});
  sim_->Start();
  sim_->Advance(100);
  EXPECT_NEAR(static_cast<double>(sim_->Position().x), 100, 1e-9);
  int changes = 0;
  sim_->OnChange = [&](TSimulator*) { ++changes; };
  sim_->SetPaused(true);
  sim_->Advance(10100);
  EXPECT_NEAR(static_cast<double>(sim_->Position().x), 100, 1e-9);
  sim_->Start();  // resumes
  EXPECT_FALSE(sim_->Paused());
  EXPECT_EQ(changes, 2);
  sim_->Advance(10200);
  EXPECT_NEAR(static_cast<double>(sim_->Position().x), 200, 1e-9);
  EXPECT_NEAR(static_cast<double>(sim_->SimTime()), 0.2, 1e-12);

  sim_->SpeedFactor = 0;
  sim_->Advance(20000);
  EXPECT_NEAR(static_cast<double>(sim_->SimTime()), 0.2, 1e-12);
  sim_->SpeedFactor = 2;
  sim_->Advance(20100);
  EXPECT_NEAR(static_cast<double>(sim_->SimTime()), 0.4, 1e-12);
  EXPECT_NEAR(static_cast<double>(sim_->Position().x), 400, 1e-9);
}

TEST_F(SimulatorTest, APauseOrStopClickedWhileAStepProcessesMessagesActsAtOnce) {
  Load({"G0 X100", "G0 X200"});
  std::vector<bool> calls;
  ProcessMessagesHook = [&](bool Wait) {
    calls.push_back(Wait);
    if (calls.size() == 1) sim_->SetPaused(true);  // pause clicked
    if (calls.size() == 3) sim_->Stop();           // then stop, while waiting
  };
  sim_->Start();
  sim_->Advance(150);
  EXPECT_EQ(calls, (std::vector<bool>{false, true, true}));
  EXPECT_FALSE(sim_->Running());
  // The step left at once: the first element was not finished.
  EXPECT_EQ(sim_->SimTime(), 0);
  EXPECT_EQ(sim_->CurrentElement()->Tag, 1);
}

TEST_F(SimulatorTest, TheIdleHandlerRunsTheReplayUntilTheEnd) {
  Load({"G0 X100", "G1 X200 F6000", "G0 Y50"});
  now_ = 5000;
  int times = 0;
  sim_->OnTime = [&](TSimulator*) { ++times; };
  sim_->Start();
  ASSERT_TRUE(ApplicationIdleHandler);
  now_ += 101;  // the rapid takes 0.1 s, the feed move 1 s, the last 0.05 s
  EXPECT_FALSE(ApplicationIdleHandler());
  EXPECT_EQ(nc_.Selected, (std::vector<Integer>{1, 1, 2}));
  now_ += 1000;
  EXPECT_FALSE(ApplicationIdleHandler());
  EXPECT_EQ(nc_.Selected, (std::vector<Integer>{1, 1, 2, 3}));
  now_ += 100;
  EXPECT_TRUE(ApplicationIdleHandler());
  EXPECT_FALSE(sim_->Running());
  EXPECT_FALSE(ApplicationIdleHandler);
  ExpectPoint(sim_->Position(), 200, 50, 0);
  EXPECT_NEAR(static_cast<double>(sim_->SimTime()), 1.15, 1e-9);
  EXPECT_GT(times, 0);
  // The end hides the symbol and puts the caret on the last line.
  EXPECT_GT(sim_->ToolSymbol().UpdateCount(), 0);
  EXPECT_EQ(nc_.Caret, 3);
  // Stopping again does not hide it deeper: the next start shows it.
  sim_->Stop();
  sim_->Start();
  EXPECT_TRUE(sim_->Running());
  EXPECT_EQ(sim_->ToolSymbol().UpdateCount(), 0);
}

TEST_F(SimulatorTest, AnElementWithoutSpeedIsPassedAtOnce) {
  // No F word yet: feed 0, with and without a length.
  Load({"G1 X10", "G1 C=IC(5)", "G1 X20 F600"});
  sim_->Start();
  sim_->Advance(0);
  ASSERT_TRUE(sim_->Running());
  ExpectPoint(sim_->CurrentElement()->P1(), 20, 0, 0);
  EXPECT_EQ(sim_->SimTime(), 0);
  sim_->Advance(1001);
  EXPECT_FALSE(sim_->Running());
  EXPECT_NEAR(static_cast<double>(sim_->SimTime()), 1.0, 1e-9);
}

TEST_F(SimulatorTest, OnlyCutsBelowTheSurfaceArePaintedAndKept) {
  Load({"G0 X10 Y10 Z5", "G1 Z-3 F6000", "G1 X50", "G0 Z5", "G0 X100"});
  AttachView();
  sim_->Start();
  canvas_.Clear();
  sim_->Advance(100000);
  EXPECT_FALSE(sim_->Running());
  std::vector<std::string> kept;
  for (TElement* e = sim_->TravelledPath().Head(); e; e = e->Next())
    kept.push_back(std::to_string(e->Tag));
  EXPECT_EQ(kept, (std::vector<std::string>{"2", "3", "4"}));
  int yellow = 0;
  for (const auto& c : canvas_.Calls)
    if (c.Pen.Color == clYellow && c.Pen.Mode == pmCopy && c.Op == "LineTo") ++yellow;
  EXPECT_GT(yellow, 0);

  // Redraw paints the plan, then the travelled path in yellow.
  canvas_.Clear();
  sim_->Redraw();
  EXPECT_GT(canvas_.Count("LineTo"), 0);
  bool black = false, yellowAgain = false;
  for (const auto& c : canvas_.Calls) {
    if (c.Op != "LineTo") continue;
    black |= c.Pen.Color == clBlack;
    yellowAgain |= c.Pen.Color == clYellow;
  }
  EXPECT_TRUE(black);
  EXPECT_TRUE(yellowAgain);
}

// A move that follows a lift in Z alone starts at the lifted height: it is
// no cut, not while it runs and not when the view repaints at the end.
TEST_F(SimulatorTest, AMoveAfterALiftIsNoCut) {
  Load({"G0 X10 Y10 Z5", "G1 Z-3 F6000", "G1 X50", "G0 Z5", "G0 X100"});
  AttachView();
  TPoint end;
  ASSERT_TRUE(view_.WorldToScreen(TVektor{50, 10, 0}, end));
  auto paintedBeyondTheCut = [&] {
    for (const auto& c : canvas_.Calls)
      if (c.Pen.Color == clYellow && c.Op == "LineTo" && c.Args.at(0) > end.X + 1) return true;
    return false;
  };
  sim_->Start();
  canvas_.Clear();
  sim_->Advance(100000);
  EXPECT_FALSE(sim_->Running());
  EXPECT_FALSE(paintedBeyondTheCut());
  canvas_.Clear();
  sim_->Redraw();
  EXPECT_FALSE(paintedBeyondTheCut());
}

TEST_F(SimulatorTest, ToolChangesReachTheSymbolDuringTheReplay) {
  Load({"@1 P=11", "G1 X100 F6000"}, "STUB");
  sim_->Start();
  EXPECT_EQ(sim_->ToolSymbol().PlaceNr(), -1);  // not reached yet
  sim_->Advance(0);
  const TToolDraw& symbol = sim_->ToolSymbol();
  EXPECT_EQ(symbol.PlaceNr(), 11);
  EXPECT_TRUE(symbol.Correction());
  ASSERT_NE(symbol.Spindles(), nullptr);
  EXPECT_EQ(symbol.Spindles()->size(), 1u);
  sim_->Advance(100000);
  EXPECT_FALSE(sim_->Running());
  ExpectPoint(sim_->Position(), 100, 0, 0, 1e-9);

  // The travelled path keeps the spindles of earlier tool changes for its
  // repaints.
  Load({"@1 P=11", "G1 Z-5 F6000", "X100", "@1 P=1", "G1 X0 Y50 Z-5"}, "STUB");
  AttachView();
  sim_->Start();
  sim_->Advance(1000000);
  EXPECT_FALSE(sim_->Running());
  EXPECT_EQ(sim_->ToolSymbol().PlaceNr(), 1);
  ASSERT_GE(sim_->TravelledPath().Size(), 3);
  auto* first = dynamic_cast<TSimGerade*>(sim_->TravelledPath().Head()->Next());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->Spindles, nullptr);
  EXPECT_EQ(first->Spindles->size(), 1u);
  canvas_.Clear();
  sim_->Redraw();
  EXPECT_GT(canvas_.Count("Polygon") + canvas_.Count("LineTo") + canvas_.Count("Polyline"), 0);
}

TEST_F(SimulatorTest, CorrectedContoursAreReplayedBesideTheProgrammedPath) {
  Load({"@1 P=1", "G0 X0 Y-50", "G41 G1 X0 Y0 F6000", "X100", "X200"}, "STUB");
  sim_->Start();
  sim_->Advance(0);
  const Extended r = sim_->ToolSymbol().ToolDiameter() / 2;
  ASSERT_GT(r, 0);
  // Into the second corrected line: the tool runs left of the travel.
  for (Int64 t = 1; sim_->Running() && sim_->CurrentElement()->Tag != 4; ++t) sim_->Advance(t * 10);
  ASSERT_TRUE(sim_->Running());
  EXPECT_NEAR(static_cast<double>(sim_->CurrentElement()->P0().y), static_cast<double>(r), 1e-6);
  EXPECT_NEAR(static_cast<double>(sim_->CurrentElement()->P1().y), static_cast<double>(r), 1e-6);
  // The planned contour itself stays as programmed.
  auto e = Flat();
  EXPECT_EQ(e.back()->P1().y, 0);
}

TEST_F(SimulatorTest, DrillingsDrawEachSpindle) {
  AttachView();
  TToolAddList spindles;
  for (Extended x : {0.0L, 32.0L}) {
    auto s = std::make_unique<TToolAdd>();
    s->Position = TVektor{x, 0, 0};
    s->Diameter = 8;
    spindles.push_back(std::move(s));
  }
  TBohrungVer ver;
  ver.SetP0(TVektor{100, 100, 10});
  ver.SetP1(TVektor{100, 100, -5});
  ver.Spindles = &spindles;
  canvas_.Clear();
  ver.Draw(view_);
  EXPECT_EQ(canvas_.Count("Ellipse"), 2);  // one hole per spindle
  ver.Spindles = nullptr;
  ver.Width = 10;
  canvas_.Clear();
  ver.Draw(view_);
  EXPECT_EQ(canvas_.Count("Ellipse"), 1);

  TBohrungHor hor;
  hor.SetP0(TVektor{100, 100, -10});
  hor.SetP1(TVektor{130, 100, -10});
  hor.Spindles = &spindles;
  canvas_.Clear();
  hor.Draw(view_);
  ASSERT_EQ(canvas_.Count("Polygon"), 2);
  for (const auto& c : canvas_.Calls) {
    if (c.Op == "Polygon") {
      EXPECT_EQ(c.Brush.Style, bsSolid);
    }
  }
}

// A drilling group moves and drills with the point of its first spindle;
// where that spindle does not work, only the working spindles are drawn.
TEST_F(SimulatorTest, NothingIsDrawnAtAToolPointThatDoesNotWork) {
  AttachView();
  TSimGerade move;
  TBohrungHor hor;
  for (TElement* e : std::initializer_list<TElement*>{&move, &hor}) {
    e->SetP0(TVektor{100, 100, -10});
    e->SetP1(TVektor{100, 130, -10});
  }
  for (Extended offset : {0.0L, 64.0L}) {
    TToolAddList spindles;
    auto s = std::make_unique<TToolAdd>();
    s->Position = TVektor{offset, 0, 0};
    s->Diameter = 8;
    spindles.push_back(std::move(s));
    move.Spindles = &spindles;
    hor.Spindles = &spindles;
    for (TElement* e : std::initializer_list<TElement*>{&move, &hor}) {
      canvas_.Clear();
      e->Draw(view_);
      // The element's own line, then a copy of a move at each spindle.
      const int lines = (offset == 0 ? 1 : 0) + (e == &move ? 1 : 0);
      EXPECT_EQ(canvas_.Count("LineTo"), lines) << e->ClassName() << " spindle at " << offset;
    }
  }
}

// ------------------------------------------------------------ tool symbol

class ToolSymbolTest : public SimulatorTest {
protected:
  void SetUp() override {
    SimulatorTest::SetUp();
    machine_ = CreateMachine(MachineClassOf<TMotionWriter>(), *Ini, "MOTION");
    view_.SetCanvas(&canvas_);
    view_.SetScreenRect(TRect{0, 0, 800, 600});
    view_.SetWorldLimits(MakeFRect(TVektor{-1000, -1000, 0}, TVektor{1000, 1000, 0}));
  }
  TToolDraw symbol_;
};

TEST_F(ToolSymbolTest, CutWidthAndExtentFollowTypeAndDirection) {
  struct TCase {
    Integer Type, Direction;
    Extended Diameter, Extent;
  };
  const TCase cases[] = {{2, 1, 100, 50}, {2, 0, 4, 50}, {0, 0, 100, 4}, {0, 3, 0, 4},
                         {1, -2, 0, 4}};
  for (const TCase& c : cases) {
    symbol_.SetTool(0, c.Type, nullptr, NullVektor, 0, 4, 100, c.Direction);
    EXPECT_EQ(symbol_.ToolDiameter(), c.Diameter) << c.Type << "/" << c.Direction;
    EXPECT_EQ(symbol_.ToolExtent(), c.Extent) << c.Type << "/" << c.Direction;
  }
}

TEST_F(ToolSymbolTest, WithCorrectionTheToolPointIsWhereItWasMoved) {
  symbol_.SetTool(0, 0, nullptr, TVektor{1, 2, 3}, 0, 50, 10, 1);
  symbol_.SetCorrection(true);
  symbol_.MoveTo(TVektor{100, 200, -5});
  ExpectPoint(symbol_.GetToolPoint(), 100, 200, -5);
  EXPECT_FALSE(symbol_.SymbolOffset().x == 0 && symbol_.SymbolOffset().y == 0 &&
               symbol_.SymbolOffset().z == 0);
  symbol_.SetCorrection(false);
  ExpectPoint(symbol_.GetToolPoint(), symbol_.ShownPoint().x, symbol_.ShownPoint().y,
              symbol_.ShownPoint().z);
}

TEST_F(ToolSymbolTest, PlaceMinusOneBuildsAndDrawsNothing) {
  symbol_.SetView(&view_);
  symbol_.SetMachine(machine_.get());
  symbol_.RebuildOutline();
  EXPECT_EQ(symbol_.ToolOutline(), nullptr);
  EXPECT_TRUE(symbol_.Picture().Calls.empty());
  symbol_.EndUpdate();
  symbol_.Draw(false);
  EXPECT_TRUE(canvas_.Calls.empty());
}

TEST_F(ToolSymbolTest, UpdatesNestAndSmallChangesDrawNothing) {
  symbol_.SetView(&view_);
  symbol_.SetMachine(machine_.get());
  symbol_.SetTool(12, 0, nullptr, NullVektor, 0, 40, 100, 2);
  ASSERT_FALSE(symbol_.Picture().Calls.empty());
  EXPECT_EQ(symbol_.UpdateCount(), 1);
  EXPECT_TRUE(canvas_.Calls.empty());

  symbol_.EndUpdate();
  const auto drawn = canvas_.Calls.size();
  ASSERT_GT(drawn, 0u);
  EXPECT_EQ(canvas_.Calls[0].Pen.Mode, pmNotXor);

  symbol_.BeginUpdate();  // erases: the same picture again
  EXPECT_EQ(canvas_.Calls.size(), 2 * drawn);
  symbol_.BeginUpdate();
  symbol_.EndUpdate();
  EXPECT_EQ(canvas_.Calls.size(), 2 * drawn);
  symbol_.EndUpdate();
  EXPECT_EQ(canvas_.Calls.size(), 3 * drawn);
  EXPECT_EQ(symbol_.UpdateCount(), 0);

  // Below a pixel, or below a thousandth of a degree, nothing is drawn.
  canvas_.Clear();
  symbol_.MoveTo(TVektor{0.5L * view_.InvScale(), 0, 7});
  EXPECT_EQ(symbol_.ShownPoint().z, 7);
  symbol_.SetAngle(0.0005L);
  EXPECT_TRUE(canvas_.Calls.empty());
  symbol_.MoveTo(TVektor{10, 0, 0});
  EXPECT_EQ(canvas_.Calls.size(), 2 * drawn);  // erase, draw
  EXPECT_FALSE(symbol_.PositionChanged(TVektor{10, 0, 0}));
  EXPECT_TRUE(symbol_.AngleChanged(0.002L));
}

// A paint box that records what it lays over its picture.
class TOverlayRecorder : public TPaintBox, public TOverlayBox {
public:
  TCanvas* Canvas() override { return nullptr; }
  Integer Width() const override { return 800; }
  Integer Height() const override { return 600; }
  TPoint ClientOrigin() const override { return {}; }
  void SetOverlay(const TRecordingCanvas* Picture, Integer X, Integer Y) override {
    Shown = Picture ? Picture->Strings() : std::vector<std::string>{};
    At = {X, Y};
    ++Changes;
  }
  std::vector<std::string> Shown;
  TPoint At;
  int Changes = 0;
};

TEST_F(ToolSymbolTest, OverAnOverlayTheSymbolNeverDrawsIntoTheView) {
  TOverlayRecorder box;
  view_.SetPaintBox(&box);
  symbol_.SetView(&view_);
  symbol_.SetMachine(machine_.get());
  symbol_.SetTool(12, 0, nullptr, NullVektor, 0, 40, 100, 2);
  EXPECT_EQ(box.Changes, 0);  // hidden after creation

  symbol_.EndUpdate();
  ASSERT_FALSE(box.Shown.empty());
  EXPECT_EQ(box.Shown, symbol_.Picture().Strings());
  TPoint s;
  ASSERT_TRUE(view_.WorldToScreen(symbol_.ShownPoint(), s));
  EXPECT_EQ(box.At, (TPoint{s.X - symbol_.HotSpot().X, s.Y - symbol_.HotSpot().Y}));

  // Moved and turned: shown once, at the new point with the new picture.
  symbol_.MoveTo(TVektor{100, -50, 0});
  symbol_.SetAngle(30);
  ASSERT_TRUE(view_.WorldToScreen(TVektor{100, -50, 0}, s));
  EXPECT_EQ(box.At, (TPoint{s.X - symbol_.HotSpot().X, s.Y - symbol_.HotSpot().Y}));
  EXPECT_EQ(box.Shown, symbol_.Picture().Strings());

  symbol_.BeginUpdate();
  EXPECT_TRUE(box.Shown.empty());
  symbol_.Draw(false);  // hidden: nothing
  EXPECT_TRUE(box.Shown.empty());
  EXPECT_TRUE(canvas_.Calls.empty());
  view_.SetPaintBox(nullptr);
}

TEST_F(ToolSymbolTest, SideOutlineOfATool) {
  // Place 12 sits on head 3 (a head without a picture at (-250, 150, -10));
  // the active tool on direction 2 is seen from the side: half width
  // 50, extent 40, turned by 90 degrees.
  symbol_.SetMachine(machine_.get());
  symbol_.SetTool(12, 0, nullptr, NullVektor, 0, 40, 100, 2);
  ASSERT_NE(symbol_.ToolOutline(), nullptr);
  std::vector<TVektor> ends;
  for (TElement* e = symbol_.ToolOutline()->Head(); e; e = e->Next()) {
    ASSERT_EQ(e->ClassName(), "TGerade");
    ends.push_back(e->P0());
    ends.push_back(e->P1());
  }
  ASSERT_EQ(ends.size(), 6u);
  const Extended expected[6][2] = {{50, 0}, {50, 40}, {50, 40}, {-50, 40}, {-50, 40}, {-50, 0}};
  for (int i = 0; i < 6; ++i) ExpectPoint(ends[i], expected[i][0], expected[i][1], 0, 1e-12);
  ExpectPoint(symbol_.Reference(), -250, 150, -10);
  // Rendered at the head's position.
  ExpectPoint(symbol_.RenderedOutline()->Head()->P0(), -200, 150, -10, 1e-12);
}

}  // namespace
}  // namespace kl
