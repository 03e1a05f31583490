/*
 * Checks where the Pelkor writer departs from the common 840D form: tool changes, program end, cup
 * lines, inclined grooves, linked edge drillings and the reading of its own cycles. The tests
 * share the Writer840D fixture, where Begin returns the line count after the program frame, so
 * that Lines(n) starts behind it. PelkorBlocks adds a place record with fixed values that a test
 * alters before each tool change.
 */
#include "postproc/M_840Dext.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "machine/NC_Drill.h"
#include "postproc/M_Pelkor.h"
#include "tests/postproc/W840DTestSupport.h"

namespace kl {
namespace w840d {
namespace {

using Lines_t = std::vector<std::string>;

// The Pelkor writer with its last tool reachable, so a tool-change check
// can start from any tool.
class TPelkorProbe : public TPelkor {
public:
  using TPelkor::LastToolId;
};

// Counts lines, not occurrences: a line that contains Part twice counts once.
std::size_t CountWith(const Lines_t& L, const std::string& Part) {
  return static_cast<std::size_t>(std::count_if(
      L.begin(), L.end(), [&](const std::string& s) { return s.find(Part) != std::string::npos; }));
}

TEST_F(Writer840D, PostProcessorNumbersOfPelkorAndSorvig) {
  Make(MachineClassOf<TPelkor>());
  // The lookup gives null for a number nobody registered, so it is asserted before the class is
  // called to create a writer.
  ASSERT_NE(FindMachineClass(15), nullptr);
  ASSERT_NE(FindMachineClass(14), nullptr);
  EXPECT_EQ(FindMachineClass(15)()->ClassName(), "TPelkor");
  EXPECT_EQ(FindMachineClass(14)()->ClassName(), "TSorvig");
  EXPECT_EQ(w->ClassName(), "TPelkor");
}

TEST_F(Writer840D, PelkorDrillNumbersIgnoreTheSettings) {
  // The value 7 differs from each expected number, so a writer that did read the settings would be
  // noticed.
  for (Integer f = 0; f < 6; ++f) Setting("TOOLS", "FirstDrillNrFace" + IntToStr(f), "7");
  Make(MachineClassOf<TPelkor>());
  const Integer expected[6] = {101, 160, 160, 150, 150, 0};
  for (Integer f = 0; f < 6; ++f) EXPECT_EQ(w->FirstDrillOfFace(f), expected[f]) << f;
}

// Tools 90 and 91 are one changer: going from one to the other is no change.
TEST_F(Writer840D, PelkorToolsNinetyAndNinetyOneCountAsOne) {
  Setting("Global", "ToolIdMode", "0");  // tools named by their tool-place numbers
  Make(MachineClassOf<TPelkorProbe>());
  // The cast holds because Make was given the probe class just above.
  auto* p = static_cast<TPelkorProbe*>(w);
  w->Definition()->GetPlace(11)->SetToolPlaceNr(91);
  w->SetNextTool(11);
  ASSERT_EQ(w->NextToolId(), 91);
  p->LastToolId = 90;
  EXPECT_FALSE(w->IsToolChangePending());
  p->LastToolId = 91;
  EXPECT_FALSE(w->IsToolChangePending());
  p->LastToolId = 92;
  EXPECT_TRUE(w->IsToolChangePending());
  w->Definition()->GetPlace(11)->SetToolPlaceNr(93);
  // The tool has to be set again after its number changed, so that the next tool's id follows the
  // new 93. Only the pair 90 and 91 is treated as one; 90 to 93 is an ordinary change.
  w->SetNextTool(11);
  p->LastToolId = 90;
  EXPECT_TRUE(w->IsToolChangePending());
}

class PelkorBlocks : public Writer840D {
protected:
  void SetUp() override {
    Make(MachineClassOf<TPelkor>());
    n_ = Begin();
    w->SelectPlace(11, 0);
    rec_ = w->PlaceRecord();
    rec_.Speed = 18000;
    // A speed limit of 0 does not limit: 18000 reaches the block unchanged.
    rec_.MinSpeed = rec_.MaxSpeed = 0;
    rec_.Transmission = 1;
    rec_.PosCforLift = -1;
    rec_.LiftMode = 0;
    rec_.PosDustControl = 0;
    rec_.OemMode = {0, 0, 0, 0};
    rec_.Desc = "T12";
  }
  // Writes one tool change with the given record and returns the last program line. Each call adds
  // a single block, even for the same tool again, so the block numbers in a test rise by 10 from
  // N30 and depend on the order of the calls.
  std::string Change(const TPlaceRecord& R, const TVektor& Point = TVektor{100, 200, 150}) {
    w->SetPlaceData(R);
    w->ChangeTool(12, 1, 35, 0, Point, 3);
    return w->ProgramLines()[w->ProgramLines().Count() - 1];
  }
  std::size_t n_ = 0;
  TPlaceRecord rec_;
};

TEST_F(PelkorBlocks, ToolChangeCall) {
  TPlaceRecord r = rec_;
  // With a C axis the three change coordinates stay empty, but their commas remain, since the
  // cycle knows its parameters by position.
  r.UseCAxis = true;
  EXPECT_EQ(Change(r), "N30 CHANGETOOLPOS(12,1,3,18000,,,,,35,-1,0); T12");
  r.UseCAxis = false;
  EXPECT_EQ(Change(r), "N40 CHANGETOOLPOS(12,1,3,18000,100,200,150,,35,-1,0); T12");
  r.PosDustControl = 1;  // a dust hood leaves the change point to the control
  EXPECT_EQ(Change(r), "N50 CHANGETOOLPOS(12,1,3,18000,,,,,35,-1,0); T12");
  r = rec_;
  r.UseCAxis = true;
  // One mode other than 0 is enough to append all four, behind an empty parameter; with all at 0
  // the call ends earlier.
  r.OemMode[1] = 2;
  EXPECT_EQ(Change(r), "N60 CHANGETOOLPOS(12,1,3,18000,,,,,35,-1,0,,0,2,0,0); T12");
  r = rec_;
  r.UseCAxis = true;
  // The lift position is written relative to the tool's angle, 30 - 10 = 20, and the speed is
  // divided by the transmission, 18000 / 2 = 9000.
  r.PosCforLift = 30;
  r.AngleC = 10;
  r.Transmission = 2;
  EXPECT_EQ(Change(r), "N70 CHANGETOOLPOS(12,1,3,9000,,,,,35,20,0); T12");
}

TEST_F(Writer840D, PelkorToolChangeWithoutCycleIsTheBaseForm) {
  Setting("CYCLES", "CHANGETOOLPOS", "");
  Make(MachineClassOf<TPelkor>());
  const std::size_t n = Begin();
  w->SelectPlace(11, 0);
  // The retract goes to 35, the height passed in, and not to the point's Z of 150.
  w->ChangeTool(12, 1, 35, 0, TVektor{100, 200, 150}, 3);
  const Lines_t l = Lines(n);
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0], "N30 G0 Z35");
  EXPECT_EQ(l[1], "N40 T12 M6");
}

TEST_F(Writer840D, PelkorEndPositionWritesOnlyTheSetCoordinates) {
  Setting("CYCLES", "ENDPROGRAM", "ENDPROGRAM");
  Make(MachineClassOf<TPelkor>());
  // All three coordinates have values, but only Y is marked for use, so X and Z leave empty
  // parameters.
  panel_.Fin = TVektor{500, 1200, 80};
  panel_.UseFinY = true;
  const std::size_t n = Begin();
  w->EndProgram();
  EXPECT_EQ(Lines(n), (Lines_t{"N30 ENDPROGRAM(,1200,)", "N40 M30"}));
}

TEST_F(Writer840D, PelkorFrameCallsAndCupLines) {
  Setting("CYCLES", "LASER", "LASER");
  Make(MachineClassOf<TPelkor>());
  const std::size_t n = Begin();
  EXPECT_EQ(Lines(2), (Lines_t{"; Platte1", "; Kelmora test", "N10 INITPROG",
                               "N20 SETOFFSET(1,0,0,19,20)"}));
  w->SelectPlace(11, 0);
  w->ChangeFace(3);
  // Cup positions go into a list of their own, which opens with INITPROG. The program gets only
  // the face change, and the Z of 3 is dropped.
  w->WriteCupPosition(TVektor{12.5L, 40, 3});
  EXPECT_EQ(Lines(n), (Lines_t{"N30 SETFACE(3)"}));
  const TStringList& cup = w->CupLines();
  ASSERT_GE(cup.Count(), 2);
  EXPECT_EQ(cup[0], "INITPROG");
  EXPECT_EQ(cup[cup.Count() - 1], "LASER(12.5,40)");
}

TEST_F(Writer840D, PelkorSteepGrooveWritesNothing) {
  Make(MachineClassOf<TPelkor>());
  const std::size_t n = Begin();
  w->SelectPlace(11, 0);
  TPlaceSet places;
  places.set(11);
  // At 80 degrees of inclination the whole groove is skipped, and with it the tool change.
  w->WriteCompound(TVektor{0, 0, 5}, TVektor{100, 0, 5}, 0, 80, 100, 100, 11, 0, 2, places);
  EXPECT_EQ(Lines(n), Lines_t{});
}

// An inclined groove is cut in a frame moved to its start, turned along
// it and tilted by the inclination; the frame is taken back afterwards.
TEST_F(Writer840D, PelkorInclinedGrooveFrame) {
  Make(MachineClassOf<TPelkor>());
  const std::size_t n = Begin();
  w->SelectPlace(11, 0);
  TPlaceSet places;
  places.set(11);
  // The groove runs from (10,20) to (10,120), along Y: the frame is turned by 90 degrees, and in
  // it the cut is simply 100 long in X.
  w->WriteCompound(TVektor{10, 20, 5}, TVektor{10, 120, 5}, 0, 30, 100, 100, 11, 0, 2, places);
  const Lines_t l = Lines(n);
  // Gives the index of the first line that contains s, or the number of lines if there is none. A
  // missing line would thus compare as the last, so the presence of the first shift is asserted
  // before the order is checked.
  auto at = [&](const std::string& s) {
    return std::find_if(l.begin(), l.end(),
                        [&](const std::string& x) { return x.find(s) != std::string::npos; }) -
           l.begin();
  };
  ASSERT_LT(at("ATRANS X10 Y20 Z0"), static_cast<long>(l.size()));
  EXPECT_LT(at("CHANGETOOL"), at("ATRANS X10 Y20 Z0"));
  EXPECT_EQ(at("AROT Z90"), at("ATRANS X10 Y20 Z0") + 1);
  EXPECT_EQ(at("AROT X30"), at("ATRANS X10 Y20 Z0") + 2);
  EXPECT_LT(at(" X100"), at("AROT X-30"));
  // Each frame step builds on the one before, so they are taken back in reverse order: tilt, turn,
  // then shift.
  EXPECT_EQ(at("AROT Z-90"), at("AROT X-30") + 1);
  EXPECT_EQ(at("ATRANS X-10 Y-20 Z0"), at("AROT X-30") + 2);
}

// In the tilted frame the cutter plunges in a block of its own at the
// place's Z feed (tool 6: 3000), then cuts along at the cutting feed (8000).
TEST_F(Writer840D, PelkorInclinedGroovePlungesAtTheZFeed) {
  Make(MachineClassOf<TPelkor>());
  const std::size_t n = Begin();
  w->SelectPlace(11, 0);
  TPlaceSet places;
  places.set(11);
  // The depth of 5 is measured square to the panel; along the tool tilted by 30 degrees it is 5 /
  // cos 30 = 5.774.
  w->WriteCompound(TVektor{100, 100, 5}, TVektor{300, 100, 5}, 0, 30, 100, 100, 11, 0, 2, places);
  const Lines_t l = Lines(n);
  const auto plunge = std::find_if(l.begin(), l.end(), [](const std::string& s) {
    return s.find(" G1 Z-5.774") != std::string::npos;
  });
  ASSERT_NE(plunge, l.end());
  EXPECT_NE(plunge->find(" F3000"), std::string::npos) << *plunge;
  EXPECT_EQ(plunge->find(" X"), std::string::npos) << *plunge;
  // There must be a line after the plunge before plunge[1] may be read.
  ASSERT_NE(plunge + 1, l.end());
  EXPECT_NE(plunge[1].find(" G1 X200 F8000"), std::string::npos) << plunge[1];
  EXPECT_EQ(CountWith(l, " G1"), 2u);
  // The switch to the Z feed lasts for the plunge only; left on, it would slow down later cuts.
  EXPECT_FALSE(w->UseZFeed());
}

// A horizontal drilling linked to its neighbour on the same edge continues
// into it: no retract between them, and one retract after the second.
TEST_F(Writer840D, PelkorContinuedHorizontalDrillings) {
  Make(MachineClassOf<TPelkor>());
  const std::size_t n = Begin();
  TNC_HB a, b;
  a.Init(TVektor{0, 200, 0}, 100, 9.5L, 8, 0, 0, 30, 100, 0);
  a.Face = 1;
  a.AddToolPos(a.NewToolPos(4, 7, a.Position, a.Position, 0, 4));
  a.SetCurrentToolPos(a.FirstToolPos());
  // b is a copy of a, further along the edge, linked to it.
  b.Assign(&a);
  b.Position.y = 250;
  // The link points from b to its parent a, and b is written first. The writer sees from it that
  // another hole follows and stays at the edge.
  b.SetParentObj(&a);
  ASSERT_EQ(w->ContinuesHorizontalDrill(&b), 1);
  w->WriteHorizontalDrilling(&b);
  EXPECT_TRUE(static_cast<TExtended840D*>(w)->IsHbContinued());
  const std::size_t mid = w->ProgramLines().Count();
  w->WriteHorizontalDrilling(&a);
  EXPECT_FALSE(static_cast<TExtended840D*>(w)->IsHbContinued());
  const Lines_t l = Lines(n);
  // Pelkor drills the edge holes with BORINGVER too, the same cycle as vertical ones.
  EXPECT_EQ(CountWith(l, "BORINGVER("), 2u);
  EXPECT_EQ(CountWith(l, " G0 Z"), 1u);
  EXPECT_NE(l.back().find(" G0 Z"), std::string::npos);
  // Both holes use the same spindle, so the group is selected once.
  EXPECT_EQ(CountWith(Lines(n), "SETDRILLS("), 1u);
  EXPECT_GT(static_cast<std::size_t>(w->ProgramLines().Count()), mid);
}

TEST_F(Writer840D, PelkorClassification) {
  Setting("CYCLES", "BORING1", "BORING1");
  Setting("CYCLES", "BORING3", "BORING3");
  Make(MachineClassOf<TPelkor>());
  TRecordingSimulator sim;
  w->SetFace(0);
  // The tool change has to be simulated first: it loads the place record whose security height the
  // next check uses.
  EXPECT_EQ(w->SimulateLine(sim, "N10 CHANGETOOLPOS(11,1,3,18000,100,200,150,,35,-1,0)"), -1);
  EXPECT_EQ(w->PlaceRecord().ToolPlaceNr, 2);
  EXPECT_EQ(w->GetSpindleMask(), 0);
  ASSERT_FALSE(sim.Log.empty());
  EXPECT_NE(sim.Log.back().find("MoveZ(35"), std::string::npos);
  sim.Log.clear();
  // The depth 20 counts from the tool's security height above the panel's
  // top; the hole is drawn from the top.
  EXPECT_EQ(w->SimulateLine(sim, "N20 BORINGVER(10,20,15,5,20,3000,,,,,,,0,0)"), -1);
  // With a security height of 5, for example, the depth 20 leaves a hole of 15 below the top,
  // drawn to -15.
  const std::string hole = TRecordingSimulator::N(-(20 - w->PlaceRecord().ToolSecurityZ));
  EXPECT_NE(std::find(sim.Log.begin(), sim.Log.end(), "~DrillVer(3000," + hole + ")"),
            sim.Log.end());
  sim.Log.clear();
  EXPECT_EQ(w->SimulateLine(sim, "N30 BORING1(10,20,15,5,20,3000)"), -1);
  EXPECT_EQ(sim.Log.size(), 5u);
  // BORING3 is not a drilling the classifier knows.
  sim.Log.clear();
  EXPECT_EQ(w->SimulateLine(sim, "N40 BORING3(10,20,15,5,20,3000)"), 0);
  EXPECT_TRUE(sim.Log.empty());
}

}  // namespace
}  // namespace w840d
}  // namespace kl
