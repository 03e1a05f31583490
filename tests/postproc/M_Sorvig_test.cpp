/*
 * Checks the text that a TSorvig writer produces for program start, tool changes, drillings,
 * grooves and stop lines, and how it reads such lines back. The settings are stored first, then
 * the writer is made from them, and Begin() marks the point from which Lines(n) returns the newly
 * written lines. Expected values that depend on the machine's data are computed from the writer's
 * own place record and safety distances. The classification tests go the other way: they feed
 * written calls to SimulateLine and compare the moves that a recording simulator logs.
 */
#include "postproc/M_Sorvig.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "geometry/Global.h"
#include "machine/NC_Drill.h"
#include "platform/Rounding.h"
#include "tests/postproc/W840DTestSupport.h"

namespace kl {
namespace w840d {
namespace {

using Lines_t = std::vector<std::string>;

// Counts lines, not occurrences: a line holding Part twice counts once. Callers include the
// opening bracket in Part, because BORINGHOR alone would also match BORINGHORDO and BORINGHOREND.
std::size_t CountWith(const Lines_t& L, const std::string& Part) {
  return static_cast<std::size_t>(std::count_if(
      L.begin(), L.end(), [&](const std::string& s) { return s.find(Part) != std::string::npos; }));
}

class SorvigWriter : public Writer840D {
protected:
  // The cast is unchecked, so it is valid only once MakeSorvig() has made the writer.
  TSorvig& S() { return *static_cast<TSorvig*>(w); }
  // The writer is made here, so a test stores its own settings before this call. A test that needs
  // INITPROGRAM blank must call Make itself, since this one sets the name.
  void MakeSorvig() {
    Setting("CYCLES", "INITPROGRAM", "INITPROGRAM");
    Make(MachineClassOf<TSorvig>());
  }
  // A horizontal drilling on face Face at (X, Y) in Direction (radians)
  // on the demo drilling head; Direction in degrees.
  static void Horizontal(TNC_HB& H, Integer Face, Extended X, Extended Y, Extended Direction) {
    H.Init(TVektor{X, Y, 0}, 100, 9.5L, 8, Direction, 0, 30, 100, 0);
    H.Face = static_cast<Byte>(Face);
    // The tool position is built from H.Position, so Init has to come first, and it must be added
    // before FirstToolPos() can pick it as the current one.
    H.AddToolPos(H.NewToolPos(4, 7, H.Position, H.Position, 0, 4));
    H.SetCurrentToolPos(H.FirstToolPos());
  }
};

// INITPROGRAM carries the fields text, the machine's Z maximum (150) and the three panel
// dimensions. Line numbers rise by 10, so N30 followed by N50 also shows that exactly one line,
// N40, was written between the two checks.
TEST_F(SorvigWriter, InitCallAndToolChange) {
  MakeSorvig();
  panel_.Dim = TVektor{2800, 1200, 19};
  w->Definition()->MaxP.z = 150;
  const std::size_t n = Begin();
  w->SetFieldsText("AB");
  w->WriteInitProgram();
  EXPECT_EQ(Lines(n).back(), "N30 INITPROGRAM(1,\"AB\",150,2800,1200,19)");
  w->SelectPlace(11, 0);
  // The record is a copy: the changes reach the writer only through SetPlaceData, which therefore
  // precedes the tool change.
  TPlaceRecord r = w->PlaceRecord();
  r.Speed = 18000;
  r.MinSpeed = r.MaxSpeed = 0;
  r.Transmission = 2;  // not used: the control takes hundreds of rpm
  r.Desc = "T12";
  w->SetPlaceData(r);
  w->ChangeFace(0);
  // The speed of 18000 is written as 18000 / 100 = 180; with both speed limits at 0 it comes
  // through unlimited. The place's description follows the call as a comment.
  w->ChangeTool(12, 1, 35, 0, TVektor{100, 200, 150}, 3);
  EXPECT_EQ(Lines(n).back(), "N50 CHANGETOOLPOS(12,1,3,180,100,200,150); T12");
  // The face is written again after a tool change.
  w->ChangeFace(0);
  EXPECT_EQ(Lines(n).back(), "N60 SETFACE(0,2,1)");
}

// Blanks one cycle name per round and expects an exception whose text names that key, so that the
// user learns which setting is absent.
TEST_F(SorvigWriter, MissingCyclesStopTheGeneration) {
  for (const char* key : {"INITPROGRAM", "CHANGETOOLPOS", "BORINGVER"}) {
    SCOPED_TRACE(key);
    // Without the clearing, the blank name of the previous round would still be in force and could
    // stop the generation first. TearDown() runs here in each round and once more from GoogleTest
    // at the end, so it must bear repeated calls, including one before a writer exists.
    settings_.clear();
    TearDown();
    Setting("CYCLES", key, "");
    Make(MachineClassOf<TSorvig>());
    w->ResetWorkpiece();
    w->SetWorkPiece(&panel_);
    w->OpenOutput("P");
    // The preparation stays outside the try block, so an exception from it is not taken for the
    // expected one. Which of the calls inside throws is left open; only the key in the message
    // counts.
    try {
      w->BeginProgram("P");
      w->SelectPlace(11, 0);
      w->ChangeTool(12, 1, 35, 0, TVektor{1, 2, 3}, 3);
      w->WriteDrillMoves(100, 0, 10, 5, 20, 50, 100);
      FAIL() << "no error";
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(key), std::string::npos) << e.what();
    }
  }
}

// Each OFFSETV setting is the first spindle number of a bank. The zero-based index is offset +
// edge - 1 - 1 + 1 for the values here: bank 2 with edge 3 gives 11 + 3 - 1 = 13, written as 14.
// Places without a bank give -1 and an empty text. The maximum is 32 although the setting says 8.
TEST_F(SorvigWriter, SpindleBanks) {
  Setting("TOOLS", "OFFSETV1", "1");
  Setting("TOOLS", "OFFSETV2", "11");
  Setting("TOOLS", "OFFSETV3", "21");
  Setting("TOOLS", "FirstDrillNrFace0", "1");
  Setting("SYSTEM", "MaxBitSpindle", "8");
  MakeSorvig();
  EXPECT_EQ(w->GetMaxBitSpindle(), 32);
  const struct {
    Integer Place, Edge, Index;
    const char* Text;
  } cases[] = {{1, 5, 5, "6"}, {2, 3, 13, "14"}, {3, 1, 21, "22"}, {4, 1, -1, ""}, {0, 1, -1, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(w->DrillIndex(c.Place, c.Edge, 1), c.Index) << c.Place;
    EXPECT_EQ(w->DrillNumberText(c.Place, c.Edge, 1), c.Text) << c.Place;
  }
  // Index 13 maps back to bank 2's third spindle.
  TPlaceDef* p = w->Definition()->GetPlace(2);
  // The reverse lookup needs a place whose tool-place number and edge match: index 13 less the
  // offset 11 leaves 2, which is edge 3.
  p->SetToolPlaceNr(2);
  p->ToolEdgeNr = 3;
  w->SetFace(0);
  TPlaceRecord rec;
  ASSERT_TRUE(w->GetSpindlePlace(13, rec));
  EXPECT_EQ(rec.PlaceNr, 2);
  EXPECT_EQ(rec.ToolPlaceNr, 2);
  EXPECT_EQ(rec.ToolEdgeNr, 3);
  // A place of tool-place number 4 without a spindle number has no bank.
  Begin();
  TPlaceDef* q = w->Definition()->GetPlace(3);
  // Number 4 has no offset setting, and spindle number 0 gives no spindle to fall back on, so the
  // group selection has to fail.
  q->SetToolPlaceNr(4);
  q->SpindleNr = 0;
  TPlaceSet three;
  three.set(3);
  w->SelectPlace(1, 0);
  try {
    w->WriteDrillGroupSelect(1, 1, true, 30, 50, 100, three);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "drill offset out of range");
  }
}

// The call carries the first spindle word only: a spindle beyond it stops
// the generation instead of being left undrilled.
TEST_F(SorvigWriter, DrillGroupCall) {
  MakeSorvig();
  const std::size_t n = Begin();
  // Spindle n is bit n - 1 of the spindle word: spindles 3 and 5 give 4 + 16 = 20, the fourth
  // argument of the call.
  w->Definition()->GetPlace(2)->SpindleNr = 3;
  w->Definition()->GetPlace(3)->SpindleNr = 5;
  TPlaceSet places;
  places.set(2).set(3);
  w->SelectPlace(1, 0);
  w->WriteDrillGroupSelect(1, 1, true, 30, 50, 100, places);
  EXPECT_EQ(Lines(n).back(), "N30 SETDRILLS(1,1,1,20,100,50,30,30); Spindel  1 1");
  TPlaceSet three;
  three.set(3);
  w->Definition()->GetPlace(3)->SpindleNr = 32;  // the last bit of the first word
  w->WriteDrillGroupSelect(1, 1, true, 30, 50, 120, three);
  // Bit 31 is the sign bit of the 32-bit word, so the expected text is the negative number that a
  // signed Integer prints.
  EXPECT_EQ(Lines(n).back(), "N40 SETDRILLS(0,1,1," + IntToStr(static_cast<Integer>(0x80000000u)) +
                                 ",120,50,30,30); Spindel  1");
  // One spindle past the word is enough to throw, even though place 2 in the same set still has
  // spindle 3, which fits.
  w->Definition()->GetPlace(3)->SpindleNr = 33;
  EXPECT_THROW(w->WriteDrillGroupSelect(1, 1, true, 30, 50, 140, places), Exception);
}

// The three stop indices give the same three lines each, and nothing from MAIN.DEF appears among
// them, although the setting names that file and it exists.
TEST_F(SorvigWriter, StopLinesUseTheLanguageText) {
  Setting("Global", "MainProgDef", "MAIN.DEF");
  MakeSorvig();
  WriteBytes(conf_ / "MAIN.DEF", "CALL A\r\n-\r\nCALL B\r\n");
  TStringList l;
  for (Integer stop = 0; stop < 3; ++stop) w->AddStopLines(l, stop);
  const std::string msg = "MSG(\"" + TextLookup("press_NC_start_to_continue") + "\")";
  ASSERT_EQ(l.Count(), 9);
  for (Integer i = 0; i < 9; i += 3) {
    EXPECT_EQ(l[i], msg);
    EXPECT_EQ(l[i + 1], "M00");
    EXPECT_EQ(l[i + 2], "MSG()");
  }
}

// With BORINGHOR blank the drillings are written as start, do and end calls. The drilling b, which
// has a as its parent, is written first and leaves the sequence open; a has no parent and closes
// it. Hence one start, two drillings and one end as the last line.
TEST_F(SorvigWriter, ContinuedHorizontalDrillingsFormOneSequence) {
  Setting("CYCLES", "BORINGHOR", "");
  Setting("CYCLES", "BORINGHORSTART2", "BORINGHORSTART2");
  Setting("CYCLES", "BORINGHORDO", "BORINGHORDO");
  Setting("CYCLES", "BORINGHOREND", "BORINGHOREND");
  MakeSorvig();
  const std::size_t n = Begin();
  TNC_HB a, b;
  Horizontal(a, 1, 0, 200, 0);
  b.Assign(&a);
  b.Position.y = 250;
  b.SetParentObj(&a);
  w->WriteHorizontalDrilling(&b);
  EXPECT_TRUE(S().IsHbStarted());
  w->WriteHorizontalDrilling(&a);
  EXPECT_FALSE(S().IsHbStarted());
  const Lines_t l = Lines(n);
  EXPECT_EQ(CountWith(l, "BORINGHORSTART2("), 1u);
  EXPECT_EQ(CountWith(l, "BORINGHORDO("), 2u);
  EXPECT_EQ(CountWith(l, "BORINGHOREND("), 1u);
  EXPECT_NE(l.back().find("BORINGHOREND("), std::string::npos);
}

// ATRANS and AROT add to the current frame, so moving to (100,50), turning by 90 and moving back
// turns the frame about the drilling point, which keeps its coordinates. X then runs along the
// drilling, and the approach lies L before the point at X = 100 - L.
TEST_F(SorvigWriter, HorizontalStartWithoutStartCycleTurnsTheFrame) {
  Setting("CYCLES", "BORINGHOR", "");
  Setting("CYCLES", "RESTOREOFFSET", "RESTOREOFFSET");
  MakeSorvig();
  const std::size_t n = Begin();
  TNC_HB h;
  Horizontal(h, 2, 100, 50, 90);
  w->WriteHorizontalDrilling(&h);
  const Extended L = w->SafetyDist(2) + w->PlaceRecord().ToolSecurityZ;
  const Extended top = w->SafetyDist(0) + w->PlaceRecord().Security.z;
  const Lines_t l = Lines(n);
  const auto first = std::find_if(l.begin(), l.end(), [](const std::string& s) {
    return s.find("RESTOREOFFSET") != std::string::npos;
  });
  // Seven lines are needed: the first RESTOREOFFSET, five lines of frame and positioning, and the
  // RESTOREOFFSET that ends the turned frame. The loop below strips the line numbers from the
  // five.
  ASSERT_LE(first + 7, l.end());
  Lines_t between;
  for (auto it = first + 1; it != first + 6; ++it) between.push_back(it->substr(it->find(' ') + 1));
  EXPECT_EQ(between, (Lines_t{"ATRANS X=100 Y=50", "AROT Z=90", "ATRANS X=-100 Y=-50",
                              "G0 Z=" + w->FormatNumber(top),
                              "G0 X=" + w->FormatNumber(100 - L) + " Y=50"}));
  EXPECT_NE((first + 6)->find("RESTOREOFFSET"), std::string::npos);
}

TEST_F(SorvigWriter, Classification) {
  Setting("CYCLES", "BORINGHORSTART2", "BORINGHORSTART2");
  Setting("CYCLES", "BORINGHORDO", "BORINGHORDO");
  Setting("CYCLES", "BORINGHOREND", "BORINGHOREND");
  MakeSorvig();
  TRecordingSimulator sim;
  // SimulateLine returns -1 for a cycle call it has replayed and 0 for an ordinary line such as
  // the G1 at the end. The tool change also selects the place whose length and corrections the
  // next drilling is computed with.
  EXPECT_EQ(w->SimulateLine(sim, "N10 CHANGETOOLPOS(11,1,3,180,100,200,150)"), -1);
  EXPECT_EQ(w->PlaceRecord().ToolPlaceNr, 2);
  // The cycle's depth runs from the change point's height (150) through
  // the panel's top, which lies the tool's length above the machine's zero
  // without a SETOFFSET line, down to the hole's bottom 12 deep; the hole
  // is drawn from the top.
  const TPlaceRecord& r = w->PlaceRecord();
  const Extended top = r.Length - r.Position.z - r.Correction.z;
  EXPECT_EQ(w->SimulateLine(sim, "N20 BORINGVER(100,50," + TRecordingSimulator::N(150 + top + 12) +
                                     ",3000,0)"),
            -1);
  EXPECT_NE(std::find(sim.Log.begin(), sim.Log.end(), "~DrillVer(3000,-12)"), sim.Log.end());
  sim.Log.clear();
  // Direction 0 minus 90: face 1, drilling along +X.
  EXPECT_EQ(w->SimulateLine(sim, "N30 BORINGHORSTART2(0,200,-9.5,270,10,40)"), -1);
  EXPECT_EQ(sim.Face(), 1);
  EXPECT_EQ(w->SimulateLine(sim, "N40 BORINGHORDO(0,200,-9.5,30,3000,0)"), -1);
  EXPECT_EQ(w->SimulateLine(sim, "N50 BORINGHOREND(40)"), -1);
  // Drawn from the edge, the written position, 30 deep.
  EXPECT_NE(std::find(sim.Log.begin(), sim.Log.end(), "~DrillHor(3000,30)"), sim.Log.end());
  EXPECT_EQ(sim.Log.back(), "~MoveZ(40,-1)");
  EXPECT_EQ(sim.Trace(), nullptr);
  EXPECT_EQ(w->SimulateLine(sim, "N60 G1 X10"), 0);
}


// The groove is one call with the tool, the start and the run, the plunge
// feed taken with the Z feed and the cutting feed without.
TEST_F(SorvigWriter, GroovingCall) {
  Setting("CYCLES", "GROOVING", "GROOVING");
  MakeSorvig();
  const std::size_t n = Begin();
  TPlaceSet places;
  places.set(11);
  w->SelectPlace(11, 0);
  w->SetUseZFeed(false);
  // The run is written relative in X and Y, from (10,20) to (10,120) as 0,100, but the end depth
  // is absolute: 5 and 8 become -5 and -8. The angle is given in radians and written in degrees
  // with the place's C offset added.
  w->WriteCompound(TVektor{10, 20, 5}, TVektor{10, 120, 8}, Pi / 2, 30, 50, 100, 11, 1, 2, places);
  EXPECT_FALSE(w->UseZFeed());
  const TPlaceRecord& r = w->PlaceRecord();
  // FormatFeed depends on this switch, so each expected feed is formatted under the setting that
  // applies to it. The switch ends up off again, as WriteCompound is expected to leave it.
  w->SetUseZFeed(true);
  const std::string plunge = w->FormatFeed(50);
  w->SetUseZFeed(false);
  const std::string cut = w->FormatFeed(100);
  const Lines_t l = Lines(n);
  ASSERT_FALSE(l.empty());
  EXPECT_EQ(CountWith(l, "GROOVING("), 1u);
  const std::string& call = l.back();
  EXPECT_EQ(call.substr(call.find(' ') + 1),
            "GROOVING(" + IntToStr(r.ToolPlaceNr) + "," + IntToStr(r.ToolEdgeNr) + ",1,10,20,-5," +
                w->FormatNumber(w->NormaliseC(90 + r.OffsetC)) + ",0,0,0,100,-8," +
                w->FormatNumber(r.ToolSecurityZ) + "," + w->FormatNumber(w->SafetyDist(0)) +
                "," + plunge + "," + cut + ")");
  // Inclination and last pass are not part of the call.
  const std::size_t m = Lines().size();
  w->WriteCompound(TVektor{10, 20, 5}, TVektor{10, 120, 8}, Pi / 2, 0, 50, 100, 11, 1, 0, places);
  ASSERT_EQ(Lines().size(), m + 1);
  EXPECT_EQ(Lines().back().substr(Lines().back().find(' ')), call.substr(call.find(' ')));
}

// One call per horizontal drilling with BORINGHOR set; the classifier
// replays the written call into the approach, the drilling and the
// retract on the drilling's face.
TEST_F(SorvigWriter, SingleHorizontalCallWritesAndReplays) {
  MakeSorvig();
  const std::size_t n = Begin();
  TNC_HB h;
  Horizontal(h, 1, 0, 200, 0);
  w->WriteHorizontalDrilling(&h);
  EXPECT_FALSE(S().IsHbStarted());
  const TPlaceRecord& r = w->PlaceRecord();
  const Extended L = w->SafetyDist(1) + r.ToolSecurityZ;
  const Extended top = w->SafetyDist(0) + r.Security.z;
  const std::string feed = w->FormatFeed(100);
  const Lines_t l = Lines(n);
  ASSERT_EQ(CountWith(l, "BORINGHOR("), 1u);
  const std::string call = l.back().substr(l.back().find(' ') + 1);
  // The drilling direction is 0, so only the place's C offset remains in the tool angle; the
  // direction itself is written less 90 degrees, as 270.
  const std::string C = w->FormatNumber(w->NormaliseC(Range360Grad(r.OffsetC)));
  EXPECT_EQ(call, "BORINGHOR(" + IntToStr(r.ToolPlaceNr) + "," +
                      IntToStr(r.ToolEdgeNr < 1 ? r.Identifier : r.ToolEdgeNr) + ",0,200,-9.5," +
                      C + ",0,270,0,30," + w->FormatNumber(L) + "," + w->FormatNumber(top) + "," +
                      feed + ",0)");

  TRecordingSimulator sim;
  EXPECT_EQ(w->SimulateLine(sim, "N90 " + call), -1);
  EXPECT_EQ(sim.Face(), 1);
  using S_ = TRecordingSimulator;
  const std::string back = S_::P(TVektor{-L, 200, -9.5});
  // The tool is positioned in X and Y outside the panel before it is lowered, and it leaves the
  // hole before it is lifted. The angle is parsed back from the written text, so both sides carry
  // the same rounding.
  const Lines_t want = {"ToolRot(" + S_::N(StrToFloat(C)) + ")",
                        "~MoveXY(" + S_::N(-L) + ";200,-1)",
                        "~MoveZ(-9.5,-1)",
                        "~Line(0;200;-9.5,-1)",
                        "~DrillHor(" + IntToStr(Round(StrToFloat(feed))) + ",30)",
                        "~Line(" + back + ",-1)",
                        "~MoveZ(" + S_::N(top) + ",-1)"};
  EXPECT_EQ(sim.Log, want);
  EXPECT_EQ(sim.Trace(), nullptr);
}

// The single-tool start call sets the drilling direction from the written
// direction and inclination; the drillings of the sequence are approached
// along it.
TEST_F(SorvigWriter, HorizontalStartCallClassification) {
  Setting("CYCLES", "BORINGHORSTART", "BORINGHORSTART");
  Setting("CYCLES", "BORINGHORDO", "BORINGHORDO");
  Setting("CYCLES", "BORINGHOREND", "BORINGHOREND");
  MakeSorvig();
  const struct {
    const char* Direction;  // as written: the direction minus 90 degrees
    const char* Inclination;
    const char* Approach;  // where the drilling at (0,200,-9.5) is approached from
  } cases[] = {{"270", "0", "-10;200;-9.5"}, {"0", "0", "0;190;-9.5"}, {"270", "60", "-5;200;-9.5"}};
  // The approach lies 10 before the hole, against the drilling direction. Written 270 means 0
  // degrees, so X = -10; written 0 means 90 degrees, so Y = 200 - 10 = 190. An inclination of 60
  // shortens the distance in the plane to 10 * cos 60 = 5, while Z stays at -9.5.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Direction) + " " + c.Inclination);
    TRecordingSimulator sim;
    EXPECT_EQ(w->SimulateLine(sim, std::string("N30 BORINGHORSTART(1,1,0,200,-9.5,0,0,") +
                                       c.Direction + "," + c.Inclination + ",10,40)"),
              -1);
    // The trace exists only while a sequence is open: the start call sets it and the end call
    // clears it.
    ASSERT_NE(sim.Trace(), nullptr);
    EXPECT_EQ(w->SimulateLine(sim, "N40 BORINGHORDO(0,200,-9.5,30,3000,0)"), -1);
    EXPECT_EQ(w->SimulateLine(sim, "N50 BORINGHOREND(40)"), -1);
    EXPECT_EQ(sim.Trace(), nullptr);
    const std::string a = c.Approach;
    const std::string xy = a.substr(0, a.rfind(';'));
    const Lines_t want = {"ToolRot(" + TRecordingSimulator::N(w->NormaliseC(
                                           StrToFloat(c.Direction) + 90 +
                                           w->PlaceRecord().OffsetC)) +
                              ")",
                          "~MoveXY(" + xy + ",-1)",
                          "~MoveZ(-9.5,-1)",
                          "~Line(" + a + ",-1)",
                          // from the edge, the written position
                          "~Line(0;200;-9.5,-1)",
                          "~DrillHor(3000,30)",
                          "~Line(" + a + ",-1)",
                          "~MoveZ(40,-1)"};
    EXPECT_EQ(sim.Log, want);
  }
}

}  // namespace
}  // namespace w840d
}  // namespace kl
