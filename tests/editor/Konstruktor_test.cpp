// The construction tools driven as the editor drives them: clicks, snap
// modes and typed values in the current-element windows, on a real
// document and its display list.
#include "editor/Konstruktor.h"

#include <gtest/gtest.h>
#include "ToolFixture.h"
#include "editor/FormelField.h"
#include "items/TypeBohr.h"
#include "items/TypeCnt1.h"
#include "items/TypePock.h"
#include "platform/RecordingCanvas.h"
#include "geometry/Realwrld.h"

namespace kl::test {
namespace {

class LineToolTest : public ToolTest {};

TEST_F(LineToolTest, SamePointTwiceIsIgnoredThenTheLineIsBuilt) {
  Window(TAktuellKind::KonEl).SetFeed(7);
  Make(conLine2P);
  Tool->Click(Vektor(0, 0));
  Tool->Click(Vektor(0, 0));
  EXPECT_EQ(Tool->Step(), 1);
  EXPECT_TRUE(Items<TItemLine>().empty());
  Tool->Click(Vektor(100, 0));
  ASSERT_EQ(Items<TItemLine>().size(), 1u);
  TItemLine* L = Items<TItemLine>()[0];
  EXPECT_TRUE(Near(L->P0()->Ref(), 0, 0));
  EXPECT_TRUE(Near(L->P1()->Ref(), 100, 0));
  EXPECT_EQ(L->Feed()->Value(), 7);
  EXPECT_EQ(Tool->Step(), 0);
  EXPECT_EQ(Tool->NewItem, nullptr);
  EXPECT_EQ(Dones, 1);
  // The next line starts at the end of this one by the current point.
  Tool->ChangeMode(modAkt);
  EXPECT_TRUE(Near(Point(1), 100, 0));
}

TEST_F(LineToolTest, ArcByCentreStartAndAnglePoint) {
  Make(conArcMPP);
  Tool->Click(Vektor(0, 0));
  Tool->Click(Vektor(10, 0));
  Tool->Click(Vektor(0, 10));
  ASSERT_EQ(Items<TItemArc>().size(), 1u);
  TItemArc* A = Items<TItemArc>()[0];
  EXPECT_EQ(A->DefType(), 1);
  TVektor C, S, E;
  Extended R, Angle, D0, D1;
  A->GetTransferData(C, S, E, R, Angle, D0, D1);
  EXPECT_TRUE(Near(C, 0, 0));
  EXPECT_TRUE(Near(S, 10, 0));
  EXPECT_TRUE(Near(E, 0, 10));
  EXPECT_NEAR(double(Angle), std::numbers::pi / 2, 1e-9);  // positive: counter-clockwise
  EXPECT_FALSE(A->ArcDef()->Clock());
}

TEST_F(LineToolTest, ArcByCentreSweepsBeyondAHalfTurnOnceLatched) {
  Make(conArcMPP);
  auto& Arc = dynamic_cast<TArcMPPConstructor&>(*Tool);
  Tool->Click(Vektor(0, 0));
  Tool->Click(Vektor(10, 0));
  Tool->Track(Vektor(-5, -10));  // clockwise beyond a quarter: latched
  EXPECT_EQ(Arc.Direction, -1);
  Tool->Click(Vektor(-10, 0.5));  // clockwise 180 and a bit
  ASSERT_EQ(Items<TItemArc>().size(), 1u);
  TVektor C, S, E;
  Extended R, Angle, D0, D1;
  Items<TItemArc>()[0]->GetTransferData(C, S, E, R, Angle, D0, D1);
  EXPECT_LT(double(Angle), -std::numbers::pi);
}

TEST_F(LineToolTest, ArcThroughThreePoints) {
  Make(conArc3P);
  Tool->Click(Vektor(10, 0));
  Tool->Click(Vektor(0, 10));
  Tool->Click(Vektor(0, 10));  // equal to point 2: ignored
  EXPECT_EQ(Tool->Step(), 2);
  Tool->Click(Vektor(-10, 0));
  ASSERT_EQ(Items<TItemArc>().size(), 1u);
  EXPECT_EQ(Items<TItemArc>()[0]->DefType(), 3);
  TVektor C, S, E;
  Extended R, Angle, D0, D1;
  Items<TItemArc>()[0]->GetTransferData(C, S, E, R, Angle, D0, D1);
  EXPECT_TRUE(Near(C, 0, 0));
  EXPECT_NEAR(double(R), 10, 1e-6);
}

TEST_F(LineToolTest, VerticalDrillingTakesTheWindowsExpressions) {
  TAktuell& W = Window(TAktuellKind::Bohrung);
  W.ZValue()->SetExpression("DX/2");
  W.DValue()->SetExpression("8");
  Make(conVB);
  Tool->Click(Vektor(30, 40));
  auto Drills = Items<TItemBohrung>();
  ASSERT_EQ(Drills.size(), 1u);
  TItemBohrung* B = Drills[0];
  EXPECT_EQ(B->Depth()->Expression(), "DX/2");
  EXPECT_DOUBLE_EQ(B->Diameter()->Value(), 8);
  EXPECT_TRUE(Near(B->Pos()->Ref(), 30, 40));
  EXPECT_FALSE(B->Pos()->PosZ()->HasExpression());
  EXPECT_DOUBLE_EQ(B->Pos()->PosZ()->Value(), 0);
  EXPECT_EQ(Tool->Step(), 0);
}

TEST_F(LineToolTest, ContourStartTakesTheLineAsFirstElement) {
  TItemLine* L = AddLine(Vektor(0, 0), Vektor(100, 0));
  Make(conStart);
  EXPECT_EQ(Tool->Child()->Mode(), modEnd);
  Tool->Click(Vektor(90, 1));
  auto Paths = Items<TItemKontur>();
  ASSERT_EQ(Paths.size(), 1u);
  TItemKontur* K = Paths[0];
  EXPECT_TRUE(Near(K->StartRef()->Ref(), 100, 0));
  ASSERT_EQ(K->Count(), 1);
  EXPECT_EQ(K->Elements().First(), L);
  EXPECT_TRUE(Near(L->P0()->Ref(), 100, 0));
  EXPECT_TRUE(Near(L->P1()->Ref(), 0, 0));
  EXPECT_EQ(K->Floating(), 1);
  EXPECT_TRUE(Items<TItemLine>().empty());
  EXPECT_EQ(Tool->Child()->Mode(), modEnd);
}

TEST_F(LineToolTest, ContourStartOnNothingMakesAnEmptyPath) {
  Make(conStart);
  Tool->ChangeMode(modDirect);
  Tool->Click(Vektor(5, 6));
  ASSERT_EQ(Items<TItemKontur>().size(), 1u);
  EXPECT_EQ(Items<TItemKontur>()[0]->Count(), 0);
  EXPECT_TRUE(Near(Items<TItemKontur>()[0]->StartRef()->Ref(), 5, 6));
}

class EditToolTest : public ToolTest {};

TEST_F(EditToolTest, FilletBetweenTwoLines) {
  TItemLine* A = AddLine(Vektor(0, 0), Vektor(100, 0));
  TItemLine* B = AddLine(Vektor(100, 0), Vektor(100, 100));
  Window(TAktuellKind::Radius).DValue()->SetValue(10);
  Make(conFillet);
  Tool->Click(Vektor(95, 1));
  EXPECT_EQ(Tool->Step(), 1);
  Tool->Click(Vektor(95, 1));  // the first element again
  EXPECT_EQ(Tool->Step(), 1);
  Tool->Click(Vektor(101, 5));
  EXPECT_EQ(Tool->Step(), 0);
  EXPECT_TRUE(Near(A->P0()->Ref(), 0, 0));
  EXPECT_TRUE(Near(A->P1()->Ref(), 90, 0));
  EXPECT_TRUE(Near(B->P0()->Ref(), 100, 10));
  EXPECT_TRUE(Near(B->P1()->Ref(), 100, 100));
  ASSERT_EQ(Items<TItemArc>().size(), 1u);
  TItemArc* Arc = Items<TItemArc>()[0];
  EXPECT_EQ(Arc->DefType(), 0);
  TVektor C, S, E;
  Extended R, Angle, D0, D1;
  Arc->GetTransferData(C, S, E, R, Angle, D0, D1);
  EXPECT_TRUE(Near(S, 90, 0));
  EXPECT_TRUE(Near(E, 100, 10));
  EXPECT_NEAR(double(R), 10, 1e-9);
  EXPECT_FALSE(Arc->ArcDef()->Clock());
  EXPECT_GT(double(Angle), 0);
  EXPECT_EQ(Dones, 1);

  // One undo step takes the arc and both changes back.
  Doc->Undo();
  EXPECT_TRUE(Items<TItemArc>().empty());
  EXPECT_TRUE(Near(A->P1()->Ref(), 100, 0));
  EXPECT_TRUE(Near(B->P0()->Ref(), 100, 0));
}

TEST_F(EditToolTest, TrimOneThenBoth) {
  TItemLine* A = AddLine(Vektor(0, 0), Vektor(80, 0));
  TItemLine* B = AddLine(Vektor(60, -10), Vektor(60, 10));
  Make(conTrim1);
  Tool->Click(Vektor(78, 1));
  Tool->Click(Vektor(61, 9));
  EXPECT_EQ(Tool->Step(), 0);
  EXPECT_TRUE(Near(A->P1()->Ref(), 60, 0));
  EXPECT_TRUE(Near(A->P0()->Ref(), 0, 0));
  EXPECT_TRUE(Near(B->P1()->Ref(), 60, 10));

  Doc->Undo();
  EXPECT_TRUE(Near(A->P1()->Ref(), 80, 0));

  Make(conTrim2);
  Tool->Click(Vektor(78, 1));
  Tool->Click(Vektor(61, 9));
  EXPECT_TRUE(Near(A->P1()->Ref(), 60, 0));
  EXPECT_TRUE(Near(B->P0()->Ref(), 60, -10));
  EXPECT_TRUE(Near(B->P1()->Ref(), 60, 0));
  EXPECT_EQ(Dones, 2);
}

TEST_F(EditToolTest, TrimOfParallelLinesChangesNothing) {
  TItemLine* A = AddLine(Vektor(0, 0), Vektor(80, 0));
  TItemLine* B = AddLine(Vektor(0, 10), Vektor(80, 10));
  Make(conTrim2);
  Tool->Click(Vektor(78, 1));
  Tool->Click(Vektor(78, 1));  // the first again: ignored
  EXPECT_EQ(Tool->Step(), 1);
  Tool->Click(Vektor(78, 11));
  EXPECT_EQ(Tool->Step(), 0);
  EXPECT_TRUE(Near(A->P1()->Ref(), 80, 0));
  EXPECT_TRUE(Near(B->P1()->Ref(), 80, 10));
  EXPECT_TRUE(Messages.empty());
}

TEST_F(EditToolTest, ParallelCopiesOnTheClickedSide) {
  AddLine(Vektor(0, 0), Vektor(100, 0));
  Window(TAktuellKind::Abstand).DValue()->SetValue(5);
  Make(conParallel);
  Tool->Click(Vektor(50, 0));  // on the line: nothing
  EXPECT_EQ(Items<TItemLine>().size(), 1u);
  Tool->Click(Vektor(50, 2));
  Tool->Click(Vektor(50, -2));
  auto Lines = Items<TItemLine>();
  ASSERT_EQ(Lines.size(), 3u);
  EXPECT_TRUE(Near(Lines[1]->P0()->Ref(), 0, 5));
  EXPECT_TRUE(Near(Lines[1]->P1()->Ref(), 100, 5));
  EXPECT_TRUE(Near(Lines[2]->P0()->Ref(), 0, -5));
  EXPECT_TRUE(Near(Lines[2]->P1()->Ref(), 100, -5));
  EXPECT_EQ(Dones, 2);
}

}  // namespace
}  // namespace kl::test

namespace kl::test {
namespace {

// Previews go through the viewport onto a recording canvas.
class PreviewTest : public ToolTest {
protected:
  void SetUp() override {
    ToolTest::SetUp();
    World.SetCanvas(&Canvas);
    World.SetScreenRect(TRect{0, 0, 1000, 1000});
    World.SetWorldLimits(TFRect{Vektor(-500, -500), Vektor(500, 500)});
  }
  TConstructor& MakeDrawn(Integer Type) {
    Make(Type);
    Tool->OnGetRealWorld = [this] { return &World; };
    return *Tool;
  }
  TRecordingCanvas Canvas{1000, 1000};
  TRealWorld World{false, true};
};

TEST_F(PreviewTest, LineShowsOnlyOnceItHasAStart) {
  MakeDrawn(conLine2P);
  Tool->Track(Vektor(10, 10));
  EXPECT_TRUE(Canvas.Calls.empty());
  Tool->Click(Vektor(0, 0));
  Tool->Track(Vektor(50, 20));
  EXPECT_FALSE(Canvas.Calls.empty());
}

TEST_F(PreviewTest, CollinearThreePointArcDrawsNoArc) {
  MakeDrawn(conArc3P);
  Tool->Click(Vektor(0, 0));
  Tool->Click(Vektor(10, 0));
  Canvas.Clear();
  Tool->Track(Vektor(20, 0));
  const auto Collinear = Canvas.Calls.size();
  Canvas.Clear();
  Tool->Track(Vektor(20, 10));
  EXPECT_GT(Canvas.Calls.size(), Collinear);
}

}  // namespace
}  // namespace kl::test

namespace kl::test {
namespace {

class CurveToolTest : public ToolTest {
protected:
  // An arc of the root from Start about Centre by Angle degrees.
  TItemArc* AddArc(const TVektor& Start, const TVektor& Centre, Extended Angle, bool Clockwise) {
    auto A = std::make_unique<TItemArc>();
    A->SetData1(Start, Centre, Angle, Clockwise);
    TItemArc* Raw = A.get();
    Doc->AddItem(A.release());
    return Raw;
  }
  static TArcTransfer Transfer(TItemArc* A) { return A->GetTransferData(); }
};

// A line's tangent angle at an end points along the line from that end, so
// the arc leaves the end along the line's direction from that end.
TEST_F(CurveToolTest, TangentialArcLeavesThePickedEndAlongTheElement) {
  AddLine(Vektor(0, 0), Vektor(100, 0));
  Window(TAktuellKind::KonEl).SetFeed(6);
  Make(conArcTPP);
  Tool->Click(Vektor(300, 300));  // nothing there
  EXPECT_EQ(Tool->Step(), 0);
  Tool->Click(Vektor(98, 1));
  ASSERT_EQ(Tool->Step(), 1);
  EXPECT_TRUE(Near(Point(1), 100, 0));
  EXPECT_EQ(Prompt, TextLookup("con_arc_tang_end_point"));
  Tool->Click(Vektor(100, 0));  // the start point again: ignored
  EXPECT_EQ(Tool->Step(), 1);
  Tool->Click(Vektor(90, 10));
  EXPECT_EQ(Tool->Step(), 0);
  ASSERT_EQ(Items<TItemArc>().size(), 1u);
  TItemArc* A = Items<TItemArc>()[0];
  EXPECT_EQ(A->DefType(), 1);
  const TArcTransfer T = Transfer(A);
  EXPECT_TRUE(Near(T.Centre, 100, 10));
  EXPECT_TRUE(Near(T.Start, 100, 0));
  EXPECT_TRUE(Near(T.End, 90, 10));
  EXPECT_NEAR(double(T.Radius), 10, 1e-9);
  EXPECT_NEAR(double(T.Angle), -std::numbers::pi / 2, 1e-9);
  EXPECT_TRUE(A->ArcDef()->Clock());
  EXPECT_EQ(A->Feed()->Value(), 6);
  EXPECT_EQ(Dones, 1);

  // A point on the tangent gives no arc: a line instead.
  Tool->Click(Vektor(98, 1));
  Tool->Click(Vektor(80, 0));
  const auto Lines = Items<TItemLine>();
  ASSERT_EQ(Lines.size(), 2u);
  EXPECT_TRUE(Near(Lines[1]->P0()->Ref(), 100, 0));
  EXPECT_TRUE(Near(Lines[1]->P1()->Ref(), 80, 0));
  EXPECT_EQ(Items<TItemArc>().size(), 1u);
}

// With ortho the sweep snaps to a multiple of 45 degrees on the same
// circle; ortho is off again afterwards.
TEST_F(CurveToolTest, TangentialArcWithOrthoSnapsTheSweep) {
  AddLine(Vektor(0, 0), Vektor(100, 0));
  Make(conArcTPP);
  Tool->Click(Vektor(98, 1));
  Tool->Ortho = true;
  Tool->Click(Vektor(95, 9));  // about 122 degrees clockwise
  ASSERT_EQ(Items<TItemArc>().size(), 1u);
  const TArcTransfer T = Transfer(Items<TItemArc>()[0]);
  EXPECT_NEAR(double(T.Angle), -3 * std::numbers::pi / 4, 1e-9);
  const double R = 4.5 + 12.5 / 9;  // the circle through (95,9) tangent at (100,0)
  EXPECT_TRUE(Near(T.Centre, 100, R));
  EXPECT_NEAR(double(T.Radius), R, 1e-9);
  EXPECT_FALSE(Tool->Ortho);
}

TEST_F(CurveToolTest, TangentLineToTwoCircles) {
  AddArc(Vektor(210, 200), Vektor(200, 200), 180, false);
  AddArc(Vektor(310, 200), Vektor(300, 200), 180, false);
  TItemLine* Other = AddLine(Vektor(200, 100), Vektor(300, 100));
  Window(TAktuellKind::KonEl).SetFeed(4);
  Make(conLineTT);
  Tool->Click(Vektor(250, 101));  // a line: no circle
  EXPECT_EQ(Tool->Step(), 0);
  Tool->Click(Vektor(200, 210.5));
  ASSERT_EQ(Tool->Step(), 1);
  EXPECT_EQ(Prompt, TextLookup("con_line_tang_second_element"));
  Tool->Click(Vektor(199.5, 210.2));  // the same circle again: ignored
  EXPECT_EQ(Tool->Step(), 1);
  Tool->Click(Vektor(300, 210.5));
  EXPECT_EQ(Tool->Step(), 0);
  auto Lines = Items<TItemLine>();
  ASSERT_EQ(Lines.size(), 2u);
  EXPECT_EQ(Lines[0], Other);
  EXPECT_TRUE(Near(Lines[1]->P0()->Ref(), 200, 210));
  EXPECT_TRUE(Near(Lines[1]->P1()->Ref(), 300, 210));
  EXPECT_EQ(Lines[1]->Feed()->Value(), 4);
  EXPECT_EQ(Dones, 1);
}

TEST_F(CurveToolTest, GrooveTakesTheStartWindowsValues) {
  TAktuell& W = Window(TAktuellKind::Start);
  W.DValue()->SetValue(20);
  W.SetToolType(1);
  W.SetKorrektur(2);
  W.SetFeed(8);
  Make(conGroove);
  Tool->Click(Vektor(0, 0));
  EXPECT_EQ(Tool->Step(), 1);
  EXPECT_EQ(Prompt, TextLookup("con_groove_end_point"));
  Tool->Click(Vektor(100, 0));
  auto Grooves = Items<TItemNut>();
  ASSERT_EQ(Grooves.size(), 1u);
  TItemNut* N = Grooves[0];
  EXPECT_TRUE(Near(N->P0()->Ref(), 0, 0));
  EXPECT_TRUE(Near(N->P1()->Ref(), 100, 0));
  EXPECT_DOUBLE_EQ(N->Width()->Value(), 20);
  EXPECT_EQ(N->Tooltype()->Value(), 1);
  EXPECT_EQ(N->Correct()->Value(), 2);
  EXPECT_EQ(N->Feed()->Value(), 8);
  EXPECT_EQ(Tool->Step(), 0);
}

// A line running east into an arc that leaves northwards: the fillet lies
// inside the turn, touching the line from above and the arc's circle from
// outside; the line is shortened and the arc start moves onto its circle.
TEST_F(CurveToolTest, FilletBetweenALineAndAnArc) {
  TItemLine* L = AddLine(Vektor(0, 0), Vektor(100, 0));
  TItemArc* A = AddArc(Vektor(100, 0), Vektor(150, 0), 90, true);  // up to (150,50)
  Window(TAktuellKind::Radius).DValue()->SetValue(10);
  Make(conFillet);
  Tool->Click(Vektor(95, 1));
  Tool->Click(Vektor(101, 6));
  EXPECT_EQ(Tool->Step(), 0);
  auto Arcs = Items<TItemArc>();
  ASSERT_EQ(Arcs.size(), 2u);
  const TArcTransfer F = Transfer(Arcs[1]);
  EXPECT_EQ(Arcs[1]->DefType(), 0);
  EXPECT_NEAR(double(F.Radius), 10, 1e-6);
  // The centre lies 10 above the line and 50 + 10 from the arc's centre.
  EXPECT_NEAR(double(F.Centre.y), 10, 1e-6);
  EXPECT_NEAR(double(Abstand(F.Centre, Vektor(150, 0))), 60, 1e-6);
  const double X = 150 - std::sqrt(3500.0);
  EXPECT_TRUE(Near(F.Centre, X, 10));
  EXPECT_TRUE(Near(L->P1()->Ref(), X, 0));
  EXPECT_TRUE(Near(F.Start, X, 0));
  const TArcTransfer Moved = Transfer(A);
  EXPECT_TRUE(Near(Moved.Centre, 150, 0));
  EXPECT_NEAR(double(Abstand(Moved.Start, Vektor(150, 0))), 50, 1e-6);
  EXPECT_TRUE(Near(F.End, double(Moved.Start.x), double(Moved.Start.y)));
  EXPECT_TRUE(Near(Moved.End, 150, 50));

  Doc->Undo();
  EXPECT_EQ(Items<TItemArc>().size(), 1u);
  EXPECT_TRUE(Near(L->P1()->Ref(), 100, 0));
  EXPECT_TRUE(Near(Transfer(A).Start, 100, 0));
}

// Two arcs: the fillet goes between the circles at the corner where they
// meet; each arc keeps its centre and radius.
// Every arc a tool builds takes its depth from the Z of its point as the
// window gave it: reference type and formula, not only the value.
TEST_F(CurveToolTest, ArcsTakeTheirDepthWithReferenceAndFormula) {
  struct TCase {
    const char* Name;
    Integer Type;
    TAktuellKind Kind;
    bool Lines;  // two lines meeting at (100, 0) to pick
    std::vector<TVektor> Clicks;
  };
  const TCase Cases[] = {
      {"three points", conArc3P, TAktuellKind::KonEl, false,
       {Vektor(10, 0), Vektor(0, 10), Vektor(-10, 0)}},
      {"centre, start, angle", conArcMPP, TAktuellKind::KonEl, false,
       {Vektor(0, 0), Vektor(10, 0), Vektor(0, 10)}},
      {"tangential", conArcTPP, TAktuellKind::KonEl, true, {Vektor(98, 1), Vektor(90, 10)}},
      {"fillet", conFillet, TAktuellKind::Radius, true, {Vektor(95, 1), Vektor(101, 5)}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Tool.reset();
    Doc = std::make_unique<TKelmDoc>();
    Doc->SetUseUndo(true);
    if (C.Lines) {
      AddLine(Vektor(0, 0), Vektor(100, 0));
      AddLine(Vektor(100, 0), Vektor(100, 100));
    }
    TAktuell& W = Window(C.Kind);
    W.DValue()->SetValue(10);
    W.SetRefZ(2);
    W.ZValue()->SetExpression("DZ-4");
    Make(C.Type);
    for (const TVektor& P : C.Clicks) Tool->Click(P);
    const auto Arcs = Items<TItemArc>();
    ASSERT_EQ(Arcs.size(), 1u);
    TPosRef* Depth = Arcs[0]->ArcDef()->Tiefe1();
    EXPECT_EQ(Depth->RefType(), 2);
    EXPECT_EQ(Depth->Expression(), "DZ-4");
  }
}

TEST_F(CurveToolTest, FilletBetweenTwoArcs) {
  TItemArc* A = AddArc(Vektor(0, 0), Vektor(0, 50), 90, true);  // leaves (0,0) to the left
  AddArc(Vektor(0, 0), Vektor(50, 0), 90, true);                 // leaves (0,0) upwards
  Window(TAktuellKind::Radius).DValue()->SetValue(5);
  Make(conFillet);
  Tool->Click(Vektor(-2, 0.5));
  Tool->Click(Vektor(0.5, 2));
  EXPECT_EQ(Tool->Step(), 0);
  auto Arcs = Items<TItemArc>();
  ASSERT_EQ(Arcs.size(), 3u);
  const TArcTransfer F = Transfer(Arcs[2]);
  EXPECT_NEAR(double(F.Radius), 5, 1e-6);
  const TArcTransfer TA = Transfer(A), TB = Transfer(Arcs[1]);
  EXPECT_TRUE(Near(TA.Centre, 0, 50));
  EXPECT_TRUE(Near(TB.Centre, 50, 0));
  // Each touching point lies on its arc's circle and on the fillet circle.
  for (const TArcTransfer* T : {&TA, &TB}) {
    EXPECT_NEAR(double(Abstand(T->Start, T->Centre)), 50, 1e-6);
    EXPECT_NEAR(double(Abstand(T->Start, F.Centre)), 5, 1e-6);
  }
  EXPECT_TRUE(Near(F.Start, double(TA.Start.x), double(TA.Start.y)));
  EXPECT_TRUE(Near(F.End, double(TB.Start.x), double(TB.Start.y)));
}

}  // namespace
}  // namespace kl::test
