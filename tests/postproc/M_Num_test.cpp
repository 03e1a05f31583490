/*
 * Checks the Num writer in both directions: first the NC text it produces for frames, paths,
 * drillings and pockets, then the replay of such text in the simulator. Begin creates a writer
 * from INI text and starts a program; Lines returns the text so far, LinesFrom the part from a
 * given line on. A drilling block assigns its values to L parameters and ends with the cycle name
 * that uses them, and the simulation tests rely on the same pairing. At the end a whole demo
 * program is generated, compared with a second run and replayed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/NC_Pocket.h"
#include "machine/NC_Special.h"
#include "platform/SysUtils.h"
#include "postproc/M_Num.h"
#include "tests/postproc/WriterTestSupport.h"

namespace kl {
namespace {

using wtest::WriterTest;
using Strings = std::vector<std::string>;

class NumTest : public WriterTest {
protected:
  // A program begun under Name.
  TNum& Begin(const std::string& Settings = "", const std::string& Name = "C:\\NC\\P%1234.NC") {
    TNum& m = MakeNum(Settings);
    m.OpenOutput(Name);
    // The output has to be opened before the program begins, as BeginProgram writes the header
    // straight away.
    m.BeginProgram(Name);
    return m;
  }
  // Goes into the argument after Z in the path calls; the expected blocks show no word for it.
  static constexpr Extended U = 999999.9L;
};

TEST_F(NumTest, TheStartUpRegistersNumAndMorbi) {
  ASSERT_NE(FindMachineClass(11), nullptr);
  ASSERT_NE(FindMachineClass(10), nullptr);
  EXPECT_EQ(FindMachineClass(11)()->ClassName(), "TNum");
  EXPECT_EQ(FindMachineClass(10)()->ClassName(), "TMorbi");
}

TEST_F(NumTest, ProgramStartsWithNameVersionPanelAndZeroPoint) {
  // The program number is taken from the digits after the percent sign in the file name; without
  // them and without a setting it is 0, as PANEL.NC shows below.
  TNum& m = Begin();
  EXPECT_EQ(Lines(), (Strings{"%1234", "(C:\\NC\\P%1234.NC)", "(VERSION 9.8.7)", "(PLATTENMASS)",
                              "N10 L108=600        (L108=PLATTE-X)",
                              "N20 L109=400        (L109=PLATTE-Y)",
                              "N30 L110=19         (L110=PLATTE-Z)", "N40 L120=AB",
                              "(NULLPUNKTVERSCHIEBUNG NP-1)", "N50 L100=0          (L100=NP-1 X)",
                              "N60 L101=0          (L101=NP-1 Y)",
                              "N70 L102=0          (L102=NP-1 Z)"}));
  EXPECT_TRUE(m.ProgramOpen());
  m.EndProgram();
  const Strings all = Lines();
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ((Strings{all.end() - 3, all.end()}),
            (Strings{"N80 L156=0 L157=0", "N90 M2", std::string(1, '\x13')}));
  EXPECT_FALSE(m.ProgramOpen());
  // The same writer can start another program after EndProgram; its lines then begin anew with the
  // header.
  m.OpenOutput("PANEL.NC");
  m.BeginProgram("PANEL.NC");
  EXPECT_EQ(Lines()[0], "%0");
}

TEST_F(NumTest, ProgramNumberBlockStepsAndCommentColumnComeFromTheSettings) {
  TNum& m = Begin("[PROG]\r\nNR=77\r\nSTEPINIT=100\r\nSTEPSIZE=5\r\nCOMMENTTAB=14\r\n"
                  "[Params]\r\nDimX=R1\r\n[Global]\r\nNP1X=12.5\r\n",
                  "C:\\NC\\PANEL.NC");
  const Strings l = Lines();
  EXPECT_EQ(l[0], "%77");
  // The step is added before the first block is numbered: 100 + 5 = 105. The comment starts after
  // 14 characters, block number included, so "N105 R1=600" is filled up with three blanks.
  EXPECT_EQ(l[4], "N105 R1=600   (R1=PLATTE-X)");
  // This block is exactly 14 characters long, so the comment follows without a blank.
  EXPECT_EQ(l[9], "N125 L100=12.5(L100=NP-1 X)");
  // A name without digits after its percent sign takes the number too.
  m.OpenOutput("P%X.NC");
  m.BeginProgram("P%X.NC");
  EXPECT_EQ(Lines()[0], "%77");
}

// A size below 0.001 gives 0 and is not rounded up, so -0.0009 is "0"; larger values are rounded,
// 1.23456 to 1.235.
TEST_F(NumTest, NumbersHaveAtMostThreeDecimals) {
  TNum& m = MakeNum();
  const std::pair<Extended, const char*> cases[] = {
      {12.5L, "12.5"}, {-3, "-3"}, {0.0004L, "0"}, {-0.0009L, "0"}, {1.23456L, "1.235"},
      {600, "600"},    {0.001L, "0.001"}, {-1234.5L, "-1234.5"}};
  for (const auto& [v, text] : cases) EXPECT_EQ(m.FormatNumber(v), text) << static_cast<double>(v);
}

TEST_F(NumTest, MillingPathOnTheTop) {
  panel_.SetSafetyDist(0, 10);
  TNum& m = Begin();
  m.SetFace(0);
  m.WriteApproach(0, 1, 10, 20, 0, U, 5, 0, 2, TPlaceSet().set(2));
  m.WriteLinearMove(-1, 0, 100, 20, 5, U);
  m.WriteLinearMove(-1, 0, 100, 120, 5, U);
  m.WritePathMove(true, 0, 150, 170, 5, U, 100, 170, 5, -1, 0, 0);
  m.WriteEndOfObject(true, 0, 150, 170, 5);
  // A G0 forgets the feed: the next G1 writes it again.
  m.WriteLinearMove(-1, 0, 150, 200, 5, U);
  EXPECT_EQ(LinesFrom("N80 G52 G0 ZL114"),
            (Strings{"N80 G52 G0 ZL114", "(T 12)", "N90 L150=12 L151=0 L152=0 L168=18000 L162=3",
                     // The approach from above the panel, then the plunge at
                     // the feed into the panel: an internal Z of 5 is Z-5.
                     "N100 G0 G41 X10 Y20 Z7 D12", "N110 G0 Z5", "N120 G1 Z-5 F4000",
                     "N130 G1 X100 F4500",
                     // The same Z again writes no Z word.
                     "N140 G1 Y120", "N150 G2 X150 Y170 I100 J170",
                     // The retract climbs above the panel as the approach came.
                     "N160 G0 Z5", "N170 G0 G40 Z17", "N180 G1 Y200 Z-5 F4500"}));
}

TEST_F(NumTest, MillingPathOnTheLeftEdgeSwapsTheSideAndRetractsOutwards) {
  panel_.SetSafetyDist(0, 10);
  panel_.SetSafetyDist(1, 3);
  TNum& m = Begin();
  m.SetFace(1);
  // On this edge the depth runs along X, so a depth of 4 becomes X4 while Z stays at -9.5. Side 1,
  // which is G41 on the top, turns into G42 because the plane is seen from the other side.
  m.WriteApproach(0, 1, 0, 50, 9.5L, U, 4, 0, 2, TPlaceSet().set(2));
  m.WritePathMove(true, 0, 0, 80, 9.5L, U, 0, 65, 9.5L, -1, -1, 1);
  // The retract leaves the panel along X, to X-8: 3 further out than the approach at X-5, the
  // distance set for face 1.
  m.WriteEndOfObject(true, 0, 0, 80, 9.5L);
  EXPECT_EQ(LinesFrom("N100 G19 G16 P- D12"),
            (Strings{"N100 G19 G16 P- D12", "N110 G0 X-5 Y50 Z2", "N120 G0 G42 Z-9.5",
                     "N130 G1 X4 F4000",
                     // Clockwise on face 1 is G3 in the control's view.
                     "N140 G3 X0 Y80 Z-9.5 J65 K-9.5", "N150 G0 X-8", "N160 G0 G40 Z12"}));
}

TEST_F(NumTest, ToolChangeOnlyWhenThePlaceChanges) {
  TNum& m = Begin("[CYCLES]\r\nCHANGETOOLPOS=CHANGETOOLPOS\r\nBEFOREKONTUR=BK\r\n");
  m.SetFace(0);
  // Announces the tool to prepare: place 3 holds tool 13, which appears as L151 in the change for
  // tool 12.
  m.SetNextTool(3);
  m.WriteApproach(0, 0, 10, 20, 0, U, 5, 0, 2, TPlaceSet().set(2));
  m.WriteEndOfObject(true, 0, 10, 20, 5);
  // The place is still 2, so this approach must not call the change cycle again.
  m.WriteApproach(0, 0, 30, 20, 0, U, 5, 0, 2, TPlaceSet().set(2));
  const Strings l = LinesFrom("(T 12)");
  ASSERT_GE(l.size(), 4u);
  EXPECT_EQ(l[1], "N90 L150=12 L151=13 L152=0 L168=18000 L162=3");
  EXPECT_EQ(l[2], "N100 CHANGETOOLPOS");
  EXPECT_EQ(l[3], "N110 BK");
  Integer changes = 0;
  for (const std::string& s : l) changes += s.find("CHANGETOOLPOS") != std::string::npos;
  EXPECT_EQ(changes, 1);
}

TEST_F(NumTest, DrillGroupSelectsTheSpindlesAndTheReferenceDrill) {
  // The first drill of head 0 is tool 11, so tool 11 is bit 0 of the spindle word. Tools 11, 12
  // and 14 give 1 + 2 + 8 = 11 in L150, which only happens to look like a tool number. L153 and
  // L151 name the reference drill: tool 12, spindle 2.
  TNum& m = Begin("[TOOLS]\r\nFIRSTVER0=11\r\n");
  auto d = Drilling(100, 100, 10, 2, {1, 2, 4});
  d->Write(&m);
  auto e = Drilling(200, 100, 10, 2, {1, 2, 4});
  e->Write(&m);
  EXPECT_EQ(LinesFrom("N80 G52 G0 ZL114"),
            (Strings{"N80 G52 G0 ZL114", "(T 11 12 14)",
                     "N90 L150=11 L152=0 L154=0 L153=12 L151=2 L168=18000 L162=3",
                     "N100 SETDRILLS",
                     // The feed index 100 is the highest, 90 per cent.
                     "N110 L173=100 L174=100 L175=0 L176=10 L167=5 L155=4050 BORINGVER",
                     // The same group again is not selected again.
                     "N120 L173=200 L174=100 L175=0 L176=10 L167=5 L155=4050 BORINGVER"}));
  // First drills are kept for the heads 0 to 9; a higher head throws instead of reading past them.
  EXPECT_THROW(m.FirstDrill(10), ERangeError);
}

TEST_F(NumTest, ASpindleBeyondTheSpindleWordIsARangeError) {
  // A first drill of -50 pushes the bits up: tool 11 gets 11 + 50 = 61 and tool 12 gets 62, the
  // highest that still fits a positive 64-bit number.
  TNum& m = Begin("[TOOLS]\r\nFIRSTVER0=-50\r\n");
  // Tool 14 would be spindle 64 of a 64-bit word.
  EXPECT_THROW(Drilling(100, 100, 10, 2, {2, 4})->Write(&m), ERangeError);
  Drilling(100, 100, 10, 2, {1, 2})->Write(&m);
  // The reference spindle is counted from 1, so bit 62 is 63. The selection still has N90: the
  // call that threw left no selection block behind.
  EXPECT_EQ(LinesFrom("(T 11 12)").at(1),
            "N90 L150=" + IntToStr((Int64{1} << 61) | (Int64{1} << 62)) +
                " L152=0 L154=0 L153=12 L151=63 L168=18000 L162=3");
}

TEST_F(NumTest, HorizontalDrillingsTakeTheCycleOfTheirFace) {
  TNum& m = Begin("[TOOLS]\r\nFIRSTVER0=11\r\n");
  const std::pair<Integer, const char*> cases[] = {
      {1, "BORINGHORLEFT"}, {2, "BORINGHORBOTTOM"}, {3, "BORINGHORRIGHT"}, {4, "BORINGHORTOP"}};
  for (const auto& [face, cycle] : cases) {
    TNC_HB h;
    h.Init(TVektor{0, 50, 9.5L}, 1, 9.5L, 8, GradFromFace(face), 0, 22, 0, 0);
    h.SetFace(face);
    Position(h, 1, {1}, TVektor{0, 50, -9.5L});
    h.Write(&m);
    // Every face takes three blocks, hence the 30 between the numbers. The hole's height is
    // written as a positive 9.5, although the tool position has -9.5, and feed index 1 gives a
    // tenth of 4500.
    EXPECT_EQ(Lines().back(), std::string("N") + IntToStr(110 + 30 * (face - 1)) +
                                  " L173=0 L174=50 L175=9.5 L176=22 L167=5 L155=450 " + cycle);
  }
}

TEST_F(NumTest, OffsetSetBeforeTheProgramIsWrittenAtItsStart) {
  TNum& m = MakeNum("[CYCLES]\r\nINITPROGRAM=INIT\r\n");
  // No program is open yet, so the writer holds the offset back until BeginProgram has written the
  // panel and the zero point.
  m.SetPanelOffset(TVektor{5, 6.5L, 7});
  m.OpenOutput("P1.NC");
  m.BeginProgram("P1.NC");
  EXPECT_EQ(LinesFrom("(ADDITIVE NULLPUNKTVERSCHIEBUNG NPV1)"),
            (Strings{"(ADDITIVE NULLPUNKTVERSCHIEBUNG NPV1)", "N80 L104=5          (L104=OFFSET X)",
                     "N90 L105=6.5        (L105=OFFSET Y)", "N100 L106=7         (L106=OFFSET Z)",
                     "N110 INIT"}));
  // Once the program is open the offset is written at once, and only once.
  m.SetPanelOffset(TVektor{1, 2, 3});
  // Three offset blocks and the INIT call follow N110, which makes N150 the last.
  EXPECT_EQ(Lines().back(), "N150 INIT");
  m.EndProgram();
  m.OpenOutput("P2.NC");
  m.BeginProgram("P2.NC");
  // The offset was used up by the first program. LinesFrom gives an empty list when its start line
  // does not occur.
  EXPECT_EQ(LinesFrom("(ADDITIVE NULLPUNKTVERSCHIEBUNG NPV1)"), Strings{});
}

TEST_F(NumTest, CirclePocketCycleAndRawText) {
  TNum& m = Begin("[CYCLES]\r\nPOCKETCIR=POCKET\r\n");
  TNC_KT k;
  k.Init(TVektor{300, 200, 0}, 0, 12, 40, 0, 1);
  k.Clockwise = 1;
  Position(k, 2, {2}, TVektor{300, 200, 0});
  k.Write(&m);
  EXPECT_EQ(Lines().back(), "N80 POCKET(0,0,5,-12,12,40,300,200,4500,4500,0,2,0,0)");
  TStringList text;
  text.SetText("G4 F2\nM5");
  TNC_Txt t(TVektor{}, &text);
  t.Write(&m);
  const Strings l = Lines();
  // Raw text is passed on line by line without block numbers.
  EXPECT_EQ((Strings{l.end() - 2, l.end()}), (Strings{"G4 F2", "M5"}));
}

TEST_F(NumTest, ProgrammedStopBeforeAPath) {
  TNum& m = Begin();
  m.SetFace(0);
  // The stop is only noted here. The next approach writes it as M00 ahead of its tool change and
  // clears the flag, so it appears once.
  m.SetStopPending(true);
  m.WriteApproach(0, 0, 10, 20, 0, U, 5, 0, 2, TPlaceSet().set(2));
  EXPECT_EQ(Lines()[12], "N80 M00");
  EXPECT_FALSE(m.StopPending());
}

// ------------------------------------------------------------ simulation

class NumSimTest : public NumTest {
protected:
  // Text and replay have to use the same settings: the spindle word can be turned back into tools
  // only with the first drill it was written with.
  const char* const Settings =
      "[TOOLS]\r\nFIRSTVER0=11\r\n[CYCLES]\r\nCHANGETOOLPOS=CHANGETOOLPOS\r\n";
};

TEST_F(NumSimTest, DrillGroupReplaysWithEverySpindle) {
  TNum& m = Begin(Settings);
  Drilling(100, 100, 10, 2, {1, 2, 4})->Write(&m);
  m.EndProgram();
  Simulate(Lines());
  const auto changes = ElementsOf<TToolChange>();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0]->PlaceNr, 2);
  ASSERT_EQ(changes[0]->Spindles.size(), 3u);
  // Places 1, 2 and 4 lie 32 mm apart; the change is at place 2.
  EXPECT_NEAR(static_cast<double>(changes[0]->Spindles[0]->Position.x), -32, 1e-9);
  EXPECT_NEAR(static_cast<double>(changes[0]->Spindles[1]->Position.x), 0, 1e-9);
  EXPECT_NEAR(static_cast<double>(changes[0]->Spindles[2]->Position.x), 64, 1e-9);
  const auto holes = ElementsOf<TBohrungVer>();
  // Three spindles drill together, yet the cycle gives one hole element; the spindles are found in
  // the tool change.
  ASSERT_EQ(holes.size(), 1u);
  ExpectPoint(holes[0]->P0(), 100, 100, 5);
  // The hole starts at the height of L167, 5, and goes down by L176, 10, to -5.
  ExpectPoint(holes[0]->P1(), 100, 100, -5);
  EXPECT_EQ(holes[0]->Feed, 4050);
  const auto* classifier = dynamic_cast<TNum*>(sim_->Classifier());
  ASSERT_NE(classifier, nullptr);
  EXPECT_EQ(classifier->PanelDim().x, 600);
}

TEST_F(NumSimTest, HorizontalDrillingsReplay) {
  TNum& m = Begin(Settings);
  TNC_HB h;
  h.Init(TVektor{0, 50, 9.5L}, 1, 9.5L, 8, GradFromFace(1), 0, 22, 0, 0);
  h.SetFace(1);
  Position(h, 1, {1}, TVektor{0, 50, -9.5L});
  h.Write(&m);
  Simulate(Lines());
  const auto holes = ElementsOf<TBohrungHor>();
  ASSERT_EQ(holes.size(), 1u);
  ExpectPoint(holes[0]->P0(), 0, 50, 9.5L);
  // On the left edge the depth of 22 runs into the panel along X, at the unchanged height of 9.5.
  ExpectPoint(holes[0]->P1(), 22, 50, 9.5L);
}

TEST_F(NumSimTest, ToolChangeAndPathReplay) {
  TNum& m = Begin(Settings);
  m.SetFace(0);
  m.WriteApproach(0, 0, 10, 20, 0, U, 5, 0, 2, TPlaceSet().set(2));
  m.WriteLinearMove(-1, 0, 100, 20, 5, U);
  m.WriteEndOfObject(true, 0, 100, 20, 5);
  m.EndProgram();
  Simulate(Lines());
  const auto changes = ElementsOf<TToolChange>();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0]->PlaceNr, 2);
  const auto cuts = ElementsOf<TSimGerade>();
  // The elements also contain rapids and the plunge, which have other feeds, so the cut is picked
  // out by its feed of 4500. Without this flag the test would pass even if no element matched.
  bool cut = false;
  for (const TSimGerade* g : cuts)
    if (g->Feed == 4500) {
      // The control's Z counts upwards: the cut lies below the surface.
      ExpectPoint(g->P0(), 10, 20, -5);
      ExpectPoint(g->P1(), 100, 20, -5);
      cut = true;
    }
  EXPECT_TRUE(cut);
}

TEST_F(NumSimTest, ParametersAreReadWithAPointWhateverTheLocale) {
  MakeNum(Settings);
  const char saved = FormatSettings().DecimalSeparator;
  // Changed only after the writer has read its settings, and put back before the first check, so
  // that a failed assertion cannot leave the comma to later tests.
  FormatSettings().DecimalSeparator = ',';
  Simulate({"N10 L173=100.5 L174=20.25 L175=0 L176=3.5 L167=2 L155=1000 L154=0 BORINGVER"});
  FormatSettings().DecimalSeparator = saved;
  const auto holes = ElementsOf<TBohrungVer>();
  ASSERT_EQ(holes.size(), 1u);
  ExpectPoint(holes[0]->P0(), 100.5L, 20.25L, 2);
  const auto* classifier = dynamic_cast<TNum*>(sim_->Classifier());
  ASSERT_NE(classifier, nullptr);
  EXPECT_EQ(classifier->SimValue(TNum::nDepth), 3.5L);
}

// The counts and codes are read as whole numbers only; Feed and the
// positions, sizes and distances are reals.
TEST_F(NumSimTest, ParametersUpToRefDrillAreWholeNumbersButTheFeed) {
  TNum& m = MakeNum(Settings);
  TSimulator& sim = Simulate({});
  struct TCase {
    TNum::TName Name;
    const char* Param;
    bool Whole;
  };
  const TCase Cases[] = {
      {TNum::nAktTool, "L150", true}, {TNum::nSpeed, "L168", true}, {TNum::nFeed, "L155", false},
      {TNum::nTurn, "L162", true},    {TNum::nHead, "L152", true},  {TNum::nToolCor, "L153", true},
      {TNum::nFace, "L154", true},    {TNum::nRefDrill, "L151", true}, {TNum::nRetreat, "L167", false},
      {TNum::nDepth, "L176", false},  {TNum::nPosX, "L173", false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Param);
    m.SimulateLine(sim, std::string("N10 ") + C.Param + "=7");
    EXPECT_EQ(m.SimValue(C.Name), 7);
    // The second value tells the two kinds apart: a whole-number parameter does not accept 1500.5
    // and keeps the 7 from the line before, a real one takes it.
    m.SimulateLine(sim, std::string("N20 ") + C.Param + "=1500.5");
    EXPECT_EQ(m.SimValue(C.Name), C.Whole ? 7 : 1500.5L);
  }
  // The drilling cycle takes the feed as read.
  Simulate({"N10 L173=100 L174=20 L175=0 L176=3 L167=2 L155=1500.5 L154=0 BORINGVER"});
  const auto* classifier = dynamic_cast<TNum*>(sim_->Classifier());
  ASSERT_NE(classifier, nullptr);
  EXPECT_EQ(classifier->SimValue(TNum::nFeed), 1500.5L);
  EXPECT_EQ(classifier->DrillFeed(), 1500.5L);
}

TEST_F(NumSimTest, AnEmptyCycleNameMatchesNoLine) {
  // Every line contains the empty string, so a plain search for the cycle name would find a
  // drilling or a tool change in each block. An empty name has to switch the cycle off instead.
  MakeNum("[CYCLES]\r\nBORINGVER=\r\nSETDRILLS=\r\n");
  auto& sim = Simulate({"N10 L150=3 L152=0 L154=0 L153=12 L151=2 L168=18000 L162=3",
                        "N20 L173=100 L174=20 L175=0 L176=3 L167=2 L155=1000"});
  EXPECT_TRUE(ElementsOf<TToolChange>().empty());
  EXPECT_TRUE(ElementsOf<TBohrung>().empty());
  // The line is not claimed: 0 passes it on as an ordinary move.
  EXPECT_EQ(machine_->SimulateLine(sim, "N30 X5"), 0);
}

TEST_F(NumSimTest, DrillGroupOnAHeadAboveNineIsARangeError) {
  MakeNum(Settings);
  // The replay keeps the same limit as FirstDrill: head 10 has no first drill to count the
  // spindles from.
  EXPECT_THROW(Simulate({"N10 L150=3 L152=10 L151=1 SETDRILLS"}), ERangeError);
}

}  // namespace
}  // namespace kl

namespace kl {
namespace {

class NumPipeline : public wtest::DemoPipeline {};

TEST_F(NumPipeline, DemoMachineProgramIsStableAndReplays) {
  Select(TNum::Number, "[CYCLES]\r\nCHANGETOOLPOS=CHANGETOOLPOS\r\n");
  const std::string first = Generate();
  ASSERT_FALSE(first.empty());
  // A second run must give the same text, which fails if feed, tool or block number of the first
  // run is carried over.
  EXPECT_EQ(Generate(), first);
  EXPECT_EQ(first.substr(0, 5), "%77\r\n");
  EXPECT_NE(first.find("\r\nM5\r\n"), std::string::npos) << first;
  EXPECT_NE(first.find(" M2\r\n\x13\r\n"), std::string::npos) << first;
  Simulate(first);
  // Each drilling call in the text must come back as one hole, so a call that the classifier
  // missed or read twice would show here.
  EXPECT_EQ(ElementsOf<TBohrungVer>().size(), Count(first, "BORINGVER")) << first;
  EXPECT_FALSE(ElementsOf<TToolChange>().empty()) << first;
}

}  // namespace
}  // namespace kl
