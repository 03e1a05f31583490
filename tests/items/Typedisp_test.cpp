/*
 * Exercises the display objects that stand for items on a viewport, along with the list that
 * draws, picks and deletes them and the list of selected items. Drawing goes through a viewport
 * onto a recording canvas, and the checks read pen, brush, font and text back from the logged
 * calls instead of looking at pixels. Picking leaves its point in the object, and later geometric
 * questions use that point to choose between several solutions. Many results also depend on the
 * globals SystemRec, ColorRec and AllFacesView, so every test must leave these as it found them.
 * The later fixtures build on the first one and add registered items, then a selection list that
 * counts its change events.
 */
#include "items/Typedisp.h"

#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "geometry/Realwrld.h"
#include "items/TypeBase.h"
#include "platform/RecordingCanvas.h"
#include "tests/support/TestFiles.h"
#include "tests/items/TestItems.h"

namespace kl {
namespace {

TVektor V(Extended X, Extended Y, Extended Z = 0) { return Vektor(X, Y, Z); }

// Compares x and y only, so a wrong z passes here. Where z matters it needs a check of its own, as
// in the test of ViewProjection.
void ExpectNear(const TVektor& A, const TVektor& B, Extended Eps = 1e-9L) {
  EXPECT_NEAR(static_cast<double>(A.x), static_cast<double>(B.x), static_cast<double>(Eps));
  EXPECT_NEAR(static_cast<double>(A.y), static_cast<double>(B.y), static_cast<double>(Eps));
}

// A line on face 0 without depth.
std::unique_ptr<TDispLine> Line(const TVektor& A, const TVektor& B, Integer Color = 0x123456) {
  return std::make_unique<TDispLine>(0, Color, 0, A, B, A, B);
}

// On the default side 0 the circle stays round; on a side face the same radius would show as an
// ellipse.
std::unique_ptr<TDispCir> Circle(const TVektor& C, Extended R, Integer Side = 0) {
  return std::make_unique<TDispCir>(Side, -1, 0x123456, 0, 0, R, C);
}

// One world unit per pixel; world (x, y) is the screen point (x, 1000 - y).
class DispTest : public ::testing::Test {
protected:
  // Takes the copies of both globals first, so that a test may change any of their fields
  // afterwards. The 1000 pixel rectangle over 1000 world units gives the scale of 1 that the pixel
  // numbers in the tests rely on.
  void SetUp() override {
    FSys = SystemRec;
    FCol = ColorRec;
    World.SetCanvas(&Canvas);
    World.SetScreenRect(TRect{0, 0, 1000, 1000});
    World.SetWorldLimits(TFRect{V(0, 0), V(1000, 1000)});
  }
  // Puts back whole records, so a test need not undo its single changes. AllFacesView is not part
  // of them and must be restored by the test that switches it.
  void TearDown() override {
    SystemRec = FSys;
    ColorRec = FCol;
  }

  // The pen of the last call of the operation.
  TPen PenOf(const std::string& Op) const {
    // Searches from the end, so a test can draw several times without clearing the canvas and
    // still read the newest pen.
    for (auto It = Canvas.Calls.rbegin(); It != Canvas.Calls.rend(); ++It)
      if (It->Op == Op) return It->Pen;
    // A missing call is recorded as a failure but the test goes on with a default pen; a fatal
    // assertion is not possible here because the function returns a value.
    ADD_FAILURE() << "no " << Op;
    return TPen{};
  }

  // Declared before World and therefore destroyed after it, since the viewport is given the
  // address of this canvas.
  TRecordingCanvas Canvas{1000, 1000};
  TRealWorld World{false, true};

private:
  TSystemRec FSys;
  TColorRec FCol;
};

TEST_F(DispTest, OwnStateColoursTakeErrorOverSelectedOverTheColour) {
  struct Case {
    Byte HasError, Selected;
    TColor Expected;
  };
  // The state colours stand here as plain numbers, so a change of their values in ColorRec is
  // noticed too. The last row has both flags set and must give the error colour.
  const Case Cases[] = {{0, 0, 0x123456}, {0, 1, 16777215}, {1, 0, 16711935}, {1, 1, 16711935}};
  for (const Case& C : Cases) {
    auto L = Line(V(10, 10), V(100, 10));
    L->HasError = C.HasError;
    L->Selected = C.Selected;
    Canvas.Clear();
    L->Draw(World);
    EXPECT_EQ(PenOf("LineTo").Color, C.Expected) << int(C.HasError) << int(C.Selected);
    EXPECT_EQ(PenOf("LineTo").Style, psSolid);
    EXPECT_EQ(PenOf("LineTo").Mode, pmCopy);
  }
  // No colour of its own: black and dashed, or dashed in the state colour.
  auto L = Line(V(10, 10), V(100, 10), -1);
  // A colour of -1 means that the line has none. The flags are changed step by step on this one
  // object, which shows that the colour is worked out anew at each draw.
  L->Draw(World);
  EXPECT_EQ(PenOf("LineTo").Color, 0);
  EXPECT_EQ(PenOf("LineTo").Style, psDash);
  L->Selected = 1;
  L->Draw(World);
  EXPECT_EQ(PenOf("LineTo").Color, ColorRec.Selected);
  EXPECT_EQ(PenOf("LineTo").Style, psDash);
  // The viewport's override colour wins over every state.
  L->HasError = 1;
  World.SetOverrideColor(clLime);
  L->Draw(World);
  EXPECT_EQ(PenOf("LineTo").Color, clLime);
}

TEST_F(DispTest, AFillThatMatchesThePenFollowsTheStateColour) {
  // The last two arguments are the pen colour and the fill. Equal colours tie the fill to the pen,
  // a different fill stays as it is, and -1 means no fill at all.
  TDispRect Same(0, V(10, 10), V(50, 50), clBlue, clBlue);
  TDispRect Other(0, V(10, 10), V(50, 50), clBlue, clAqua);
  TDispRect None(0, V(10, 10), V(50, 50), clBlue, -1);
  Same.Selected = Other.Selected = 1;
  Same.Draw(World);
  EXPECT_EQ(Canvas.Calls.back().Brush.Color, ColorRec.Selected);
  EXPECT_EQ(Canvas.Calls.back().Brush.Style, bsSolid);
  Other.Draw(World);
  EXPECT_EQ(Canvas.Calls.back().Brush.Color, clAqua);
  None.Draw(World);
  EXPECT_EQ(Canvas.Calls.back().Brush.Style, bsClear);
  // With the flag gone the blue fill must come back, so drawing in the state colour must not
  // overwrite the stored fill.
  Same.Selected = 0;
  Same.Draw(World);
  EXPECT_EQ(Canvas.Calls.back().Brush.Color, clBlue);
}

TEST_F(DispTest, PointsAreKeptInTheObliqueView) {
  // The oblique view moves a point at height z by (z / 2, -z / 2). For z = 10 that turns (0, 0)
  // into (5, -5) and (10, 0) into (15, -5).
  TDispLine L(0, 0, 0, V(0, 0, 10), V(10, 0, 10), V(0, 0), V(10, 0));
  ExpectNear(L.F1, V(5, -5));
  ExpectNear(L.F2, V(15, -5));
  TDispCir C(1, -1, 0, 0, 0, 2, V(0, 0, 4));
  ExpectNear(C.Centre, V(2, -2));
  // Face 1 lies in the YZ plane: the circle shows as an ellipse.
  EXPECT_FALSE(C.IsRound());
  // The radius of 2 along Y keeps its length and gives (0, -2). Along Z it is foreshortened like
  // any height: 2 becomes (1, -1).
  ExpectNear(C.AxisA(), V(0, -2));
  ExpectNear(C.AxisB(), V(1, -1));
}

// The second argument of PickOne is the greatest distance that still counts. Among objects at the
// same distance the one appended last wins, which is also the one drawn on top.
TEST_F(DispTest, PickOneFindsTheNearestAndTheLaterOnATie) {
  TDispList List;
  auto* A = List.Append(Line(V(0, 0), V(10, 10)));
  auto* B = List.Append(Line(V(0, 10), V(10, 0)));
  auto* Far = List.Append(Line(V(0, 3), V(10, 3)));
  // Both diagonals run through (5, 5): the later one wins.
  EXPECT_EQ(List.PickOne(V(5, 5), 1), B);
  // The pick stores its point in the object; GetEndPoint and the intersection and tangent methods
  // read it later.
  ExpectNear(B->LastPick, V(5, 5));
  EXPECT_EQ(List.PickOne(V(5, 5), 0), nullptr);  // nothing lies nearer than 0
  // Here the horizontal line is 0.1 away and the diagonal about 0.64. At (2, 2.2) it is the other
  // way round, with 0.8 against about 0.14.
  EXPECT_EQ(List.PickOne(V(2, 2.9L), 1), Far);  // the nearest wins
  EXPECT_EQ(List.PickOne(V(2, 2.2L), 1), A);
  EXPECT_EQ(List.PickOne(V(50, 50), 5), nullptr);
  // A pick of a line snaps to its nearer end.
  ASSERT_EQ(List.PickOne(V(9, 9.2L), 1), A);
  ExpectNear(A->GetEndPoint(), V(10, 10));
}

// Panel, group frame, origin and Bezier curve all touch (0, 0), and the limit of 100 is generous,
// so a null result can only mean that these kinds are passed over.
TEST_F(DispTest, ObjectsThatMustNotBePickedAreSkipped) {
  TDispList List;
  List.Append(std::make_unique<TDispPanel>(600, 400, 19));
  List.Append(std::make_unique<TDispGruppe>(0, V(0, 0), V(100, 100)));
  List.Append(std::make_unique<TDispOrigin>(V(0, 0), 0));
  List.Append(std::make_unique<TDispBezier>(0, 0, 0, std::vector<TVektor>{V(0, 0), V(1, 1), V(2, 1), V(3, 0)}, V(0, 0)));
  EXPECT_EQ(List.PickOne(V(0, 0), 100), nullptr);
}

TEST_F(DispTest, CheckPositionUsesTheCaptureRadiusAtTheViewportsScale) {
  // Fang is the capture radius in pixels. At scale 1 the screen row 1000 - 105 lies 5 units above
  // the line and still hits, so the limit itself counts as a hit; 6 units miss.
  SystemRec.Fang = 5;
  auto L = Line(V(100, 100), V(200, 100));
  EXPECT_TRUE(L->CheckPosition(World, 150, 1000 - 105));
  EXPECT_FALSE(L->CheckPosition(World, 150, 1000 - 106));
  // Twice the magnification halves the tolerance in world units.
  World.ZoomTo(TFRect{V(0, 0), V(500, 500)});
  TPoint S;
  ASSERT_TRUE(World.WorldToScreen(V(150, 104), S));
  EXPECT_FALSE(L->CheckPosition(World, S.X, S.Y));
  ASSERT_TRUE(World.WorldToScreen(V(150, 102), S));
  EXPECT_TRUE(L->CheckPosition(World, S.X, S.Y));
}

TEST_F(DispTest, LineAnswers) {
  auto A = Line(V(0, 0), V(10, 0));
  auto B = Line(V(5, -5), V(5, 5));
  TVektor P;
  A->GetIntersect(B.get(), P);
  ExpectNear(P, V(5, 0));
  // GetLot returns the foot of the perpendicular: from (3, 4) straight down to (3, 0), which is
  // also why the distance is 4.
  A->GetLot(V(3, 4), P);
  ExpectNear(P, V(3, 0));
  EXPECT_NEAR(static_cast<double>(A->GetDistance(V(3, 4))), 4, 1e-12);
  ExpectNear(A->GetCenter(), V(5, 0));
  // The carrier lines meet even beyond the segments.
  auto C = Line(V(20, 1), V(20, 2));
  A->GetIntersect(C.get(), P);
  ExpectNear(P, V(20, 0));
  // Tangent angle: the direction, reversed nearer the second end.
  EXPECT_NEAR(static_cast<double>(A->GetTangentenWinkel(V(1, 1))), 0, 1e-12);
  // Taken as an absolute value because pi and -pi are the same direction and either may come back.
  EXPECT_NEAR(std::fabs(static_cast<double>(A->GetTangentenWinkel(V(9, 1)))), M_PI, 1e-12);
  auto E = A->GetKonturElement();
  ASSERT_NE(dynamic_cast<TGerade*>(E.get()), nullptr);
  // P1 of the contour element is the second end of the line.
  ExpectNear(E->P1(), V(10, 0));
}

TEST_F(DispTest, MissingAnswersRaiseTheirExceptions) {
  const auto Dir = MakeTempDir("disp");
  WriteBytes(Dir / "Deutsch.TXT",
             "[Strings]\r\nno_intersection=kein Schnittpunkt\r\nno_tangent_possible=keine Tangente\r\n");
  // The message texts come from this global, so the test puts in its own small file and keeps the
  // old one to hand it back below.
  auto Saved = std::move(LangTextFile);
  LangTextFile = std::make_unique<TMyIniFile>((Dir / "Deutsch.TXT").string());
  auto A = Line(V(0, 0), V(10, 0));
  auto Parallel = Line(V(0, 1), V(10, 1));
  auto Cir = Circle(V(0, 10), 2);
  TVektor P;
  // Returns the text of a construction error, or a fixed string if nothing was thrown, so that a
  // missing exception shows up as a plain text difference. Exceptions of other types pass through.
  auto Message = [&](auto&& Fn) -> std::string {
    try {
      Fn();
    } catch (const ECadException& E) {
      return E.what();
    }
    return "no exception";
  };
  // Parallel lines have no common point; the line looks its message up in the language file.
  EXPECT_EQ(Message([&] { A->GetIntersect(Parallel.get(), P); }), "kein Schnittpunkt");
  EXPECT_EQ(Message([&] { A->GetTangent(V(1, 1), P); }), "keine Tangente");
  // Circles show the key itself.
  EXPECT_EQ(Message([&] { Cir->GetIntersect(A.get(), P); }), "no_intersection");
  // Asked through the line, the question still ends in the circle's untranslated key. The circle
  // spans y from 8 to 12 and so never reaches the line at y = 0.
  EXPECT_EQ(Message([&] { A->GetIntersect(Cir.get(), P); }), "no_intersection");
  // The point is 0.5 from the centre of a circle of radius 2. No tangent starts from inside, and
  // this message is translated, unlike the one for intersections.
  EXPECT_EQ(Message([&] { Cir->GetTangent(V(0, 10.5L), P); }), "keine Tangente");
  EXPECT_THROW(A->GetIntersect(Parallel.get(), P), ENoIntersection);
  EXPECT_THROW(Cir->GetTangent(V(0, 10), P), ENoTangentPossible);
  // The language file object is replaced before its directory is removed.
  LangTextFile = std::move(Saved);
  std::filesystem::remove_all(Dir);

  // Questions a class cannot answer.
  TDispRect R(0, V(0, 0), V(1, 1));
  EXPECT_THROW(R.GetCenter(), Exception);
  try {
    // The handler for construction errors stands first, so that such an error fails the test
    // instead of passing as a general exception. Callers can thus tell a question with no solution
    // from one the class does not support.
    R.GetLot(V(0, 0), P);
    FAIL();
  } catch (const ECadException&) {
    FAIL() << "not a construction failure";
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "method must be overriden");
  }
  // It is not enough that the line can answer; the other object must be of a kind it can be cut
  // with.
  EXPECT_THROW(A->GetIntersect(&R, P), Exception);
}

TEST_F(DispTest, CircleAnswersTakeThePointNearerTheLastPick) {
  auto Cir = Circle(V(0, 0), 5);
  auto L = Line(V(-10, 3), V(10, 3));
  TDispList List;
  // The raw pointer is taken before the list becomes the owner, and it stays valid as long as the
  // list keeps the object.
  TDispCir* C = Cir.get();
  List.Append(std::move(Cir));
  // The line at y = 3 cuts the circle of radius 5 at x = -4 and x = 4. Picking at (3, 3) passes
  // the limit, being about 0.76 off the circle, and makes (4, 3) the nearer solution.
  ASSERT_EQ(List.PickOne(V(3, 3), 2), C);
  TVektor P;
  C->GetIntersect(L.get(), P);
  ExpectNear(P, V(4, 3));
  ASSERT_EQ(List.PickOne(V(-3, 3), 2), C);
  C->GetIntersect(L.get(), P);
  ExpectNear(P, V(-4, 3));
  // Asked the other way round, the line's own last pick decides.
  L->LastPick = V(3.9L, 3);
  L->GetIntersect(C, P);
  ExpectNear(P, V(4, 3));

  // Two circles.
  auto D = Circle(V(6, 0), 5);
  C->LastPick = V(3, -5);
  C->GetIntersect(D.get(), P);
  ExpectNear(P, V(3, -4));

  // Tangent from (10, 0): touching points (2.5, ±4.33).
  C->LastPick = V(0, 5);
  C->GetTangent(V(10, 0), P);
  ExpectNear(P, V(2.5L, std::sqrt(25 - 6.25L)));
  // On a circle the foot is the point of the circumference towards the given point, so (10, 0)
  // leads to (5, 0).
  C->GetLot(V(10, 0), P);
  ExpectNear(P, V(5, 0));
  EXPECT_NEAR(static_cast<double>(C->GetTangentenWinkel(V(5, 0))), M_PI / 2, 1e-12);
  ExpectNear(C->GetCenter(), V(0, 0));
  EXPECT_NEAR(static_cast<double>(C->GetDistance(V(8, 0))), 3, 1e-12);
  auto E = C->GetKonturElement();
  EXPECT_NE(dynamic_cast<TKreis*>(E.get()), nullptr);
}

TEST_F(DispTest, ArcAnswersFollowTheSweep) {
  // A quarter from (5, 0) counter-clockwise about the origin.
  TDispArc Ccw(0, 0, 0, 0, M_PI / 2, V(5, 0), V(0, 0), V(5, 0), V(0, 0));
  TDispArc Cw(0, 0, 0, 0, -M_PI / 2, V(5, 0), V(0, 0), V(5, 0), V(0, 0));
  ExpectNear(Ccw.PEnd, V(0, 5));
  // The tangent follows the direction of travel. At (5, 0) the counter-clockwise arc leaves
  // upwards and the clockwise one downwards.
  EXPECT_NEAR(static_cast<double>(Ccw.GetTangentenWinkel(V(5, 0))), M_PI / 2, 1e-12);
  EXPECT_NEAR(static_cast<double>(Cw.GetTangentenWinkel(V(5, 0))), -M_PI / 2, 1e-12);
  // Off the arc the nearer end counts; with turns the full circle.
  EXPECT_NEAR(static_cast<double>(Ccw.GetDistance(V(0, -5))), std::hypot(5.0, 5.0), 1e-9);
  // The fourth argument is the number of turns. With one turn the whole circle is covered, so (0,
  // -5) lies on it, whereas the plain quarter answers with the 7.07 to its start.
  TDispArc Turning(0, 0, 0, 1, M_PI / 2, V(5, 0), V(0, 0), V(5, 0), V(0, 0));
  EXPECT_NEAR(static_cast<double>(Turning.GetDistance(V(0, -5))), 0, 1e-9);
  Extended Best = 1;
  // The pick point is about 0.025 off the arc, well within the limit of 1 in Best, and nearer to
  // the end at (0, 5) than to the start.
  ASSERT_TRUE(Ccw.PickDisp(V(0.5L, 5), Best));
  ExpectNear(Ccw.GetEndPoint(), V(0, 5));
  auto E = Ccw.GetKonturElement();
  auto* B = dynamic_cast<TBogen*>(E.get());
  ASSERT_NE(B, nullptr);
  EXPECT_NEAR(static_cast<double>(B->Phi()), M_PI / 2, 1e-12);
}

TEST_F(DispTest, EllipticalArcAnswers) {
  // A quarter of the ellipse with half axes 10 and 5 from (10, 0) to (0, 5).
  TDispEllArc E(2, 0, 0, V(10, 0), V(0, 5), V(0, 0), V(10, 0), V(0, 5), V(0, 0), V(10, 0),
                V(0, 5));
  EXPECT_NEAR(static_cast<double>(E.GetDistance(V(12, 0))), 2, 1e-6);
  // The left side of the ellipse is not part of the arc. The nearer end is (0, 5), at a distance
  // of 13, not the full ellipse at 2.
  EXPECT_NEAR(static_cast<double>(E.GetDistance(V(-12, 0))), std::hypot(12.0, 5.0), 1e-6);
  auto L = Line(V(-20, 0), V(20, 0));
  TVektor P;
  // Intersections, unlike distances, use the whole ellipse: (-10, 0) is off the quarter and is
  // still returned because the pick lies next to it.
  E.LastPick = V(-9, 0);
  E.GetIntersect(L.get(), P);
  ExpectNear(P, V(-10, 0), 1e-9L);
  E.LastPick = V(0, 6);
  E.GetTangent(V(0, 10), P);
  // From (0, 10) the touching points lie at y = 25 / 10 = 2.5 on both sides. Only y is checked
  // because the two differ in x alone.
  EXPECT_NEAR(static_cast<double>(P.y), 2.5, 1e-9);
  EXPECT_THROW(E.GetTangent(V(1, 1), P), ENoTangentPossible);
  // Both half axes are zero, so the arc shrinks to a point. It must still give the plain distance
  // of 5 to (3, 4) and refuse a tangent.
  TDispEllArc Flat(2, 0, 0, V(0, 0), V(0, 0), V(0, 0), V(0, 0), V(0, 0), V(0, 0), V(0, 0),
                   V(0, 0));
  EXPECT_THROW(Flat.GetTangent(V(1, 1), P), ENoTangentPossible);
  EXPECT_NEAR(static_cast<double>(Flat.GetDistance(V(3, 4))), 5, 1e-12);
  auto K = E.GetKonturElement();
  // The contour gets the elliptical arc as a polyline that runs from the start of the arc to its
  // end, so neighbouring elements can join on.
  auto* Poly = dynamic_cast<TPolyline*>(K.get());
  ASSERT_NE(Poly, nullptr);
  ExpectNear(Poly->Punkt(0), V(10, 0));
  ExpectNear(Poly->Punkt(Poly->MaxIndex()), V(0, 5));
}

TEST_F(DispTest, PolylineAnswersNothingAsAPoint) {
  const std::vector<TVektor> Pts{V(0, 0), V(10, 0), V(10, 10)};
  // The last argument is an offset added to each point, giving (1, 1), (11, 1) and (11, 11). The
  // point (13, 6) is therefore 2 away from the upright segment.
  TDispPolyline Poly(0, 0, 1, Pts, V(1, 1));
  ExpectNear(Poly.Points[0], V(1, 1));
  EXPECT_NEAR(static_cast<double>(Poly.GetDistance(V(13, 6))), 2, 1e-12);
  // This line does cross the polyline at (11, 5), yet both objects must report that there is no
  // intersection.
  auto L = Line(V(0, 5), V(20, 5));
  TVektor P;
  EXPECT_THROW(Poly.GetIntersect(L.get(), P), ENoIntersection);
  EXPECT_THROW(Poly.GetTangent(V(0, 5), P), ENoTangentPossible);
  EXPECT_THROW(Poly.GetLot(V(0, 5), P), Exception);
  EXPECT_THROW(Poly.GetCenter(), Exception);
  EXPECT_THROW(L->GetIntersect(&Poly, P), ENoIntersection);
  // The angle is the exception among these questions: it answers 0 instead of throwing.
  EXPECT_EQ(Poly.GetTangentenWinkel(V(0, 5)), 0);
}

TEST_F(DispTest, TransparentModeDrawsTheHiddenParts) {
  TDispLine L(0, clRed, 2, V(0, 0, 10), V(50, 0, 10), V(0, 0), V(50, 0));
  SystemRec.Transparent = false;
  L.Draw(World);
  EXPECT_EQ(Canvas.Count("LineTo"), 1);
  EXPECT_EQ(PenOf("LineTo").Width, 2);
  Canvas.Clear();
  SystemRec.Transparent = true;
  L.Draw(World);
  // The solid line itself comes with three dashed ones that outline its depth of 10: the line at
  // the bottom and the connections at both ends.
  ASSERT_EQ(Canvas.Count("LineTo"), 4);
  int Dashed = 0;
  for (const auto& C : Canvas.Calls)
    if (C.Op == "LineTo" && C.Pen.Style == psDash) ++Dashed;
  EXPECT_EQ(Dashed, 3);

  // A negative width dashes the line itself.
  TDispLine D(1, clRed, -1, V(0, 0), V(50, 0), V(0, 0), V(50, 0));
  SystemRec.Transparent = false;
  D.Draw(World);
  EXPECT_EQ(PenOf("LineTo").Style, psDash);

  // Faces 0, 2 and 3 look towards the viewer. The other three count as shown only in the
  // transparent mode.
  EXPECT_TRUE(IsFaceShown(0) && IsFaceShown(2) && IsFaceShown(3));
  EXPECT_FALSE(IsFaceShown(1) || IsFaceShown(4) || IsFaceShown(5));
  SystemRec.Transparent = true;
  EXPECT_TRUE(IsFaceShown(1) && IsFaceShown(4) && IsFaceShown(5));
}

TEST_F(DispTest, CylindersShowTheirTopOnlyOnVisibleFaces) {
  SystemRec.Transparent = false;
  // A drilling on the back face (4): no top outline, but its side lines.
  TDispBohrung Back(4, V(100, 400, 5), 30, 4, 0, 0, -1, true);
  Back.Draw(World);
  EXPECT_EQ(Canvas.Count("Polygon"), 0);
  EXPECT_EQ(Canvas.Count("Ellipse"), 0);
  EXPECT_GT(Canvas.Count("LineTo"), 0);
  EXPECT_EQ(PenOf("LineTo").Color, ColorRec.Vertikal);
  // It can still be picked on its side lines, but not inside its top.
  EXPECT_GE(Back.GetDistance(Back.Centre), 0);
  // A drilling on face 0: filled top circle in its own colour (blind hole).
  Canvas.Clear();
  TDispBohrung Top(0, V(100, 100), 10, 4, 0, 180, clNavy, true);
  Top.Draw(World);
  // The count must be asserted first: without an ellipse the loop below would check nothing and
  // pass.
  ASSERT_EQ(Canvas.Count("Ellipse"), 1);
  for (const auto& C : Canvas.Calls)
    if (C.Op == "Ellipse") {
      EXPECT_EQ(C.Brush.Color, clNavy);
    }
  // Any point inside the top counts as distance 0. Outside, the distance runs to the
  // circumference: 10 - 4 = 6.
  EXPECT_EQ(Top.GetDistance(V(101, 101)), 0);
  EXPECT_NEAR(static_cast<double>(Top.GetDistance(V(100, 110))), 6, 1e-9);
  // A through hole shows the background.
  TDispBohrung Through(0, V(100, 100), 10, 4, 0, 180, clNavy, false);
  Canvas.Clear();
  Through.Draw(World);
  for (const auto& C : Canvas.Calls)
    if (C.Op == "Ellipse") {
      EXPECT_EQ(C.Brush.Color, ColorRec.BackGround);
    }
  // A plain cylinder is picked on face 0 only.
  TDispCylinder Side(2, -1, 0, 0, 0, 4, 10, V(100, 0, 5));
  // A negative distance says that the object cannot be picked. A caller must test for it before
  // comparing, or -1 would look nearer than a direct hit.
  EXPECT_EQ(Side.GetDistance(Side.Centre), -1);
  // A circular pocket with its pocket flag is cross-hatched.
  TDispKT Pocket(0, V(200, 200), 5, 20, 0, 180, true, -1, clAqua);
  Canvas.Clear();
  Pocket.Draw(World);
  ASSERT_EQ(Canvas.Count("Ellipse"), 1);
  for (const auto& C : Canvas.Calls)
    if (C.Op == "Ellipse") {
      EXPECT_EQ(C.Brush.Style, bsDiagCross);
      EXPECT_EQ(C.Pen.Color, ColorRec.FraesLinie);
    }
}

TEST_F(DispTest, OldDrillingSymbols) {
  // Horizontal drillings: a dashed rectangle; the mouth only on the faces
  // that face the viewer.
  for (Integer Kind : {0, 1, 2, 3}) {
    // Kinds 2 and 3 show the mouth as a polygon and kinds 0 and 1 do not; all four draw the same
    // dashed rectangle and are hit anywhere inside it.
    TDispHori H(Kind, V(0, 100), V(30, 110), V(0, 105), 5);
    Canvas.Clear();
    H.Draw(World);
    EXPECT_EQ(Canvas.Count("Rectangle"), 1);
    EXPECT_EQ(PenOf("Rectangle").Style, psDash);
    EXPECT_EQ(PenOf("Rectangle").Color, ColorRec.Horizontal);
    EXPECT_EQ(Canvas.Count("Polygon"), Kind >= 2 ? 1 : 0) << Kind;
    EXPECT_EQ(H.GetDistance(V(10, 105)), 0);
  }
  // Vertical drilling: bottom and side lines only in the transparent mode,
  // hit inside the circle.
  TDispVert Vert(0, V(200, 200), 5, 10, clRed, -1);
  SystemRec.Transparent = false;
  Canvas.Clear();
  Vert.Draw(World);
  EXPECT_EQ(Canvas.Count("Ellipse"), 1);
  EXPECT_EQ(Canvas.Count("LineTo"), 0);
  SystemRec.Transparent = true;
  Canvas.Clear();
  Vert.Draw(World);
  // The bottom circle and two side lines join the top circle in this mode.
  EXPECT_EQ(Canvas.Count("Ellipse"), 2);
  EXPECT_EQ(Canvas.Count("LineTo"), 2);
  EXPECT_EQ(Canvas.Calls.front().Brush.Style, bsBDiagonal);
  EXPECT_EQ(Vert.GetDistance(V(203, 200)), 0);
  // The point is 8 from the centre, so 3 outside the radius of 5.
  EXPECT_NEAR(static_cast<double>(Vert.GetDistance(V(208, 200))), 3, 1e-9);
}

TEST_F(DispTest, CirclesOnSideFacesAnswerAsEllipses) {
  // Face 2 (front): the circle of radius 4 shows with the axes (4, 0) and
  // (2, -2).
  TDispCir C(2, -1, 0, 0, 0, 4, V(100, 0, 0));
  ExpectNear(C.AxisA(), V(4, 0));
  ExpectNear(C.AxisB(), V(2, -2));
  EXPECT_NEAR(static_cast<double>(C.GetDistance(V(104, 0))), 0, 1e-9);
  auto L = Line(V(0, 0), V(200, 0));
  TVektor P;
  // The line along y = 0 meets the ellipse at x = 96 and x = 104, and the pick at 90 selects the
  // left one.
  C.LastPick = V(90, 0);
  C.GetIntersect(L.get(), P);
  ExpectNear(P, V(96, 0), 1e-9L);
  auto Round = Circle(V(104, 0), 1);
  // The small circle is centred on the ellipse's own point (104, 0), so one crossing lies above
  // and one below. The pick above the centre requires the upper one.
  Round->LastPick = V(104, 1);
  Round->GetIntersect(&C, P);
  EXPECT_NEAR(static_cast<double>(Abstand(P, V(104, 0))), 1, 1e-6);
  EXPECT_GT(P.y, 0);
  // This checks only that the foot lies on the ellipse, not which point of it is returned.
  C.GetLot(V(110, 0), P);
  EXPECT_NEAR(static_cast<double>(C.GetDistance(P)), 0, 1e-6);
}

TEST_F(DispTest, RectangularPocketsDrawTheirAreaWithoutOutline) {
  // With one side of length 0 the pocket has no area: it draws nothing and cannot be picked.
  TDispRT Empty(0, clAqua, -1, true, 2, 5, 0, 40, V(1, 0), V(100, 100));
  Empty.Draw(World);
  EXPECT_TRUE(Canvas.Calls.empty());
  EXPECT_EQ(Empty.GetDistance(V(100, 100)), -1);
  TDispRT Pocket(0, clAqua, -1, true, 0, 5, 20, 40, V(1, 0), V(100, 100));
  Pocket.Draw(World);
  ASSERT_EQ(Canvas.Count("Polygon"), 1);
  EXPECT_EQ(PenOf("Polygon").Style, psClear);
  EXPECT_EQ(Canvas.Calls.back().Brush.Style, bsDiagCross);
  EXPECT_EQ(Pocket.GetDistance(V(110, 105)), 0);
  // The right edge is at x = 120, hence 5 for x = 125.
  EXPECT_NEAR(static_cast<double>(Pocket.GetDistance(V(125, 100))), 5, 1e-9);
  SystemRec.Transparent = true;
  Canvas.Clear();
  Pocket.Draw(World);
  // The depth adds a second polygon and four edge lines.
  EXPECT_EQ(Canvas.Count("Polygon"), 2);
  EXPECT_EQ(Canvas.Count("LineTo"), 4);
}

TEST_F(DispTest, GroupFramesShowOnlyWhenSelected) {
  // An unselected frame leaves no trace on the canvas, so it cannot cover the objects of its
  // group.
  TDispGruppe G(0, V(10, 10), V(100, 100));
  G.Draw(World);
  EXPECT_TRUE(Canvas.Calls.empty());
  G.Selected = 1;
  G.Draw(World);
  ASSERT_EQ(Canvas.Count("Rectangle"), 1);
  EXPECT_EQ(PenOf("Rectangle").Color, ColorRec.Selected);
  EXPECT_EQ(PenOf("Rectangle").Style, psDash);
  // Handles likewise.
  TDispPick H(V(50, 50), 0, 2);
  Canvas.Clear();
  H.Draw(World);
  EXPECT_TRUE(Canvas.Calls.empty());
  H.Selected = 1;
  H.Draw(World);
  ASSERT_EQ(Canvas.Count("Rectangle"), 1);
  EXPECT_EQ(Canvas.Calls.back().Brush.Color, ColorRec.PanelTop);
  SystemRec.Fang = 5;
  // Screen row 950 is world y = 50, level with the handle. With a capture radius of 5 the handle
  // reaches 6 pixels from its centre, so 56 hits and 57 misses.
  EXPECT_TRUE(H.CheckPosition(World, 56, 950));
  EXPECT_FALSE(H.CheckPosition(World, 57, 950));
}

TEST_F(DispTest, TextsDrawABoxedLabelAndAreHitInsideIt) {
  TDispText Empty(V(100, 100), 0, "");
  Empty.Draw(World);
  EXPECT_TRUE(Canvas.Calls.empty());
  // An empty text shrinks the box to its anchor point, so no old or undefined extent is left
  // behind.
  ExpectNear(Empty.Box.Min, V(100, 100));
  ExpectNear(Empty.Box.Max, V(100, 100));

  TDispText T(V(100, 100), 0, "abc");
  T.Draw(World);
  ASSERT_EQ(Canvas.Count("TextOut"), 1);
  EXPECT_EQ(Canvas.Calls.back().Font.Color, clYellow);
  EXPECT_EQ(Canvas.Calls.back().Brush.Color, clBlack);
  EXPECT_EQ(T.GetDistance(V(100, 100)), 0);
  EXPECT_GT(T.GetDistance(V(200, 100)), 0);
  SystemRec.Fang = 5;
  // The label ends 9 + 1 pixels right of the anchor, and the capture radius adds 5. Column 115
  // hits and 116 does not.
  EXPECT_TRUE(T.CheckPosition(World, 100 + 9 + 1 + 5, 900));
  EXPECT_FALSE(T.CheckPosition(World, 100 + 9 + 1 + 6, 900));
  // A selected label swaps to red on white and does not use ColorRec.Selected as the shapes do.
  T.Selected = 1;
  T.Draw(World);
  EXPECT_EQ(Canvas.Calls.back().Font.Color, clRed);
  EXPECT_EQ(Canvas.Calls.back().Brush.Color, clWhite);
}

TEST_F(DispTest, PanelDrawsItsVisibleSides) {
  TDispPanel P(600, 400, 19);
  SystemRec.Transparent = false;
  P.Draw(World);
  EXPECT_EQ(Canvas.Count("Rectangle"), 1);
  // Besides the top rectangle the two side faces towards the viewer are drawn, matching faces 2
  // and 3 of IsFaceShown.
  ASSERT_EQ(Canvas.Count("Polygon"), 2);
  EXPECT_EQ(Canvas.Calls.back().Brush.Color, ColorRec.PanelSide);
  EXPECT_EQ(Canvas.Count("LineTo"), 0);
  Canvas.Clear();
  SystemRec.Transparent = true;
  P.Draw(World);
  EXPECT_EQ(Canvas.Count("LineTo"), 3);  // the hidden edges
  EXPECT_EQ(PenOf("LineTo").Color, clGray);
  for (const auto& C : Canvas.Calls)
    if (C.Op == "Polygon") {
      // The faces must not be filled here, or they would cover the hidden edges.
      EXPECT_EQ(C.Brush.Style, bsClear);
    }
}

TEST_F(DispTest, ContoursComeFromTheirHandlerEveryTime) {
  TKontur K;
  K.AddElement(TGerade::Init(V(0, 0), V(100, 0), clNone, 0));
  TKontur* Current = nullptr;
  // The object keeps only the handler and asks it at each draw and each pick, so the contour may
  // appear, change or vanish in between. A null result means nothing to draw and a distance of -1.
  // The contour stays the property of its owner.
  TDispKontur D(0, [&] { return Current; });
  D.Draw(World);
  EXPECT_TRUE(Canvas.Calls.empty());
  EXPECT_EQ(D.GetDistance(V(50, 5)), -1);
  Current = &K;
  D.Selected = 1;
  D.Draw(World);
  EXPECT_EQ(PenOf("LineTo").Color, ColorRec.Selected);
  EXPECT_NEAR(static_cast<double>(D.GetDistance(V(50, 5))), 5, 1e-12);
}

TEST_F(DispTest, ListDrawsInOrderAndDeletesTheObjectsOfOneItem) {
  TDispList List;
  auto A = Line(V(0, 0), V(10, 0));
  A->SetParentItemId(77);
  auto B = Line(V(0, 5), V(10, 5));
  B->SetParentItemId(78);
  auto C = Circle(V(0, 0), 3);
  C->SetParentItemId(77);
  List.Append(std::move(A));
  TDispBase* Kept = List.Append(std::move(B));
  List.Append(std::move(C));
  List.Draw(World);
  EXPECT_EQ(Canvas.Count("LineTo"), 2);
  EXPECT_EQ(Canvas.Count("Ellipse"), 1);
  EXPECT_EQ(Canvas.Calls.back().Op, "Ellipse");
  // Both objects of item 77 go, though another object stands between them in the list and they are
  // of different classes.
  List.DeleteItemId(77);
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List.Nodes().front().get(), Kept);
  List.DeleteItemId(0);  // objects without an item stay
  EXPECT_EQ(List.Count(), 1);
  List.SelectAll(true);
  EXPECT_TRUE(Kept->GetSelected());
  List.Clear();
  EXPECT_EQ(List.Count(), 0);
}

// ------------------------------------------------------- objects of items

class DispItemTest : public DispTest {
protected:
  // The test item types must be registered before the first item can be created.
  void SetUp() override {
    DispTest::SetUp();
    test::RegisterTestItems();
    Item = test::NewTestItem();
  }
  // Takes things down in reverse order: first the item, then the registry, then the globals. The
  // display objects in List live on until the fixture is destroyed.
  void TearDown() override {
    Item.reset();
    ItemRegistry.reset();
    DispTest::TearDown();
  }

  // A line of the item as sub-element Number, in List.
  TDispLine* AddLine(TItemBase& I, Integer Number, Integer Color = 0x123456) {
    // The list takes the object over and appends it, so it is found at the back afterwards.
    I.AddDispItem(List, Line(V(10, 10), V(100, 10), Color), Number);
    return dynamic_cast<TDispLine*>(List.Nodes().back().get());
  }

  std::unique_ptr<test::TTestItem> Item;
  TDispList List;
};

TEST_F(DispItemTest, ColoursFollowTheStateOfTheItem) {
  struct Case {
    const char* Name;
    bool Selected, Enabled, OtherLayer, Error;
    TColor Expected;
  };
  const TColorRec& C = ColorRec;
  // The rows fix the order of precedence: error, then selected, then disabled, then the object's
  // own colour. An item on a layer other than the selected one counts as disabled.
  const Case Cases[] = {
      {"plain", false, true, false, false, 0x123456},
      {"selected", true, true, false, false, C.Selected},
      {"disabled", false, false, false, false, C.Disabled},
      {"on another layer", false, true, true, false, C.Disabled},
      {"selected over disabled", true, false, true, false, C.Selected},
      {"error over selected", true, true, false, true, C.Errors},
      {"error over disabled", false, false, true, true, C.Errors},
  };
  for (const Case& K : Cases) {
    auto I = test::NewTestItem();
    I->SetSelected(K.Selected);
    I->SetEnabled(K.Enabled ? 1 : 0);
    if (K.OtherLayer) {
      I->SetLayer(2);
      I->SetSelectedLayer(1);
    }
    TDispLine* L = AddLine(*I, 3);
    AddLine(*I, 4);  // another sub-element: never marked
    // The error is first recorded in the item for sub-element 3, and only the call on the list
    // passes it to the objects. The other way round the objects would not see it.
    if (K.Error) I->NotifyItem(3, 4);
    List.NotifyItem(I.get());
    Canvas.Clear();
    L->Draw(World);
    EXPECT_EQ(PenOf("LineTo").Color, K.Expected) << K.Name;
    Canvas.Clear();
    // The last object is sub-element 4 of the same item, which must not take the error colour from
    // its sibling.
    List.Nodes().back()->Draw(World);
    EXPECT_NE(PenOf("LineTo").Color, C.Errors) << K.Name;
    EXPECT_EQ(L->GetError(), K.Error ? 4 : 0) << K.Name;
    List.Clear();
  }
}

TEST_F(DispItemTest, AddDispItemBindsTheObjectAndHandsItOn) {
  Item->SetSelected(true);
  TDispLine* L = AddLine(*Item, 5);
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(L->ParentItemId(), Item->Id());
  EXPECT_EQ(L->ParentItem(), Item.get());
  EXPECT_EQ(L->Kennung, 5);
  // The item was selected before the line was added, and its state is copied into the object's own
  // flag on binding.
  EXPECT_EQ(L->Selected, 1);
  // On a viewport the object is drawn at once and not kept.
  Item->AddDispItem(World, Line(V(0, 0), V(10, 0)), 1);
  // The single line drawn so far belongs to this call; adding the first object to the list drew
  // nothing.
  EXPECT_EQ(Canvas.Count("LineTo"), 1);
  EXPECT_EQ(PenOf("LineTo").Color, ColorRec.Selected);
  EXPECT_EQ(List.Count(), 1);
  // Any other target drops it.
  TKontur K;
  Item->AddDispItem(K, Line(V(0, 0), V(10, 0)), 1);
  EXPECT_EQ(K.Size(), 0);
}

TEST_F(DispItemTest, PriorityLabelsShowWhenSwitchedOn) {
  Item->SetPriority(7);
  SystemRec.ShowPriority = false;
  // While the switch is off no label is created at all, so switching it on later needs the objects
  // to be built again.
  Item->AddPriorityDisp(List, 3, 20, 30);
  EXPECT_EQ(List.Count(), 0);
  SystemRec.ShowPriority = true;
  Item->AddPriorityDisp(List, 3, 20, 30);
  ASSERT_EQ(List.Count(), 1);
  auto* T = dynamic_cast<TDispPriority*>(List.Nodes().front().get());
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(T->Kennung, 0);
  // The number is taken from the item when the text is asked for, and text set by the caller is
  // appended to it.
  EXPECT_EQ(T->GetValue(), " 7 ");
  T->SetValue("a");
  EXPECT_EQ(T->GetValue(), " 7 a");
  T->Draw(World);
  ASSERT_EQ(Canvas.Count("TextOut"), 1);
  EXPECT_EQ(Canvas.Calls.back().Text, " 7 a");
  // Cut off from its item, the label has no priority to show and only its own text remains.
  T->SetParentItemId(0);
  EXPECT_EQ(T->GetValue(), "a");
}

TEST_F(DispItemTest, ListSelectsMarksAndDeletesTheObjectsOfOneItem) {
  auto Other = test::NewTestItem();
  TDispLine* A = AddLine(*Item, 1);
  TDispLine* B = AddLine(*Other, 1);
  Item->SetSelected(true);
  List.SelectItem(Item.get());
  EXPECT_EQ(A->Selected, 1);
  EXPECT_EQ(B->Selected, 0);
  // Without an item the own flags go; objects of a selected item still
  // show it.
  B->Selected = 1;
  List.SelectItem(nullptr);
  EXPECT_EQ(A->Selected, 0);
  EXPECT_EQ(B->Selected, 0);
  // GetSelected joins the object's own flag with the state of the item, so clearing the flags in
  // the list does not deselect anything.
  EXPECT_TRUE(A->GetSelected());

  // Both lines are sub-element 1 of their items, so only the item tells them apart and B must stay
  // unmarked.
  Item->NotifyItem(1, 6);
  List.NotifyItem(Item.get());
  EXPECT_EQ(A->HasError, 1);
  EXPECT_EQ(A->Error, 6);
  EXPECT_EQ(B->HasError, 0);
  // A null item clears the error marks of the objects in the list.
  List.NotifyItem(nullptr);
  EXPECT_EQ(A->HasError, 0);

  AddLine(*Item, 2);
  List.DeleteItem(Item.get());
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List.Nodes().front().get(), B);
}

// Scripts may hand a listed object to another item or take it from its
// item; the list finds it under the item it has now.
TEST_F(DispItemTest, ListFollowsObjectsHandedToAnotherItem) {
  auto Other = test::NewTestItem();
  TDispLine* A = AddLine(*Item, 1);
  TDispLine* B = AddLine(*Item, 1);
  auto Loose = Line(V(0, 0), V(1, 0));
  TDispLine* C = Loose.get();
  List.Append(std::move(Loose));
  // The parent can be set through the item or through its id. Both must be noticed by the list
  // although the objects are already in it.
  A->SetParentItem(Other.get());
  C->SetParentItemId(Item->Id());
  Item->NotifyItem(1, 4);
  Other->NotifyItem(1, 6);
  List.NotifyItem(Item.get());
  // The line now belongs to the other item, so the error of the former item must not reach it; it
  // takes 6 once that other item is notified.
  EXPECT_EQ(A->HasError, 0);
  EXPECT_EQ(B->Error, 4);
  EXPECT_EQ(C->Error, 0);  // sub-element 0 has no error
  List.NotifyItem(Other.get());
  EXPECT_EQ(A->Error, 6);

  List.Delete(B);
  C->SetParentItemId(0);
  // Nothing belongs to this item any more: one line was handed over, one deleted and one set
  // loose. The call must leave both remaining objects alone.
  List.DeleteItem(Item.get());
  ASSERT_EQ(List.Count(), 2);
  List.DeleteItem(Other.get());
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List.Nodes().front().get(), C);
}

TEST_F(DispItemTest, ObjectsOutliveTheirItem) {
  // Added before the item is selected, so the line's own flag stays 0 and its selected state comes
  // from the item alone. That is why it ends together with the item.
  TDispLine* L = AddLine(*Item, 1);
  Item->SetSelected(true);
  EXPECT_TRUE(L->GetSelected());
  Item.reset();
  // Once the item is gone its lookup gives null, and the object falls back to its own flags and
  // colour.
  EXPECT_EQ(L->ParentItem(), nullptr);
  EXPECT_FALSE(L->GetSelected());
  EXPECT_FALSE(L->GetDisabled());
  L->Draw(World);
  EXPECT_EQ(PenOf("LineTo").Color, 0x123456);
}

// -------------------------------------------------------------- selection

class SelectTest : public DispItemTest {
protected:
  void SetUp() override {
    DispItemTest::SetUp();
    for (auto& I : Items) I = test::NewTestItem();
    // Counts the notifications and checks that the list passes itself as the sender.
    Sel.OnCountChange = [this](TSelectList* S) {
      EXPECT_EQ(S, &Sel);
      ++Changes;
    };
  }
  // The items must go before the base class resets the registry.
  void TearDown() override {
    for (auto& I : Items) I.reset();
    DispItemTest::TearDown();
  }

  std::unique_ptr<test::TTestItem> Items[3];
  TSelectList Sel;
  int Changes = 0;
};

TEST_F(SelectTest, SelectingTwiceListsOnceWithOneChange) {
  Sel.SelectItem(Items[1].get());
  Sel.SelectItem(Items[0].get());
  Sel.SelectItem(Items[1].get());
  EXPECT_EQ(Changes, 2);
  // The order is that of the first selection; selecting an item again does not move it to the end.
  EXPECT_EQ(Sel.Items(), (std::vector<TItemBase*>{Items[1].get(), Items[0].get()}));
  EXPECT_TRUE(Items[1]->Selected());
  Sel.UnSelectItem(Items[2].get());  // not listed: nothing
  EXPECT_EQ(Changes, 2);
  Sel.UnSelectItem(Items[1].get());
  EXPECT_EQ(Changes, 3);
  EXPECT_FALSE(Items[1]->Selected());
  EXPECT_EQ(Sel.Count(), 1);
  // Unlike Clear, this also resets the flag of the items and reports the change.
  Sel.ClearSelection();
  EXPECT_EQ(Changes, 4);
  EXPECT_FALSE(Items[0]->Selected());
  EXPECT_EQ(Sel.Count(), 0);
}

TEST_F(SelectTest, DeleteSelectedAsksTheHandlerAndEmptiesTheList) {
  for (auto& I : Items) Sel.SelectItem(I.get());
  Changes = 0;
  // Without a handler: emptied, the items keep their flag.
  Sel.DeleteSelected();
  EXPECT_EQ(Sel.Count(), 0);
  EXPECT_EQ(Changes, 1);
  for (auto& I : Items) EXPECT_TRUE(I->Selected());

  Sel.Clear();
  // The flags left over from the deletion above are reset by hand, so the second round starts with
  // unselected items.
  for (auto& I : Items) I->SetSelected(false);
  for (auto& I : Items) Sel.SelectItem(I.get());
  std::vector<Cardinal> Asked;
  // The handler frees the items, and takes a later one out first.
  Sel.OnDeleteItem = [&](TItemBase* I) {
    Asked.push_back(I->Id());
    for (auto& P : Items)
      if (P.get() == I) P.reset();
    // The third item disappears while the deletion is still running. DeleteSelected must notice
    // this and not pass a dead item to the handler, so only two ids are asked for.
    if (Asked.size() == 1) Items[2].reset();
  };
  // The ids are noted beforehand because the items no longer exist when the result is compared.
  const Cardinal Ids[2] = {Items[0]->Id(), Items[1]->Id()};
  Sel.DeleteSelected();
  EXPECT_EQ(Asked, (std::vector<Cardinal>{Ids[0], Ids[1]}));
  EXPECT_EQ(Sel.Count(), 0);
}

TEST_F(SelectTest, OperationsApplyToEveryListedItem) {
  Items[0]->SetPriority(2);
  Items[1]->SetPriority(5);
  Sel.SelectItem(Items[0].get());
  Sel.SelectItem(Items[1].get());
  Changes = 0;
  Sel.ChangePriority(0);
  EXPECT_EQ(Items[0]->Priority(), 2);
  // The argument is a difference, and the result stops at 0: 2 - 3 becomes 0, while 5 - 3 gives 2.
  // The third item is not listed and keeps its value.
  Sel.ChangePriority(-3);
  EXPECT_EQ(Items[0]->Priority(), 0);
  EXPECT_EQ(Items[1]->Priority(), 2);
  EXPECT_EQ(Items[2]->Priority(), 0);
  Sel.EnableSelected(false);
  EXPECT_EQ(Items[0]->Enabled(), 0);
  EXPECT_EQ(Items[2]->Enabled(), 1);
  Sel.MoveToLayer(3);
  EXPECT_EQ(Items[1]->GetLayer(), 3);
  EXPECT_EQ(Items[2]->GetLayer(), 0);
  Items[0]->SetSide(1);
  Sel.TurnAround(3);
  EXPECT_EQ(Items[0]->Side(), 2);
  Sel.GroupSelected();
  EXPECT_EQ(Sel.Count(), 2);
  // None of these operations changes which items are listed, so the change event must stay silent.
  EXPECT_EQ(Changes, 0);
  // Clear empties the list only.
  Sel.Clear();
  EXPECT_EQ(Sel.Count(), 0);
  EXPECT_TRUE(Items[0]->Selected());
  EXPECT_EQ(Changes, 0);
}

TEST_F(SelectTest, AFreedItemIsDroppedWithoutBeingTouched) {
  Sel.SelectItem(Items[0].get());
  Sel.SelectItem(Items[1].get());
  Items[0].reset();
  // The freed item no longer counts, and the operations below must pass over it and still reach
  // the one that is left.
  EXPECT_EQ(Sel.Count(), 1);
  Sel.ChangePriority(4);
  EXPECT_EQ(Items[1]->Priority(), 4);
  Sel.ClearSelection();
  EXPECT_FALSE(Items[1]->Selected());
}


// The switch of the panel importer's preview: every face in view, straight
// from above.
TEST_F(DispTest, AllFacesViewShowsEveryFaceFromAbove) {
  // Restores the switch on leaving the test by any path, including a thrown exception, since the
  // fixture does not save it.
  struct TAllFaces {
    bool Saved = AllFacesView;
    ~TAllFaces() { AllFacesView = Saved; }
  } Keep;
  struct Case {
    bool AllFaces, Transparent;
    const char* InView;  // faces 0..5
    const char* Shown;
  };
  // Character n of each string stands for face n. Being in view depends only on AllFacesView,
  // while a face is shown if it is in view or the mode is transparent.
  const Case Cases[] = {{false, false, "101100", "101100"},
                        {false, true, "101100", "111111"},
                        {true, false, "111111", "111111"},
                        {true, true, "111111", "111111"}};
  for (const Case& C : Cases) {
    AllFacesView = C.AllFaces;
    SystemRec.Transparent = C.Transparent;
    std::string InView, Shown;
    for (Integer F = 0; F <= 5; ++F) {
      InView += IsFaceInView(F) ? '1' : '0';
      Shown += IsFaceShown(F) ? '1' : '0';
    }
    EXPECT_EQ(InView, C.InView) << C.AllFaces << C.Transparent;
    EXPECT_EQ(Shown, C.Shown) << C.AllFaces << C.Transparent;
  }
  SystemRec.Transparent = false;

  // A point 4 above the plane: aslant it moves by (2, -2), from above not.
  for (bool AllFaces : {false, true}) {
    // The switch is set before the objects are built because they keep their projected points;
    // both are therefore created anew in each round.
    AllFacesView = AllFaces;
    const TVektor Expected = AllFaces ? V(10, 20) : V(12, 18);
    ExpectNear(ViewProjection(V(10, 20, 4)), Expected);
    // The projection always ends in the plane, so z is 0 in both views.
    EXPECT_EQ(ViewProjection(V(10, 20, 4)).z, 0);
    TDispLine L(1, 0, 0, V(10, 20, 4), V(10, 30, 4), V(10, 20, 4), V(10, 30, 4));
    ExpectNear(L.P1, Expected);
    TDispCir Hole(0, -1, 0, 0, 0, 5, V(10, 20, 4));
    ExpectNear(Hole.Centre, Expected);
  }

  // From above the panel is its top rectangle, without the side faces.
  TDispPanel P(600, 400, 19);
  // Even the transparent mode adds no edges from above, where the sides of the panel would
  // collapse onto its outline.
  for (bool Transparent : {false, true}) {
    SystemRec.Transparent = Transparent;
    Canvas.Clear();
    P.Draw(World);
    EXPECT_EQ(Canvas.Count("Rectangle"), 1);
    EXPECT_EQ(Canvas.Count("Polygon"), 0);
    EXPECT_EQ(Canvas.Count("LineTo"), 0);
  }
}

}  // namespace
}  // namespace kl
