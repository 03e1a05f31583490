/*
 * Compares the NC text of the 840D writers, TS840D and its base TBase840D, with expected lines,
 * call by call. Settings are placed first, then Make supplies the writer w and Begin opens a
 * program. Begin returns how many lines the program frame took, so Lines(n) holds just what the
 * later calls wrote, and Lines(n + 1) also skips the tool change. The last test goes the other way
 * and feeds lines to SimulateLine, with a recording simulator noting what they cause.
 */
#include "postproc/M_840D.h"

#include <gtest/gtest.h>

#include "machine/NC_Drill.h"
#include "machine/NC_Special.h"
#include "tests/postproc/W840DTestSupport.h"

namespace kl {
namespace w840d {
namespace {

using Lines_t = std::vector<std::string>;

// Numbers are rounded to three decimals and lose trailing zeros; what rounds to zero loses its
// sign too, so -0.0004 gives "0" while -0.0016 gives "-0.002".
TEST_F(Writer840D, NumbersHaveAtMostThreeDecimals) {
  Make();
  const struct {
    Extended V;
    const char* Text;
  } cases[] = {{-0.0004L, "0"}, {2.0005L, "2.001"},       {10, "10"},    {12.5L, "12.5"},
               {-3.0L, "-3"},   {1234.56789L, "1234.568"}, {0.001L, "0.001"}, {-0.0016L, "-0.002"}};
  for (const auto& c : cases) EXPECT_EQ(w->FormatNumber(c.V), c.Text) << static_cast<double>(c.V);
  // Parameters are counted from 1 and keep their blanks. A missing parameter and a line without
  // brackets both give an empty string.
  EXPECT_EQ(TBase840D::GetCycleParam(2, "N10 BORINGVER(1, 2.5,3)"), " 2.5");
  EXPECT_EQ(TBase840D::GetCycleParam(4, "N10 BORINGVER(1,2,3)"), "");
  EXPECT_EQ(TBase840D::GetCycleParam(1, "N10 G0 X1"), "");
  // The parser accepts blanks around a number, which is why GetCycleParam can leave them in; text
  // that is no number gives the default.
  EXPECT_EQ(w->ParseNumberDef(" 2.5 ", 7), 2.5L);
  EXPECT_EQ(w->ParseNumberDef("x", 7), 7);
  EXPECT_EQ(w->ParseNumber(""), 0);
}

TEST_F(Writer840D, BothNumbersSelectTheS840DWriter) {
  Make();
  for (const Integer n : {16, 18}) {
    const TMachineClass c = FindMachineClass(n);
    ASSERT_NE(c, nullptr) << n;
    EXPECT_EQ(c()->ClassName(), "TS840D");
  }
  EXPECT_EQ(FindMachineClass(17), nullptr);
  EXPECT_TRUE(w->CanSimulate());
  EXPECT_TRUE(w->CanHelix());
  EXPECT_EQ(w->DialectLimit(), 255);
  EXPECT_EQ(w->SafeZ(), 20);
  EXPECT_EQ(w->RapidSpeed(), 60);
}

// Header, pending frame after the init call, and a subprogram's end word;
// comment lines carry no block number.
TEST_F(Writer840D, ProgramFrameOfASubprogram) {
  Make();
  Begin("c:\\nc\\Platte1.spf");
  EXPECT_TRUE(w->IsSubprogram());
  w->EndProgram();
  EXPECT_EQ(Lines(), (Lines_t{"%_N_PLATTE1_MPF", ";$PATH=/_N_MPF_DIR/", "; c:\\nc\\Platte1.spf",
                              "; Kelmora test", "N10 INITPROG", "N20 SETOFFSET(1,0,0,19,20)",
                              "N30 G500", "N40 G0 X0 Y0 Z100", "N50 RET"}));
  EXPECT_EQ(UpperCase(ExtractFileName(w->OutputFileName())), "PLATTE1.SPF");
}

// MakeOutputName does more than build a name: it also settles whether the program is a subprogram,
// and with that the end word. The extension is compared without regard to case, and MPF is added
// only where there is none.
TEST_F(Writer840D, OutputNamesKeepTheirExtension) {
  Make();
  EXPECT_EQ(w->MakeOutputName("a\\P1"), "a\\P1.MPF");
  EXPECT_FALSE(w->IsSubprogram());
  EXPECT_EQ(w->GetEndWord(), "M30");
  EXPECT_EQ(w->MakeOutputName("P1.Spf"), "P1.Spf");
  EXPECT_TRUE(w->IsSubprogram());
  EXPECT_EQ(w->GetEndWord(), "RET");
}

// The program end retracts upwards to the safety height.
TEST_F(Writer840D, EndWithoutEndCycleRetractsUp) {
  Make();
  const std::size_t n = Begin();
  // The place has to be selected before the tool: speed and tool name in the change block belong
  // to the selected place.
  w->SelectPlace(11, 0);
  w->SelectTool(11, TVektor{100, 50, 30}, 0);
  w->SelectTool(11, TVektor{100, 50, 30}, 0);  // the same place again: nothing
  w->EndProgram();
  EXPECT_EQ(Lines(n), (Lines_t{"N30 CHANGETOOL(11,1,3,18000,0); Schaftfraeser 20 mm", "N40 G0 Z20",
                               "N50 G500", "N60 G0 X0 Y0 Z100", "N70 M30"}));
}

TEST_F(Writer840D, ToolChangeOfTheBaseWriter) {
  // The base writer has no cycle for the tool change and spells it out: retract to the Z of the
  // given point (30), T word with M6, then spindle start. Its frame has no INITPROG, and its end
  // no G500.
  Make(MachineClassOf<TBase840D>());
  const std::size_t n = Begin();
  EXPECT_EQ(Lines(), (Lines_t{"%_N_PLATTE1_MPF", ";$PATH=/_N_MPF_DIR/", "; Platte1",
                              "; Kelmora test", "N10 SETOFFSET(1,0,0,19,20)"}));
  w->SelectPlace(11, 0);
  w->SelectTool(11, TVektor{100, 50, 30}, 0);
  w->SelectPlace(11, 0);
  w->WriteEdgeChange(2, TVektor{1, 2, 3}, 0);
  w->EndProgram();
  EXPECT_EQ(Lines(n), (Lines_t{"N20 G0 Z30", "N30 T11 M6", "N40 S18000 M3",
                               "N50 D2 S18000; Schaftfraeser 20 mm", "N60 M30"}));
}

// An undefined C leaves the sixth parameter of the edge change empty.
TEST_F(Writer840D, EdgeChangeCycleLeavesAnUndefinedCEmpty) {
  // A name under CYCLES switches the cycle on, an empty value switches it off; it has to be set
  // before Make.
  Setting("CYCLES", "CHANGEEDGENR", "CHANGEEDGENR");
  Make();
  const std::size_t n = Begin();
  w->SelectPlace(11, 0);
  w->WriteEdgeChange(2, TVektor{10, 20, 30}, w->Undefined());
  w->WriteEdgeChange(3, TVektor{10, 20, 30}, 1.5L);
  EXPECT_EQ(Lines(n), (Lines_t{"N30 CHANGEEDGENR(2,18000,10,20,30,); Schaftfraeser 20 mm",
                               "N40 CHANGEEDGENR(3,18000,10,20,30,1.5); Schaftfraeser 20 mm"}));
}

// Rapid blocks position C absolutely with the place's offset; feed blocks
// under correction turn it incrementally, half a turn backwards under G41.
TEST_F(Writer840D, CWords) {
  Make();
  const std::size_t n = Begin();
  w->SelectPlace(11, 0);
  w->SelectTool(11, TVektor{100, 50, 30}, 0);
  const Extended u = w->Undefined();
  w->MoveRapid(-1, Pi / 2, u, 50, 100);
  // A first argument of 1 gives G41, -1 no correction word, and a feed of -1 no F word. C stands
  // at 90 degrees after the rapid, so a target of 180 is IC(90); the next block goes from 180 to 0
  // and gives IC(-180).
  w->WriteFeedBlock(1, -1, Pi, u, 60, u);
  w->WriteFeedBlock(-1, -1, 0, u, 70, u);
  w->WriteFeedBlock(-1, -1, 0, u, 70, u);  // nothing changes: no block
  EXPECT_EQ(Lines(n + 1), (Lines_t{"N40 G0 X100 Y50 C=AC(90)", "N50 G1 G41 Y60 C=IC(90)",
                                   "N60 G1 Y70 C=IC(-180)"}));
}

// A feed block after a rapid block repeats its F word; the next with the
// same feed leaves it out.
TEST_F(Writer840D, FeedWordAfterRapidBlocks) {
  Make();
  const std::size_t n = Begin();
  w->SelectPlace(11, 0);
  w->SelectTool(11, TVektor{100, 50, 30}, 0);
  // The expected F is worked out with the writer's own feed functions, so the test checks when the
  // word appears and does not depend on the feeds of the machine definition. The place must be
  // selected by then, as Speed depends on it.
  const std::string f = IntToStr(w->ScaledFeed(50, w->Feed(100, w->Speed()) * 1000));
  const Extended u = w->Undefined();
  w->WriteFeedBlock(-1, 50, u, u, 10, u);
  w->WriteFeedBlock(-1, 50, u, u, 20, u);
  w->MoveRapid(-1, u, 5, u, u);
  w->WriteFeedBlock(-1, 50, u, u, 30, u);
  EXPECT_EQ(Lines(n + 1), (Lines_t{"N40 G1 Y10 F" + f, "N50 G1 Y20", "N60 G0 Z5",
                                   "N70 G1 Y30 F" + f}));
}

// Spindles 1, 2 and 18 set bits 0 and 1 of the first word and bit 1 of the
// second; the same group twice is called once.
TEST_F(Writer840D, DrillGroupWords) {
  Make();
  const std::size_t n = Begin();
  // Each mask word holds 16 spindles, so spindle 18 is bit 1 of the second word, value 2. Spindles
  // 1 and 2 give 1 + 2 = 3 in the first.
  w->Definition()->GetPlace(3)->SpindleNr = 18;
  TPlaceSet places;
  places.set(1).set(2).set(3);
  w->SelectPlace(1, 0);
  w->WriteDrillGroupSelect(1, 1, true, 30, 50, 100, places);
  w->WriteDrillGroupSelect(1, 1, true, 30, 50, 100, places);
  EXPECT_EQ(Lines(n), (Lines_t{"N30 SETDRILLS(1,1,100,50,30,30,3,2); T 1 1 1"}));
  // A place without spindle number below the first drill has no index.
  w->Definition()->GetPlace(2)->SpindleNr = 0;
  TPlaceSet two;
  two.set(2);
  // With 5 as the first drill, place 2 would get an index below 0, which no mask bit can express;
  // the call throws instead.
  EXPECT_THROW(w->WriteDrillGroupSelect(1, 5, true, 30, 50, 100, two), Exception);
}

TEST_F(Writer840D, VerticalDrillingOnTheDrillHead) {
  Make();
  const std::size_t n = Begin();
  TNC_VB vb;
  vb.Init(TVektor{100, 50, 0}, 100, 10, 8, 0);
  vb.Face = 0;
  vb.Cycle = 0;
  // No SelectPlace is called here: the writer finds the place through the current tool position,
  // so one must be added and made current before writing.
  vb.AddToolPos(vb.NewToolPos(1, 1, TVektor{100, 50, 0}, TVektor{100, 50, 0}, 0, 1));
  vb.SetCurrentToolPos(vb.FirstToolPos());
  w->WriteVerticalDrilling(&vb);
  const std::string f = IntToStr(w->ScaledFeed(100, w->Feed(100, w->Speed()) * 1000));
  // The depth in BORINGVER counts from the plane 5 above the panel: 10 of hole and 5 of air make
  // 15.
  EXPECT_EQ(Lines(n), (Lines_t{"N30 SETFACE(0,0,0)", "N40 SETDRILLS(1,1,100,50,5,5,1); T 1",
                               "N50 BORINGVER(100,50,5,0,15," + f + ",0)"}));
}

// Without BORINGHOR the hole starts at the approach point and reaches its
// full depth beyond it.
TEST_F(Writer840D, HorizontalDrillingDefaultFormReachesTheDepth) {
  Setting("CYCLES", "BORINGHOR", "");
  Make();
  const std::size_t n = Begin();
  w->SelectPlace(11, 0);
  w->SelectTool(11, TVektor{0, 0, 30}, 0);
  w->ChangeFace(1);
  const std::string f = IntToStr(w->ScaledFeed(100, w->Feed(100, w->Speed()) * 1000));
  // The approach point is X-5 and the depth 20, so the feed block ends at X15, and the retract
  // returns to X-5.
  w->WriteHorizontalDrill(100, 0, 0, 0, 20, 10, -9.5L, 200, -15);
  EXPECT_EQ(Lines(n + 1), (Lines_t{"N40 SETFACE(1,2,1)", "N50 G0 X-5 Y200", "N60 G0 Z-9.5",
                                   "N70 G1 X15 F" + f, "N80 G0 X-5"}));
}

TEST_F(Writer840D, HorizontalDrillingCycle) {
  Make();
  const std::size_t n = Begin();
  TNC_HB hb;
  hb.Init(TVektor{0, 200, 0}, 100, 9.5L, 8, 0, 0, 30, 100, 0);
  hb.Face = 1;
  hb.AddToolPos(hb.NewToolPos(4, 7, TVektor{0, 200, 0}, TVektor{0, 200, 0}, 0, 4));
  hb.SetCurrentToolPos(hb.FirstToolPos());
  w->WriteHorizontalDrilling(&hb);
  const std::string f = IntToStr(w->ScaledFeed(100, w->Feed(100, w->Speed()) * 1000));
  // Again the 5 of air is added, 30 + 5 = 35. The mask 64 is bit 6, spindle 7.
  EXPECT_EQ(Lines(n), (Lines_t{"N30 SETFACE(1,0,0)", "N40 SETDRILLS(1,1,-5,200,-9.5,0,64); T 1",
                               "N50 BORINGHOR(-5,200,-9.5,0,0,0,35," + f + ",0)", "N60 G0 Z0"}));
}

TEST_F(Writer840D, RawTextTakesThePosition) {
  Make();
  const std::size_t n = Begin();
  TStringList text;
  text.Add("  G0 X%x Y%Y ");
  text.Add("G1 Z%Z");
  // Placeholders work in either case, and Z changes its sign: 5 becomes Z-5. Lines are trimmed and
  // get no block number.
  TNC_Txt t(TVektor{100, 50, 5}, &text);
  w->WriteText(&t);
  EXPECT_EQ(Lines(n), (Lines_t{"G0 X100 Y50", "G1 Z-5"}));
}

TEST_F(Writer840D, MainProgramSections) {
  Setting("Global", "MainProgDef", "MAIN.DEF");
  Make();
  // Read again once the file is there, as after a reload.
  WriteBytes(conf_ / "MAIN.DEF", "A\r\n-\r\nB\r\n\r\nC\r\n-- x\r\nD\r\n");
  // The writer keeps the sections it loaded with the settings, so a file created after Make has no
  // effect until ReadSettings runs again.
  TStringList none;
  w->AddStopLines(none, 0);
  EXPECT_EQ(none.Count(), 0);
  w->ReadSettings();
  // A line that starts with a dash ends a section, whatever follows the dash. Empty lines inside a
  // section are kept, and a section past the last one is empty.
  const Lines_t expected[4] = {{"A"}, {"B", "", "C"}, {"D"}, {}};
  for (Integer s = 0; s < 4; ++s) {
    TStringList l;
    w->AddStopLines(l, s);
    Lines_t got;
    for (Integer i = 0; i < l.Count(); ++i) got.push_back(l[i]);
    EXPECT_EQ(got, expected[s]) << s;
  }
}

// A milling path on face 0: change point, approach with correction, a
// feed move, an arc and the retract.
TEST_F(Writer840D, MillingPathOnTheTopFace) {
  Make();
  const std::size_t n = Begin();
  const Extended u = w->Undefined();
  TPlaceSet places;
  places.set(11);
  w->SetFace(0);
  w->SelectPlace(11, 0);
  w->SetUseZFeed(true);
  const Integer fz = w->ScaledFeed(100, w->Feed(100, w->Speed()) * 1000);
  // The switch must be off again before f is computed and before the path starts, or the cutting
  // moves would take the Z feed as well.
  w->SetUseZFeed(false);
  const Integer f = w->ScaledFeed(100, w->Feed(100, w->Speed()) * 1000);
  // The control builds up the tool correction over a movement in the plane. The rapid therefore
  // ends 0.01 beside the start point, and the G41 block travels the rest.
  w->WriteApproach(100, 1, 100, 50, 0, u, 5, 0, 11, places);
  w->WriteLinearMove(-1, 100, 200, 50, 5, u);
  w->WritePathMove(false, 0, 200, 150, 5, u, 200, 100, 5, -1, 100, 0);
  w->WriteRetract(2, 0, 200, 150, 0);
  // S 0, T 5 (the tool's), L 0; H = max(0, 0) is L, so L + 2; P.Z = max(H, T).
  EXPECT_EQ(Lines(n), (Lines_t{"N30 CHANGETOOL(11,1,3,18000,0); Schaftfraeser 20 mm",
                               "N40 SETFACE(0,2,1)", "N50 G0 X100.01 Y50.01", "N60 G0 Z5",
                               "N70 G0 G41 X100 Y50", "N80 G1 Z-5 F" + IntToStr(fz),
                               "N90 G1 X200" + (f == fz ? std::string() : " F" + IntToStr(f)),
                               "N100 G3 X200 Y150 I0 J50", "N110 G0 Z5", "N120 G0 G40",
                               "N130 RESTOREOFFSET"}));
}

// Classification of the base writer's lines.
TEST_F(Writer840D, BaseClassification) {
  Make(MachineClassOf<TBase840D>());
  TRecordingSimulator sim;
  const struct {
    const char* Line;
    Integer Code;
  } cases[] = {{"; comment", -1},           {"%_N_X_MPF", -1},       {"", -1},
               {"N10 STOPTOOLS", -1},       {"N20 TOOLROT(45,1)", -1}, {"N30 SETFACE(2,1,1)", -1},
               {"N40 RESTOREOFFSET", -1},   {"N50 M30", -1},         {"N60 G1 X10 Y20", 0}};
  // A result of -1 means the classifier has dealt with the line itself, 0 leaves it to the caller
  // as an ordinary G1. The order of the lines matters, since the face set by SETFACE stays in the
  // writer and in the simulator.
  for (const auto& c : cases) EXPECT_EQ(w->SimulateLine(sim, c.Line), c.Code) << c.Line;
  EXPECT_EQ(sim.Log, (Lines_t{"MoveZ(20,-1)", "ToolRot(45)", "ToolRot(90)"}));
  EXPECT_EQ(w->Face(), 2);
  EXPECT_EQ(sim.Face(), 2);
}

}  // namespace
}  // namespace w840d
}  // namespace kl
