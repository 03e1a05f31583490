/*
 * Checks the exact sequence of calls a contour makes on a writer: depth passes, lead-ins and
 * lead-outs, pocket rings, stops and the limits that refuse a job. The fixture builds a chained
 * contour with a current tool position, WriteTo runs it against a recording writer, and the tests
 * compare the recorded lines as text. The tool is described by the writer's Place record, which is
 * read when a place is selected, so a test must set it before calling WriteTo. Distinct feeds for
 * contour and elements let the tests tell approach moves from element moves in the log.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "geometry/Geobase.h"
#include "machine/Cfgtypes.h"
#include "machine/NC_Elements.h"
#include "machine/NC_Kante.h"
#include "machine/NC_Kontur.h"
#include "machine/Ncglobal.h"
#include "tests/machine/NcTestSupport.h"
#include "tests/support/TestWriter.h"

namespace kl {
namespace {

// The recording writer with one tool on every place it is told to select.
class TPlaceWriter : public TTestWriter {
public:
  // The tool handed out on every selection. Changing it affects the next selection, not one
  // already made.
  TPlaceRecord Place;
  void SelectPlace(Integer P, Integer F) override {
    TTestWriter::SelectPlace(P, F);
    // Works on a copy, so the place number of one selection does not stay behind in Place.
    TPlaceRecord rec = Place;
    rec.PlaceNr = P;
    SetPlaceData(rec);
  }
  // The lines of Name whose text contains Part.
  std::vector<std::string> With(const std::string& Name, const std::string& Part) const {
    std::vector<std::string> v;
    for (const std::string& l : CallsOf(Name))
      if (l.find(Part) != std::string::npos) v.push_back(l);
    return v;
  }
};

// Approaches and lead-in moves run at the contour's 50, elements and lead-outs at the element's
// 33, and connecting moves between rings at 0. The searches for feeds in the recorded text depend
// on these values being different.
constexpr Integer ContourFeed = 50;
constexpr Integer ElementFeed = 33;

class ContourWriteTest : public ::testing::Test {
protected:
  // Diameter 10 gives the radius 5 that appears as the distance in the lead-in and lead-out cases.
  void SetUp() override {
    w.Place.Tooltype = 1;
    w.Place.Diameter = 10;
  }

  // A contour on face 0 through the points, at Depth, with a tool chosen
  // on place 1. Closed when the last point is the first.
  std::unique_ptr<TNC_KN> Contour(const std::vector<TVektor>& Pts, Extended Depth,
                                  Integer Correction = -1, Integer LeadIn = 0) {
    // Pts must not be empty. The default correction of -1 means no side, so such a contour is cut
    // along its own path without an offset.
    auto k = std::make_unique<TNC_KN>();
    k->SetFace(0);
    k->Init(Pts.front(), ContourFeed, 0, Depth, LeadIn);
    k->Correction = Correction;
    for (std::size_t i = 1; i < Pts.size(); ++i)
      k->AddElement(new TK_Gerade(0, Pts[i - 1], Pts[i], Depth, Depth, ElementFeed, 0));
    Finish(*k);
    return k;
  }
  void Finish(TNC_KN& K) {
    TRefList loose;
    K.Prepare(&loose);
    // WriteTo needs a current tool position, not just a stored one. The contour takes ownership
    // with the move, hence the raw pointer saved before it.
    auto pos = K.NewToolPos(1, 1, TVektor{}, TVektor{}, 0, 1);
    TToolPos* raw = pos.get();
    K.AddToolPos(std::move(pos));
    K.SetCurrentToolPos(raw);
  }
  // Z of every move of the elements (their own feed).
  std::vector<std::string> ElementMoves() const { return w.With("WriteLinearMove", ",33,"); }

  TPlaceWriter w;
};

TEST_F(ContourWriteTest, DepthPassesFollowTheStepDepthAndOnlyTheLastPassEndsTheObject) {
  struct Case {
    const char* Name;
    Extended Zustellung;
    Integer DeltaCount;
    Extended Depth;
    std::vector<std::string> Zs;  // the element's end depth in each pass
  };
  // Depth 10 in steps of 4 gives passes at 4, 8 and then 10, the last one cut short to the depth
  // asked for. Two infeeds divide it evenly into 5 and 10. Without a step, or with depth 0, there
  // is still exactly one pass.
  const std::vector<Case> cases = {
      {"step depth 4", 4, 0, 10, {"4", "8", "10"}},
      {"two infeeds", 0, 2, 10, {"5", "10"}},
      {"depth zero", 4, 0, 0, {"0"}},
      {"one step", 0, 0, 10, {"10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    w.ClearCalls();
    w.Place.Zustellung = c.Zustellung;
    auto k = Contour({{0, 0, 0}, {100, 0, 0}}, c.Depth);
    k->DeltaCount = c.DeltaCount;
    k->WriteTo(&w);
    const std::vector<std::string> moves = ElementMoves();
    // The lengths must agree before the loop, which uses the same index for both lists.
    ASSERT_EQ(moves.size(), c.Zs.size());
    for (std::size_t i = 0; i < moves.size(); ++i)
      EXPECT_EQ(moves[i], "WriteLinearMove(-1,33,100,0," + c.Zs[i] + ",0)");
    const std::vector<std::string> retracts = w.CallsOf("WriteRetract");
    ASSERT_EQ(retracts.size(), c.Zs.size());
    // Written as i + 1 < size so that the last entry is left out without subtracting from an
    // unsigned size.
    for (std::size_t i = 0; i + 1 < retracts.size(); ++i)
      EXPECT_EQ(retracts[i], "WriteRetract(0,1,100,0,0)");  // more passes follow
    EXPECT_EQ(retracts.back(), "WriteRetract(2,0,100,0,0)");  // the last object
    // Writing has to leave the writer as it found it, or the pass limit and the rotation would
    // carry over into the next object.
    EXPECT_FALSE(w.PassLimitActive());
    EXPECT_EQ(w.RotationAngle(), 0);
  }
}

TEST_F(ContourWriteTest, TheLastPassTellsWhetherAnotherObjectFollows) {
  TRefList list;
  auto k = Contour({{0, 0, 0}, {100, 0, 0}}, 0);
  TNC_KN* raw = k.get();
  list.Append(k.release());
  // An empty contour is enough here, since only the presence of a successor counts. It changes the
  // first retract value from 2, the end of the last object, to 1.
  list.Append(new TNC_KN);
  raw->WriteTo(&w);
  EXPECT_EQ(w.CallsOf("WriteRetract"), std::vector<std::string>{"WriteRetract(1,0,100,0,0)"});
}

TEST_F(ContourWriteTest, APerpendicularLeadInApproachesBesideTheStartAndCorrectsOnTheWayIn) {
  w.Place.ToolSecurityX = 2;
  auto k = Contour({{0, 0, 0}, {100, 0, 0}}, 10, 1, 1);
  k->LeadOutType = 1;
  k->WriteTo(&w);
  // R = D/2 + security, on the left of a path heading +X.
  EXPECT_EQ(w.CallsOf("WriteApproach"),
            std::vector<std::string>{"WriteApproach(50,0,0,7,0,0,10,0,1,{1})"});
  const std::vector<std::string> lines = w.CallsOf("WriteLinearMove");
  ASSERT_FALSE(lines.empty());
  // The move to the start runs at the contour's feed and carries side 1, so the correction is
  // built up on the 7 long way in and is complete when the element begins.
  EXPECT_EQ(lines.front(), "WriteLinearMove(1,50,0,0,10,999999.9)");
  // The lead-out leaves the same way at the end and cancels the correction.
  EXPECT_EQ(lines.back(), "WriteLinearMove(0,33,100,7,10,999999.9)");
  // The retract starts from where the lead-out ended, (100,7), not from the end of the contour.
  EXPECT_EQ(w.CallsOf("WriteRetract"), std::vector<std::string>{"WriteRetract(2,0,100,7,0)"});
}

TEST_F(ContourWriteTest, TheContoursRotationTurnsTheToolForItsCorrectionSide) {
  auto k = Contour({{0, 0, 0}, {100, 0, 0}}, 10, 1, 1);
  k->SetRotPoint(TVektor{5, 6, 0});
  k->SetRotAngle(30);
  k->WriteTo(&w);
  const std::vector<std::string> angles = w.CallsOf("SetAngle");
  ASSERT_GE(angles.size(), 2u);
  EXPECT_EQ(angles[0], "SetAngle(30)");
  // The tool stands across the path: the contour's 30 degrees less 90 for side 1 is -60. The plain
  // 30 is set first and the turned angle follows.
  EXPECT_EQ(angles[1], "SetAngle(-60)");  // the tool on the left of the path
  EXPECT_EQ(w.RotationAngle(), 0);
  EXPECT_EQ(w.RotationCentre().x, 0);
}

TEST_F(ContourWriteTest, LeadInModes) {
  struct Case {
    const char* Name;
    Integer Correction, LeadIn;
    bool Direct;
    std::vector<std::string> Calls;  // approach and moves up to the first element
  };
  // All distances are the radius 5. Tangential comes from 5 before the start. The right-hand
  // quarter circle turns about (0,-5) from (-5,-5) and the left-hand half circle about (0,5) from
  // (0,10), each after a straight stretch of 5 on which the correction is switched on. When the
  // control corrects, the approach itself carries the side and that stretch is dropped. A negative
  // mode approaches at depth 0 and goes down on the way in.
  const std::vector<Case> cases = {
      {"tangential", 1, 2, false,
       {"WriteApproach(50,0,-5,0,0,0,10,0,1,{1})", "WriteLinearMove(1,50,0,0,10,999999.9)"}},
      {"tangential, the control corrects", 1, 2, true,
       {"WriteApproach(50,1,-5,0,0,0,10,0,1,{1})", "WriteLinearMove(-1,50,0,0,10,999999.9)"}},
      {"quarter circle", 2, 3, false,
       {"WriteApproach(50,0,-5,-10,0,0,10,0,1,{1})", "WriteLinearMove(2,50,-5,-5,10,999999.9)",
        "WritePathMove(1,0,0,0,10,999999.9,0,-5,0,-1,50,0)"}},
      {"quarter circle, the control corrects", 2, 3, true,
       {"WriteApproach(50,2,-5,-5,0,0,10,0,1,{1})",
        "WritePathMove(1,0,0,0,10,999999.9,0,-5,0,-1,50,0)"}},
      {"half circle", 1, 4, false,
       {"WriteApproach(50,0,5,10,0,0,10,0,1,{1})", "WriteLinearMove(1,50,0,10,10,999999.9)",
        "WritePathMove(0,0,0,0,10,999999.9,0,5,0,-1,50,0)"}},
      {"quarter circle without a side", -1, 3, false, {"WriteApproach(50,0,0,0,0,0,10,0,1,{1})"}},
      {"ramped perpendicular", 1, -1, false,
       {"WriteApproach(50,0,0,5,0,0,0,0,1,{1})", "WriteLinearMove(1,50,0,0,10,999999.9)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    w.ClearCalls();
    w.SetDirectCorrect(c.Direct);
    auto k = Contour({{0, 0, 0}, {100, 0, 0}}, 10, c.Correction, c.LeadIn);
    k->WriteTo(&w);
    std::vector<std::string> got;
    // Collecting begins with the approach, which is included because the flag is set before the
    // line is stored. Lines that do not start with Write, such as SetAngle, are skipped.
    bool on = false;
    for (const std::string& l : w.Calls) {
      if (l.rfind("WriteApproach", 0) == 0) on = true;
      // A search that may only match at position 0 is a test for the beginning of the line. The
      // single-move call announces the first element, so the lead-in is complete here.
      if (l.rfind("WriteSingleMove", 0) == 0) break;  // the first element
      if (on && l.rfind("Write", 0) == 0) got.push_back(l);
    }
    EXPECT_EQ(got, c.Calls);
  }
}

TEST_F(ContourWriteTest, LeadOutModes) {
  struct Case {
    const char* Name;
    Integer LeadOut;
    bool Direct;
    std::vector<std::string> Calls;  // after the element's move, up to the retract
  };
  // The mirror image of the lead-ins, from the end at (100,0). The quarter circle turns about
  // (100,5) to (105,5), and a further straight 5 to (105,10) cancels the correction. The half
  // circle ends at (100,10) and then runs back to (95,10). A negative mode rises to depth 0 along
  // its arc.
  const std::vector<Case> cases = {
      {"perpendicular", 1, false,
       {"WriteLinearMove(0,33,100,5,10,999999.9)", "WriteRetract(2,0,100,5,0)"}},
      {"tangential", 2, false,
       {"WriteLinearMove(-1,33,105,0,10,999999.9)", "WriteRetract(2,0,105,0,0)"}},
      {"quarter circle", 3, false,
       {"WritePathMove(0,0,105,5,10,999999.9,100,5,10,-1,33,0)",
        "WriteLinearMove(0,33,105,10,10,999999.9)", "WriteRetract(2,0,105,10,0)"}},
      {"quarter circle, the control corrects", 3, true,
       {"WritePathMove(0,0,105,5,10,999999.9,100,5,10,-1,33,0)", "WriteRetract(2,0,105,10,0)"}},
      {"half circle", 4, false,
       {"WritePathMove(0,0,100,10,10,999999.9,100,5,10,-1,33,0)",
        "WriteLinearMove(0,33,95,10,10,999999.9)", "WriteRetract(2,0,95,10,0)"}},
      {"ramped half circle", -4, false,
       {"WritePathMove(0,0,100,10,0,999999.9,100,5,0,-1,33,0)",
        "WriteLinearMove(0,33,95,10,0,999999.9)", "WriteRetract(2,0,95,10,0)"}},
      {"none", 0, false, {"WriteRetract(2,0,100,0,0)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    w.ClearCalls();
    w.SetDirectCorrect(c.Direct);
    auto k = Contour({{0, 0, 0}, {100, 0, 0}}, 10, 1, 0);
    k->LeadOutType = c.LeadOut;
    k->WriteTo(&w);
    std::vector<std::string> got;
    bool on = false;
    for (const std::string& l : w.Calls) {
      // Stored before the flag is set, the other way round from the lead-ins, so that the
      // element's own move is left out. The tangential lead-out starts with the same values but
      // goes to 105, so it does not match the text searched for.
      if (on && l.rfind("Write", 0) == 0) got.push_back(l);
      if (l.rfind("WriteLinearMove(-1,33,100,0,10", 0) == 0) on = true;  // the element
    }
    EXPECT_EQ(got, c.Calls);
  }
}

TEST_F(ContourWriteTest, PocketRingsStepInwardsUntilTheRingCountIsReached) {
  w.Place.Raeumbreite = 8;
  // h = 50, D = 10, W = 8: Trunc (40 / 8 + 0.5) + 1 = 6 rings.
  auto k = Contour({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {0, 0, 0}}, 0);
  // Rings are only meaningful inside a closed path, so the test stops here if the points did not
  // close.
  ASSERT_TRUE(k->Closed);
  k->Pocket = true;
  k->WriteTo(&w);
  // The rings: one approach, then a connecting move before each further
  // ring; then the contour's own pass.
  EXPECT_EQ(w.CallsOf("WriteApproach").size(), 2u);
  // Feed 0 marks the connecting moves. Six rings need five of them, one before each ring but the
  // first.
  EXPECT_EQ(w.With("WriteLinearMove", "(-1,0,").size(), 5u);
  // Six rings of four sides and the contour's own four sides make 28 moves.
  EXPECT_EQ(ElementMoves().size(), 6u * 4 + 4);
  // The contour itself is not offset by its rings.
  EXPECT_EQ(k->FirstElement()->StartPoint.x, 0);
  EXPECT_EQ(k->ElementCount(), 4);
  // The rings end without ending the object.
  EXPECT_EQ(w.CallsOf("WriteRetract").front().rfind("WriteRetract(0,1,", 0), 0u);
}

TEST_F(ContourWriteTest, AFullCircleGetsExactlyOneRingAndASmallPocketNone) {
  w.Place.Raeumbreite = 8;
  auto k = std::make_unique<TNC_KN>();
  k->SetFace(0);
  k->Init(TVektor{150, 100, 0}, ContourFeed, 0, 0, 0);
  // A circle of radius 50. The ring formula gives six rings for a square of the same half extent,
  // so a single ring here shows that a full circle is treated separately.
  k->AddElement(new TK_Kreis(0, TVektor{100, 100, 0}, TVektor{150, 100, 0}, 0, ElementFeed, 0));
  Finish(*k);
  ASSERT_TRUE(k->Closed);
  k->Pocket = true;
  k->WriteTo(&w);
  EXPECT_EQ(w.CallsOf("WritePathMove").size(), 2u);  // one ring, one pass
  EXPECT_EQ(w.With("WriteLinearMove", "(-1,0,").size(), 0u);

  // Half extent 9 is below the diameter: no rings.
  w.ClearCalls();
  // Half of 18 is 9, less than the tool's 10, so the tool covers the inside while it cuts the
  // contour, and a single approach remains.
  auto s = Contour({{0, 0, 0}, {18, 0, 0}, {18, 18, 0}, {0, 18, 0}, {0, 0, 0}}, 0);
  s->Pocket = true;
  s->WriteTo(&w);
  EXPECT_EQ(w.CallsOf("WriteApproach").size(), 1u);
  EXPECT_EQ(ElementMoves().size(), 4u);
}

TEST_F(ContourWriteTest, APocketItsToolCannotClearIsAnItemErrorBeforeAnyMove) {
  struct Case {
    const char* Name;
    Extended Diameter, Raeumbreite;
  };
  for (const Case& c : {Case{"tool diameter 0", 0, 0}, Case{"more than 65535 rings", 0.001L, 0}}) {
    SCOPED_TRACE(c.Name);
    w.ClearCalls();
    w.Place.Diameter = c.Diameter;
    w.Place.Raeumbreite = c.Raeumbreite;
    auto k = Contour({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {0, 0, 0}}, 0);
    k->Pocket = true;
    k->SourceId = 42;
    k->CopyNr = 3;
    // The error must name the item by source number 42 and copy 3 and carry code 4. It has to come
    // from the check ahead of the first approach, so that no half-written pocket is left in the
    // output.
    ncbtest::ExpectItemError([&] { k->WriteTo(&w); }, 42, 3, 4);
    EXPECT_TRUE(w.CallsOf("WriteApproach").empty());
    EXPECT_TRUE(w.CallsOf("WriteLinearMove").empty());
  }
}

// An infeed that asks for more than 65535 depth passes (a huge count, a
// tiny step, a start depth far above the panel) is an error of the item with
// the depth error before anything is written, a pocket's rings included;
// 65535 passes are still cut.
TEST_F(ContourWriteTest, DepthPassesBeyondTheLimitAreAnItemErrorBeforeAnyMove) {
  struct Case {
    const char* Name;
    Integer DeltaCount;
    Extended Depth, DeltaDepth, Depth0;
    bool Pocket, Refused;
  };
  // The limit itself is allowed: 65535 is cut, 65536 refused. Depth 10 in steps of 1e-9 would need
  // 1e10 passes, and 1e15 in steps of 4 about 2.5e14. Neither fits a 32-bit count, so the number
  // has to be judged before it is converted to one.
  const Case cases[] = {
      {"infeed count at the limit", 65535, 10000, 0, 0, false, false},
      {"infeed count beyond it", 65536, 10000, 0, 0, false, true},
      {"tiny infeed depth", 0, 10, 1e-9L, 0, false, true},
      {"far start depth", 0, 10, 4, -1e15L, false, true},
      {"pocket", 100000, 10, 0, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    w.ClearCalls();
    w.Place.Raeumbreite = 8;
    auto k = Contour({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {0, 0, 0}}, c.Depth);
    k->Pocket = c.Pocket;
    k->DeltaCount = c.DeltaCount;
    k->DeltaDepth = c.DeltaDepth;
    k->Depth0 = c.Depth0;
    k->SourceId = 42;
    k->CopyNr = 3;
    if (c.Refused) {
      ncbtest::ExpectItemError([&] { k->WriteTo(&w); }, 42, 3, DepthPassError);
      EXPECT_TRUE(w.CallsOf("WriteApproach").empty());
      EXPECT_TRUE(w.CallsOf("WriteLinearMove").empty());
    } else {
      // Cut, unrecorded: the passes are many.
      w.Recording = false;
      EXPECT_NO_THROW(k->WriteTo(&w));
      w.Recording = true;
    }
    // Checked for refused contours as well: an error must not leave the limit or a rotation set on
    // the writer.
    EXPECT_FALSE(w.PassLimitActive());
    EXPECT_EQ(w.RotationAngle(), 0);
  }
}

TEST_F(ContourWriteTest, AThroughContourTakesThePanelDepthAndTheStopsFollowTheFlags) {
  w.SetPanel(TVektor{}, 600, 400, 19);
  auto k = Contour({{0, 0, 0}, {100, 0, 0}}, 5);
  // Overrides the depth 5 given above. Writing stores the depth computed from the 19 thick panel
  // in the contour, and with ZOverride set the element follows it too.
  k->Through = true;
  k->ZOverride = 1;
  k->Stop0 = true;
  k->Stop1 = false;
  k->WriteTo(&w);
  EXPECT_EQ(k->EndDepth, w.ThroughDepth(0));
  EXPECT_EQ(ElementMoves().size(), 1u);
  EXPECT_EQ(ElementMoves().front(), "WriteLinearMove(-1,33,100,0," +
                                        TTestWriter::Arg(w.ThroughDepth(0)) + ",0)");
  EXPECT_FALSE(w.StopPending());  // no stop after the last pass
}

TEST_F(ContourWriteTest, WithoutAToolPositionNothingIsWritten) {
  // Built without Finish, which would add a tool position. Both pass calls must then return
  // quietly instead of using a position that is not there.
  auto k = std::make_unique<TNC_KN>();
  k->SetFace(0);
  k->Init(TVektor{}, ContourFeed, 0, 10, 0);
  k->AddElement(new TK_Gerade(0, TVektor{}, TVektor{100, 0, 0}, 10, 10, ElementFeed, 0));
  TRefList loose;
  k->Prepare(&loose);
  k->WritePassStart(&w, true);
  k->WritePassEnd(&w, true);
  EXPECT_TRUE(w.CallsOf("WriteApproach").empty());
  EXPECT_TRUE(w.CallsOf("WriteRetract").empty());
}

}  // namespace
}  // namespace kl
