/*
 * Checks how pockets and grooves become machine calls, by running the objects against a recording
 * writer and comparing the recorded text. The pass counter is tested by itself first, then
 * rectangle, circle and groove, then the tool search, the record builder and a whole job. The
 * fixtures follow one path: geometry goes in through Init, a tool is described on the writer, and
 * SelectTool or WriteTo turns both into new coordinates or recorded calls. Objects that are
 * written or have a tool selected need a current tool position beforehand; the direct check
 * methods read only the writer's current place data. Expected coordinates are mostly worked out by
 * hand from tool diameter and pocket size.
 */
#include "machine/NC_Pocket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "machine/Loadbase.h"
#include "machine/NC_Data.h"
#include "tests/machine/NcTestKinds.h"
#include "tests/machine/NcTestSupport.h"
#include "tests/support/TestWriter.h"

namespace kl {
namespace {

// Z may be left out, which puts a point on the surface of face 0, where the depth grows with
// positive Z.
TVektor V(Extended X, Extended Y, Extended Z = 0) { return TVektor{X, Y, Z}; }
// Expected numbers go through the same formatter as the recorded ones, so a computed value such as
// 50 * cos(0.14) is rounded alike on both sides and the strings can be compared exactly.
std::string N(Extended X) { return TTestWriter::Arg(X); }

// A recording writer whose every place carries the same tool.
class TToolWriter : public TTestWriter {
public:
  // Tool kind 1 is the cutter; tests that want a saw set Tooltype to 2, and the diameter is left
  // for the test to fill in.
  TToolWriter() {
    Tool.Tooltype = 1;
    Tool.Type = 1;
  }
  TPlaceRecord Tool;

  // The tool is copied when a place is selected, so a test must finish filling Tool before it
  // calls SelectTool or WriteTo. Just the place number differs between places. Checks that are
  // called directly, without selecting a place, need SetPlaceData instead.
  void SelectPlace(Integer Place, Integer Face) override {
    TTestWriter::SelectPlace(Place, Face);
    TPlaceRecord r = Tool;
    r.PlaceNr = Place;
    SetPlaceData(r);
  }

  // The moves of the path and the end of the object.
  std::vector<std::string> Moves() const {
    // Keeps the recorded order and drops other calls, such as SetAngle or WriteCompound. Since
    // rfind with position 0 matches at the start only, and no prefix begins another, a call is
    // taken at most once.
    std::vector<std::string> r;
    for (const std::string& c : Calls)
      for (const char* k : {"WriteApproach(", "WriteLinearMove(", "WritePathMove(",
                            "WriteEndOfObject("})
        if (c.rfind(k, 0) == 0) r.push_back(c);
    return r;
  }
};

// Gives the object place 3 as its current tool position.
void GivePlace(TNC_Obj& Obj, Integer Place = 3) {
  // The raw pointer has to be taken before the move, because the unique pointer is empty
  // afterwards. The object owns the position from then on, and the raw pointer only marks it as
  // the current one.
  auto pos = Obj.NewToolPos(1, Place, NullVektor, NullVektor, 0, 1);
  TToolPos* raw = pos.get();
  Obj.AddToolPos(std::move(pos));
  Obj.SetCurrentToolPos(raw);
}

// Text of a straight move to X, Y, Z. The closing 0 is the same in all the expectations built
// here, so a move that differs there fails the comparison.
std::string Lin(Integer Corr, Integer Feed, Extended X, Extended Y, Extended Z) {
  return "WriteLinearMove(" + std::to_string(Corr) + "," + std::to_string(Feed) + "," + N(X) +
         "," + N(Y) + "," + N(Z) + ",0)";
}
// Text of an arc, with the end point before the centre and no start point: that is wherever the
// move before it ended. Arc(false, 0, 50, 6, 0, 44, 6, 40) after a stop at (6, 44) is therefore a
// counter-clockwise quarter of radius 6.
std::string Arc(bool CW, Extended X, Extended Y, Extended Z, Extended MX, Extended MY,
                Extended MZ, Integer Feed, Integer Face = 0) {
  return std::string("WritePathMove(") + (CW ? "1" : "0") + ",0," + N(X) + "," + N(Y) + "," +
         N(Z) + ",0," + N(MX) + "," + N(MY) + "," + N(MZ) + ",-1," + std::to_string(Feed) + "," +
         std::to_string(Face) + ")";
}
// Text of the approach. The 3 and {3} at its end match the place GivePlace hands out by default,
// so a test that gave another place could not use this helper.
std::string App(Integer Feed, Integer Corr, Extended X, Extended Y, Extended Z, Extended Depth) {
  return "WriteApproach(" + std::to_string(Feed) + "," + std::to_string(Corr) + "," + N(X) + "," +
         N(Y) + "," + N(Z) + ",0," + N(Depth) + ",0,3,{3})";
}
// Text of the end of an object. The pocket tests expect the pocket's centre on the surface here,
// not the last tool position: the slot below stops at depth 10 and still ends with (0, 0, 0).
std::string EndAt(Extended X, Extended Y, Extended Z) {
  return "WriteEndOfObject(1,0," + N(X) + "," + N(Y) + "," + N(Z) + ")";
}

// ------------------------------------------------------------ depth passes

std::vector<std::string> Depths(const TPocketPasses& P) {
  // Next keeps no running depth of its own, so the caller feeds the last result back in, starting
  // at 0. Running exactly Count times also checks that count and steps agree: with a count too
  // small the list would stop short of the total.
  std::vector<std::string> r;
  Extended d = 0;
  for (Int64 k = 0; k < P.Count; ++k) r.push_back(N(d = P.Next(d)));
  return r;
}

TEST(PocketPasses, StepsFromCountToolAndItem) {
  struct Case {
    Extended Total;
    Integer Count;
    Extended Delta, Tool;
    std::vector<std::string> Expected;
  };
  // With total 10 and a tool step of 4 the passes reach 4 and 8, and the third is cut off at 10
  // instead of going to 12. A count divides the depth evenly instead, 10 / 3 giving 3.333, and the
  // last pass lands on the total itself.
  const Case cases[] = {
      {10, 3, 0, 0, {"3.333", "6.667", "10"}},
      {10, 0, 0, 4, {"4", "8", "10"}},
      {10, 0, 0, 5, {"5", "10"}},  // 5 * 2 is not short of 10
      {10, 0, 0, 0, {"10"}},       // no step anywhere: one pass
      {10, 0, 3, 0, {"3", "6", "9", "10"}},
      {10, 0, 3, 4, {"3", "6", "9", "10"}},  // the smaller step wins
      {10, 0, 6, 4, {"4", "8", "10"}},
      {10, 0, 0, 25, {"10"}},  // a step deeper than the pocket: one pass
      {10, 2, 0, 4, {"5", "10"}},  // the count beats the tool's step
  };
  for (const Case& c : cases)
    EXPECT_EQ(Depths(PocketPasses(c.Total, c.Count, c.Delta, c.Tool)), c.Expected)
        << c.Total << " " << c.Count << " " << N(c.Delta) << " " << N(c.Tool);
}

// An infeed count, an infeed depth or a tool step that asks for more than
// 65535 passes counts none; 65535 passes are still counted.
TEST(PocketPasses, MoreThanTheLimitAreNotCounted) {
  struct Case {
    const char* Name;
    Extended Total;
    Integer Count;
    Extended Delta, Tool;
    bool Countable;
    Int64 Passes;
  };
  // A refused request has both Countable false and Count 0. The tiny steps matter because 10 /
  // 1e-300 is about 1e301, far beyond what a 64-bit count can hold, so the limit has to be applied
  // before the quotient becomes an integer. A step pointing away from the depth counts as no step
  // and gives one pass, however small it is.
  const Case cases[] = {
      {"count at the limit", 10, 65535, 0, 0, true, 65535},
      {"count beyond it", 10, 65536, 0, 0, false, 0},
      {"count of the largest integer", 10, 2147483647, 0, 0, false, 0},
      {"item step at the limit", 65535, 0, 1, 0, true, 65535},
      {"item step beyond it", 65536, 0, 1, 0, false, 0},
      {"tiny item step", 10, 0, 1e-300L, 4, false, 0},
      {"tiny tool step", 10, 0, 0, 1e-300L, false, 0},
      {"far depth", 1e15L, 0, 0, 4, false, 0},
      {"step against the depth", 10, 0, -1e-300L, 0, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TPocketPasses p = PocketPasses(c.Total, c.Count, c.Delta, c.Tool);
    // Both fields are compared, since a count of 0 alone would not show whether the request was
    // refused.
    EXPECT_EQ(p.Countable, c.Countable);
    EXPECT_EQ(p.Count, c.Passes);
  }
}

// ------------------------------------------------------ rectangular pocket

class RectPocket : public ::testing::Test {
protected:
  // A rectangle about Centre; corners in ring order.
  void Make(const TVektor& Centre, Extended W, Extended H, Extended Depth) {
    // Corner 1 is the one at +X, +Y and the others follow counter-clockwise. The 40 is the feed
    // that shows up in every expected move of this fixture.
    rt_.Init(Centre, AddVektor(Centre, V(W / 2, H / 2)), AddVektor(Centre, V(-W / 2, H / 2)),
             AddVektor(Centre, V(-W / 2, -H / 2)), AddVektor(Centre, V(W / 2, -H / 2)), Depth, 40,
             1);
    // Centre, Width and Height are set beside the corners and must describe the same rectangle,
    // because the tests read both forms.
    rt_.Centre = Centre;
    rt_.Width = W;
    rt_.Height = H;
    rt_.SetFace(0);
    GivePlace(rt_);
  }
  TToolWriter w_;
  TNC_RT rt_;
};

// Height and tool diameter are both 20, so no room is left across the slot and the tool only runs
// along X, to 50 - 10 = 40 on either side. It sinks while moving from the centre to -40. The
// second pass starts where the first ended, at +40, and runs the other way; a last move returns to
// the centre at full depth.
TEST_F(RectPocket, ASlotAsWideAsTheToolGoesBackAndForth) {
  w_.Tool.Diameter = 20;
  Make(V(0, 0), 100, 20, 10);
  rt_.DeltaCount = 2;
  rt_.WriteTo(&w_);
  EXPECT_EQ(w_.Moves(), (std::vector<std::string>{
                            App(40, 0, 0, 0, 0, 0),
                            Lin(-1, 40, 0, 0, 0),
                            Lin(-1, 40, -40, 0, 5),
                            Lin(-1, 40, 40, 0, 5),
                            Lin(-1, 40, 40, 0, 10),
                            Lin(-1, 40, -40, 0, 10),
                            Lin(-1, 40, 0, 0, 10),
                            EndAt(0, 0, 0),
                        }));
}

// Here the height of 100 is the longer side, so the slot runs along Y: 300 - 40 = 260 to 300 + 40
// = 340, with X staying at 500. The centre's Z of 2 is the surface, which puts the bottom at 2 +
// 10 = 12.
TEST_F(RectPocket, TheLongerSideIsTheLocalXAxis) {
  w_.Tool.Diameter = 20;
  Make(V(500, 300, 2), 20, 100, 10);
  rt_.WriteTo(&w_);
  const std::vector<std::string> m = w_.Moves();
  ASSERT_EQ(m.size(), 6u);
  EXPECT_EQ(m[0], App(40, 0, 500, 300, 2, 0));
  EXPECT_EQ(m[2], Lin(-1, 40, 500, 260, 12));
  EXPECT_EQ(m[3], Lin(-1, 40, 500, 340, 12));
  EXPECT_EQ(m[5], EndAt(500, 300, 2));
}

// The approach stands at full depth at (6, 44), and a quarter circle of radius 6 about (0, 44)
// meets the upper side tangentially at (0, 50). The outline then runs counter-clockwise and ends 2
// beyond its start, at X = -2, so that the joint is cut twice, before a mirrored quarter leaves
// the wall. Points lie on the contour itself, as the correction side 1 in the approach accounts
// for the tool radius.
TEST_F(RectPocket, OutlineWithRoundCornersAndLeadInAndOut) {
  w_.Tool.Diameter = 10;
  Make(V(0, 0), 200, 100, 6);
  rt_.Radius = 20;
  rt_.WriteTo(&w_);
  EXPECT_EQ(w_.Moves(), (std::vector<std::string>{
                            App(40, 1, 6, 44, 0, 6),
                            Arc(false, 0, 50, 6, 0, 44, 6, 40),
                            Lin(-1, 40, -80, 50, 6),
                            Arc(false, -100, 30, 6, -80, 30, 6, 40),
                            Lin(-1, 40, -100, -30, 6),
                            Arc(false, -80, -50, 6, -80, -30, 6, 40),
                            Lin(-1, 40, 80, -50, 6),
                            Arc(false, 100, -30, 6, 80, -30, 6, 40),
                            Lin(-1, 40, 100, 30, 6),
                            Arc(false, 80, 50, 6, 80, 30, 6, 40),
                            Lin(-1, 40, -2, 50, 6),
                            Arc(false, -8, 44, 6, -2, 44, 6, 40),
                            EndAt(0, 0, 0),
                        }));
}

// Going clockwise changes the sign of X in lead-in and overlap, and the correction side from 1 to
// 2. The corner radius equals the tool radius of 5, so no corner arcs are written and the four
// corners are plain line ends. That leaves nine moves: approach, lead-in, four corners, overlap,
// lead-out and end.
TEST_F(RectPocket, ClockwiseOutlineIsMirroredAndSharpCornersWithASmallRadius) {
  w_.Tool.Diameter = 10;
  Make(V(0, 0), 200, 100, 6);
  rt_.Radius = 5;  // not larger than the tool radius
  rt_.Clockwise = 1;
  rt_.WriteTo(&w_);
  const std::vector<std::string> m = w_.Moves();
  ASSERT_EQ(m.size(), 9u);
  EXPECT_EQ(m[0], App(40, 2, -6, 44, 0, 6));
  EXPECT_EQ(m[1], Arc(true, 0, 50, 6, 0, 44, 6, 40));
  EXPECT_EQ(m[2], Lin(-1, 40, 100, 50, 6));
  EXPECT_EQ(m[3], Lin(-1, 40, 100, -50, 6));
  EXPECT_EQ(m[6], Lin(-1, 40, 2, 50, 6));
}

TEST_F(RectPocket, OutlinePassesRampDownOnAQuarterCircle) {
  w_.Tool.Diameter = 10;
  Make(V(0, 0), 200, 100, 10);
  rt_.DeltaCount = 2;
  rt_.WriteTo(&w_);
  const std::vector<std::string> m = w_.Moves();
  // Lead-in, outline, overlap; ramp, back to the side, outline, overlap;
  // lead-out and end.
  ASSERT_EQ(m.size(), 17u);
  // From the overlap point (-2, 50) the ramp turns half round (-2, 44), away from the wall to (-2,
  // 38), while sinking from 5 to 10. The line to X = 0 makes up for the overlap of 2, so the
  // second half circle reaches the wall at (0, 50), the same start point as in the first pass.
  EXPECT_EQ(m[6], Lin(-1, 40, -2, 50, 5));
  EXPECT_EQ(m[7], Arc(false, -2, 38, 10, -2, 44, 10, 40));
  EXPECT_EQ(m[8], Lin(-1, 40, 0, 38, 10));
  EXPECT_EQ(m[9], Arc(false, 0, 50, 10, 0, 44, 10, 40));
  EXPECT_EQ(m[14], Lin(-1, 40, -2, 50, 10));
  EXPECT_EQ(m[15], Arc(false, -8, 44, 10, -2, 44, 10, 40));
}

// The rings keep the pocket's excess length: half sizes differ by 50 - 30 = 20 in every ring. The
// first lies at 20 + 9.25 = 29.25 and the next at 36.25 by 16.25. Two more steps of 7 would give
// 50.25, so the last ring is held at the outline, 50 by 30.
TEST_F(RectPocket, RingsGrowToTheOutline) {
  w_.Tool.Diameter = 10;
  Make(V(0, 0), 100, 60, 8);
  rt_.Pocket = 1;
  rt_.WriteTo(&w_);
  const std::vector<std::string> m = w_.Moves();
  // Guards the indexes counted back from the end below; with fewer moves they would run out of the
  // vector.
  ASSERT_GE(m.size(), 6u);
  EXPECT_EQ(m[0], App(40, 0, 0, 0, 0, 0));
  EXPECT_EQ(m[1], Lin(1, 40, 29.25, 0, 8));  // first ring at (A + D) / 2 beyond the core
  // Three more rings 7 apart, the last one on the outline.
  EXPECT_NE(std::find(m.begin(), m.end(), Lin(-1, 40, 36.25, 16.25, 8)), m.end());
  EXPECT_NE(std::find(m.begin(), m.end(), Lin(-1, 40, -50, -30, 8)), m.end());
  EXPECT_EQ(m[m.size() - 4], Lin(-1, 40, 50, -30, 8));
  // Lead-out along the side, then off the wall.
  EXPECT_EQ(m[m.size() - 3], Lin(-1, 40, 50, -14.5, 8));
  EXPECT_EQ(m[m.size() - 2], Lin(0, 40, 45, -14.5, 8));
  EXPECT_EQ(m.back(), EndAt(0, 0, 0));
}

// With this tool the first ring would lie 9.25 from the middle line, as in the test above, but
// half the height is only 7.5. The outline therefore serves as the only ring. It starts and ends
// in the middle of the right side, at (15, 0), and is left by the tool radius to X = 10.
TEST_F(RectPocket, APocketWhoseFirstRingIsTheOutlineIsMilledAlongIt) {
  w_.Tool.Diameter = 10;
  Make(V(0, 0), 30, 15, 5);
  rt_.Pocket = 1;
  rt_.WriteTo(&w_);
  EXPECT_EQ(w_.Moves(), (std::vector<std::string>{
                            App(40, 0, 0, 0, 0, 0),
                            Lin(1, 40, 15, 0, 5),
                            Lin(-1, 40, 15, 7.5, 5),
                            Lin(-1, 40, -15, 7.5, 5),
                            Lin(-1, 40, -15, -7.5, 5),
                            Lin(-1, 40, 15, -7.5, 5),
                            Lin(-1, 40, 15, 0, 5),
                            Lin(0, 40, 10, 0, 5),
                            EndAt(0, 0, 0),
                        }));
}

// Without correction by the machine the object itself moves inwards by the tool radius of 5 on
// each side, so corner (100, 70) becomes (95, 65) and the width 100 becomes 90. With correction
// the size must stay, or the radius would be taken off twice.
TEST_F(RectPocket, ToolSelectionShrinksWithoutMachineCorrection) {
  w_.Tool.Diameter = 10;
  Make(V(50, 50), 100, 40, 5);
  rt_.SelectTool(&w_);
  EXPECT_EQ(TTestWriter::Arg(rt_.Corner1), "(95;65;0)");
  EXPECT_EQ(TTestWriter::Arg(rt_.Corner3), "(5;35;0)");
  EXPECT_EQ(N(rt_.Width), "90");
  EXPECT_EQ(N(rt_.Height), "30");
  TNC_RT kept;
  kept.Width = 100;
  GivePlace(kept);
  w_.SetUseCorrection(true);
  kept.SelectTool(&w_);
  EXPECT_EQ(N(kept.Width), "100");
}

TEST_F(RectPocket, ToolTests) {
  Make(V(0, 0), 100, 40, 5);
  rt_.Radius = 10;
  struct Case {
    Integer Kind;
    Extended D, Wear;
    bool Ok;
  };
  // The limit is the shorter side, 40, compared with the diameter after wear: 41 is refused, while
  // 41 worn by 2 counts as 39 and fits.
  const Case cases[] = {
      {1, 40, 0, true},   {1, 41, 0, false},  // wider than the shorter side
      {1, 41, 2, true},                      // worn down to 39
      {0, 10, 0, false},                     // drills never
      {2, 10, 0, false},
  };
  for (const Case& c : cases) {
    TPlaceRecord r;
    r.Tooltype = c.Kind;
    r.Diameter = c.D;
    r.WearDiameter = c.Wear;
    w_.SetPlaceData(r);
    EXPECT_EQ(rt_.CheckDiameter(&w_), c.Ok) << c.Kind << " " << N(c.D);
  }
  // Half the shorter side is 20, so a corner radius of 21 cannot be formed. The tool of 10 below
  // would pass the width test, which leaves the corner radius as the reason for the refusal.
  rt_.Radius = 21;  // a corner radius beyond half the shorter side
  TPlaceRecord r;
  r.Tooltype = 1;
  r.Diameter = 10;
  w_.SetPlaceData(r);
  EXPECT_FALSE(rt_.CheckDiameter(&w_));
  Integer score = 0;
  EXPECT_TRUE(rt_.CheckToolKind(1, score));
  EXPECT_FALSE(rt_.CheckToolKind(0, score));
}

// The box spans the surface at Z = 1 to the bottom at 1 + 5 = 6, and no work piece is needed to
// prepare it. A translation has to carry centre and corners together, since the two forms of the
// rectangle must keep agreeing.
TEST_F(RectPocket, BoxAndTranslation) {
  Make(V(50, 50, 1), 100, 40, 5);
  rt_.Prepare(nullptr);
  EXPECT_EQ(TTestWriter::Arg(rt_.BoxMin), "(0;30;1)");
  EXPECT_EQ(TTestWriter::Arg(rt_.BoxMax), "(100;70;6)");
  rt_.Translate(V(10, 0, 0));
  EXPECT_EQ(TTestWriter::Arg(rt_.Centre), "(60;50;1)");
  EXPECT_EQ(TTestWriter::Arg(rt_.Corner2), "(10;70;1)");
}

// --------------------------------------------------------- circular pocket

class CirclePocket : public ::testing::Test {
protected:
  // The two feeds differ on purpose: arcs are expected with 30 and straight moves with 50, so a
  // mix-up shows in the strings.
  void Make(const TVektor& P, Extended R, Extended Depth, Integer Face = 0) {
    kt_.Init(P, 30, Depth, R, 50, 1);
    kt_.SetFace(Face);
    GivePlace(kt_);
  }
  TToolWriter w_;
  TNC_KT kt_;
};

// Radius 10 and tool radius 10 leave no sideways travel. Each pass goes straight down at the
// centre and returns to the surface before the next, deeper one.
TEST_F(CirclePocket, APocketAsWideAsTheToolIsPlunged) {
  w_.Tool.Diameter = 20;
  Make(V(100, 50, 0), 10, 10);
  kt_.DeltaCount = 2;
  kt_.WriteTo(&w_);
  EXPECT_EQ(w_.Moves(), (std::vector<std::string>{
                            App(50, 0, 100, 50, 0, 0),
                            Lin(-1, 50, 100, 50, 5),
                            Lin(-1, 50, 100, 50, 0),
                            Lin(-1, 50, 100, 50, 10),
                            Lin(-1, 50, 100, 50, 0),
                            EndAt(100, 50, 0),
                        }));
}

// On face 1 the pocket's depth of 5 is added to X instead of Z, so the bottom lies at (5, 50, 10).
// Four moves are one plunge: approach, down, up and end.
TEST_F(CirclePocket, LocalPointsTurnWithTheFace) {
  w_.Tool.Diameter = 20;
  Make(V(0, 50, 10), 10, 5, 1);
  kt_.WriteTo(&w_);
  const std::vector<std::string> m = w_.Moves();
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[1], Lin(-1, 50, 5, 50, 10));  // the depth runs along X on face 1
}

TEST_F(CirclePocket, OutlineRingWithLeadIn) {
  w_.Tool.Diameter = 10;
  Make(V(0, 0), 50, 4);
  kt_.WriteTo(&w_);
  // The overlap is 2 beyond the tool radius of 5, measured along the wall: (5 + 2) / 50 = 0.14
  // radians past the start point.
  const Extended g = 0.14L;  // (s + 2) / R, counter-clockwise
  // O is the end of the overlap on the wall. M lies on the same ray 5.1 further in, just over the
  // tool radius, so the straight lead-out clears the wall. The lead-in is a half circle from 39 to
  // 50 about 44.5, and the full ring is written as two arcs because an arc carries only its end
  // and centre.
  const TVektor O{50 * std::cos(g), 50 * std::sin(g)}, M{44.9L * std::cos(g), 44.9L * std::sin(g)};
  EXPECT_EQ(w_.Moves(), (std::vector<std::string>{
                            App(50, 1, 39, 0, 0, 4),
                            Arc(false, 50, 0, 4, 44.5, 0, 4, 30),
                            Arc(false, -50, 0, 4, 0, 0, 4, 30),
                            Arc(false, O.x, O.y, 4, 0, 0, 4, 30),
                            Lin(0, 50, M.x, M.y, 4),
                            EndAt(0, 0, 0),
                        }));
}

TEST_F(CirclePocket, OutlinePassesDescendOnTheRampCircle) {
  w_.Tool.Diameter = 10;
  Make(V(0, 0), 50, 10);
  kt_.DeltaCount = 2;
  kt_.Clockwise = 1;
  kt_.WriteTo(&w_);
  const Extended g = -0.14L;
  auto at = [&](Extended R) { return TVektor{R * std::cos(g), R * std::sin(g)}; };
  const TVektor O = at(50), M = at(44.5), I = at(39);  // ramp radius C / 2 = 5.5
  EXPECT_EQ(w_.Moves(), (std::vector<std::string>{
                            App(50, 2, 39, 0, 0, 5),
                            Arc(true, 50, 0, 5, 44.5, 0, 5, 30),
                            Arc(true, -50, 0, 5, 0, 0, 5, 30),
                            Arc(true, O.x, O.y, 5, 0, 0, 5, 30),
                            Arc(true, I.x, I.y, 10, M.x, M.y, 10, 30),
                            Arc(true, O.x, O.y, 10, M.x, M.y, 10, 30),
                            Arc(true, I.x, I.y, 10, M.x, M.y, 10, 30),
                            Arc(true, O.x, O.y, 10, M.x, M.y, 10, 30),
                            Arc(true, -50, 0, 10, 0, 0, 10, 30),
                            Arc(true, O.x, O.y, 10, 0, 0, 10, 30),
                            Lin(0, 50, M.x, M.y, 10),
                            EndAt(0, 0, 0),
                        }));
}

// Although Pocket is not set, a radius of 15 against a tool radius of 10 makes the tool clear the
// whole area. The approach is at the surface at (-10, 0), and a half circle about X = (-10 + 15) /
// 2 = 2.5 sinks to 3 on its way to the wall.
TEST_F(CirclePocket, ASmallOutlineIsClearedWithRings) {
  w_.Tool.Diameter = 20;
  Make(V(0, 0), 15, 3);  // not larger than twice the tool radius
  kt_.WriteTo(&w_);
  const std::vector<std::string> m = w_.Moves();
  ASSERT_EQ(m.size(), 7u);
  EXPECT_EQ(m[0], App(50, 1, -10, 0, 0, 0));
  EXPECT_EQ(m[1], Arc(false, 15, 0, 3, 2.5, 0, 3, 30));
  EXPECT_EQ(m[2], Arc(false, -15, 0, 3, 0, 0, 3, 30));
  EXPECT_EQ(m[3], Arc(false, 15, 0, 3, 0, 0, 3, 30));
  // The last arc rises to the surface.
  EXPECT_NE(m[5].find("WritePathMove(0,0,10,0,0,0,"), std::string::npos) << m[5];
}

// A step-over of 0.9 * 10 = 9 would need 40.5 / 9 = 4.5 rings from 9.5 out to 50, so five are cut
// and the real step is 8.1. Growing goes by half circles whose centre is shifted by half a step,
// -4.05: the first runs from 9.5 to -17.6, the last from 41.9 to -50.
TEST_F(CirclePocket, RingStepOverDefaultsToNineTenthsOfTheDiameter) {
  w_.Tool.Diameter = 10;
  Make(V(0, 0), 50, 3);
  kt_.Pocket = 1;
  kt_.WriteTo(&w_);
  const std::vector<std::string> m = w_.Moves();
  // t = 9.5; five rings of (50 - 9.5) / 5 = 8.1.
  EXPECT_NE(std::find(m.begin(), m.end(), Arc(false, -17.6, 0, 3, -4.05, 0, 3, 30)), m.end());
  EXPECT_NE(std::find(m.begin(), m.end(), Arc(false, -50, 0, 3, -4.05, 0, 3, 30)), m.end());
  EXPECT_EQ(m.back(), EndAt(0, 0, 0));
}

TEST_F(CirclePocket, LaterPassesReenterTangentially) {
  w_.Tool.Diameter = 20;
  Make(V(0, 0), 15, 6);
  kt_.DeltaCount = 2;
  kt_.WriteTo(&w_);
  const std::vector<std::string> m = w_.Moves();
  ASSERT_EQ(m.size(), 11u);
  // The arc into the second pass ends at (t, 0) with its centre on the X axis.
  EXPECT_EQ(m[5].rfind("WritePathMove(0,0,15,0,6,0,", 0), 0u) << m[5];
  EXPECT_NE(m[5].find(",0,6,-1,30,0)"), std::string::npos) << m[5];
}

// The pocket is reduced by the tool radius to 50 - 5 = 45 and the approach carries correction 0.
// The lead-in still spans 11, hence the start at 45 - 11 = 34.
TEST_F(CirclePocket, UsePocketCorrectReducesTheRadiusAndCorrectsNothing) {
  w_.Tool.Diameter = 10;
  w_.SetUsePocketCorrect(true);
  Make(V(0, 0), 50, 4);
  kt_.WriteTo(&w_);
  const std::vector<std::string> m = w_.Moves();
  ASSERT_EQ(m.size(), 6u);
  EXPECT_EQ(m[0], App(50, 0, 34, 0, 0, 4));  // Rp 45, lead-in 11
  EXPECT_EQ(m[2], Arc(false, -45, 0, 4, 0, 0, 4, 30));
}

TEST_F(CirclePocket, ToolTests) {
  Make(V(0, 0), 15, 5);
  kt_.Diameter = 20;
  struct Case {
    Integer Kind;
    Extended D, Wear;
    bool Ok;
  };
  // The pocket is 30 wide. A drill must fill it exactly, so even the requested diameter of 20 is
  // refused for kind 0, while a cutter may have any listed size up to 30 after wear.
  const Case cases[] = {
      {0, 30, 0, true},   {0, 20, 0, false},  // a drill only with the pocket's diameter
      {1, 20, 0, true},   {1, 30, 0, true},   {1, 31, 0, false},
      {1, 31, 2, true},   {3, 20, 0, false},
  };
  for (const Case& c : cases) {
    TPlaceRecord r;
    r.Tooltype = c.Kind;
    r.Diameter = c.D;
    r.WearDiameter = c.Wear;
    w_.SetPlaceData(r);
    EXPECT_EQ(kt_.CheckDiameter(&w_), c.Ok) << c.Kind << " " << N(c.D);
  }
  kt_.ToolType = 0;  // any tool: only the diameter asked for
  TPlaceRecord r;
  r.Tooltype = 1;
  r.Diameter = 12;
  w_.SetPlaceData(r);
  EXPECT_FALSE(kt_.CheckDiameter(&w_));
  // One score runs through the three calls. A cutter adds nothing and a drill adds 1, so where
  // both fit the drill ranks behind; a lower score is the better match.
  Integer score = 0;
  EXPECT_TRUE(kt_.CheckToolKind(1, score));
  EXPECT_EQ(score, 0);
  EXPECT_TRUE(kt_.CheckToolKind(0, score));
  EXPECT_EQ(score, 1);
  EXPECT_FALSE(kt_.CheckToolKind(2, score));
}

TEST_F(CirclePocket, SelectionPreparationAndThroughDepth) {
  w_.Tool.Diameter = 10;
  Make(V(100, 50, 0), 15, 5);
  // The box is read before the tool is selected, because selecting it without machine correction
  // reduces the radius from 15 to 15 - 5 = 10.
  kt_.Prepare(nullptr);
  EXPECT_EQ(TTestWriter::Arg(kt_.BoxMin), "(85;35;0)");
  EXPECT_EQ(TTestWriter::Arg(kt_.BoxMax), "(115;65;5)");
  kt_.SelectTool(&w_);
  EXPECT_EQ(N(kt_.Radius), "10");

  TNC_WP wp;
  auto panel = std::make_unique<TWorkPieceData>();
  panel->SetDimZ(19);
  wp.AddWorkPiece(std::move(panel));
  // A through pocket takes its depth from the panel, so the 5 given to Init is replaced by the
  // thickness of 19. The work piece must have its panel before this call.
  kt_.Through = true;
  kt_.AfterPrepare(&wp);
  EXPECT_EQ(N(kt_.EndDepth), "19");
}

// A pocket whose infeed asks for more passes than can be cut is an error of
// its item with the depth error, before any move; on the rectangle the
// machine keeps no rotation of it for the next object.
TEST(PocketDepthPasses, BeyondTheLimitThePocketIsAnItemErrorBeforeAnyMove) {
  struct Case {
    const char* Name;
    Integer DeltaCount;
    Extended DeltaDepth, Depth0;
  };
  // Each row exceeds 65535 passes in its own way: by the count itself, by a depth of 10 in steps
  // of 1e-9, which makes 1e10, and by a start depth so far above the bottom that steps of 4 would
  // number about 2.5e14.
  const Case cases[] = {
      {"infeed count", 65536, 0, 0},
      {"infeed depth", 0, 1e-9L, 0},
      {"start depth", 0, 4, -1e15L},
  };
  for (const Case& c : cases) {
    for (const bool Rect : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (Rect ? " rectangle" : " circle"));
      TToolWriter w;
      w.Tool.Diameter = 10;
      TNC_KT kt;
      TNC_RT rt;
      // The settings under test live in the common base, so one pointer serves both shapes. The
      // circle is the default and the rectangle replaces it below.
      TNC_Obj* obj = &kt;
      if (Rect) {
        rt.Init(V(100, 100), V(150, 130), V(50, 130), V(50, 70), V(150, 70), 10, 40, 1);
        rt.Centre = V(100, 100);
        rt.Width = 100;
        rt.Height = 60;
        // A rotation other than 0 is needed here; with 0 the check of the writer's angle at the
        // end could not tell a leftover rotation from none.
        rt.SetRotAngle(0.5L);
        obj = &rt;
      } else {
        kt.Init(V(100, 100), 30, 10, 40, 50, 1);
      }
      obj->SetFace(0);
      obj->DeltaCount = c.DeltaCount;
      obj->DeltaDepth = c.DeltaDepth;
      obj->Depth0 = c.Depth0;
      obj->SourceId = 42;
      obj->CopyNr = 3;
      GivePlace(*obj);
      // The error must carry the item's source id and copy number, 42 and 3, which is why both are
      // set to values that do not arise by default.
      ncbtest::ExpectItemError([&] { obj->WriteTo(&w); }, 42, 3, DepthPassError);
      EXPECT_EQ(w.Moves(), std::vector<std::string>{});
      EXPECT_EQ(w.RotationAngle(), 0);
    }
  }
}

// ------------------------------------------------------------------ groove

class Groove : public ::testing::Test {
protected:
  // A groove decides at the panel's borders whether its ends run out, so the writer needs a panel
  // of known size: 600 by 400, 19 thick.
  void SetUp() override {
    panel_.Dim = V(600, 400, 19);
    w_.SetWorkPiece(&panel_);
  }
  // No tool position is given here, unlike in the pocket fixtures; tests that select a tool or
  // write the groove call GivePlace after Make. The 60 and 70 come back as the two feeds in the
  // WriteCompound strings.
  void Make(const TVektor& A, const TVektor& B, Extended Width) {
    nt_.Init(A, B, Width, 60, 70, 1);
    nt_.SetFace(0);
  }
  // The writer holds only a pointer to the panel. Declared first, the panel is destroyed last and
  // outlives the writer.
  TWorkPieceData panel_;
  TToolWriter w_;
  TNC_NT nt_;
};

// The start lies on the border X = 0, so the tool may leave the panel there by its radius and the
// security distance, 5 + 3 = 8. The end at 300 is inside, and the tool centre stops one radius
// short at 295 so that the groove does not get longer than asked.
TEST_F(Groove, ACutterRunsOutAtTheBorderAndStopsShortInside) {
  w_.Tool.Diameter = 10;
  w_.Tool.ToolSecurityX = 3;
  Make(V(0, 100), V(300, 100), 10);
  GivePlace(nt_);
  nt_.SelectTool(&w_);
  EXPECT_EQ(TTestWriter::Arg(nt_.StartPoint), "(-8;100;0)");
  EXPECT_EQ(TTestWriter::Arg(nt_.EndPoint), "(295;100;0)");
}

TEST_F(Groove, BothEndsOutsideStayAndAnEndOnTheFarSideOfTheWidthCounts) {
  w_.Tool.Diameter = 10;
  // Overrun is called directly and no place gets selected, so the tool has to be handed to the
  // writer here.
  w_.SetPlaceData(w_.Tool);
  Make(V(-20, 100), V(700, 100), 10);
  // Starting at 1 shows that Overrun really writes the zeros.
  Extended e0 = 1, e1 = 1;
  ASSERT_TRUE(nt_.Overrun(&w_, e0, e1));
  EXPECT_EQ(e0, 0);
  EXPECT_EQ(e1, 0);
  // A slanted groove of width 10 whose other side starts in the corner.
  const TVektor a = AddPolar(V(0, 0), 10, -Pi / 4);
  Make(a, AddPolar(a, 300, Pi / 4), 10);
  ASSERT_TRUE(nt_.Overrun(&w_, e0, e1));
  EXPECT_EQ(N(e0), "5");
  EXPECT_EQ(N(e1), "-5");
}

// For a saw, Length acts as the blade's radius. At depth 20 the blade reaches sqrt(4000 - 400) =
// 60 beyond its centre along the groove, so both inner ends move in by 60 to keep the cut within
// 100 to 300.
TEST_F(Groove, SawReachFollowsTheDepth) {
  w_.Tool.Tooltype = 2;
  w_.Tool.Length = 100;
  Make(V(100, 100, 20), V(300, 100, 20), 4);
  GivePlace(nt_);
  nt_.SelectTool(&w_);
  EXPECT_EQ(TTestWriter::Arg(nt_.StartPoint), "(160;100;20)");  // sqrt(2 * 100 * 20 - 20²)
  EXPECT_EQ(TTestWriter::Arg(nt_.EndPoint), "(240;100;20)");
  Make(V(100, 100, 0), V(300, 100, -1), 4);
  Extended e0 = 1, e1 = 1;
  ASSERT_TRUE(nt_.Overrun(&w_, e0, e1));
  EXPECT_EQ(e0, 0);  // no reach at the surface or above it
  EXPECT_EQ(e1, 0);
}

TEST_F(Groove, ASawCannotCutDeeperThanItsDiameter) {
  TPlaceRecord r;
  r.Tooltype = 2;
  r.Length = 10;
  r.UseLength = 1000;
  w_.SetPlaceData(r);
  // A depth of 25 is more than twice the blade radius of 10, and the reach would be the root of
  // 500 - 625 = -125. The case has to be refused before that root is taken; otherwise a NaN would
  // spread into the end points.
  Make(V(100, 100, 25), V(300, 100, 25), 4);
  Extended e0 = 0, e1 = 0;
  EXPECT_FALSE(nt_.Overrun(&w_, e0, e1));
  EXPECT_FALSE(nt_.CheckDepth(&w_));
  EXPECT_FALSE(std::isnan(static_cast<double>(e0)));
  // Shortening that eats the whole groove fails as well.
  r.Length = 100;
  w_.SetPlaceData(r);
  // The reach is again 60 at each end, and 120 together is more than the groove's length of 100,
  // so nothing would be left to cut.
  Make(V(100, 100, 20), V(200, 100, 20), 4);
  EXPECT_FALSE(nt_.CheckDepth(&w_));
}

TEST_F(Groove, SawDirectionParityAndSlope) {
  struct Case {
    Extended Angle;  // of the groove, degrees
    Integer Direction;
    Double Slope, Neigung;
    Integer Face;
    bool Ok;
  };
  // Direction 2 fits grooves along X in either sense, 1 fits those along Y, and -1 fits the
  // slanted one too, but not on face 5. A groove slope of 15 is matched by a Neigung of -15, the
  // opposite sign, and not by 10.
  const Case cases[] = {
      {0, 2, 0, 0, 0, true},    {180, 2, 0, 0, 0, true}, {90, 2, 0, 0, 0, false},
      {90, 1, 0, 0, 0, true},   {45, 2, 0, 0, 0, false}, {45, 0, 0, 0, 0, false},
      {45, -1, 0, 0, 0, true},  {0, 2, 15, -15, 0, true}, {0, 2, 15, 10, 0, false},
      {0, -1, 0, 0, 5, false},
  };
  for (const Case& c : cases) {
    TPlaceRecord r;
    r.Tooltype = 2;
    r.Direction = c.Direction;
    r.Neigung = c.Neigung;
    w_.SetPlaceData(r);
    Make(V(100, 100), AddPolar(V(100, 100), 100, c.Angle * GradPi), 4);
    nt_.Slope = c.Slope;
    nt_.SetFace(c.Face);
    Integer score = 0;
    EXPECT_EQ(nt_.CheckDirection(&w_, score), c.Ok)
        << N(c.Angle) << " dir " << c.Direction << " slope " << c.Slope;
    EXPECT_EQ(score, 0);
  }
}

TEST_F(Groove, CuttersOnlyOnTopAndBottom) {
  TPlaceRecord r;
  r.Tooltype = 1;
  // Direction -1 suits a saw at a slanted angle, so the refusals in the loop come from the side
  // faces and not from the angle. On face 0 a cutter then passes with Direction 0 as well, which a
  // saw at 45 degrees does not.
  r.Direction = -1;
  w_.SetPlaceData(r);
  Make(V(0, 100), V(300, 100), 10);
  Integer score = 0;
  for (Integer face : {1, 2, 3, 4}) {
    nt_.SetFace(face);
    EXPECT_FALSE(nt_.CheckDirection(&w_, score)) << face;
  }
  r.Direction = 0;
  w_.SetPlaceData(r);
  nt_.SetFace(0);
  EXPECT_TRUE(nt_.CheckDirection(&w_, score));
}

TEST_F(Groove, ToolWidthAgainstGrooveWidth) {
  Make(V(0, 100), V(300, 100), 10);
  TPlaceRecord r;
  struct Case {
    Extended D;
    bool Ok;
  };
  // The comparison has a small tolerance: 0.0005 over the width is accepted and 0.01 over is not.
  for (const Case& c : {Case{10.0005L, true}, Case{-10, true}, Case{8, true}, Case{10.01L, false}}) {
    r.Diameter = c.D;
    w_.SetPlaceData(r);
    EXPECT_EQ(nt_.CheckDiameter(&w_), c.Ok) << N(c.D);
  }
  // A width of 0 sets no limit, so even a tool of 180 is accepted.
  nt_.Width = 0;
  r.Diameter = 180;
  w_.SetPlaceData(r);
  EXPECT_TRUE(nt_.CheckDiameter(&w_));
  Integer score = 0;
  // The search runs in two rounds told apart by ToolPass: round 0 admits saws only and round 1
  // cutters only.
  nt_.ToolPass = 0;
  EXPECT_TRUE(nt_.CheckToolKind(2, score));
  EXPECT_FALSE(nt_.CheckToolKind(1, score));
  nt_.ToolPass = 1;
  EXPECT_TRUE(nt_.CheckToolKind(1, score));
  EXPECT_FALSE(nt_.CheckToolKind(2, score));
}

// Three whole tool widths of 6 fit into 20, and one more makes four passes. The outer ones sit
// half a tool inside the edges, at 100 - 7 and 100 + 7, so the step is 14 / 3 = 4.667. Every
// second pass runs back, which saves an empty return, and only the last one carries the closing 2.
TEST_F(Groove, PassesAcrossTheWidthAlternateOnThePathBranch) {
  w_.Tool.Diameter = 6;
  w_.Tool.Transmission = 1;
  Make(V(100, 100), V(300, 100), 20);
  GivePlace(nt_);
  nt_.WriteTo(&w_);
  EXPECT_EQ(w_.CallsOf("WriteCompound"), (std::vector<std::string>{
                            "WriteCompound((100;93;0),(300;93;0),0,0,60,70,3,0,0,{3})",
                            "WriteCompound((300;97.667;0),(100;97.667;0),0,0,60,70,3,0,0,{3})",
                            "WriteCompound((100;102.333;0),(300;102.333;0),0,0,60,70,3,0,0,{3})",
                            "WriteCompound((300;107;0),(100;107;0),0,0,60,70,3,0,2,{3})",
                        }));
  EXPECT_EQ(w_.CallsOf("SetAngle"),
            (std::vector<std::string>{"SetAngle(0)", "SetAngle(90)", "SetAngle(-90)",
                                      "SetAngle(-90)"}));
}

TEST_F(Groove, ARequiredRotationKeepsThePassesOneWayAndSwapsTheSide) {
  w_.Tool.Diameter = 6;
  w_.Tool.Transmission = 1;
  Make(V(100, 100), V(300, 100), 20);
  nt_.Correct = 1;
  // The required rotation fixes which side of the tool meets the material, so a pass cut on the
  // way back would break it; all passes keep the same sense. With side correction they spread over
  // 20 - 6 = 14 on one side of the line, from 114 down to 100.
  nt_.SetRotation(1);
  nt_.Slope = 5;
  w_.Tool.Neigung = 5;  // same inclination, but the spindle turns the cut round
  GivePlace(nt_);
  nt_.WriteTo(&w_);
  const std::vector<std::string> m = w_.CallsOf("WriteCompound");
  ASSERT_EQ(m.size(), 4u);
  // Reversed: from B to A with the side swapped to 2, stepping back to the
  // line; the correction puts the tool on the groove's side of each point.
  EXPECT_EQ(m[0], "WriteCompound((300;114;0),(100;114;0),0,5,60,70,3,2,0,{3})");
  EXPECT_EQ(m[1], "WriteCompound((300;109.333;0),(100;109.333;0),0,5,60,70,3,2,0,{3})");
  EXPECT_EQ(m[3], "WriteCompound((300;100;0),(100;100;0),0,5,60,70,3,2,2,{3})");
}

// Width and tool diameter are equal, so no offset is left and the single pass is also the last,
// with the closing 2. The side correction is handed on unchanged.
TEST_F(Groove, ANarrowGrooveIsOnePassAlongItsLine) {
  w_.Tool.Diameter = 10;
  Make(V(100, 100), V(300, 100), 10);
  nt_.Correct = 2;
  GivePlace(nt_);
  nt_.WriteTo(&w_);
  EXPECT_EQ(w_.CallsOf("WriteCompound"), (std::vector<std::string>{
                            "WriteCompound((100;100;0),(300;100;0),0,0,60,70,3,2,2,{3})"}));
}

// A width of 10 with a blade of 4 gives three passes, spread over 10 - 4 = 6 in steps of 3. Unlike
// the cutter's passes, these all run from Y = 0 to 400, and the angle of 1.571 is the groove's
// direction in radians.
TEST_F(Groove, ASawWithoutCAxisCutsParallelPassesOneWay) {
  w_.Tool.Tooltype = 2;
  w_.Tool.Diameter = 4;
  w_.Tool.Direction = 1;
  Make(V(100, 0), V(100, 400), 10);
  GivePlace(nt_);
  nt_.WriteTo(&w_);
  EXPECT_EQ(w_.CallsOf("WriteCompound"), (std::vector<std::string>{
                            "WriteCompound((97;0;0),(97;400;0),1.571,0,60,70,3,0,0,{3})",
                            "WriteCompound((100;0;0),(100;400;0),1.571,0,60,70,3,0,0,{3})",
                            "WriteCompound((103;0;0),(103;400;0),1.571,0,60,70,3,0,2,{3})",
                        }));
}

// Turning the cut round swaps the end points, changes the angle from 1.571 to -1.571 and moves the
// correction from side 1 to side 2. Side and direction must change together, as the same edge lies
// on the other hand when seen from the far end.
TEST_F(Groove, ASawAgainstItsTurningIsReversedOnTheAxisBranch) {
  w_.Tool.Tooltype = 2;
  w_.Tool.Diameter = 4;
  w_.Tool.Direction = 1;
  Make(V(100, 0), V(100, 400), 4);
  nt_.Correct = 1;
  nt_.SetRotation(1);  // not turning left, and d' = 3 is not the place's direction
  GivePlace(nt_);
  nt_.WriteTo(&w_);
  EXPECT_EQ(w_.CallsOf("WriteCompound"), (std::vector<std::string>{
                            "WriteCompound((100;400;0),(100;0;0),-1.571,0,60,70,3,2,2,{3})"}));
}

// The passes of a groove are counted only when they can be cut: a tool
// that would need more than 65535 passes across the groove is refused with
// the diameter error before the first pass; 65535 passes are still cut.
TEST_F(Groove, MoreThan65535PassesAreAnItemErrorBeforeAnyPass) {
  w_.Tool.Diameter = 1;
  w_.Tool.Transmission = 1;
  struct Case {
    Extended Width;
    bool Refused;
  };
  // Counted as whole tool widths plus one, 65534.5 with a tool of 1 makes 65535 passes and is cut,
  // while 65535 makes 65536 and is refused.
  for (const Case& c : {Case{1e15L, true}, Case{65535, true}, Case{65534.5L, false}}) {
    SCOPED_TRACE(N(c.Width));
    // The writer is shared by the rounds, so calls of an earlier one must not be left for the
    // check that nothing was written.
    w_.ClearCalls();
    Make(V(100, 100), V(300, 100), c.Width);
    nt_.SourceId = 42;
    nt_.CopyNr = 3;
    GivePlace(nt_);
    if (c.Refused) {
      ncbtest::ExpectItemError([&] { nt_.WriteTo(&w_); }, 42, 3, 4);
      EXPECT_TRUE(w_.CallsOf("WriteCompound").empty());
    } else {
      // Cut, unrecorded: the passes are many.
      w_.Recording = false;
      EXPECT_NO_THROW(nt_.WriteTo(&w_));
      w_.Recording = true;
    }
  }
}

// ------------------------------------------------- tool search on the demo

class PocketSearch : public ncbtest::DemoMachine {};

TEST_F(PocketSearch, GroovesTakeSawsFirstThenCutters) {
  // Creates the demo machine that m refers to. In these tests Prepare comes before
  // MakeToolPositions, so the groove's derived data are ready when the places are tried.
  MakeMachine();
  TNC_NT saw;
  saw.Init(V(100, 100, 10), V(500, 100, 10), 0, 60, 70, 2);
  saw.SetFace(0);
  saw.Prepare(nullptr);
  saw.MakeToolPositions(m);
  ASSERT_NE(saw.FirstToolPos(), nullptr) << saw.WorstError;
  EXPECT_EQ(saw.FirstToolPos()->PlaceNr, 12);
  EXPECT_EQ(saw.ToolPass, 0);

  TNC_NT cut;
  cut.Init(V(100, 100, 10), V(500, 100, 10), 25, 60, 70, 1);
  cut.SetFace(0);
  cut.Prepare(nullptr);
  cut.MakeToolPositions(m);
  ASSERT_NE(cut.FirstToolPos(), nullptr) << cut.WorstError;
  EXPECT_EQ(cut.FirstToolPos()->PlaceNr, 11);
  EXPECT_EQ(cut.FirstToolPos()->Score, 1);  // narrower than the groove
  EXPECT_EQ(cut.ToolPass, 1);
  // The worst error stays set even though the second round found a place. Whether a search
  // succeeded is therefore told by FirstToolPos, not by WorstError being 0.
  EXPECT_EQ(cut.WorstError, 1);  // the saw search failed on the type
}

TEST_F(PocketSearch, ACutterGrooveOnASideFaceIsAnErrorOfTheItem) {
  MakeMachine();
  TNC_NT side;
  side.Init(V(0, 100, 10), V(0, 300, 10), 25, 60, 70, 1);
  side.SetFace(1);
  side.Prepare(nullptr);
  side.MakeToolPositions(m);
  // An empty search leaves FirstToolPos null, and the reason is kept on the object as code 2. The
  // job test at the end expects the same code in its error callback.
  EXPECT_EQ(side.FirstToolPos(), nullptr);
  EXPECT_EQ(side.WorstError, 2);
}

// A groove whose line lies in the machine's range but whose outer passes do
// not finds no place, with the range error of the outer passes, on the path
// branch (C axis) and on the axis branch (a saw without it); however wide it
// is, nothing is counted. A wide groove whose passes stay in the range
// still finds its place.
TEST_F(PocketSearch, AGrooveWhoseOuterPassesLeaveTheRangeFindsNoPlace) {
  MakeMachine();
  struct Case {
    const char* Name;
    Integer ToolType;  // 2 saw, 1 cutter
    bool CAxis;
    Extended Width;
    Integer Error;  // 0: a place is found
  };
  // The groove runs along X at Y 300 of the panel; its passes spread to both
  // sides of the line, the low side leaving the range first (min_Y).
  const Case cases[] = {
      {"cutter, 200 wide", 1, true, 200, 0},
      {"cutter, 10 m wide", 1, true, 1e4L, 6},
      {"cutter, 1e15 wide", 1, true, 1e15L, 6},
      {"saw on the path, 10 m wide", 2, true, 1e4L, 6},
      {"saw along its axis, 200 wide", 2, false, 200, 0},
      {"saw along its axis, 10 m wide", 2, false, 1e4L, 6},
      {"saw along its axis, 1e15 wide", 2, false, 1e15L, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Places are numbered from 1. The flag is set on the fixture's shared machine and lasts into
    // the next round, so every case writes it for every place, true as well as false.
    for (Integer place = 1; place <= m->Definition()->PlaceCount(); ++place)
      m->Definition()->GetPlace(place)->UseCAxis = c.CAxis;
    TNC_NT nt;
    nt.Init(V(100, 300, 10), V(500, 300, 10), c.Width, 60, 70, c.ToolType);
    nt.SetFace(0);
    nt.Prepare(nullptr);
    nt.MakeToolPositions(m);
    if (c.Error == 0) {
      EXPECT_NE(nt.FirstToolPos(), nullptr) << nt.WorstError;
    } else {
      EXPECT_EQ(nt.FirstToolPos(), nullptr);
      EXPECT_EQ(nt.WorstError, c.Error);
    }
  }
}

TEST_F(PocketSearch, APocketPrefersTheDiameterAskedFor) {
  MakeMachine();
  struct Case {
    Extended Wanted;
    Integer Score;
  };
  // Both requests end at place 11. The wanted diameter is thus a preference and no filter: a match
  // scores 0, a mismatch 1, and the tool is still used if nothing better exists.
  for (const Case& c : {Case{20, 0}, Case{16, 1}}) {
    const Integer score = c.Score;
    TNC_KT kt;
    kt.Init(V(300, 300, 0), 30, 5, 15, 50, 1);
    kt.Diameter = c.Wanted;
    kt.SetFace(0);
    kt.Prepare(nullptr);
    kt.MakeToolPositions(m);
    ASSERT_NE(kt.FirstToolPos(), nullptr) << kt.WorstError;
    EXPECT_EQ(kt.FirstToolPos()->PlaceNr, 11);
    EXPECT_EQ(kt.FirstToolPos()->Score, score);
  }
}

// ----------------------------------------------------------------- builder

TEST(PocketBuilder, RecordsBecomePocketsAndGrooves) {
  // The kinds sit in a registry shared by the whole test program. It is emptied first so that
  // leftovers of another test cannot change which objects the records become.
  ClearNcKinds();
  RegisterNcPocketKinds();
  EXPECT_TRUE(NcKindRegistered(TNcKind::Groove));
  TxNcGen gen;
  TxParRec panel;
  panel.Kind = pkPanel;
  panel.PanelDX = 600;
  panel.PanelDY = 400;
  panel.PanelDZ = 19;
  gen.AddRecord(panel);

  // The feeds change places on the way: Feed becomes the circle's ArcFeed and Feed2 its Feed for
  // straight moves.
  TxParRec kt;
  kt.Kind = pkCirclePocket;
  kt.ItemId = 7;
  kt.P0 = V(100, 100);
  kt.Depth = 8;
  kt.Radius = 20;
  kt.Feed = 30;
  kt.Feed2 = 50;
  kt.ToolType = 1;
  kt.NoOption = true;
  kt.Flags = pfPocket;
  kt.DeltaCount = 2;
  gen.AddRecord(kt);

  TxParRec rt;
  rt.Kind = pkRectPocket;
  rt.P0 = V(300, 200);
  // P1 is a corner of the rectangle before turning, centre plus (50, 20). The angle is kept beside
  // it, which is why Corner1 is still expected at (350, 220) with an angle of 0.5.
  rt.P1 = V(350, 220);
  rt.Width = 100;
  rt.Height = 40;
  rt.Angle = 0.5;
  // No second feed is given, so the rectangle uses this one for its arcs too.
  rt.Feed = 40;
  rt.Depth = 5;
  gen.AddRecord(rt);

  // The general record fields get their meaning from the kind: for a groove Option is the
  // rotation, Angle the slope in degrees, and the Z of the points the depth.
  TxParRec nt;
  nt.Kind = pkGroove;
  nt.P0 = V(0, 100, 6);
  nt.P1 = V(300, 100, 6);
  nt.Width = 8;
  nt.Correct = 2;
  nt.Option = 1;
  nt.Angle = -15;
  nt.Feed = 60;
  nt.Feed2 = 70;
  gen.AddRecord(nt);
  // The objects exist by now and no longer need the registry. Clearing it before the first ASSERT
  // keeps it clean for other tests even if a failed assertion leaves this one early.
  ClearNcKinds();

  ASSERT_EQ(gen.WorkPiece()->ObjectCount(), 3);
  // The objects are chained in the order of their records, so the walk by NextObj must meet
  // circle, rectangle and groove in turn.
  auto* k = dynamic_cast<TNC_KT*>(gen.WorkPiece()->FirstObj());
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->Feed, 50);
  EXPECT_EQ(k->ArcFeed, 30);
  EXPECT_EQ(N(k->Radius), "20");
  EXPECT_EQ(N(k->EndDepth), "8");
  EXPECT_EQ(k->Clockwise, 1);
  EXPECT_EQ(k->Pocket, 1);
  EXPECT_EQ(k->DeltaCount, 2);
  EXPECT_EQ(k->KindIndex, 5);
  EXPECT_FALSE(k->Remove);

  auto* r = dynamic_cast<TNC_RT*>(k->NextObj());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->ArcFeed, 40);
  EXPECT_EQ(N(r->Angle), "0.5");
  EXPECT_EQ(TTestWriter::Arg(r->Centre), "(300;200;0)");
  EXPECT_EQ(TTestWriter::Arg(r->Corner1), "(350;220;0)");
  EXPECT_EQ(r->Clockwise, 0);

  auto* g = dynamic_cast<TNC_NT*>(r->NextObj());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->KindIndex, 4);
  EXPECT_EQ(g->Correct, 2);
  EXPECT_EQ(g->GetRotation(), 1);
  EXPECT_EQ(g->Slope, -15);
  EXPECT_EQ(N(g->GrooveLength), "300");
  EXPECT_EQ(N(g->EndDepth), "6");
  EXPECT_EQ(g->Feed2, 70);

  // Copies keep the kind's own fields.
  std::unique_ptr<TNC_Obj> copy = g->Copy();
  // Copy returns the base type, so the cast shows that a whole groove was made and not just its
  // common part.
  auto* gc = dynamic_cast<TNC_NT*>(copy.get());
  ASSERT_NE(gc, nullptr);
  EXPECT_EQ(N(gc->Width), "8");
  EXPECT_EQ(gc->Correct, 2);
  EXPECT_EQ(gc->Slope, -15);
}

// ----------------------------------------------------------------- pipeline

class PocketPipeline : public nctest::NcFixture {};

TEST_F(PocketPipeline, APocketIsWrittenAndASideGrooveWithoutPlaceIsReported) {
  ClearNcKinds();
  RegisterNcPocketKinds();
  TxNcGen gen;
  std::vector<std::string> errors;
  // Errors arrive as item, copy and code. Joining them into one string lets a single comparison
  // check the number of errors as well as their content.
  gen.ErrorCallback = [&](Cardinal Id, Integer Copy, Integer Code) {
    errors.push_back(std::to_string(Id) + "/" + std::to_string(Copy) + "/" + std::to_string(Code));
  };
  gen.AddRecord(nctest::PanelRecord(600, 400, 19));
  TxParRec kt = nctest::Record(pkCirclePocket, 20, 0, V(300, 200, 0));
  kt.Depth = 5;
  kt.Radius = 15;
  kt.Diameter = 20;
  kt.Feed2 = 50;
  gen.AddRecord(kt);
  TxParRec nt = nctest::Record(pkGroove, 21, 1, V(0, 100, 10));
  nt.P1 = V(0, 300, 10);
  nt.Width = 25;
  gen.AddRecord(nt);
  gen.SetJobName("POCKETS");
  TTestWriter* w = Writer();
  // The fixture's writer may already hold calls, and the counts below must cover this job alone.
  w->ClearCalls();
  // An item without a place does not fail the job: Generate still returns true, and the groove is
  // reported through the callback instead.
  EXPECT_TRUE(gen.Generate(w));
  ClearNcKinds();
  // Item 21 is the cutter groove on face 1, refused with code 2. One end of object and no
  // WriteCompound show that the pocket alone reached the writer.
  EXPECT_EQ(errors, std::vector<std::string>{"21/0/2"});
  EXPECT_EQ(w->CallsOf("WriteEndOfObject").size(), 1u);
  EXPECT_EQ(w->CallsOf("WriteCompound").size(), 0u);
  EXPECT_GE(w->CallsOf("WritePathMove").size(), 3u);
}

}  // namespace
}  // namespace kl
